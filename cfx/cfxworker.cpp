#include "cfx/cfxworker.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <proton/binary.hpp>
#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/delivery_mode.hpp>
#include <proton/duration.hpp>
#include <proton/error_condition.hpp>
#include <proton/message.hpp>
#include <proton/delivery.hpp>
#include <proton/message_id.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/receiver.hpp>
#include <proton/receiver_options.hpp>
#include <proton/sender.hpp>
#include <proton/source_options.hpp>
#include <proton/terminus.hpp>
#include <proton/sender_options.hpp>
#include <proton/ssl.hpp>
#include <proton/target_options.hpp>
#include <proton/timestamp.hpp>
#include <proton/tracker.hpp>
#include <proton/transport.hpp>
#include <proton/work_queue.hpp>

#include "cfx/cfxboard.h"
#include "cfx/cfxmessages.h"
#include "journal/journaloutbox.h"
#include "results/replicationworker.h"

// The condition name is compared whole, the description only by fragments and in any letter case.
// Both faults lead to the same retries; the result only decides the last argument of Status.
CfxFault ClassifyCfxError(const std::string &condition, const std::string &description)
{
    if (condition == "amqp:unauthorized-access" || condition == "amqp:not-found"
        || condition == "amqp:unauthorised-access")
        return CfxFault::Refused;
    // A TLS handshake that fails on the certificate is a framing error with OpenSSL's words.
    static const char *const kRefusals[] = {"certificate", "SSL Failure", "Authentication failed",
                                            "sasl", "unknown ca", "self signed", "hostname"};
    // A framing error described as "certificate verify failed" matches "certificate" and is
    // Refused; one described as "connection reset" matches nothing and falls through to
    // Connection.
    for (const char *r : kRefusals) {
        if (QString::fromStdString(description).contains(QLatin1String(r), Qt::CaseInsensitive))
            return CfxFault::Refused;
    }
    return CfxFault::Connection;
}

namespace {
// The bytes are in the machine's own order, which is enough because IdOf reads them back in the
// same process.
proton::binary Tag(qint64 id)
{
    proton::binary tag(sizeof id, 0);
    std::memcpy(tag.data(), &id, sizeof id);
    return tag;
}

qint64 IdOf(const proton::binary &tag)
{
    // A tag of any other size yields 0, which Settled takes as "no journal row".
    qint64 id = 0;
    if (tag.size() == sizeof id)
        std::memcpy(&id, tag.data(), sizeof id);
    return id;
}

std::string Std(const QString &s) { return s.toStdString(); }

// Deliveries that are not outbox rows: the root topic's messages and answers (tag 0), the
// shutdown notice (tag -1). Their settlement marks nothing in the journal.
constexpr qint64 kLiveTag = 0;
constexpr qint64 kShutdownTag = -1;
const char *const kPublishLink = "ketrin-cfx-publish";
const char *const kRequestLink = "ketrin-cfx-requests";

QByteArray BodyOf(const proton::message &m)
{
    const proton::value &v = m.body();
    if (v.type() == proton::BINARY) {
        const proton::binary b = proton::get<proton::binary>(v);
        return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size()));
    }
    if (v.type() == proton::STRING)
        return QByteArray::fromStdString(proton::get<std::string>(v));
    return QByteArray();
}

QString IdText(const proton::message_id &id)
{
    if (id.empty())
        return QString();
    if (id.type() == proton::STRING)
        return QString::fromStdString(proton::get<std::string>(id));
    return QString::fromStdString(proton::to_string(id));
}
}

class CfxWorker::Handler : public proton::messaging_handler {
public:
    Handler(CfxWorker &owner, CfxWorkerOptions options) : m_owner(owner), m_options(std::move(options)),
        m_container(*this, Std(m_options.containerId))
    {
        m_backoffMs = m_options.backoffFirstMs;
    }

    void Run()
    {
        // The journal connection is made in this thread, the one that uses it.
        m_outbox = std::make_unique<JournalOutbox>(m_options.journalPath);
        // An exception must not leave the thread's body: it is logged and ends the run, with no
        // further attempt to connect.
        try {
            m_container.run();
        } catch (const std::exception &e) {
            qWarning("CFX worker: %s", e.what());
        }
        // Reached after Stop and after an exception alike. The outbox is destroyed here, in the
        // thread that made it, not later with the Handler.
        m_stopping = true;
        m_outbox.reset();
    }

