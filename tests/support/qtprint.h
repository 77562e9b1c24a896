/*
 * GoogleTest finds a PrintTo overload through the argument's own type, so these stand in the
 * global namespace beside the Qt classes and must be visible where an assertion compares such
 * values.
 */
#pragma once

// Readable Qt values in test failure messages.
#include <QString>
#include <QStringList>
#include <QRect>
#include <QSize>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (const QString &s : l)
        *os << '"' << s.toStdString() << "\" ";
    *os << '}';
}
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << 'x' << s.height(); }
