#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Bounds a blocking call from beside it: armed before the call and disarmed after, it runs its
// action on a thread of its own when the call has not come back in time.
class CallWatchdog {
public:
    CallWatchdog();
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog &) = delete;
    CallWatchdog &operator=(const CallWatchdog &) = delete;

    // The action must be safe to run on another thread while the call still blocks.
    void Arm(int timeoutMs, std::function<void()> onExpiry);
    // True when the action ran since the last Arm.
    bool Disarm();

private:
    void Watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<void()> m_onExpiry;
    std::thread m_thread;
};
