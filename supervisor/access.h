#pragma once

#include <QByteArray>
#include <QString>

// Who may read the pages. Without a token everyone who reaches the port; with one, a request
// needs it: in the query once (`/?token=...`, which sets a cookie and sends the browser on to the
// page without it), then the cookie; or `Authorization: Bearer <token>` for programs. The
// cookie holds a keyed hash of the token, never the token itself.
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

Decision Decide(const QString &token, const Request &request);

// The value of the cookie for a token: hex of HMAC-SHA-256(token, a fixed text).
QByteArray CookieValue(const QString &token);
// The Set-Cookie header's value: HttpOnly, SameSite=Strict, the whole site.
QByteArray SetCookieHeader(const QString &token);

// Equal texts, in a time that does not depend on where they differ.
bool SameBytes(const QByteArray &a, const QByteArray &b);

// The address is the loopback (127.0.0.0/8, ::1, "localhost"): only this machine can connect.
bool IsLoopback(const QString &address);

}  // namespace Access
