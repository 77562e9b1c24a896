#pragma once

#include <QByteArray>
#include <QString>

// Who may read the pages. Without a token everyone who reaches the port; with one, a request
// needs it: in the query once (`/?token=...`, which sets a cookie and sends the browser on to the
// page without it), then the cookie; or `Authorization: Bearer <token>` for programs. The
// cookie holds its expiry and a hash of the token and the expiry under a key of the program's
// (random at each start unless the settings give one), never the token itself: a cookie read off
// one browser opens nothing after it expires or the program starts anew with a new key.
namespace Access {

inline constexpr const char *kCookieName = "ketrin_supervisor";

enum class Decision {
    Allowed,
    SetCookie,  // the right token in the query: set the cookie and send the browser on
    Refused,
};

struct Request {
    QString queryToken;      // the query's `token`, null when there is none
    QByteArray cookieHeader; // the Cookie header as sent
    QByteArray authorization;
};

// The key the cookies are made with and how long they hold.
struct CookieKey {
    QByteArray key;
    qint64 lifetimeSeconds = 12 * 3600;
};
// 32 random bytes from the system's generator.
QByteArray RandomKey();

// now: seconds since the epoch, UTC.
Decision Decide(const QString &token, const CookieKey &key, qint64 now, const Request &request);

// The value of the cookie: "<expiry in seconds since the epoch>.<hex of HMAC-SHA-256 under the
// key of the token and the expiry>".
QByteArray CookieValue(const QString &token, const QByteArray &key, qint64 expires);
// The Set-Cookie header's value: expiring after the key's lifetime, HttpOnly, SameSite=Strict,
// the whole site.
QByteArray SetCookieHeader(const QString &token, const CookieKey &key, qint64 now);

// Equal texts, in a time that does not depend on where they differ.
bool SameBytes(const QByteArray &a, const QByteArray &b);

// The address is the loopback (127.0.0.0/8, ::1, "localhost"): only this machine can connect.
bool IsLoopback(const QString &address);

}  // namespace Access
