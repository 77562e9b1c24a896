#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SpreadsheetLink;

// Puts cells into the office on a thread of its own, in the order given, so that the window
// never waits for a slow office while values are entered. While it has work, nobody else calls
// the link; Wait() gives it back. The first write that fails ends the work: the rest is dropped
// from its queue and waits with its owner.
class CellWriter {
public:
    struct Write {
        size_t index;  // its place among the owner's writes
        int row;
        int column;
        QStringList texts;
    };
    struct State {
        size_t done = 0;      // writes up to this index are in the office
        bool failed = false;  // the write at `done` failed
        bool linkDead = false;
        QString error;
    };

    // settled runs on the writer's thread each time its queue is empty or a write failed.
    explicit CellWriter(std::function<void()> settled);
    ~CellWriter();
    CellWriter(const CellWriter &) = delete;
    CellWriter &operator=(const CellWriter &) = delete;

    void Put(SpreadsheetLink *link, Write write);
    // Waits until the queue is empty or a write failed.
    State Wait();
    State Now();
    bool Idle();
    // Forgets a failure (after its owner dealt with it) and where the writes stood.
    void Reset(size_t done);

private:
    void Run();

    std::function<void()> m_settled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Write> m_queue;
    SpreadsheetLink *m_link = nullptr;
    bool m_busy = false;
    bool m_stop = false;
    State m_state;
    std::thread m_thread;
};
