/*
 * Decides whether a request may read the pages, by a query token, a cookie or a bearer header, in
 * that order. No list of sessions is kept: a cookie carries its expiry and a keyed hash, and is
 * checked by computing it again. SetCookieHeader and Decide therefore need the same token and key,
 * and a change of either ends every cookie given out before.
 */
#include "supervisor/access.h"

#include <QHostAddress>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace Access {

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered and judged only after the loop; unequal lengths have already
    // returned at once.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray RandomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    // Filled as eight 32-bit words, so the key's size has to stay a multiple of four.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(key.data()),
                                         reinterpret_cast<quint32 *>(key.data() + key.size()));
    return key;
}

QByteArray CookieValue(const QString &token, const QByteArray &key, qint64 expires)
{
    const QByteArray when = QByteArray::number(expires);
    // The expiry is hashed along with the token, so a cookie with an altered expiry no longer
    // matches. The input begins with a number, which keeps it apart from TokenHash's, which begins
    // with "token".
    return when + '.'
        + QMessageAuthenticationCode::hash(when + '\n' + token.toUtf8(), key, QCryptographicHash::Sha256).toHex();
}

QByteArray SetCookieHeader(const QString &token, const CookieKey &key, qint64 now)
{
    return QByteArray(kCookieName) + '=' + CookieValue(token, key.key, now + key.lifetimeSeconds)
        + "; Max-Age=" + QByteArray::number(key.lifetimeSeconds) + "; Path=/; HttpOnly; SameSite=Strict";
}

namespace {
QByteArray CookieFrom(const QByteArray &header)
{
    const QByteArray name = QByteArray(kCookieName) + '=';
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        if (part.startsWith(name))
            return part.mid(name.size());
    }
    return QByteArray();
}

// The token's own hash under the key: what a Bearer or query token is compared by.
QByteArray TokenHash(const QString &token, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash("token\n" + token.toUtf8(), key, QCryptographicHash::Sha256);
}

bool CookieOpens(const QString &token, const QByteArray &key, qint64 now, const QByteArray &cookie)
{
    const qsizetype dot = cookie.indexOf('.');
    // At most 18 digits, which fit a qint64.
    if (dot <= 0 || dot > 18)
        return false;
    bool ok = false;
    const qint64 expires = cookie.left(dot).toLongLong(&ok);
    // Only the form CookieValue writes is accepted: "007" parses as 7 but is refused. A cookie is
    // already expired in the second it names.
    if (!ok || expires <= now || cookie.left(dot) != QByteArray::number(expires))
        return false;
    return SameBytes(cookie, CookieValue(token, key, expires));
}
}

Decision Decide(const QString &token, const CookieKey &key, qint64 now, const Request &request)
{
    if (token.isEmpty())
        return Decision::Allowed;
    // Hashed first, so that the comparison's time says nothing of the token's length either.
    const QByteArray expected = TokenHash(token, key.key);
    // A query token settles the matter alone: a wrong or empty one is refused even beside a good
    // cookie. Only null, no token in the query, goes on to the headers.
    if (!request.queryToken.isNull())
        return SameBytes(TokenHash(request.queryToken, key.key), expected) ? Decision::SetCookie : Decision::Refused;
    const QByteArray cookie = CookieFrom(request.cookieHeader);
    if (!cookie.isEmpty() && CookieOpens(token, key.key, now, cookie))
        return Decision::Allowed;
    const QByteArray bearer("Bearer ");
    if (request.authorization.startsWith(bearer)
        && SameBytes(TokenHash(QString::fromUtf8(request.authorization.mid(bearer.size()).trimmed()), key.key), expected))
        return Decision::Allowed;
    return Decision::Refused;
}

bool IsLoopback(const QString &address)
{
    if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses numeric addresses and looks no names up, so any other host name is null
    // here and counts as not loopback.
    const QHostAddress a(address);
    return !a.isNull() && a.isLoopback();
}

}  // namespace Access
