/*
 * Runs an AMQP client on a thread of its own and lets a test thread drive it. The container
 * connects and opens a receiver, and each message that arrives is stored under m_mutex before the
 * answerer is asked for a reply. Linked and WaitFor sleep on m_changed until the handlers report
 * progress. Sending goes the other way: the caller hands a job to the connection's work queue,
 * because Proton objects may be used only from their connection's thread. Call Linked before Send,
 * since the work queue is known only once the connection is open.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <proton/binary.hpp>
#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/delivery.hpp>
#include <proton/duration.hpp>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/receiver.hpp>
#include <proton/sender.hpp>
#include <proton/transport.hpp>
#include <proton/work_queue.hpp>

// Another CFX endpoint on the broker, as Qpid Proton speaks it: it listens on its own address
// (its requests' reply-to, or the MES's request address), keeps every message that comes there
// with its correlation id and reply-to, sends requests to any address, and can answer what it
// receives (answer: the JSON to send back, after delayMs; none: stays silent).
class CfxPeer : public proton::messaging_handler {
public:
    struct Got {
        QByteArray body;
        QString correlationId, replyTo, subject;
    };
    struct Answer {
        QByteArray body;
        int delayMs = 0;
    };
    using Answerer = std::function<std::optional<Answer>(const Got &)>;

    CfxPeer(const QString &url, const QString &address, Answerer answerer = nullptr)
        : m_url(url.toStdString()), m_address(address.toStdString()), m_answerer(std::move(answerer)),
          m_container(*this)
    {
        // Started in the constructor's body, when all members exist, as the handlers use the mutex
        // and the condition declared after the thread. An exception ends the thread quietly; the
        // test then sees it only as Linked or WaitFor running out of time.
        m_thread = std::thread([this] {
            try {
                m_container.run();
            } catch (const std::exception &) {
            }
        });
    }
    ~CfxPeer()
    {
        m_container.stop();
        m_thread.join();
    }

    bool Linked(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_linked; });
    }
    bool WaitFor(size_t n, int ms)
    {
        // n counts all messages since the start, not new ones: Messages copies without clearing,
        // so after two messages the wait for one more is WaitFor(3, ms).
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_got.size() >= n; });
    }
    std::vector<Got> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got;
    }
    // Sends body to address, with this peer's address as reply-to and the correlation id given
    // (none when empty).
    void Send(const QString &address, const QByteArray &body, const QString &correlationId)
    {
        // The lock keeps m_queue from being reset by on_transport_close while the job is added.
        // The job runs later on the connection's thread, so it holds copies of address, body and
        // id.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue->add([this, a = address.toStdString(), body, c = correlationId.toStdString()] {
            proton::message m;
            m.body(proton::binary(body.constData(), body.constData() + body.size()));
            // Makes the binary body travel as an AMQP data section instead of a typed value.
            m.inferred(true);
            m.reply_to(m_address);
            if (!c.empty())
                m.correlation_id(proton::message_id(c));
            m.id(proton::message_id("peer-" + std::to_string(++m_sent)));
            SenderTo(a).send(m);
        });
    }

    void on_container_start(proton::container &c) override
    {
        proton::connection_options opts;
        opts.user("guest").password("guest").sasl_allowed_mechs("PLAIN").sasl_allow_insecure_mechs(true);
        c.connect(m_url, opts);
    }
    void on_connection_open(proton::connection &c) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue = &c.work_queue();
        }
        m_connection = c;
        c.open_receiver(m_address);
    }
    void on_receiver_open(proton::receiver &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linked = true;
        m_changed.notify_all();
    }
    void on_message(proton::delivery &, proton::message &m) override
    {
        Got g;
        // A body of another type, such as a string, leaves Got::body empty, but the message is
        // still kept and counted.
        if (m.body().type() == proton::BINARY) {
            const proton::binary b = proton::get<proton::binary>(m.body());
            g.body = QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size()));
        }
        g.correlationId = m.correlation_id().empty() ? QString() : QString::fromStdString(proton::to_string(m.correlation_id()));
        g.replyTo = QString::fromStdString(m.reply_to());
        g.subject = QString::fromStdString(m.subject());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_got.push_back(g);
            m_changed.notify_all();
        }
        // The answerer runs on the connection's thread with m_mutex released, so it may call
        // Messages or Send. The message is already stored, so WaitFor can return before the answer
        // has gone out.
        if (!m_answerer || g.replyTo.isEmpty())
            return;
        const std::optional<Answer> a = m_answerer(g);
        if (!a)
            return;
        // A request without a correlation id is matched by its message id: one sent as "peer-1"
        // gets its answer with correlation id "peer-1".
        const proton::message_id correlation = m.correlation_id().empty() ? m.id() : m.correlation_id();
        auto reply = [this, to = m.reply_to(), body = a->body, correlation] {
            proton::message r;
            r.body(proton::binary(body.constData(), body.constData() + body.size()));
            r.inferred(true);
            r.correlation_id(correlation);
            SenderTo(to).send(r);
        };
        // A scheduled callback is not bound to the connection's thread, so it only queues the
        // reply, and drops it if the transport has closed meanwhile. Without a delay this already
        // is the right thread and the reply goes directly.
        if (a->delayMs > 0)
            m_container.schedule(proton::duration(a->delayMs), [this, reply] {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue)
                    m_queue->add(reply);
            });
        else
            reply();
    }
    void on_transport_close(proton::transport &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue = nullptr;
    }

private:
    // Opens one sender per address and reuses it. It takes no lock, because m_senders and
    // m_connection are touched only on the connection's thread.
    proton::sender SenderTo(const std::string &address)
    {
        auto it = m_senders.find(address);
        if (it == m_senders.end())
            it = m_senders.emplace(address, m_connection.open_sender(address)).first;
        return it->second;
    }

    std::string m_url, m_address;
    Answerer m_answerer;
    proton::container m_container;
    proton::connection m_connection;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    proton::work_queue *m_queue = nullptr;
    std::map<std::string, proton::sender> m_senders;
    std::vector<Got> m_got;
    bool m_linked = false;
    int m_sent = 0;
};
