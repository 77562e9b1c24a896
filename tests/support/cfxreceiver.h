/*
 * Collects messages from a broker address on a background thread, for a test to wait for and
 * inspect. The Proton handlers connect, attach the receiver, turn each delivery into a
 * ReceivedMessage and append it under m_mutex, then wake the waiting test through m_arrived.
 * Connection failures do not reach the test as exceptions; their text is kept for Error.
 * Destruction is ordered: close the connection, wait for the transport to end, stop the container,
 * join the thread.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <proton/binary.hpp>
#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/delivery.hpp>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/receiver_options.hpp>
#include <proton/scalar.hpp>
#include <proton/source_options.hpp>
#include <proton/terminus.hpp>
#include <proton/transport.hpp>
#include <proton/types.hpp>
#include <proton/work_queue.hpp>

// What a consumer of the station's messages receives, as the AMQP message carried it.
struct ReceivedMessage {
    QByteArray body;  // the data section
    // Tells a data section from a binary value, as both give the same body bytes.
    bool dataSection = false;
    QString id, subject, contentType, replyTo;
    bool durable = false;
    QMap<QString, QString> properties;  // application properties
};

// A Qpid Proton receiver on the broker's queue, in a thread of its own: it takes every message
// (accepting it) and keeps them in order: the boards' work messages alone (WorkStarted,
// UnitsTested, WorkCompleted), or every message with Keep::All. It attaches with a durable
// source, as a consumer of the station's durable queue must.
class CfxReceiver : public proton::messaging_handler {
public:
    enum class Keep { Work, All };
    CfxReceiver(const QString &url, const QString &address, const QString &user = QStringLiteral("guest"),
                const QString &password = QStringLiteral("guest"), Keep keep = Keep::Work)
        : m_url(url.toStdString()), m_address(address.toStdString()), m_user(user.toStdString()),
          m_password(password.toStdString()), m_keep(keep), m_container(*this)
    {
        // Started only in the constructor's body, when the mutex and the other members declared
        // after m_container are built. An exception from run must be caught here, since one
        // leaving a std::thread ends the process.
        m_thread = std::thread([this] {
            try {
                m_container.run();
            } catch (const std::exception &e) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_error = QString::fromStdString(e.what());
            }
        });
    }
    ~CfxReceiver()
    {
        // The connection closed first, so that the broker has every acceptance before it goes.
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The close must run on the connection's thread, hence the queued job. wait_for
            // releases the mutex while it sleeps, which lets on_transport_close take it and set
            // m_closed. With no open connection there is nothing to wait for, and a broker that
            // does not respond costs at most five seconds.
            if (m_queue && m_queue->add([this] { m_connection.close(); }))
                m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_closed; });
        }
        m_container.stop();
        m_thread.join();
    }

    // Waits until at least n messages are in, or ms have passed.
    bool WaitFor(size_t n, int ms)
    {
        // Only kept messages count: with Keep::Work, two work messages and one of another kind
        // satisfy WaitFor(2, ms) but not WaitFor(3, ms).
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_messages.size() >= n; });
    }
    // Waits ms, then tells whether the link is open: a quiet queue shows nothing else.
    bool Linked(int ms)
    {
        // Returns as soon as the receiver is open, so ms is only the upper limit. m_linked is not
        // reset when the transport closes: true means that the link was opened once.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_linked; });
    }
    std::vector<ReceivedMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    QString Error()
    {
        // Empty as long as nothing failed; a later error replaces an earlier one.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }

    void on_container_start(proton::container &c) override
    {
        proton::connection_options opts;
        opts.user(m_user).password(m_password).sasl_allowed_mechs("PLAIN").sasl_allow_insecure_mechs(true);
        c.connect(m_url, opts);
    }
    void on_connection_open(proton::connection &c) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue = &c.work_queue();
        }
        // Keeps a handle for the destructor, whose queued job closes the connection through it.
        m_connection = c;
        // The source is asked to keep its unsettled state and not to expire when the link goes
        // away.
        c.open_receiver(m_address, proton::receiver_options().source(
                                       proton::source_options()
                                           .durability_mode(proton::terminus::UNSETTLED_STATE)
                                           .expiry_policy(proton::terminus::NEVER)));
    }
    void on_receiver_open(proton::receiver &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linked = true;
        m_arrived.notify_all();
    }
    void on_message(proton::delivery &, proton::message &m) override
    {
        ReceivedMessage r;
        // Another body type leaves the body empty; the headers and properties are still recorded.
        if (m.body().type() == proton::BINARY) {
            const proton::binary b = proton::get<proton::binary>(m.body());
            r.body = QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size()));
        }
        // Proton sets this flag on decoding when the body came as a data section.
        r.dataSection = m.inferred();
        r.id = QString::fromStdString(proton::to_string(m.id()));
        r.subject = QString::fromStdString(m.subject());
        r.contentType = QString::fromStdString(m.content_type());
        r.replyTo = QString::fromStdString(m.reply_to());
        r.durable = m.durable();
        // Properties that are absent get no entry, so a test can tell a missing one from an empty
        // one.
        for (const auto &key : {"cfx-topic", "cfx-message", "cfx-handle"}) {
            if (m.properties().exists(key))
                r.properties[QLatin1String(key)] = QString::fromStdString(proton::to_string(m.properties().get(key)));
        }
        static const QStringList work{QStringLiteral("CFX.Production.WorkStarted"),
                                      QStringLiteral("CFX.Production.TestAndInspection.UnitsTested"),
                                      QStringLiteral("CFX.Production.WorkCompleted")};
        // Filtering comes after delivery: a message dropped here is still accepted and so leaves
        // the queue. One without cfx-message looks up as an empty string and is dropped too.
        if (m_keep == Keep::Work && !work.contains(r.properties.value(QStringLiteral("cfx-message"))))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(std::move(r));
        m_arrived.notify_all();
    }
    void on_transport_error(proton::transport &t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = QString::fromStdString(t.error().what());
    }
    void on_transport_close(proton::transport &) override
    {
        // Clearing the pointer under the lock keeps the destructor from queuing a close on a
        // connection that has ended; m_closed releases it if it is already waiting.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue = nullptr;
        m_closed = true;
        m_arrived.notify_all();
    }

private:
    std::string m_url, m_address, m_user, m_password;
    Keep m_keep;
    proton::container m_container;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<ReceivedMessage> m_messages;
    bool m_linked = false;
    bool m_closed = false;
    proton::connection m_connection;
    proton::work_queue *m_queue = nullptr;
    QString m_error;
};
