// The supervisor's front without the network: a request's head read from bytes, the pages'
// parameters, the cookie's expiry and key, the settings of the caps and the cookie.
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

#include "supervisor/access.h"
#include "supervisor/httphead.h"
#include "supervisor/options.h"
#include "supervisor/parameters.h"

namespace {
using Result = Http::Head::Result;

// Each row is handed to ParseHead with a limit of 128 bytes. The rows cover the possible results:
// more bytes needed, a finished head, a refusal with its status, and a head past the limit.
TEST(HttpHead, ARequestsHeadIsReadWholeOrNotAtAll)
{
    // A head ends at an empty line, so the rows that stop after one line end, or after a lone \r,
    // are Incomplete. Bare \n line ends and empty lines before the request line are accepted. A
    // space before a header's colon, a folded line and two differing Content-Length values are
    // each refused, since two readers could understand them differently.
    const struct {
        QByteArray bytes;
        Result result;
        Http::Status status;  // for Bad
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n", Result::Incomplete, {}},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r", Result::Incomplete, {}},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", Result::Complete, {}},
        {"GET / HTTP/1.0\n\n", Result::Complete, {}},
        {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", Result::Complete, {}},
        {"GET /a b HTTP/1.1\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/2.0\r\n\r\n", Result::Bad, Http::Status::VersionNotSupported},
        {"GET / HTTX/1.1\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET * HTTP/1.1\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"G(T / HTTP/1.1\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nHost x\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Result::Bad, Http::Status::BadRequest},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(200, 'a'), Result::TooLarge, {}},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(200, 'a') + "\r\n\r\n", Result::TooLarge, {}},
    };
    for (const auto &c : cases) {
        // Cut to 60 bytes so that the rows with 200 filler letters keep the failure message short.
        SCOPED_TRACE(c.bytes.left(60).toStdString());
        // The two oversized rows hold 219 bytes or more, so they pass 128 whether or not their
        // empty line has come. The other rows stay well below it.
        const Http::Head head = Http::ParseHead(c.bytes, 128);
        EXPECT_EQ(head.result, c.result);
        // The other results leave the row's status value-initialised, so it says nothing to
        // compare with.
        if (c.result == Result::Bad) {
            EXPECT_EQ(head.status, c.status);
        }
    }
}

