#include "journal/outboxhost.h"

#include <QObject>
#include <QThread>

#include "journal/journaloutbox.h"

OutboxHost::OutboxHost() = default;

OutboxHost::~OutboxHost() = default;

void OutboxHost::Start(QThread *thread, QObject *worker)
{
    m_thread = thread;
    m_worker = worker;
    // A worker moved into its thread goes with it, whenever it ends.
    if (worker->thread() == thread)
        QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread->start();
}

bool OutboxHost::Stop(int waitMs, const std::function<void(QObject *)> &askStop)
{
    if (!m_thread)
        return true;
    QThread *thread = m_thread;
    QObject *worker = m_worker;
    // A worker of this thread is this thread's to delete; one moved into its own goes with it.
    const bool workerHere = worker->thread() == QThread::currentThread();
    askStop(worker);
    m_thread = nullptr;
    m_worker = nullptr;
    if (thread->wait(waitMs)) {
        if (workerHere)
            delete worker;
        delete thread;
        return true;
    }
    // Still inside a journal or server call: the worker and its thread go once it has returned.
    if (workerHere)
        QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return false;
}

int OutboxHost::Pending(const QString &journalPath, int (JournalOutbox::*count)())
{
    if (journalPath.isEmpty())
        return 0;
    // Counted on a read connection of this thread, through the journal's own outbox.
    if (!m_count || m_count->Path() != journalPath)
        m_count = std::make_unique<JournalOutbox>(journalPath, true);
    return ((*m_count).*count)();
}
