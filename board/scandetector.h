#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>

// Tells a barcode scanner from a person at the keyboard. A scanner types like a keyboard, but
// every character follows the one before within a few milliseconds and an Enter ends it. Fed
// every key that types text and every Enter, with the time each came; knows nothing of widgets.
class ScanDetector {
public:
    static constexpr int kMinLength = 4;

    ScanDetector(int maxGapMs, QRegularExpression pattern);

    // A key that typed text at timestampMs (ms, any monotonic clock). True when it begins a
    // new burst: what the field it lands in held before it is what a scan gives back.
    // A key that types no text (Shift) is not a character; a control character breaks a burst.
    bool Key(const QString &text, qint64 timestampMs);
    // An Enter at timestampMs ends the burst. The burst's text when every character and the
    // Enter came within the gap, there are at least kMinLength of them and the text matches
    // the pattern; nothing otherwise.
    std::optional<QString> Enter(qint64 timestampMs);
    // Forgets the burst (the focus moved, a box opened).
    void Reset();

    const QString &Burst() const { return m_burst; }
    int MaxGapMs() const { return m_maxGapMs; }

private:
    int m_maxGapMs;
    QRegularExpression m_pattern;
    QString m_burst;
    qint64 m_last = 0;
    bool m_inBurst = false;
};
