/*
 * Sends waiting journal messages to an AMQP broker from one event-loop thread and writes the
 * broker's answer back to the journal. Connect, the open callbacks and Drain form the way out:
 * Drain reads rows, Send passes them on, and Settled marks each answered one and drains again.
 * Trouble goes through Failed, which resets the sending state, closes the connection and leaves
 * Reconnect to on_transport_close. Progress lives in the journal, so each new link starts again
 * from the first waiting message. Other threads enter through Wake and Stop alone, which share the
 * queue pointer under a lock.
 */
#include "cfx/cfxworker.h"

#include <QRandomGenerator>
#include <cstring>
#include <mutex>

#include <proton/binary.hpp>
#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/delivery_mode.hpp>
#include <proton/duration.hpp>
#include <proton/error_condition.hpp>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/sender.hpp>
#include <proton/sender_options.hpp>
#include <proton/ssl.hpp>
#include <proton/target_options.hpp>
#include <proton/timestamp.hpp>
#include <proton/tracker.hpp>
#include <proton/transport.hpp>
#include <proton/work_queue.hpp>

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
}

// The callbacks and private methods run in the thread that is inside Run, so they use the members
// without a lock. Wake and Stop are the entries for other threads and keep to the atomics, the
// locked queue pointer and the container's stop().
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
        {
            // Taking the pointer away under the lock lets a Wake in progress finish its add; later
            // ones find null.
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_queue = nullptr;
        }
        // Set before stop(), so that the close callbacks this brings about neither report a
        // failure nor reconnect.
        m_stopping = true;
        // Safe from any thread: it ends the connections and returns run() at once.
        m_container.stop();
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
            // Valid only while this connection lives, so on_transport_close sets it back to null.
            m_queue = &c.work_queue();
        }
        proton::sender_options so;
        // Unsettled sends: the broker settles each message once it has taken it.
        so.delivery_mode(proton::delivery_mode::AT_LEAST_ONCE);
        so.target(proton::target_options().address(Std(m_options.address)));
        c.open_sender(Std(m_options.address), so);
    }

    void on_sender_open(proton::sender &s) override
    {
        m_sender = s;
        m_linked = true;
        // The backoff starts over only when the link is open. A broker that accepts the connection
        // but never opens the link leaves the pause as earlier failures made it.
        m_backoffMs = m_options.backoffFirstMs;
        // From 0, so that messages sent on an earlier link and never answered are read again.
        m_lastQueued = 0;
        m_inFlight = 0;
        emit m_owner.Status(true, QString(), false);
        Drain();
    }

    // New credit has come from the broker: a Drain that stopped for lack of it goes on here.
    void on_sendable(proton::sender &) override { Drain(); }

    void on_tracker_accept(proton::tracker &t) override { Settled(t, 1, QString()); }
    void on_tracker_reject(proton::tracker &t) override
    {
        // A rejection concerns one message: the connection stays up, and Settled goes on to the
        // messages behind it.
        Settled(t, -1, QStringLiteral("rejected by the broker"));
    }
    // The whole connection is given up, because m_lastQueued has already passed this message;
    // Failed sets it back to 0, and the next link reads the message again.
    void on_tracker_release(proton::tracker &) override
    {
        // Released or modified: the broker did not take it; it goes again on the next link.
        Failed(CfxFault::Connection, QStringLiteral("the broker did not take a message (released)"));
    }

    void on_transport_error(proton::transport &t) override { FromCondition(t.error()); }
    void on_connection_error(proton::connection &c) override { FromCondition(c.error()); }
    void on_sender_error(proton::sender &s) override { FromCondition(s.error()); }
    void on_session_error(proton::session &s) override { FromCondition(s.error()); }
    void on_sender_close(proton::sender &) override
    {
        if (!m_stopping && m_connected)
            Failed(CfxFault::Connection, QStringLiteral("the broker closed the link"));
    }
    void on_connection_close(proton::connection &) override
    {
        if (!m_stopping && m_connected)
            Failed(CfxFault::Connection, QStringLiteral("the broker closed the connection"));
    }
    // The one callback that leads to Reconnect; whatever failed before, the next attempt waits
    // until the old transport is gone.
    void on_transport_close(proton::transport &) override
    {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_queue = nullptr;
        }
        m_connected = false;
        m_linked = false;
        if (m_stopping)
            return;
        // An error callback that came first has already told the cause; this text is for an end
        // without one.
        if (!m_failed)
            Failed(CfxFault::Connection, QStringLiteral("the connection ended"));
        Reconnect();
    }
    // Proton's default for this callback throws, which would end run() and the worker with it.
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

    void Drain()
    {
        if (m_stopping || !m_linked || !m_sender || !m_outbox || !m_outbox->Open())
            return;
        // Both limits hold: with a window of 16, 10 messages in flight and credit for 4, min(6, 4)
        // asks the journal for 4 rows.
        while (m_inFlight < m_options.window && m_sender.credit() > 0) {
            std::vector<OutboxMessageRow> rows;
            if (!m_outbox->WaitingMessages(m_lastQueued, std::min(m_options.window - m_inFlight, m_sender.credit()), rows)
                || rows.empty())
                return;
            for (const OutboxMessageRow &r : rows) {
                Send(r.id, r.uniqueId, r.name, r.body, r.createdAt);
                // Messages in flight still wait in the journal; this mark keeps the next read from
                // sending them twice on the same link.
                m_lastQueued = r.id;
                ++m_inFlight;
            }
        }
    }

    // As the SDK's transport sends an envelope: the JSON bytes as the body, and the envelope's
    // identity in the message's properties.
    void Send(qint64 id, const QString &uniqueId, const QString &name, const QByteArray &body, qint64 createdAt)
    {
        proton::message m;
        // One copy into the binary (the range constructor goes byte by byte: 15 ms for 4 MB).
        proton::binary data(static_cast<size_t>(body.size()));
        // An empty body skips the copy, as an empty binary has no first byte to point to.
        if (!data.empty())
            std::memcpy(data.data(), body.constData(), data.size());
        m.body(data);
        m.inferred(true);  // a data section, not an AMQP value
        // The same id goes out on every resend. If the connection breaks after the broker took a
        // message but before its answer arrived, the message goes twice, and this id shows the two
        // are one.
        m.id(proton::message_id(Std(uniqueId)));
        m.reply_to(Std(m_options.containerId));
        m.content_type("application/json; charset=\"utf-8\"");
        // Proton counts timestamps in milliseconds since 1970, so createdAt has to be in that
        // unit.
        m.creation_time(proton::timestamp(createdAt));
        m.subject(Std(m_options.containerId + QLatin1Char('.') + name));
        m.durable(true);
        m.properties().put("cfx-topic", Std(CfxTopic(name)));
        m.properties().put("cfx-message", Std(name));
        m.properties().put("cfx-handle", Std(m_options.containerId));
        // The row id travels as the delivery tag and comes back with the tracker, so no table of
        // sent messages is needed.
        m_sender.send(m, Tag(id));
    }

    void Settled(proton::tracker &t, int state, const QString &error)
    {
        const qint64 id = IdOf(t.tag());
        // An answer may still come after Failed has set the count to 0. Going to -1 would let 17
        // messages out with a window of 16.
        if (m_inFlight > 0)
            --m_inFlight;
        if (id && m_outbox && m_outbox->Open())
            m_outbox->MarkMessage(id, state, error);
        if (state > 0)
            ++m_owner.m_delivered;
        emit m_owner.Delivered(state > 0 ? 1 : 0, state < 0 ? 1 : 0);
        // The answer has freed a place in the window.
        Drain();
    }

    CfxWorker &m_owner;
    // Must stay declared before m_container, whose constructor reads containerId from it.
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
