#pragma once

#include <QDateTime>
#include <QString>

// What the pages' parameters may be. A text that is not one of them is a plain 400, before
// anything is asked of the server.
namespace Parameters {

// A day as yyyy-MM-dd (local midnight) or a time in ISO 8601 (yyyy-MM-ddTHH:mm[:ss[.zzz]] with
// Z or an offset of at most 14:00); the whole text, nothing after it. Invalid otherwise.
QDateTime Since(const QString &text);

// A text the server can be asked about: no NUL (the server's texts hold none).
bool Sendable(const QString &text);

// 64 hexadecimal digits.
bool IsSha256(const QString &text);

}  // namespace Parameters
