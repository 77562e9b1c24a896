#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <memory>

#include "supervisor/options.h"
#include "supervisor/store.h"

class QTcpSocket;

// The HTTP side: routes to the pages, the token, and the live channel. Pages are made on a pool
// of threads (each with its own connection to the results server), so a long page never holds
// up the live channel. The live channel is Server-Sent Events at /events: one event whenever the
// server notifies a commit of measurements (LISTEN on the stations' channel), at most one per
// kCoalesceMs; the page's script then fetches its main part again. On a hot standby, which hears
// no notices, a look every kPollMs at the newest rows' arrival does it instead.
class SupervisorServer : public QObject {
    Q_OBJECT
public:
    // connectOptions: prepared for the driver (PrepareServerConnection).
    SupervisorServer(SupervisorOptions options, QString connectOptions, QObject *parent = nullptr);
    ~SupervisorServer() override;

    // Listens and starts hearing the server; false with the reason.
    bool Start(QString *error);
    quint16 Port() const { return m_port; }
    int Listeners() const;

    static constexpr int kCoalesceMs = 150;
    static constexpr int kHeartbeatMs = 15000;
    static constexpr int kListenCheckMs = 5000;
    static constexpr int kDefaultBoardDays = 7;
    static constexpr int kPollMs = 500;
    static constexpr const char *kPollOverlap = "30 seconds";

private:
    struct Request;
    QHttpServerResponse Respond(const Request &request);
    void Events(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void Listen();
    void Heard();
    void Poll();
    void Broadcast(const QByteArray &event);

    SupervisorOptions m_options;
    QString m_connectOptions;
    QString m_listenName;
    QHttpServer m_http;
    QThreadPool m_pool;
    std::unique_ptr<ResultsStore> m_store;
    QList<QPointer<QTcpSocket>> m_listeners;
    QTimer m_coalesce;
    QTimer m_heartbeat;
    QTimer m_listenCheck;
    QTimer m_poll;        // on a standby
    QString m_watermark;  // the newest arrival seen
    QString m_seen;       // the count and newest arrival of the last look
    bool m_listening = false;
    quint16 m_port = 0;
};
