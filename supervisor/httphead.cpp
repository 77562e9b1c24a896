/*
 * Turns received bytes into a checked request head, and a response into bytes, keeping no state
 * between calls. ParseHead takes the buffer from its start on each call: it looks for the blank
 * line first and only then splits and checks the lines, so a head that is still arriving costs no
 * more than that search. A failed check leaves through Bad with the status to answer. A complete
 * head reports its length, which tells the caller where the body begins; the body itself is not
 * read here. Header names are stored in lower case, and Request::Value relies on that.
 */
#include "supervisor/httphead.h"

#include <QUrl>
#include <cstring>
#include <limits>

namespace Http {

namespace {
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of its string, so without the test for 0 a NUL byte
    // would pass as a token character.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!IsTokenChar(c))
            return false;
    }
    return true;
}

Head Bad(Status status = Status::BadRequest)
{
    Head head;
    head.result = Head::Result::Bad;
    head.status = status;
    return head;
}

// A Content-Length's digits; false when it is not a number. Beyond 18 digits: the largest length.
bool Length(const QByteArray &text, qint64 *length)
{
    if (text.isEmpty())
        return false;
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        // Up to 922337203685477579, n takes one more digit without overflow. The maximum lies
        // above that bound, so once n is there further digits leave it there and it cannot wrap
        // round to a small length.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            n = std::numeric_limits<qint64>::max();
        else
            n = n * 10 + (c - '0');
    }
    *length = n;
    return true;
}

// Compares whole elements of the comma-separated list: "Upgrade, Close" holds the word close,
// "closed" does not.
bool HasWord(const QByteArray &list, const char *word)
{
    for (const QByteArray &part : list.split(',')) {
        if (part.trimmed().compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
}

QByteArray Request::Value(const QByteArray &name) const
{
    for (const auto &[n, v] : headers) {
        // A header sent without a value gives an empty but not null array, so that the caller can
        // tell it from one that was not sent.
        if (n == name)
            return v.isNull() ? QByteArray("") : v;
    }
    return QByteArray();
}

Head ParseHead(const QByteArray &data, qsizetype limit)
{
    // Empty lines before the request line are allowed (a client's CRLF after a body).
    qsizetype start = 0;
    // The skipped bytes still count towards the limit and towards the head's length, as both are
    // measured from the start of data.
    while (start < data.size() && start < limit && (data[start] == '\r' || data[start] == '\n'))
        ++start;
    qsizetype end = -1, after = 0;
    // For "GET / HTTP/1.1\r\n\r\n" the LF at index 15 is followed by CR LF: end is 15 and after is
    // 18, the length of the head.
    for (qsizetype i = start; i < data.size() && i < limit; ++i) {
        if (data[i] != '\n')
            continue;
        // A blank line: "\n\n" or "\n\r\n".
        if (i + 1 < data.size() && data[i + 1] == '\n') {
            end = i;
            after = i + 2;
            break;
        }
        if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') {
            end = i;
            after = i + 3;
            break;
        }
    }
    // A blank line that ends past the limit counts as no end. Once data has reached the limit,
    // more bytes cannot help, so the answer is TooLarge instead of Incomplete.
    if (end < 0 || after > limit) {
        Head head;
        head.result = data.size() >= limit ? Head::Result::TooLarge : Head::Result::Incomplete;
        return head;
    }
    QList<QByteArray> lines = data.mid(start, end - start).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // METHOD SP target SP HTTP/1.x
    const QList<QByteArray> words = lines.takeFirst().split(' ');
    // A doubled space makes an empty fourth word, so it is refused here too. The size must be
    // tested before the words are indexed.
    if (words.size() != 3 || !IsToken(words[0]) || words[1].isEmpty())
        return Bad();
    const QByteArray &version = words[2];
    if (!version.startsWith("HTTP/") || version.size() != 8 || version[6] != '.' || version[5] < '0' || version[5] > '9'
        || version[7] < '0' || version[7] > '9')
        return Bad();
    if (version[5] != '1')
        return Bad(Status::VersionNotSupported);
    Head head;
    head.request.method = words[0];
    head.request.minorVersion = version[7] - '0';
    const QByteArray &target = words[1];
    for (const char c : target) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return Bad();
    }
    // The origin form (/path?query), or the absolute form a proxy may send (http://host/path?query).
    QByteArray local = target;
    if (local.startsWith("http://")) {
        const qsizetype slash = local.indexOf('/', 7);
        local = slash < 0 ? QByteArray("/") : local.mid(slash);
    }
    if (!local.startsWith('/'))
        return Bad();
    const qsizetype question = local.indexOf('?');
    // The query is cut off before the path is decoded, so an encoded question mark stays in the
    // path: "/a%3Fb?c=1" gives the path "/a?b" and the query "c=1".
    head.request.path = QUrl::fromPercentEncoding(question < 0 ? local : local.left(question));
    if (question >= 0)
        head.request.query = QUrlQuery(QString::fromLatin1(local.mid(question + 1)));

    bool lengthSeen = false;
    QByteArray connection;
    for (const QByteArray &line : std::as_const(lines)) {
        // A header folded onto the next line, a name with space before its colon, a line
        // without a colon: not a request a browser sends.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return Bad();
        const QByteArray name = line.left(colon).toLower();
        // A folded line starts with a space or tab, which is no token character, so it fails here
        // even when it holds a colon.
        if (!IsToken(name))
            return Bad();
        const QByteArray value = line.mid(colon + 1).trimmed();
        for (const char c : value) {
            if (c == 0 || c == '\r' || c == '\n')
                return Bad();
        }
        if (name == "content-length") {
            qint64 n = 0;
            // Content-Length may be repeated only with the same number; two different lengths
            // would leave the end of the body in doubt.
            if (!Length(value, &n) || (lengthSeen && n != head.contentLength))
                return Bad();
            lengthSeen = true;
            head.contentLength = n;
        } else if (name == "transfer-encoding") {
            head.chunked = true;
        } else if (name == "connection") {
            // Several Connection headers are joined into one list. The leading comma only adds an
            // empty element, which matches no word.
            connection += ',' + value;
        }
        head.request.headers.append({name, value});
    }
    // From HTTP/1.1 on a connection stays open unless the client says close; with 1.0 it closes
    // unless the client says keep-alive.
    head.keepAlive = head.request.minorVersion >= 1 ? !HasWord(connection, "close") : HasWord(connection, "keep-alive");
    head.length = after;
    head.result = Head::Result::Complete;
    return head;
}

