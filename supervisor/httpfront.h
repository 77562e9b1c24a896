#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

#include "supervisor/httphead.h"

class QTcpSocket;
class QTimer;

// The connections of the supervisor's pages. Every connection must bring its request's head
// whole within a time limit (it ends otherwise, as an idle one does); no request brings a body
// of more than a few KB (a larger one is refused before it is read, and each connection buffers
// at most a head and such a body); the connections are capped in total and per client address.
// At a cap, a new connection takes the place of the oldest one that waits for a request, one
// without the token before any with it: whoever floods the port cannot keep a user with the
// token out. Streams (the live channel) are capped apart. Everything runs on the thread that
// made the object.
class HttpFront : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int connections = 256;
        int connectionsPerAddress = 64;
        int streams = 64;
        int streamsPerAddress = 16;
        int requestMs = 10000;      // a request's head and body, and an idle connection's wait
        int writeMs = 30000;        // a response taken by the client
        qsizetype head = 16 * 1024;
        qsizetype body = 4 * 1024;
        qsizetype streamBacklog = 64 * 1024;  // a stream whose client reads nothing ends here
    };
    using Ticket = quint64;

    explicit HttpFront(Limits limits, QObject *parent = nullptr);
    ~HttpFront() override;

    // Every whole request, on this thread: answer it with Reply or Stream, now or later.
    std::function<void(Ticket, const Http::Request &)> handler;
    // Whether a request holds the right to be served (the token): its connection is the last
    // to give way to a new one.
    std::function<bool(const Http::Request &)> trusted;

    // The port listened on; 0 when it cannot.
    quint16 Listen(const QHostAddress &address, quint16 port);
    // A ticket whose connection has gone is ignored.
    void Reply(Ticket ticket, const Http::Response &response);
    // Answers the request with a stream that ends only with the connection; false (nothing
    // written) when the streams' caps are reached.
    bool Stream(Ticket ticket, const Http::Headers &headers, const QByteArray &first);
    void Broadcast(const QByteArray &bytes);
    // Every connection closed after what was written to it, and no new one taken.
    void CloseAll();

    int Connections() const { return static_cast<int>(m_connections.size()); }
    int Streams() const { return m_streams; }

private:
    struct Connection;
    void Admit(QTcpSocket *socket);
    bool Evict(const QString &address);
    void Readable(Connection *c);
    void Written(Connection *c);
    void Expired(Connection *c);
    void Refuse(Connection *c, Http::Status status, const QString &message);
    void Wait(Connection *c);
    void Drop(Connection *c);
    Connection *Find(Ticket ticket) const;

    Limits m_limits;
    QTcpServer m_tcp;
    QHash<Ticket, Connection *> m_connections;
    QHash<QString, int> m_perAddress;
    QHash<QString, int> m_streamsPerAddress;
    int m_streams = 0;
    Ticket m_next = 1;
    QElapsedTimer m_clock;
};
