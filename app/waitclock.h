#pragma once

#include <QtGlobal>

// How long what waits to be sent has waited without a break: the clock starts when something
// first waits and stops when nothing does.
class WaitClock {
public:
    // True once something has waited for at least thresholdMs.
    bool WaitedLong(int waiting, qint64 nowMs, qint64 thresholdMs)
    {
        if (waiting <= 0) {
            m_since = 0;
            return false;
        }
        if (m_since == 0)
            m_since = nowMs;
        return nowMs - m_since >= thresholdMs;
    }

private:
    qint64 m_since = 0;
};
