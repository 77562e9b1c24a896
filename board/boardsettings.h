#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The [board] group of the settings file, read once: how a scan is told from typing, whether a
// serial is needed before a result, and the operator.
struct BoardSettings {
    static constexpr int kDefaultScanMaxGapMs = 30;
    static constexpr int kMaxScanMaxGapMs = 1000;
    static inline const QString kDefaultSerialPattern = QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._/-]{3,63}$");

    int scanMaxGapMs = kDefaultScanMaxGapMs;  // board/scan_max_gap_ms, 1 to 1000
    QString serialPattern = kDefaultSerialPattern; // board/serial_pattern, a regular expression
    bool requireSerial = false;               // board/require_serial
    QString operatorName;                     // board/operator; empty: asked once per start

    QRegularExpression Pattern() const { return QRegularExpression(serialPattern); }
    // Whether text is a serial. With the default pattern a text that reads as a number, as a typed
    // value does (2.205, -1e-3), is a value however fast it came, never a serial.
    bool IsSerial(const QString &text) const;

    // Values that are not allowed keep their defaults and are named in *problems.
    static BoardSettings Load(QStringList *problems = nullptr);
};
