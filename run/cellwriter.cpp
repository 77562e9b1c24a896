/*
 * Sends cell writes to the office from a worker thread, fed by a queue that one mutex guards. Put
 * queues a write and wakes Run, which makes the link call and stores the outcome in m_state for
 * Wait and Now. After a failure, Put drops what it is given until Reset.
 */
#include "run/cellwriter.h"

#include "sheet/spreadsheetlink.h"

// m_thread is declared last, so the members Run uses exist before it starts.
CellWriter::CellWriter(std::function<void()> settled) : m_settled(std::move(settled)), m_thread([this] { Run(); }) {}

CellWriter::~CellWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    // A write already in flight is finished first; queued ones are gone.
    m_thread.join();
}

void CellWriter::Put(SpreadsheetLink *link, Write write)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state.failed)
            return;
        m_link = link;
        m_queue.push_back(std::move(write));
    }
    m_changed.notify_all();
}

CellWriter::State CellWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_state.failed; });
    return m_state;
}

CellWriter::State CellWriter::Now()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

bool CellWriter::Idle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.empty() && !m_busy;
}

// Call it after Wait: a write in flight would overwrite done when it ends.
void CellWriter::Reset(size_t done)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_state = State();
    m_state.done = done;
}

void CellWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        const Write w = m_queue.front();
        m_queue.pop_front();
        SpreadsheetLink *link = m_link;
        // Marks the write already off the queue, so Wait and Idle do not take an empty queue for
        // finished work.
        m_busy = true;
        lock.unlock();
        bool ok = true;
        bool dead = false;
        QString error;
        try {
            link->PutTexts(w.row, w.column, w.texts);
        } catch (const SheetError &e) {
            ok = false;
            error = e.Description();
            dead = e.LinkDead() || !link->IsAlive();
        } catch (const std::exception &e) {
            ok = false;
            // dead stays false here, so InspectionRun drops this write instead of restarting the
            // office.
            error = QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        m_busy = false;
        if (ok) {
            m_state.done = w.index + 1;
        } else {
            m_state.failed = true;
            m_state.linkDead = dead;
            m_state.error = error;
            // If index 4 fails, done is 4; had it succeeded, 5.
            m_state.done = w.index;
            m_queue.clear();
        }
        const bool settled = m_queue.empty();
        m_changed.notify_all();
        if (settled && m_settled) {
            // Unlocked so that the callback may call Now or Idle without deadlock.
            lock.unlock();
            m_settled();
            lock.lock();
        }
    }
}
