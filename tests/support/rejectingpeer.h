#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <proton/connection.hpp>
#include <proton/container.hpp>
#include <proton/delivery.hpp>
#include <proton/listen_handler.hpp>
#include <proton/listener.hpp>
#include <proton/message.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/receiver.hpp>
#include <proton/receiver_options.hpp>
#include <proton/work_queue.hpp>

// An AMQP 1.0 peer on the loopback (Qpid Proton's listener) that takes every link and settles
// the deliveries it receives by a rule: accepted, or rejected when rejectEvery divides their
// number (1-based). A broker that refuses some messages, as a full or size-limited queue does.
class RejectingPeer : public proton::messaging_handler {
public:
    // port: a free one on the loopback.
    RejectingPeer(int rejectEvery, int port) : m_every(rejectEvery), m_container(*this), m_port(port)
    {
        m_listener = m_container.listen("127.0.0.1:" + std::to_string(port), m_listening);
        m_thread = std::thread([this] {
            try {
                m_container.run();
            } catch (...) {
            }
        });
    }
    ~RejectingPeer()
    {
        // The listener closed before the container stops, or the proactor keeps it for good.
        m_listener.stop();
        {
            std::unique_lock<std::mutex> lock(m_listening.mutex);
            m_listening.done.wait_for(lock, std::chrono::seconds(5), [&] { return m_listening.closed; });
        }
        m_container.stop();
        m_thread.join();
    }
    int Port() const { return m_port; }
    QString Url() const { return QStringLiteral("amqp://127.0.0.1:%1").arg(m_port); }
    // The numbers of the deliveries it accepted, in order.
    std::vector<int> Accepted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accepted;
    }

    void on_connection_open(proton::connection &c) override { c.open(); }
    void on_receiver_open(proton::receiver &r) override
    {
        r.open(proton::receiver_options().auto_accept(false).credit_window(10));
    }
    void on_message(proton::delivery &d, proton::message &m) override
    {
        // The endpoint's own messages (connected, heartbeat) are taken and not counted.
        if (m.properties().exists("cfx-topic") && proton::to_string(m.properties().get("cfx-topic")) == "CFX") {
            d.accept();
            return;
        }
        const int n = ++m_received;
        if (n % m_every == 0) {
            d.reject();
            return;
        }
        d.accept();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accepted.push_back(n);
    }

private:
    struct Listening : proton::listen_handler {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
        void on_close(proton::listener &) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            done.notify_all();
        }
    };

    int m_every;
    int m_received = 0;
    proton::container m_container;
    int m_port = 0;
    Listening m_listening;
    proton::listener m_listener;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_accepted;
};
