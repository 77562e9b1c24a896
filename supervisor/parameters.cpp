/*
 * Checks query texts by their shape before use: a time is parsed only after a pattern has matched
 * it, and a refused one comes back as an invalid QDateTime.
 */
#include "supervisor/parameters.h"

#include <QRegularExpression>

namespace Parameters {

QDateTime Since(const QString &text)
{
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression time(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-](\\d{2}):(\\d{2}))?$"));
    // A day of the right shape that no calendar has, such as the 30th of February, still ends as
    // an invalid QDateTime.
    if (day.match(text).hasMatch())
        return QDate::fromString(text, Qt::ISODate).startOfDay();
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return QDateTime();
    // Offsets on the earth run from -12:00 to +14:00.
    if (m.capturedLength(4) && (m.captured(4).toInt() > 14 || m.captured(5).toInt() > 59))
        return QDateTime();
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

bool Sendable(const QString &text)
{
    // A QString can hold a NUL in its middle, so all of it is searched.
    return !text.contains(QChar(0));
}

bool IsSha256(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

}  // namespace Parameters
