#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/waitclock.h"

class JournalOutbox;
class QObject;
class QThread;

// The UI thread's hold on a worker that sends what the journal's outbox keeps, from a thread of
// its own: the thread with its worker, a bounded stop, and the count of what waits, read on a
// connection of this thread. The CFX publisher and the results replication each have one.
class OutboxHost {
public:
    OutboxHost();
    ~OutboxHost();

    // The thread, made for the worker, runs from now on.
    void Start(QThread *thread, QObject *worker);
    bool Running() const { return m_worker != nullptr; }
    template <class Worker> Worker *Current() const { return static_cast<Worker *>(m_worker); }
    // The worker is asked to stop (askStop, while it is still there) and its thread waited for at
    // most waitMs; a thread still inside a call goes, its worker with it, once it returns. True
    // when it ended in time.
    bool Stop(int waitMs, const std::function<void(QObject *)> &askStop);
    // What waits in the outbox of the journal at journalPath, as `count` gives it (0 without a
    // journal; -1 when it cannot be read).
    int Pending(const QString &journalPath, int (JournalOutbox::*count)());
    // Something has waited at least thresholdMs without a break.
    bool WaitedLong(int pending, qint64 nowMs, qint64 thresholdMs) { return m_waiting.WaitedLong(pending, nowMs, thresholdMs); }

private:
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    std::unique_ptr<JournalOutbox> m_count;
    WaitClock m_waiting;
};