    void Wake()
    {
        // Wakes are merged: of 50 commits that come before the loop gets to run, the first queues
        // a drain and the other 49 return here.
        if (m_wakeQueued.exchange(true))
            return;
        auto drain = [this] {
            // Cleared before Drain, not after it: a message committed while Drain is reading can
            // then queue another drain instead of being missed.
            m_wakeQueued = false;
            Drain();
        };
        // The connection's own queue wakes the event loop at once; work the container schedules
        // from another thread may wait for the loop's next event. Without a connection there is
        // nothing to send to: the next one drains when it opens.
        std::lock_guard<std::mutex> lock(m_queueLock);
        // With no drain queued the flag has to fall again, or each later Wake would return at the
        // top.
        if (!m_queue || !m_queue->add(drain))
            m_wakeQueued = false;
    }

    void Stop()
    {
        bool told = false;
        {
            // With a link up, the broker is told first that this endpoint is going, after what
            // waits in the journal; the connection ends when it has taken that, or after a while.
            std::lock_guard<std::mutex> lock(m_queueLock);
            told = m_queue && m_queue->add([this] { ShutDown(); });
            m_queue = nullptr;
        }
        if (told) {
            std::unique_lock<std::mutex> lock(m_doneLock);
            m_doneChanged.wait_for(lock, std::chrono::milliseconds(m_options.shutdownWaitMs + 200), [&] { return m_done; });
        }
        m_stopping = true;
        // Safe from any thread: it ends the connections and returns run() at once.
        m_container.stop();
    }

    void SetActiveFaults(const QByteArray &faults)
    {
        std::lock_guard<std::mutex> lock(m_faultLock);
        m_activeFaults = faults;
    }

