#pragma once

#include <QByteArray>
#include <QString>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

#include "meter/meterreading.h"

// Where a polled meter puts its value and status in a comma-separated reply.
struct ScpiLayout {
    int valueField = 0;
    int statusField = 2;      // -1: the reply carries no status
    QList<int> okStatus{0};
    int secondaryField = 1;   // the second value (D, Q, ESR); -1: none
};

// One reply line (its terminator already gone) read as the layout says; none when it cannot be
// read. A value field may carry a "C=" prefix and a unit suffix ("10.05nF"); "N" and "----" are no
// value yet; a magnitude of 9.9E37 or more is overload whatever the status; status -1 is no data,
// +1 overload, any other one not listed as OK a fault of the meter.
std::optional<MeterReading> ParseScpiReply(QByteArrayView line, const ScpiLayout &layout);

// Collects the bytes of a line protocol and hands out whole lines. A line ends at CR, LF or CR LF;
// empty lines are skipped. A line that grows past kMaxLine without an end is handed out as it is,
// so that it is read (and refused) rather than kept for ever.
class ScpiLineBuffer {
public:
    static constexpr qsizetype kMaxLine = 4096;
    void Append(QByteArrayView bytes) { m_buffer.append(bytes.data(), bytes.size()); }
    std::optional<QByteArray> TakeLine();
    void Clear() { m_buffer.clear(); }
    bool IsEmpty() const { return m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
};

// Bytes from a meter as a message may show them: printable ASCII as it is, a backslash doubled,
// every other byte as \xNN; cut after maxBytes, with the whole length told.
QString ShownBytes(const QByteArray &bytes, int maxBytes = 48);
