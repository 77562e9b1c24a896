#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// HTTP/1.x as the supervisor speaks it: the head of a request read from the bytes that came (a
// pure function, nothing of the socket), and a response made into bytes.
namespace Http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

enum class Status {
    Ok = 200,
    SeeOther = 303,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    RequestTimeout = 408,
    PayloadTooLarge = 413,
    HeaderFieldsTooLarge = 431,
    InternalServerError = 500,
    ServiceUnavailable = 503,
    VersionNotSupported = 505,
};

struct Request {
    QByteArray method;
    QString path;        // decoded
    QUrlQuery query;
    int minorVersion = 1;
    Headers headers;     // names in lower case, values trimmed, in the order sent
    QHostAddress peer;

    // The first value of a header (name in lower case); null when it was not sent.
    QByteArray Value(const QByteArray &name) const;
};

struct Head {
    enum class Result {
        Incomplete,  // no blank line yet: more bytes are needed
        Complete,
        Bad,         // not a request: answer 400 (or 505) and close
        TooLarge,    // no end within the limit: answer 431 and close
    };
    Result result = Result::Incomplete;
    Status status = Status::BadRequest;  // for Bad
    qsizetype length = 0;                // bytes of the head, its blank line included
    Request request;
    qint64 contentLength = 0;            // a length beyond any limit reads as the largest qint64
    bool chunked = false;                // a Transfer-Encoding was sent: a body of unknown length
    bool keepAlive = true;
};

// The head at the start of data: a request line, header lines, a blank line. Lines may end in
// LF alone; empty lines before the request line are skipped. limit: the most bytes a head takes.
Head ParseHead(const QByteArray &data, qsizetype limit);

struct Response {
    Response() = default;
    Response(QByteArray mime, QByteArray bytes, Status code = Status::Ok)
        : status(code), mimeType(std::move(mime)), body(std::move(bytes))
    {
    }
    Status status = Status::Ok;
    QByteArray mimeType;
    QByteArray body;
    Headers headers;

    // Replaces any header of that name.
    void setHeader(const QByteArray &name, const QByteArray &value);
};

QByteArray ReasonPhrase(Status status);
// The status line and headers (with Content-Type, Content-Length and Connection), then the body.
QByteArray Serialize(const Response &response, bool keepAlive);

}  // namespace Http
