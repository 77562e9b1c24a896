/*
 * Decides whether a request may read the pages. Decide hashes the configured token once with
 * CookieValue and compares each form the token can arrive in, query, cookie or Authorization
 * header, with that hash through SameBytes. SetCookieHeader gives the browser the same hash, so a
 * later request passes by its cookie alone.
 */
#include "supervisor/access.h"

#include <QHostAddress>
#include <QList>
#include <QMessageAuthenticationCode>

namespace Access {

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray CookieValue(const QString &token)
{
    // The token is the key and the fixed text the message; changing the text makes the cookies
    // already handed out worthless.
    return QMessageAuthenticationCode::hash(QByteArrayLiteral("ketrin-supervisor-cookie"), token.toUtf8(),
                                            QCryptographicHash::Sha256)
        .toHex();
}

QByteArray SetCookieHeader(const QString &token)
{
    return QByteArray(kCookieName) + '=' + CookieValue(token) + "; Path=/; HttpOnly; SameSite=Strict";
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
}

Decision Decide(const QString &token, const Request &request)
{
    if (token.isEmpty())
        return Decision::Allowed;
    // Hashed first, so that the comparison's time says nothing of the token's length either.
    const QByteArray expected = CookieValue(token);
    // A query token settles the request alone: a wrong or empty one is refused even beside a good
    // cookie. Only a null one lets the cookie and the header be tried.
    if (!request.queryToken.isNull())
        return SameBytes(CookieValue(request.queryToken), expected) ? Decision::SetCookie : Decision::Refused;
    const QByteArray cookie = CookieFrom(request.cookieHeader);
    if (!cookie.isEmpty() && SameBytes(cookie, expected))
        return Decision::Allowed;
    const QByteArray bearer("Bearer ");
    if (request.authorization.startsWith(bearer)
        && SameBytes(CookieValue(QString::fromUtf8(request.authorization.mid(bearer.size()).trimmed())), expected))
        return Decision::Allowed;
    return Decision::Refused;
}

bool IsLoopback(const QString &address)
{
    if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress a(address);
    return !a.isNull() && a.isLoopback();
}

}  // namespace Access
