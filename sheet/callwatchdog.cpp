/*
 * One worker thread sleeps on a condition variable and runs the stored action once the deadline of
 * the latest Arm passes without a Disarm. Arm, Disarm and the destructor change the shared state
 * under one mutex; Arm and the destructor also wake the worker so that it looks at that state
 * again.
 */
#include "sheet/callwatchdog.h"

CallWatchdog::CallWatchdog() : m_thread([this] { Watch(); }) {}

CallWatchdog::~CallWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CallWatchdog::Arm(int timeoutMs, std::function<void()> onExpiry)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_fired = false;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        m_onExpiry = std::move(onExpiry);
    }
    m_changed.notify_all();
}

bool CallWatchdog::Disarm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = false;
    m_onExpiry = nullptr;
    return m_fired;
}

void CallWatchdog::Watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed
            && std::chrono::steady_clock::now() >= m_deadline) {
            m_armed = false;
            m_fired = true;
            std::function<void()> action = std::move(m_onExpiry);
            // The action runs unlocked, so that Disarm on the calling thread need not wait for it.
            lock.unlock();
            if (action)
                action();
            lock.lock();
        }
    }
}
