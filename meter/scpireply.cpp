/*
 * Reads the replies of polled meters. ScpiLineBuffer cuts the incoming bytes into lines without
 * their ends, the form ParseScpiReply expects; that function splits a line at its commas and
 * derives value, quantity, second value and state. It returns none for a line that does not fit
 * the layout, whereas a meter that reports overload, no data or a fault gives a reading with that
 * state. ShownBytes makes raw bytes fit for a message.
 */
#include "meter/scpireply.h"

#include <QCoreApplication>
#include <algorithm>

#include <QString>

namespace {

// Tries a plain integer first, then a decimal that must be whole: 100000 with exponent -5 is
// reduced to 1, while 0.5 keeps its negative exponent and is refused.
std::optional<int> StatusCode(const QByteArray &text)
{
    bool ok = false;
    QByteArray t = text;
    if (t.startsWith('+'))
        t.remove(0, 1);
    // Some meters write the status as a number in NR3 form ("+0.00000E+00") or with a point.
    const int code = t.toInt(&ok);
    if (ok)
        return code;
    const auto exact = ParseExactDecimal(QString::fromLatin1(text));
    if (!exact)
        return std::nullopt;
    ExactDecimal v = *exact;
    while (v.exponent < 0 && v.mantissa % 10 == 0) {
        v.mantissa /= 10;
        ++v.exponent;
    }
    // Bounds both parts before multiplying, so the product stays within 10^12 and cannot overflow.
    if (v.exponent < 0 || v.exponent > 6 || qAbs(v.mantissa) > 1000000)
        return std::nullopt;
    qint64 m = v.mantissa;
    for (int i = 0; i < v.exponent; ++i)
        m *= 10;
    // Needed again after scaling: 5E6 passes the first check with mantissa 5 and exponent 6, but
    // is too large.
    if (qAbs(m) > 1000000)
        return std::nullopt;
    return static_cast<int>(m);
}

}  // namespace

std::optional<MeterReading> ParseScpiReply(QByteArrayView line, const ScpiLayout &layout)
{
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E)
            return std::nullopt;  // a reply is printable ASCII
    }
    const QList<QByteArray> fields = line.toByteArray().split(',');
    if (layout.valueField < 0 || layout.valueField >= fields.size())
        return std::nullopt;
    MeterReading reading;
    reading.raw = line.toByteArray();

    std::optional<int> status;
    if (layout.statusField >= 0) {
        // A reply lacking the configured status field is refused, not taken as OK.
        if (layout.statusField >= fields.size())
            return std::nullopt;
        status = StatusCode(fields[layout.statusField].trimmed());
        if (!status)
            return std::nullopt;
    }

    QString value = QString::fromLatin1(fields[layout.valueField].trimmed());
    // "C=186.97E-6": a quantity letter or name before the value.
    const qsizetype eq = value.indexOf(u'=');
    // "C=186.97E-6" becomes "186.97E-6"; "C1=5" is refused because its prefix is not all letters.
    if (eq > 0) {
        bool letters = true;
        for (qsizetype i = 0; i < eq; ++i)
            letters = letters && value[i].isLetter();
        if (!letters)
            return std::nullopt;
        value = value.mid(eq + 1).trimmed();
    }
    // Skips the parsing, which would refuse the whole line. The state is settled at the end, where
    // a bad status still takes precedence.
    const bool noValue = value == QLatin1String("N") || value == QLatin1String("----");
    std::optional<ValueWithUnit> parsed;
    if (!noValue) {
        parsed = ParseValueWithUnit(value);
        if (!parsed)
            return std::nullopt;
        reading.value = parsed->value;
        if (parsed->unit)
            reading.quantity = parsed->unit->quantity;
    }

    static const ExactDecimal kOverload{99, 36};  // 9.9E37
    // The second value, when the reply has one that reads as a number: nothing is refused for it.
    if (layout.secondaryField >= 0 && layout.secondaryField < fields.size() && layout.secondaryField != layout.valueField
        && layout.secondaryField != layout.statusField) {
        // Reached only for a field that is neither the value nor the status, so a layout naming
        // one field twice yields no second value.
        QString second = QString::fromLatin1(fields[layout.secondaryField].trimmed());
        const qsizetype at = second.indexOf(u'=');
        if (at > 0) {
            reading.secondaryName = second.left(at).trimmed();
            second = second.mid(at + 1).trimmed();
        }
        const auto v = ParseValueWithUnit(second);
        // An overload figure in the second field is dropped, so it is never kept as a real D, Q or
        // ESR.
        if (v && CompareMagnitude(v->value, kOverload) < 0)
            reading.secondary = v->value;
    }
    // No status field counts as OK. The special meanings of -1 and +1 below apply only when
    // okStatus does not list them.
    const bool statusOk = !status || layout.okStatus.contains(*status);
    if (!statusOk)
        reading.code = QString::fromLatin1(fields[layout.statusField].trimmed());
    // The order matters: no data comes before the magnitude test, and the magnitude test before
    // the general fault, so a huge value is overload even with an OK status.
    if (!statusOk && *status == -1)
        reading.state = MeterReading::State::NotReady;  // its value fields are 9.9E37 too
    else if ((parsed && CompareMagnitude(parsed->value, kOverload) >= 0) || (!statusOk && *status == 1))
        reading.state = MeterReading::State::Overload;
    else if (!statusOk)
        reading.state = MeterReading::State::MeterError;
    else
        reading.state = noValue ? MeterReading::State::NotReady : MeterReading::State::Value;
    return reading;
}

// When CR and LF arrive in separate chunks, the CR ends the line and the late LF makes an empty
// one, which the loop skips.
std::optional<QByteArray> ScpiLineBuffer::TakeLine()
{
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_buffer.size(); ++i) {
            if (m_buffer[i] == '\r' || m_buffer[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0) {
            // Up to kMaxLine bytes without an end may still be an unfinished line, so they are
            // kept. Beyond that the first kMaxLine are handed out and the rest stays.
            if (m_buffer.size() <= kMaxLine)
                return std::nullopt;
            QByteArray line = m_buffer.left(kMaxLine);
            m_buffer.remove(0, kMaxLine);
            return line;
        }
        QByteArray line = m_buffer.left(end);
        qsizetype skip = end + 1;
        if (m_buffer[end] == '\r' && skip < m_buffer.size() && m_buffer[skip] == '\n')
            ++skip;
        m_buffer.remove(0, skip);
        if (!line.isEmpty())
            return line;
    }
}

// The limit counts input bytes, not characters: 48 unprintable bytes become 192 characters.
QString ShownBytes(const QByteArray &bytes, int maxBytes)
{
    QString shown;
    const qsizetype n = std::min<qsizetype>(bytes.size(), maxBytes);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Doubled so that a backslash sent by the meter cannot be mistaken for the start of a \xNN
        // escape.
        if (c == '\\')
            shown += QStringLiteral("\\\\");
        else if (c >= 0x20 && c < 0x7f)
            shown += QLatin1Char(static_cast<char>(c));
        else
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > n)
        shown += QCoreApplication::translate("MeterReader", "... (%1 bytes in all)").arg(bytes.size());
    return shown;
}