    void Validate(const QString &requestId, const QString &uniqueId, const QByteArray &request)
    {
        auto ask = [this, requestId, uniqueId, request] { Ask(requestId, uniqueId, request); };
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_queue || !m_queue->add(ask))
            emit m_owner.ValidationAnswer(requestId, QByteArray(), QStringLiteral("the broker cannot be reached"));
    }

    // --- proton events, all in the worker's thread
    void on_container_start(proton::container &) override
    {
        // Poll is started once here and keeps itself going across reconnects; Connect is called
        // again for each new connection.
        Connect();
        Poll();
    }

    void on_connection_open(proton::connection &c) override
    {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_queue = &c.work_queue();
        }
        proton::sender_options so;
        // Unsettled sends: the broker settles each message once it has taken it.
        so.delivery_mode(proton::delivery_mode::AT_LEAST_ONCE);
        so.name(kPublishLink);
        // A durable target that never expires: the queue a broker declares for it outlives the
        // broker's restart, with the messages it had accepted.
        so.target(proton::target_options()
                      .address(Std(m_options.address))
                      .durability_mode(proton::terminus::UNSETTLED_STATE)
                      .expiry_policy(proton::terminus::NEVER));
        c.open_sender(Std(m_options.address), so);
        if (!m_options.endpoint.requestAddress.isEmpty()) {
            proton::receiver_options ro;
            ro.name(kRequestLink);
            // Requests matter only while they are new: the queue is as a requester's plain sender
            // declares it.
            ro.source(proton::source_options().address(Std(m_options.endpoint.requestAddress)));
            c.open_receiver(Std(m_options.endpoint.requestAddress), ro);
        }
    }

    void on_sender_open(proton::sender &s) override
    {
        if (s.name() != kPublishLink)
            return;
        m_sender = s;
        m_linked = true;
        m_backoffMs = m_options.backoffFirstMs;
        m_lastQueued = 0;
        m_inFlight = 0;
        emit m_owner.Status(true, QString(), false);
        // Every connection begins by telling where this endpoint takes requests, and what is wrong.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        SendLive(kCfxEndpointConnected, CfxEndpointConnectedMessage(m_options.endpoint, CfxNewEnvelope(Handle(), now)));
        m_lastHeartbeat = 0;
        Heartbeat(++m_heartbeatRound);
        Drain();
    }

    void on_message(proton::delivery &d, proton::message &m) override
    {
        if (d.receiver().name() != kRequestLink)
            return;
        Request(m);
    }

    // New credit has come from the broker: a Drain that stopped for lack of it goes on here.
    void on_sendable(proton::sender &) override { Drain(); }

    void on_tracker_accept(proton::tracker &t) override { Settled(t, 1, QString()); }
    void on_tracker_reject(proton::tracker &t) override
    {
        Settled(t, -1, QStringLiteral("rejected by the broker"));
    }
    void on_tracker_release(proton::tracker &t) override
    {
        if (Live(t))
            return;
        // Released or modified: the broker did not take it; it goes again on the next link.
        Failed(CfxFault::Connection, QStringLiteral("the broker did not take a message (released)"));
    }

    void on_transport_error(proton::transport &t) override { FromCondition(t.error()); }
    void on_connection_error(proton::connection &c) override { FromCondition(c.error()); }
    void on_sender_error(proton::sender &s) override
    {
        // An answer's address the broker refuses ends that link alone, never the publishing.
        if (s.name() != kPublishLink) {
            qWarning("CFX worker: the address %s was refused: %s", s.target().address().c_str(),
                     s.error().what().c_str());
            m_replies.erase(s.target().address());
            return;
        }
        FromCondition(s.error());
    }
    void on_receiver_error(proton::receiver &r) override
    {
        // Requests cannot be taken; what is published goes on.
        qWarning("CFX worker: the request address %s was refused: %s", r.source().address().c_str(),
                 r.error().what().c_str());
    }
    void on_session_error(proton::session &s) override { FromCondition(s.error()); }
    void on_sender_close(proton::sender &s) override
    {
        if (s.name() != kPublishLink) {
            m_replies.erase(s.target().address());
            return;
        }
        if (!m_stopping && m_connected)
            Failed(CfxFault::Connection, QStringLiteral("the broker closed the link"));
    }
    void on_connection_close(proton::connection &) override
    {
        if (!m_stopping && m_connected)
            Failed(CfxFault::Connection, QStringLiteral("the broker closed the connection"));
    }
    void on_transport_close(proton::transport &) override
    {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_queue = nullptr;
        }
        m_connected = false;
        m_linked = false;
        m_replies.clear();
        ++m_heartbeatRound;
        // An open question to the MES has no answer coming on this connection.
        for (const QString &id : m_asked)
            emit m_owner.ValidationAnswer(id, QByteArray(), QStringLiteral("the connection to the broker ended"));
        m_asked.clear();
        if (m_stopping)
            return;
        if (m_closing) {
            Finish();
            return;
        }
        if (!m_failed)
            Failed(CfxFault::Connection, QStringLiteral("the connection ended"));
        Reconnect();
    }
    void on_error(const proton::error_condition &e) override { FromCondition(e); }