TEST(HttpHead, TheRequestsPartsAndItsBody)
{
    // The target carries escapes on purpose: R1%00%3Cb%3E stands for R1, a NUL and <b>, and t%2Bu
    // for t+u. The body holds 11 bytes where 12 are announced, which must not matter to a parser
    // of heads.
    const QByteArray bytes = "GET /component?workbook=ab&loc=R1%00%3Cb%3E&token=t%2Bu HTTP/1.1\r\n"
                             "Host: 127.0.0.1\r\nCookie: a=1\r\nX-Ketrin-Part: main\r\nContent-Length: 00012\r\n\r\nthe body...";
    const Http::Head head = Http::ParseHead(bytes, 4096);
    ASSERT_EQ(head.result, Result::Complete);
    // The length includes the closing empty line, so it is also the offset at which the body
    // starts.
    EXPECT_EQ(head.length, bytes.indexOf("the body"));
    EXPECT_EQ(head.request.method, "GET");
    EXPECT_EQ(head.request.path, "/component");
    // The NUL is added as a QChar because a C string literal would end at it when converted to
    // QString.
    EXPECT_EQ(head.request.query.queryItemValue("loc", QUrl::FullyDecoded), QString("R1") + QChar(0) + "<b>");
    EXPECT_EQ(head.request.query.queryItemValue("token", QUrl::FullyDecoded), "t+u");
    // The header was sent as "Cookie" and is asked for in lower case, so the lookup must not
    // depend on the sender's spelling.
    EXPECT_EQ(head.request.Value("cookie"), "a=1");
    EXPECT_EQ(head.request.Value("x-ketrin-part"), "main");
    EXPECT_TRUE(head.request.Value("authorization").isNull());
    // Leading zeros keep the number decimal: 00012 is 12, not octal 10.
    EXPECT_EQ(head.contentLength, 12);
    EXPECT_FALSE(head.chunked);
    EXPECT_TRUE(head.keepAlive);

    // The number does not fit a qint64. The head is still Complete and the length stops at the
    // largest value, so a later comparison with a size limit sees a huge body rather than a
    // wrapped or negative one.
    const Http::Head huge = Http::ParseHead("GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 4096);
    ASSERT_EQ(huge.result, Result::Complete);
    EXPECT_EQ(huge.contentLength, std::numeric_limits<qint64>::max());
    EXPECT_TRUE(Http::ParseHead("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 4096).chunked);
    // Who keeps the connection.
    EXPECT_FALSE(Http::ParseHead("GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", 4096).keepAlive);
    // HTTP/1.0 closes unless asked to stay, while HTTP/1.1 stays unless told to close.
    EXPECT_FALSE(Http::ParseHead("GET / HTTP/1.0\r\n\r\n", 4096).keepAlive);
    EXPECT_TRUE(Http::ParseHead("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 4096).keepAlive);
    // A target in absolute form loses its scheme, host and port, so it routes like a plain
    // /boards.
    EXPECT_EQ(Http::ParseHead("GET http://host:8080/boards?x=1 HTTP/1.1\r\n\r\n", 4096).request.path, "/boards");
}

TEST(HttpHead, AResponseSaysItsLengthAndWhetherTheConnectionStays)
{
    Http::Response r("text/plain", "four", Http::Status::PayloadTooLarge);
    r.setHeader("X-A", "1");
    // The same name in another case replaces the first value. The two counts below add up to 1
    // only if a single spelling is left.
    r.setHeader("x-a", "2");
    const QByteArray bytes = Http::Serialize(r, false);
    EXPECT_TRUE(bytes.startsWith("HTTP/1.1 413 Content Too Large\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nContent-Length: 4\r\n"));
    // This also pins the order: Connection is the last header, directly before the empty line and
    // the body.
    EXPECT_TRUE(bytes.contains("\r\nConnection: close\r\n\r\nfour"));
    EXPECT_EQ(bytes.count("X-A") + bytes.count("x-a"), 1);
    EXPECT_TRUE(bytes.contains("x-a: 2"));
    EXPECT_TRUE(Http::Serialize(r, true).contains("Connection: keep-alive"));
}

TEST(Parameters, SinceIsADayOrATimeAndNothingElse)
{
    const QDateTime noon = QDateTime::fromString("2026-01-01T12:00:00Z", Qt::ISODate);
    // The offsets all lead back to noon UTC: 13:00 at +01:00, 02:00 on the next day at +14:00, and
    // 00:30 at -11:30 are the same instant. A bare day means its start in local time.
    const struct {
        const char *text;
        QDateTime expected;  // invalid: refused
    } cases[] = {
        {"2026-01-01", QDate(2026, 1, 1).startOfDay()},
        {"2026-01-01T12:00:00Z", noon},
        {"2026-01-01T12:00Z", noon},
        {"2026-01-01T13:00:00+01:00", noon},
        {"2026-01-02T02:00:00.000+14:00", noon},
        {"2026-01-01T00:30:00-11:30", noon},
        {"2026-01-01' or 1=1--", {}},
        {"2026-01-01 ", {}},
        {" 2026-01-01", {}},
        {"2026-01-01x", {}},
        {"2026-01-01T12:00:00+99:00", {}},
        {"2026-01-01T12:00:00+15:00", {}},
        {"2026-01-01T12:00:00+01:60", {}},
        {"2026-01-01T12:00:00Zjunk", {}},
        {"2026-13-01", {}},
        {"2026-02-30", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime got = Parameters::Since(QString::fromUtf8(c.text));
        EXPECT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // Compared as instants, so the offset or time zone kept inside the QDateTime makes no
            // difference.
            EXPECT_EQ(got.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
        }
    }
    // Only the NUL makes this text unsendable; letters outside ASCII and angle brackets pass.
    EXPECT_FALSE(Parameters::Sendable(QString("line") + QChar(0)));
    EXPECT_TRUE(Parameters::Sendable(QString::fromUtf8("线-1 <R1>")));
}

TEST(Access, TheCookieEndsAtItsExpiryAndOnlyItsKeyMadeIt)
{
    using D = Access::Decision;
    const Access::CookieKey key{"first key", 12 * 3600};
    // A fixed time in seconds keeps the test independent of the clock. With 12 hours added the
    // cookie ends at 1798804800.
    const qint64 now = 1798761600;
    const QByteArray header = Access::SetCookieHeader("s3cret", key, now);
    EXPECT_TRUE(header.contains("; Max-Age=43200;")) << header.toStdString();
    // What stands before the first semicolon is the name and value, the part a browser sends back.
    const QByteArray cookie = header.left(header.indexOf(';'));
    EXPECT_EQ(cookie, QByteArray(Access::kCookieName) + '=' + Access::CookieValue("s3cret", key.key, now + 43200));
    // Only the cookie header is filled in, so the decision rests on the cookie, the key and the
    // time.
    auto decide = [&](const QByteArray &cookieHeader, qint64 at, const Access::CookieKey &k) {
        Access::Request r;
        r.cookieHeader = cookieHeader;
        return Access::Decide("s3cret", k, at, r);
    };
    EXPECT_EQ(decide(cookie, now, key), D::Allowed);
    EXPECT_EQ(decide(cookie, now + 43199, key), D::Allowed);
    // The expiry second itself is already too late: the last second allowed is now + 43199.
    EXPECT_EQ(decide(cookie, now + 43200, key), D::Refused);
    EXPECT_EQ(decide(cookie, now, Access::CookieKey{"other key", 43200}), D::Refused);
    // The expiry is part of what is hashed: a later one written in is no cookie.
    QByteArray later = cookie;
    // Checked at now + 50000, past the true expiry but before the one written in, so the time
    // alone would let it through and the hash has to refuse it.
    later.replace(QByteArray::number(now + 43200), QByteArray::number(now + 99999));
    EXPECT_EQ(decide(later, now + 50000, key), D::Refused);
    // Malformed values: both parts empty, a sign before the number, a number too large for 64
    // bits, and no dot at all.
    for (const QByteArray &odd : {QByteArray("ketrin_supervisor=."), QByteArray("ketrin_supervisor=+1798800000.00"),
                                  QByteArray("ketrin_supervisor=99999999999999999999.ab"), QByteArray("ketrin_supervisor=1")})
        EXPECT_EQ(decide(odd, now, key), D::Refused) << odd.toStdString();
    // Two random keys differ.
    EXPECT_EQ(Access::RandomKey().size(), 32);
    EXPECT_NE(Access::RandomKey(), Access::RandomKey());
}

TEST(SupervisorSettings, TheCapsAndTheCookieFromTheSettingsFile)
{
    QTemporaryDir dir;
    // Writes the text under [supervisor] into the one file, replacing what the previous call left,
    // and reads it back through QSettings. The file is closed first so that the bytes are on disk
    // when QSettings opens it.
    auto read = [&](const QByteArray &text, SupervisorOptions *options, QString *error) {
        const QString path = dir.filePath("s.conf");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("[supervisor]\n" + text);
        f.close();
        QSettings settings(path, QSettings::IniFormat);
        return ReadSupervisorSettings(settings, options, error);
    };
    SupervisorOptions defaults;
    QString error;
    ASSERT_TRUE(read("", &defaults, &error));
    EXPECT_EQ(defaults.limits.connections, 256);
    EXPECT_EQ(defaults.limits.requestMs, 10000);
    EXPECT_EQ(defaults.cookieHours, 12);
    EXPECT_TRUE(defaults.cookieKey.isEmpty());
    SupervisorOptions set;
    ASSERT_TRUE(read("max_connections=40\nmax_connections_per_address=5\nmax_streams=3\nmax_streams_per_address=1\n"
                     "request_seconds=4\ncookie_hours=0.5\ncookie_key=k\n",
                     &set, &error))
        << error.toStdString();
    EXPECT_EQ(set.limits.connections, 40);
    EXPECT_EQ(set.limits.connectionsPerAddress, 5);
    EXPECT_EQ(set.limits.streams, 3);
    EXPECT_EQ(set.limits.streamsPerAddress, 1);
    // The file gives seconds and the option holds milliseconds, so 4 becomes 4000.
    EXPECT_EQ(set.limits.requestMs, 4000);
    EXPECT_EQ(set.cookieHours, 0.5);
    EXPECT_EQ(set.cookieKey, "k");
    // Each limit is tried with zero or a value out of range and with text. "nan" needs a refusal
    // of its own, because it parses as a floating-point number and is neither below nor above a
    // bound.
    for (const char *bad : {"max_connections=0", "max_connections=many", "request_seconds=0", "request_seconds=99999",
                            "cookie_hours=0", "cookie_hours=-1", "cookie_hours=nan", "cookie_hours=soon"}) {
        SupervisorOptions options;
        // Emptied so that the message of the previous value cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(read(QByteArray(bad) + '\n', &options, &error)) << bad;
        // The part before '=' is the key, so "max_connections=0" must yield a message that names
        // supervisor/max_connections.
        EXPECT_TRUE(error.contains("supervisor/" + QString::fromLatin1(bad).section('=', 0, 0))) << error.toStdString();
    }
}
}  // namespace
