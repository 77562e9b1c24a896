// What a request to the supervisor brings (a token in the query, a cookie, an authorization
// header, an address to listen on) never crashes the checks, and any text comes out of the
// escaping as text: no character that opens markup or ends an attribute, and read back the
// same. Input: token \n query token \n cookie \n authorization, the whole also as an address, as
// a request's head and as a `since`.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "supervisor/access.h"
#include "supervisor/html.h"
#include "supervisor/httphead.h"
#include "supervisor/options.h"
#include "supervisor/parameters.h"

namespace {
QString Unescape(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = bytes.split('\n');
    const QString token = QString::fromUtf8(parts.value(0));
    Access::Request request;
    if (parts.size() > 1)
        request.queryToken = QString::fromUtf8(parts[1]);
    request.cookieHeader = parts.value(2);
    request.authorization = parts.value(3);
    const Access::CookieKey key{"fuzz-key", 3600};
    const qint64 now = 1798761600;
    const Access::Decision decision = Access::Decide(token, key, now, request);
    if (token.isEmpty() && decision != Access::Decision::Allowed)
        std::abort();
    // The right cookie always opens, whatever else the request holds.
    Access::Request withCookie;
    withCookie.cookieHeader =
        request.cookieHeader + "; " + QByteArray(Access::kCookieName) + '=' + Access::CookieValue(token, key.key, now + 1);
    if (Access::Decide(token, key, now, withCookie) != Access::Decision::Allowed
        && !request.cookieHeader.contains(QByteArray(Access::kCookieName) + '='))
        std::abort();

    const QString text = QString::fromUtf8(bytes);
    const QString escaped = Html::Escape(text);
    for (const QChar c : escaped) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            std::abort();
    }
    if (Unescape(escaped) != text)
        std::abort();

    QString address;
    quint16 port = 0;
    (void)ParseListen(text, &address, &port);

    // The whole input as what a client sent: a head is read within its limit or not at all.
    for (const qsizetype limit : {qsizetype(64), qsizetype(16 * 1024)}) {
        const Http::Head head = Http::ParseHead(bytes, limit);
        if (head.result == Http::Head::Result::Complete
            && (head.length <= 0 || head.length > limit || head.length > bytes.size() || head.contentLength < 0))
            std::abort();
    }
    const QDateTime since = Parameters::Since(text);
    if (since.isValid() && text.size() > 29)
        std::abort();
    return 0;
}