private:
    void Connect()
    {
        if (m_stopping)
            return;
        m_failed = false;
        m_reconnectQueued = false;
        proton::connection_options opts;
        opts.idle_timeout(proton::duration(m_options.idleTimeoutMs));
        if (!m_options.user.isEmpty()) {
            opts.user(Std(m_options.user));
            opts.password(Std(m_options.password));
            // PLAIN is the only mechanism allowed with these credentials. Without a user none of
            // the SASL options are set.
            opts.sasl_allowed_mechs("PLAIN");
            // amqp:// sends the password as it is; amqps:// inside TLS.
            opts.sasl_allow_insecure_mechs(!m_options.tls);
        }
        if (m_options.tls)
            opts.ssl_client_options(proton::ssl_client_options(proton::ssl::VERIFY_PEER_NAME));
        try {
            m_connection = m_container.connect(Std(m_options.url), opts);
            // Means that there is a connection to close, not that the broker has answered;
            // m_linked tells that messages can go.
            m_connected = true;
        } catch (const std::exception &e) {
            Failed(CfxFault::Connection, QString::fromStdString(e.what()));
            // No transport came to be, so on_transport_close will not follow and the retry has to
            // be scheduled here.
            Reconnect();
        }
    }

    void Reconnect()
    {
        // One pending timer is enough; Connect clears the flag when the timer fires.
        if (m_stopping || m_reconnectQueued)
            return;
        m_reconnectQueued = true;
        const RetryPause pause = NextRetryPause(m_backoffMs, m_options.backoffCapMs, QRandomGenerator::global()->generate());
        // The pause used now and the base for the next failure are separate values; the base is
        // kept until a link opens and resets it to backoffFirstMs.
        m_backoffMs = pause.nextBaseMs;
        m_container.schedule(proton::duration(pause.pauseMs), [this] { Connect(); });
    }

    // Each schedule fires once, so the callback calls Poll again. It picks up messages for which
    // no Wake got through; without a link its Drain returns at once.
    void Poll()
    {
        if (m_stopping)
            return;
        m_container.schedule(proton::duration(m_options.idlePollMs), [this] {
            Drain();
            Poll();
        });
    }

    void FromCondition(const proton::error_condition &e)
    {
        // A close without an error carries an empty condition; the close callbacks report that
        // case.
        if (m_stopping || !e)
            return;
        const QString text = QString::fromStdString(e.description().empty() ? e.name() : e.description());
        Failed(ClassifyCfxError(e.name(), e.description()), text);
    }

    // One broken connection can raise several callbacks. Only the first counts and sends Status;
    // the rest return until Connect clears m_failed.
    void Failed(CfxFault fault, const QString &message)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_linked = false;
        ++m_owner.m_failures;
        const bool refused = fault == CfxFault::Refused;
        emit m_owner.Status(false, message, refused);
        // Whatever was in flight goes again, from the first waiting message, on a new connection.
        m_inFlight = 0;
        m_lastQueued = 0;
        // Closing leads to on_transport_close, which schedules the reconnect.
        if (m_connection && m_connected)
            m_connection.close();
    }

    QString Handle() const { return m_options.endpoint.handle.isEmpty() ? m_options.containerId : m_options.endpoint.handle; }

    // A message of the endpoint's own, not kept in the journal: it matters only while it is new.
    void SendLive(const char *name, const QByteArray &body, qint64 tag = kLiveTag)
    {
        if (!m_linked || !m_sender || !m_options.announce)
            return;
        const QByteArray id = UniqueIdOf(body);
        Send(m_sender, tag, QString::fromLatin1(id), QString::fromLatin1(name), body, QDateTime::currentMSecsSinceEpoch());
    }

    static QByteArray UniqueIdOf(const QByteArray &body)
    {
        // The envelope's UniqueID is written right after "UniqueID":" by the message builders.
        const int at = body.indexOf("\"UniqueID\":\"");
        return at < 0 ? QByteArray() : body.mid(at + 12, 36);
    }

    // Looked at in short steps: a timer set far ahead would hold the container up when it stops.
    void Heartbeat(quint64 round)
    {
        if (m_stopping || round != m_heartbeatRound || !m_linked)
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_lastHeartbeat == 0 || now - m_lastHeartbeat >= m_options.heartbeatMs) {
            m_lastHeartbeat = now;
            QByteArray faults;
            {
                std::lock_guard<std::mutex> lock(m_faultLock);
                faults = m_activeFaults;
            }
            SendLive(kCfxHeartbeat, CfxHeartbeatMessage(m_options.endpoint, faults, CfxNewEnvelope(Handle(), now)));
            ++m_owner.m_heartbeats;
        }
        const qint64 next = m_lastHeartbeat + m_options.heartbeatMs - now;
        m_container.schedule(proton::duration(std::clamp<qint64>(next, 1, 250)), [this, round] { Heartbeat(round); });
    }

    proton::sender ReplySender(const std::string &address)
    {
        auto it = m_replies.find(address);
        if (it != m_replies.end())
            return it->second;
        proton::sender_options so;
        so.delivery_mode(proton::delivery_mode::AT_LEAST_ONCE);
        so.target(proton::target_options().address(address));
        proton::sender s = m_connection.open_sender(address, so);
        m_replies[address] = s;
        return s;
    }

    void Request(const proton::message &m)
    {
        const QByteArray body = BodyOf(m);
        const QString requestId = CfxRequestIdOf(body);
        const QString correlation = IdText(m.correlation_id());
        // An answer to this endpoint's own question to the MES.
        for (const QString &asked : {requestId, correlation}) {
            if (!asked.isEmpty() && m_asked.erase(asked)) {
                emit m_owner.ValidationAnswer(asked, body, QString());
                return;
            }
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const CfxAnswer answer = CfxAnswerRequest(body, m_options.endpoint, CfxNewEnvelope(Handle(), now));
        // Answers are never answered (two endpoints would answer each other for ever): a late
        // answer of the MES, or a response sent here by mistake, is dropped.
        if (answer.requestName.endsWith(QLatin1String("Response")))
            return;
        if (m.reply_to().empty()) {
            qWarning("CFX worker: a request without a reply-to address was dropped (%s)", qPrintable(answer.requestName));
            return;
        }
        if (answer.name.isEmpty())
            return;  // a WhoIsThereRequest for other endpoints
        proton::message r;
        FillMessage(r, QString::fromLatin1(UniqueIdOf(answer.body)), answer.name, answer.body, now);
        // The requester pairs the answer with its question by the correlation id (its message id
        // when it set none).
        r.correlation_id(m.correlation_id().empty() ? m.id() : m.correlation_id());
        r.durable(false);
        ReplySender(m.reply_to()).send(r, Tag(kLiveTag));
        ++m_owner.m_answered;
    }

    void Ask(const QString &requestId, const QString &uniqueId, const QByteArray &request)
    {
        if (!m_linked || m_options.validateAddress.isEmpty() || m_options.endpoint.requestAddress.isEmpty()) {
            emit m_owner.ValidationAnswer(requestId, QByteArray(), QStringLiteral("the broker cannot be reached"));
            return;
        }
        proton::message m;
        FillMessage(m, uniqueId, QLatin1String(kCfxValidateUnitsRequest), request, QDateTime::currentMSecsSinceEpoch());
        m.correlation_id(proton::message_id(Std(requestId)));
        m.reply_to(Std(m_options.endpoint.requestAddress));
        m.durable(false);
        m_asked.insert(requestId);
        ReplySender(Std(m_options.validateAddress)).send(m, Tag(kLiveTag));
    }

    // The notice goes after what waits in the journal, on the same link, so after it in order.
    void ShutDown()
    {
        Drain();
        m_closing = true;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_linked && m_options.announce) {
            SendLive(kCfxEndpointShuttingDown, CfxEndpointShuttingDownMessage(m_options.endpoint, CfxNewEnvelope(Handle(), now)),
                     kShutdownTag);
            m_shutdownSent = true;
        }
        if (!m_shutdownSent) {
            Finish();
            return;
        }
        m_container.schedule(proton::duration(m_options.shutdownWaitMs), [this] { Finish(); });
    }

    // Stop, in the thread that asked, ends the connection with the container: closed here
    // first, the container would have nothing left to wake it.
    void Finish()
    {
        if (m_stopping || m_finished)
            return;
        m_finished = true;
        std::lock_guard<std::mutex> lock(m_doneLock);
        m_done = true;
        m_doneChanged.notify_all();
    }

    void Drain()
    {
        if (m_stopping || m_shutdownSent || !m_linked || !m_sender || !m_outbox || !m_outbox->Open())
            return;
        while (m_inFlight < m_options.window && m_sender.credit() > 0) {
            std::vector<OutboxMessageRow> rows;
            if (!m_outbox->WaitingMessages(m_lastQueued, std::min(m_options.window - m_inFlight, m_sender.credit()), rows)
                || rows.empty())
                return;
            for (const OutboxMessageRow &r : rows) {
                Send(r.id, r.uniqueId, r.name, r.body, r.createdAt);
                m_lastQueued = r.id;
                ++m_inFlight;
            }
        }
    }

    // As the SDK's transport sends an envelope: the JSON bytes as the body, and the envelope's
    // identity in the message's properties.
    void Send(qint64 id, const QString &uniqueId, const QString &name, const QByteArray &body, qint64 createdAt)
    {
        Send(m_sender, id, uniqueId, name, body, createdAt);
    }

    void Send(proton::sender &sender, qint64 tag, const QString &uniqueId, const QString &name, const QByteArray &body,
              qint64 createdAt)
    {
        proton::message m;
        FillMessage(m, uniqueId, name, body, createdAt);
        sender.send(m, Tag(tag));
    }

    void FillMessage(proton::message &m, const QString &uniqueId, const QString &name, const QByteArray &body,
                     qint64 createdAt)
    {
        // One copy into the binary (the range constructor goes byte by byte: 15 ms for 4 MB).
        proton::binary data(static_cast<size_t>(body.size()));
        if (!data.empty())
            std::memcpy(data.data(), body.constData(), data.size());
        m.body(data);
        m.inferred(true);  // a data section, not an AMQP value
        m.id(proton::message_id(Std(uniqueId)));
        m.reply_to(Std(m_options.containerId));
        m.content_type("application/json; charset=\"utf-8\"");
        m.creation_time(proton::timestamp(createdAt));
        m.subject(Std(m_options.containerId + QLatin1Char('.') + name));
        m.durable(true);
        m.properties().put("cfx-topic", Std(CfxTopic(name)));
        m.properties().put("cfx-message", Std(name));
        m.properties().put("cfx-handle", Std(m_options.containerId));
    }

    // A delivery that is no outbox row; the shutdown notice taken ends the connection.
    bool Live(proton::tracker &t)
    {
        const qint64 id = IdOf(t.tag());
        if (id == kShutdownTag && m_closing)
            Finish();
        return id <= 0;
    }

    void Settled(proton::tracker &t, int state, const QString &error)
    {
        if (Live(t))
            return;
        const qint64 id = IdOf(t.tag());
        if (m_inFlight > 0)
            --m_inFlight;
        if (id && m_outbox && m_outbox->Open())
            m_outbox->MarkMessage(id, state, error);
        if (state > 0)
            ++m_owner.m_delivered;
        emit m_owner.Delivered(state > 0 ? 1 : 0, state < 0 ? 1 : 0);
        Drain();
    }

    CfxWorker &m_owner;
    CfxWorkerOptions m_options;
    proton::container m_container;
    proton::connection m_connection;
    proton::sender m_sender;
    std::unique_ptr<JournalOutbox> m_outbox;
    bool m_connected = false;
    bool m_linked = false;
    bool m_failed = false;
    bool m_reconnectQueued = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_wakeQueued{false};
    std::mutex m_queueLock;
    proton::work_queue *m_queue = nullptr;  // the open connection's, for Wake from other threads
    qint64 m_lastQueued = 0;
    int m_inFlight = 0;
    int m_backoffMs = 0;
    std::mutex m_faultLock;
    QByteArray m_activeFaults = "[]";
    quint64 m_heartbeatRound = 0;
    qint64 m_lastHeartbeat = 0;  // a new connection ends the heartbeats of the one before
    std::map<std::string, proton::sender> m_replies;  // by address: answers, questions to the MES
    std::set<QString> m_asked;  // RequestIDs of questions to the MES not answered yet
    bool m_closing = false;
    bool m_shutdownSent = false;
    bool m_finished = false;
    std::mutex m_doneLock;
    std::condition_variable m_doneChanged;
    bool m_done = false;  // the shutdown notice was taken, or waited for long enough
};

CfxWorker::CfxWorker(CfxWorkerOptions options, QObject *parent)
    : QObject(parent), m_handler(std::make_unique<Handler>(*this, std::move(options)))
{
}

// Defined here, where Handler is a complete type, as unique_ptr needs for the delete.
CfxWorker::~CfxWorker() = default;

void CfxWorker::Run() { m_handler->Run(); }
void CfxWorker::Wake() { m_handler->Wake(); }
void CfxWorker::Stop() { m_handler->Stop(); }
void CfxWorker::SetActiveFaults(const QByteArray &faults) { m_handler->SetActiveFaults(faults); }
void CfxWorker::Validate(const QString &requestId, const QString &uniqueId, const QByteArray &request)
{
    m_handler->Validate(requestId, uniqueId, request);
}
