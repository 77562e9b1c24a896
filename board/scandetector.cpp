/*
 * Collects typed text into a burst for as long as the gaps stay short, and lets Enter decide
 * whether it was a scan.
 */
#include "board/scandetector.h"

ScanDetector::ScanDetector(int maxGapMs, QRegularExpression pattern)
    : m_maxGapMs(maxGapMs), m_pattern(std::move(pattern))
{
}

bool ScanDetector::Key(const QString &text, qint64 timestampMs)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            Reset();
            return false;
        }
    }
    const qint64 gap = timestampMs - m_last;
    // A negative gap means the clock went back, which also starts afresh. With a limit of 30, a
    // gap of 30 continues the burst and 31 begins another.
    const bool begins = !m_inBurst || gap < 0 || gap > m_maxGapMs;
    if (begins)
        m_burst = text;
    else
        m_burst += text;
    m_inBurst = true;
    m_last = timestampMs;
    return begins;
}

std::optional<QString> ScanDetector::Enter(qint64 timestampMs)
{
    const qint64 gap = timestampMs - m_last;
    const bool fast = m_inBurst && gap >= 0 && gap <= m_maxGapMs;
    const QString burst = m_burst;
    // Cleared before the verdict, so a second Enter cannot deliver the same burst.
    Reset();
    if (!fast || burst.size() < kMinLength || !m_pattern.isValid() || !m_pattern.match(burst).hasMatch())
        return std::nullopt;
    return burst;
}

void ScanDetector::Reset()
{
    m_burst.clear();
    m_inBurst = false;
}