void Response::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Going backwards, a removal does not shift the entries still to be looked at.
    for (qsizetype i = headers.size() - 1; i >= 0; --i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            headers.removeAt(i);
    }
    headers.append({name, value});
}

QByteArray ReasonPhrase(Status status)
{
    switch (status) {
    case Status::Ok: return "OK";
    case Status::SeeOther: return "See Other";
    case Status::BadRequest: return "Bad Request";
    case Status::Unauthorized: return "Unauthorized";
    case Status::Forbidden: return "Forbidden";
    case Status::NotFound: return "Not Found";
    case Status::MethodNotAllowed: return "Method Not Allowed";
    case Status::RequestTimeout: return "Request Timeout";
    case Status::PayloadTooLarge: return "Content Too Large";
    case Status::HeaderFieldsTooLarge: return "Request Header Fields Too Large";
    case Status::InternalServerError: return "Internal Server Error";
    case Status::ServiceUnavailable: return "Service Unavailable";
    case Status::VersionNotSupported: return "HTTP Version Not Supported";
    }
    return "Unknown";
}

// Content-Type (when there is a mimeType), Content-Length and Connection are written here, so
// response.headers must not bring them again. Names and values go out as they are and must hold no
// line break.
QByteArray Serialize(const Response &response, bool keepAlive)
{
    QByteArray out;
    out.reserve(response.body.size() + 512);
    out += "HTTP/1.1 " + QByteArray::number(static_cast<int>(response.status)) + ' ' + ReasonPhrase(response.status)
        + "\r\n";
    if (!response.mimeType.isEmpty())
        out += "Content-Type: " + response.mimeType + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

}  // namespace Http
