#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>

#include "cfx/cfxendpoint.h"

// What the worker needs: the journal it reads, the broker it sends to, and its pacing.
struct CfxWorkerOptions {
    QString journalPath;
    QString url;       // amqp://host:port or amqps://host:port (ParseCfxBroker)
    bool tls = false;  // the broker's certificate is checked against the system's trust store
    QString address;   // the target address, /queue/cfx
    QString user;      // empty: no login
    QString password;  // in memory only, never logged
    QString containerId;
    int window = 16;           // messages sent and not yet settled
    int backoffFirstMs = 250;
    int backoffCapMs = 30000;
    int idlePollMs = 5000;     // also finds messages another run wrote into the journal
    int idleTimeoutMs = 10000; // AMQP heartbeat: a cut network is noticed within about this time
    // The endpoint: where it takes requests (empty: none are taken), what it says of itself, how
    // often its heartbeat goes, and where the MES takes unit validations (empty: none is asked).
    CfxEndpointInfo endpoint;
    int heartbeatMs = 60000;
    QString validateAddress;
    int shutdownWaitMs = 1000; // EndpointShuttingDown waits this long for the broker to take it
    bool announce = true;      // false: the journal's messages alone go (connected, heartbeat, shutdown do not)
};

// How a broker error is handled: both keep the messages waiting; a refusal is also told.
enum class CfxFault {
    Connection, // down, refused connection, cut, closing: reconnect with backoff
    Refused,    // login refused, a certificate that does not check, the address refused
};
CfxFault ClassifyCfxError(const std::string &condition, const std::string &description);

// Sends the journal's waiting CFX messages to the broker in journal order, over AMQP 1.0 (Qpid
// Proton), in its own thread: Run() is that thread's body and owns the connection, the link and
// its own journal connection. A message is marked sent only when the broker has accepted it (a
// settled delivery); whatever happens before that leaves it waiting, to go again with the same
// UniqueID. Wake and Stop may be called from any thread: they are queued to the worker's own
// event loop. Its signals are emitted in its thread; connect them queued.
class CfxWorker : public QObject {
    Q_OBJECT
public:
    explicit CfxWorker(CfxWorkerOptions options, QObject *parent = nullptr);
    ~CfxWorker() override;

    void Run();   // runs until Stop
    void Wake();  // new messages are in the journal
    void Stop();  // tells the broker the endpoint is shutting down, closes the connection; Run returns

    // The faults a heartbeat lists (the JSON of the list).
    void SetActiveFaults(const QByteArray &faults);
    // Sends a ValidateUnitsRequest (its JSON, RequestID requestId) to the MES; ValidationAnswer
    // follows with its answer, or with none when it cannot be sent or the connection ends first.
    void Validate(const QString &requestId, const QString &uniqueId, const QByteArray &request);

    qint64 DeliveredMessages() const { return m_delivered.load(); }
    int Failures() const { return m_failures.load(); }
    qint64 AnsweredRequests() const { return m_answered.load(); }
    qint64 Heartbeats() const { return m_heartbeats.load(); }

signals:
    void Status(bool online, const QString &error, bool persistent);
    void Delivered(int accepted, int rejected);
    // answer: the MES's envelope; empty when none can come (no connection, the connection lost).
    void ValidationAnswer(const QString &requestId, const QByteArray &answer, const QString &why);

private:
    class Handler;
    friend class Handler;
    std::unique_ptr<Handler> m_handler;
    std::atomic<qint64> m_delivered{0};
    std::atomic<int> m_failures{0};
    std::atomic<qint64> m_answered{0};
    std::atomic<qint64> m_heartbeats{0};
};
