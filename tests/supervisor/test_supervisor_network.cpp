// ketrin-supervisor as it is started, over real sockets and a throwaway PostgreSQL server: what
// a client that sends half a request, a body, a flood of live pages or of notices does to it, its
// cookie, its parameters, a restart of the server and SIGTERM.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <sys/resource.h>

#include "pgserver.h"
#include "results/resultssettings.h"
#include "results/serverschema.h"

namespace {
// The longest wait in milliseconds. The waits end as soon as their condition holds, so a generous
// value only costs time when something fails.
constexpr int kWait = 30000;
// Two hex digits repeated 32 times give the 64 digits of a SHA-256. Insert stores this value, and
// the requests for a workbook ask for it.
const QString kSha = QStringLiteral("c3").repeated(32);

// The supervisor started as a user starts it, with a settings file of its own.
class Program {
public:
    // Returns once the program has printed its address, has ended, or kWait has passed. In the
    // last two cases Port() stays 0, which is why the tests assert on it before anything else.
    Program(const QString &connInfo, const QByteArray &settings, const QStringList &extra = {}, int fileLimit = 0)
    {
        // The program looks for Ketrin/Ketrin.conf below XDG_CONFIG_HOME, which is pointed at this
        // temporary folder further down, so the settings of whoever runs the tests stay out of it.
        QDir().mkpath(m_config.filePath("Ketrin"));
        QFile file(m_config.filePath("Ketrin/Ketrin.conf"));
        if (file.open(QIODevice::WriteOnly))
            file.write("[supervisor]\n" + settings);
        // Closing writes out the buffered text; the program must not start before that.
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_config.path());
        // A database named in the tester's own environment must not reach the program, which gets
        // its connection from --db.
        env.remove("KETRIN_RESULTS_DB");
        m_process.setProcessEnvironment(env);
        // Zero keeps the inherited limit, which SetUpTestSuite may have raised for this process.
        if (fileLimit > 0) {
            // The usual limit of descriptors, whatever the test's own.
            m_process.setChildProcessModifier([fileLimit] {
                // Runs in the child between fork and exec, so the test process keeps its own
                // limit. The soft and the hard limit are both set, so an unprivileged program
                // cannot raise it again.
                rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        // Port 0 lets the system choose a free port, so the real one has to be read from the
        // program's output.
        m_process.start(QStringLiteral(KETRIN_SUPERVISOR),
                        QStringList{"--db", connInfo, "--listen", "127.0.0.1:0"} + extra);
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // The output is collected over the rounds because the address may arrive in pieces. The
        // pattern asks for the slash after the port, so a number cut in half is not taken for the
        // whole.
        while (!m_port && t.elapsed() < kWait && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/")).match(QString::fromUtf8(out));
            if (m.hasMatch())
                m_port = static_cast<quint16>(m.captured(1).toInt());
        }
    }
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Killed and waited for, so that when a scope ends the process is gone before the next
        // Program starts and before its settings folder is removed.
        m_process.kill();
        m_process.waitForFinished();
    }
    quint16 Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }
    // Reading empties the process's error channel, so the text is added to what earlier calls
    // read. A wait that calls this repeatedly thus sees everything since the start.
    QString Errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    QProcess &Process() { return m_process; }

    // A line of /proc/<pid>/status, in kB ("VmRSS", "VmHWM").
    qint64 StatusKb(const char *field) const
    {
        // A process that has ended has no such file, and the result is then -1, as it is for a
        // field that is not there.
        QFile status(QStringLiteral("/proc/%1/status").arg(Pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The colon is part of the match, so a longer field with the same beginning is not
            // taken. From "VmRSS:   20480 kB" the rest is trimmed, split at the space and read as
            // 20480.
            if (line.startsWith(QByteArray(field) + ':'))
                return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }
    // Each entry is a link for one open descriptor. Those of sockets and pipes lead to no real
    // file, and QDir lists such links only with the System filter.
    int OpenFiles() const { return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(Pid())).entryList(QDir::Files | QDir::System).size()); }

private:
    // Declared before the process, so it is destroyed after it.
    QTemporaryDir m_config;
    QProcess m_process;
    QString m_errors;
    quint16 m_port = 0;
};

// A client of its own: a socket from a chosen loopback address, what it received kept.
class Client {
public:
    // Returns while the connection is still being made: callers wait for Connected() or Gone()
    // first. The handler captures this object, so a Client has to stay where it is, and
    // collections hold it by pointer.
    Client(quint16 port, const QString &from = QStringLiteral("127.0.0.1"))
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.bind(QHostAddress(from), 0);
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    bool Connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Not the opposite of Connected(): while the connection is being made both are false. A
    // refused connection counts as gone too.
    bool Gone() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    void Send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Hands the bytes to the system now, without waiting for the event loop to come round.
        m_socket.flush();
    }
    const QByteArray &Received() const { return m_received; }
    QTcpSocket &Socket() { return m_socket; }
    // Stays 0 until the status line has arrived, so it also serves as the test for "answered yet".
    // Only the first 64 bytes are looked at, however long the answer.
    int Status() const
    {
        const QRegularExpressionMatch m = QRegularExpression("^HTTP/1\\.1 (\\d{3}) ").match(QString::fromLatin1(m_received.left(64)));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // Meaningful once the empty line after the head has been received.
    QByteArray Body() const { return m_received.mid(m_received.indexOf("\r\n\r\n") + 4); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A status of 0 means that no status line came before the wait ended.
struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One whole request and its whole answer (the connection closed after it).
Reply Get(quint16 port, const QByteArray &target, const QByteArray &headers = {}, const QString &from = "127.0.0.1",
          int waitMs = kWait)
{
    Client c(port, from);
    (void)QTest::qWaitFor([&] { return c.Connected() || c.Gone(); }, waitMs);
    // The extra headers stand directly before the closing empty line, so each of them must bring
    // its own \r\n.
    c.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    // Closed, or the whole body its length names.
    (void)QTest::qWaitFor([&] {
        const QByteArray &got = c.Received();
        const qsizetype end = got.indexOf("\r\n\r\n");
        const QRegularExpressionMatch m =
            QRegularExpression("\r\ncontent-length: *(\\d+)", QRegularExpression::CaseInsensitiveOption)
                .match(QString::fromLatin1(got.left(end)));
        // The 4 is the empty line's \r\n\r\n. With the head ending at offset 100 and a length of
        // 20, the answer is whole at 124 bytes.
        return c.Gone() || (end >= 0 && m.hasMatch() && got.size() - end - 4 >= m.captured(1).toLongLong());
    }, waitMs);
    // A wait that ran out is not reported separately: the reply then holds whatever arrived, and
    // the caller sees it in the status.
    Reply r;
    r.status = c.Status();
    const qsizetype end = c.Received().indexOf("\r\n\r\n");
    r.head = c.Received().left(end);
    r.body = end < 0 ? QByteArray() : c.Received().mid(end + 4);
    return r;
}

// How many live events a stream has brought.
int Events(const Client &c)
{
    // Counted over everything received so far, so the number only grows. Tests take it before an
    // action and compare with it afterwards.
    return static_cast<int>(c.Received().count("data: changed"));
}

// One PostgreSQL server serves the whole suite, so rows and grants made by one test are still
// there for the next. Each test starts its own Program against it.
class SupervisorNetwork : public ::testing::Test {
protected:
    static inline std::unique_ptr<PgServer> server;
    static inline QString skip;

    static void SetUpTestSuite()
    {
        // More sockets than the supervisor's own limit of descriptors, from this process.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Only the soft limit is raised, to 4096 or to the hard limit if that is lower, which
        // needs no privilege.
        if (limit.rlim_cur < 4096 && limit.rlim_max > limit.rlim_cur) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        server = std::make_unique<PgServer>();
        // Without a usable server the reason is kept and SetUp skips each test with it, instead of
        // letting them fail.
        if (!server->Available()) {
            skip = server->Problem();
            return;
        }
        // The role that ReaderConnInfo logs in as; it has to exist before the first Program
        // starts. Its rights to read come through its membership in ketrin_reader.
        ASSERT_TRUE(Exec("CREATE ROLE supervisor LOGIN IN ROLE ketrin_reader"));
        ASSERT_TRUE(Insert("line-1"));
    }
    static void TearDownTestSuite()
    {
        // The connection is closed before its server goes away.
        CloseAdmin();
        server.reset();
    }
    void SetUp() override
    {
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
    }

    static void CloseAdmin()
    {
        // The connection may not exist, for instance when the suite was skipped.
        if (QSqlDatabase::contains(QStringLiteral("network-test"))) {
            // The false keeps this call from opening a closed connection just to close it. The
            // temporary handle is gone at the end of the statement, as removeDatabase requires
            // that no handle is in use.
            QSqlDatabase::database(QStringLiteral("network-test"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("network-test"));
        }
    }
    // Registers the connection on first use, and database() opens it if it is not open. After
    // CloseAdmin the next call therefore connects afresh, which the restart test relies on.
    static QSqlDatabase Admin()
    {
        const QString name = QStringLiteral("network-test");
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(PrepareServerConnection(server->ConnInfo()).options);
        }
        return QSqlDatabase::database(name);
    }
    static bool Exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlDatabase db = Admin();
        QSqlQuery q(db);
        bool ok = false;
        // Statements without values go straight to the server. NOTIFY, GRANT and REVOKE need this,
        // since PostgreSQL does not take them as prepared statements.
        if (binds.isEmpty()) {
            ok = q.exec(sql);
        } else {
            q.prepare(sql);
            for (const QVariant &v : binds)
                q.addBindValue(v);
            ok = q.exec();
        }
        // Records the failure with the server's message but does not end the test; callers that
        // cannot go on assert on the result.
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Each call stores one row with a session of its own, for the same workbook and the location
    // R1, measured at the current time. Only the station varies.
    static bool Insert(const QString &station)
    {
        return Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                    " act_value, act_unit, verdict, session_uuid, seq) VALUES (?, ?, 2, now(), 'x.xls', 'R1',"
                    " '1', 'ohm', 'OK', ?::uuid, 1)",
                    {station, kSha, QUuid::createUuid().toString(QUuid::WithoutBraces)});
    }
    static QString ReaderConnInfo()
    {
        // The host is a directory, so libpq connects through the Unix socket in it; the port is
        // then part of the socket file's name.
        return QStringLiteral("host=%1 port=5432 user=supervisor dbname=postgres").arg(server->Dir());
    }
};

TEST_F(SupervisorNetwork, HalfSentRequestsEndAndAUserWithTheTokenIsServedWhileOthersFillTheCaps)
{
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    // The 1,100 clients live in this process, so their sockets count against its own limit.
    if (own.rlim_cur < 1300)
        GTEST_SKIP() << "this test needs 1,300 descriptors of its own; the limit is " << own.rlim_cur;
    // The usual limit of 1,024 descriptors, the default caps.
    Program program(ReaderConnInfo(), "token=half-open-7\n", {}, 1024);
    ASSERT_GT(program.Port(), 0) << program.Errors().toStdString();
    // 1,100 connections without the token that send a request line and one header, nothing
    // more: from one address, then from many (past the cap in total).
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 1100; ++i) {
        const QString from = i < 400 ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.1.%1").arg(1 + i % 50);
        idle.push_back(std::make_unique<Client>(program.Port(), from));
        // Lets the event loop run after every 50 sockets, so connections are made along the way
        // rather than all at the end.
        if (i % 50 == 49)
            QTest::qWait(10);
    }
    (void)QTest::qWaitFor([&] { return std::all_of(idle.begin(), idle.end(), [](auto &c) { return c->Socket().state() != QAbstractSocket::ConnectingState; }); }, kWait);
    for (auto &c : idle) {
        // The empty line is left out, so the program has to go on waiting for the rest of the
        // head.
        if (c->Connected())
            c->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    // A slow one: a byte a second, never the end of its head.
    Client slow(program.Port(), QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.Connected(); }, kWait));
    QElapsedTimer slowSince;
    slowSince.start();
    QTimer drip;
    // The bytes lengthen an unfinished header line. Since one comes each second, a limit on
    // silence alone would not end this client; the time for the whole head has to.
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (slow.Connected())
            slow.Send("X");
    });
    slow.Send("GET / HTTP/1.1\r\n");
    drip.start(1000);
    QTest::qWait(500);

    // The program holds far fewer than its limit of descriptors.
    EXPECT_LT(program.OpenFiles(), 400);
    // A user with the token is served at once, from another address and from the flooding one.
    for (const char *from : {"127.0.0.1", "127.0.0.2", "127.0.1.7"}) {
        SCOPED_TRACE(from);
        // The last two addresses are among those holding half-sent requests, so a cap on an
        // address must not shut out its other users. The answer has to come within 10 s, while the
        // flood is on.
        const Reply r = Get(program.Port(), "/api/stations", "Authorization: Bearer half-open-7\r\n", from, 10000);
        EXPECT_EQ(r.status, 200) << r.head.toStdString();
        EXPECT_TRUE(r.body.contains("line-1")) << r.body.toStdString();
    }
    // Whoever did not finish a head within 10 s is gone (told 408 when it was not closed for
    // another before), the slow one too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(idle.begin(), idle.end(), [](auto &c) { return c->Gone(); }); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.Gone(); }, 20000));
    // Twice the 10 s allowed for a head, which leaves room for a busy machine.
    EXPECT_LT(slowSince.elapsed(), 20000);
    EXPECT_EQ(slow.Status(), 408) << slow.Received().toStdString();
    const int told = static_cast<int>(std::count_if(idle.begin(), idle.end(), [](auto &c) { return c->Status() == 408; }));
    EXPECT_GT(told, 0);
    std::printf("[ half-sent ] %d of 1100 told 408, the rest closed for newer ones\n", told);
    // An idle connection after a whole answer ends as well.
    Client keptAlive(program.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptAlive.Connected(); }, kWait));
    // HTTP/1.1 without Connection: close, so the connection stays open after the answer until the
    // program ends it for being idle.
    keptAlive.Send("GET /api/stations HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer half-open-7\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptAlive.Status() == 200; }, kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return keptAlive.Gone(); }, 20000));
    EXPECT_EQ(program.Process().state(), QProcess::Running);
}

TEST_F(SupervisorNetwork, ABodyIsRefusedBeforeItIsReadAndMemoryStaysBounded)
{
    Program program(ReaderConnInfo(), "token=no-bodies-3\n");
    ASSERT_GT(program.Port(), 0) << program.Errors().toStdString();
    // One answered request before measuring, so that what the program sets up for its first answer
    // is in the starting figure and not counted as growth.
    ASSERT_EQ(Get(program.Port(), "/api/stations", "Authorization: Bearer no-bodies-3\r\n").status, 200);
    const qint64 before = program.StatusKb("VmRSS");
    ASSERT_GT(before, 0);
    // Four clients without the token send 400 MB bodies to GET / as fast as they are taken
    // (each at most 160 MB here).
    constexpr qint64 kEach = 160LL << 20;
    std::vector<std::unique_ptr<Client>> senders;
    // Sized in advance because the handlers below keep pointers to its elements; growing it would
    // leave them dangling.
    std::vector<qint64> sent(4, 0);
    const QByteArray chunk(1 << 20, 'b');
    for (int i = 0; i < 4; ++i) {
        senders.push_back(std::make_unique<Client>(program.Port()));
        Client *c = senders.back().get();
        qint64 *count = &sent[i];
        // The head goes out once connected, and its being written sets off the first bytesWritten,
        // which starts the flow of chunks.
        QObject::connect(&c->Socket(), &QTcpSocket::connected,
                         [c] { c->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 400000000\r\n\r\n"); });
        QObject::connect(&c->Socket(), &QTcpSocket::bytesWritten, [c, count, &chunk] {
            // Tops up the client's own queue to about 4 MiB and then waits for the next
            // bytesWritten. The pace is thus set by how fast the other side takes the data, and
            // this process does not hold the whole body.
            while (c->Connected() && c->Socket().bytesToWrite() < 4 * chunk.size() && *count < kEach) {
                c->Socket().write(chunk);
                *count += chunk.size();
            }
        });
    }
    (void)QTest::qWaitFor([&] {
        // Either all were cut off or all got their full share out; both show what the program does
        // with the bytes.
        return std::all_of(senders.begin(), senders.end(), [](auto &c) { return c->Gone(); })
            || std::all_of(sent.begin(), sent.end(), [](qint64 n) { return n >= kEach; });
    }, 60000);
    QTest::qWait(300);
    // The highest resident size as kept by the kernel, so a short rise between two measurements is
    // not missed.
    const qint64 peak = program.StatusKb("VmHWM");
    std::printf("[ bodies    ] resident %lld kB before, peak %lld kB after; sent %lld, %lld, %lld, %lld MB\n",
                static_cast<long long>(before), static_cast<long long>(peak), static_cast<long long>(sent[0] >> 20),
                static_cast<long long>(sent[1] >> 20), static_cast<long long>(sent[2] >> 20),
                static_cast<long long>(sent[3] >> 20));
    // In kB, so 100 MiB. A single body of 160 MiB kept in memory would already pass it.
    EXPECT_LT(peak - before, 100 * 1024) << "the bodies were taken in";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(senders.begin(), senders.end(), [](auto &c) { return c->Gone(); }); },
                                kWait));

    // A body announced and not sent: refused at once with a plain word, the connection closed.
    Client announced(program.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.Connected(); }, kWait));
    announced.Send("GET /api/stations HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer no-bodies-3\r\nContent-Length: 1000000\r\n\r\n");
    // No byte of the body was sent, so the refusal can only rest on the announced length. Five
    // seconds is also less than the time allowed for an unfinished request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.Gone(); }, 5000));
    EXPECT_EQ(announced.Status(), 413);
    EXPECT_TRUE(announced.Body().contains("takes a body")) << announced.Received().toStdString();
    // A body in chunks, of unknown length: the same.
    const Reply chunked = Get(program.Port(), "/api/stations", "Authorization: Bearer no-bodies-3\r\nTransfer-Encoding: chunked\r\n");
    EXPECT_EQ(chunked.status, 413);
    // A head without end: refused once it passes its limit.
    const Reply huge = Get(program.Port(), "/api/stations", "X-Long: " + QByteArray(64 * 1024, 'h') + "\r\n");
    EXPECT_EQ(huge.status, 431);
    // A few bytes of body are read past and the page is served.
    Client small(program.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return small.Connected(); }, kWait));
    // The five bytes match the announced length. Connection: close makes the end of the connection
    // mark the end of the answer.
    small.Send("GET /api/stations HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer no-bodies-3\r\nConnection: close\r\n"
               "Content-Length: 5\r\n\r\nhello");
    ASSERT_TRUE(QTest::qWaitFor([&] { return small.Gone(); }, kWait));
    EXPECT_EQ(small.Status(), 200);
    // The peak covers the whole life of the process, so this takes in the chunked, oversized and
    // small requests as well.
    EXPECT_LT(program.StatusKb("VmHWM") - before, 100 * 1024);
}

TEST_F(SupervisorNetwork, LiveStreamsAreCappedAndANoticeFloodRefreshesAPageAtMostOnceASecond)
{
    Program program(ReaderConnInfo(), "max_streams=4\nmax_streams_per_address=2\n");
    ASSERT_GT(program.Port(), 0) << program.Errors().toStdString();
    // Returns a client that has its status line or has been closed. Get would not do here, as an
    // accepted stream has neither a length nor an end to wait for.
    auto open = [&](const QString &from) {
        auto c = std::make_unique<Client>(program.Port(), from);
        (void)QTest::qWaitFor([&] { return c->Connected() || c->Gone(); }, kWait);
        c->Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
        (void)QTest::qWaitFor([&] { return c->Status() != 0 || c->Gone(); }, kWait);
        return c;
    };
    // Keeps the clients alive: destroying one closes its stream and frees its place.
    std::vector<std::unique_ptr<Client>> streams;
    // Two from an address, the third refused; four in all, the fifth refused.
    const struct {
        // With 2 for an address and 4 in all, the third row meets the first cap and the sixth,
        // from a new address, the second. The fifth row shows that the refused third took no
        // place, or it would have been one too many.
        const char *from;
        int status;
    } cases[] = {{"127.0.0.2", 200}, {"127.0.0.2", 200}, {"127.0.0.2", 503},
                 {"127.0.0.3", 200}, {"127.0.0.3", 200}, {"127.0.0.4", 503}};
    for (const auto &c : cases) {
        streams.push_back(open(c.from));
        EXPECT_EQ(streams.back()->Status(), c.status) << c.from << " " << streams.back()->Received().toStdString();
        if (c.status == 200) {
            EXPECT_TRUE(streams.back()->Received().contains("text/event-stream"));
        }
    }
    EXPECT_TRUE(streams[2]->Body().contains("Too many")) << streams[2]->Received().toStdString();
    // The pages themselves are still served.
    EXPECT_EQ(Get(program.Port(), "/api/stations").status, 200);
    // A stream that ends makes room for another.
    streams[0]->Socket().abort();
    // Tried repeatedly because the program learns of the closed stream a little later. Each
    // attempt's client is destroyed at once, so attempts do not pile up as streams.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open("127.0.0.4")->Status() == 200; }, 5000));

    // Any login may notify the channel, with any payload: fifty notices over three seconds.
    Client &page = *streams[1];
    QTest::qWait(1500);  // what the stream's opening brought is behind us
    const int before = Events(page);
    QElapsedTimer window;
    window.start();
    for (int i = 0; i < 50; ++i) {
        // The statement is put together as text because NOTIFY takes no bound values. Two payloads
        // alternate, so the notices are not all alike.
        ASSERT_TRUE(Exec(QStringLiteral("NOTIFY %1, '%2'").arg(QLatin1String(ServerSchema::kNotifyChannel)).arg(i % 2 ? "x" : "<script>")));
        // 50 pauses of 60 ms make the three seconds. They also run the event loop, in which the
        // page receives its events.
        QTest::qWait(60);
    }
    // Longer than the one second between refreshes, so one held back for the last notices still
    // falls within the window.
    QTest::qWait(1500);
    const int events = Events(page) - before;
    const double seconds = window.elapsed() / 1000.0;
    std::printf("[ notices   ] 50 notices in %.1f s: %d refreshes\n", seconds, events);
    EXPECT_GE(events, 1);
    // One refresh for each second begun and one more for the edge of the window: at 4.6 s
    // measured, 5 + 1 = 6 are allowed for the 50 notices.
    EXPECT_LE(events, static_cast<int>(std::ceil(seconds)) + 1);
    EXPECT_EQ(program.Process().state(), QProcess::Running);
}

TEST_F(SupervisorNetwork, TheCookieExpiresAndOpensNoOtherStartOfTheProgram)
{
    // Signs in with the token in the address and takes the cookie from the 303 answer, which Get
    // does not follow. The first part is name=value, ready to be sent back; the second holds the
    // attributes from the first semicolon on.
    auto cookieOf = [](quint16 port, const QByteArray &token) {
        const Reply r = Get(port, "/?token=" + token);
        EXPECT_EQ(r.status, 303);
        const QRegularExpressionMatch m =
            QRegularExpression("Set-Cookie: (ketrin_supervisor=[^;\\r\\n]+)([^\\r\\n]*)").match(QString::fromLatin1(r.head));
        EXPECT_TRUE(m.hasMatch()) << r.head.toStdString();
        return std::make_pair(m.captured(1).toLatin1(), m.captured(2).toLatin1());
    };
    // Sends the cookie and no token, so the status tells what the cookie alone opens.
    auto status = [](quint16 port, const QByteArray &cookie) { return Get(port, "/api/stations", "Cookie: " + cookie + "\r\n").status; };

    // Kept outside the block so that it outlives the first program, which ends with its scope.
    QByteArray cookie;
    {
        Program first(ReaderConnInfo(), "token=crumbs-5\n");
        ASSERT_GT(first.Port(), 0) << first.Errors().toStdString();
        const auto [value, attributes] = cookieOf(first.Port(), "crumbs-5");
        cookie = value;
        // It says when it ends (12 hours by default), in the header and in itself.
        EXPECT_TRUE(attributes.contains("Max-Age=43200")) << attributes.toStdString();
        EXPECT_TRUE(attributes.contains("HttpOnly"));
        // The value is the expiry in seconds, a dot and 64 hex digits, the length of a 256-bit
        // hash.
        const QRegularExpressionMatch m = QRegularExpression("=(\\d+)\\.[0-9a-f]{64}$").match(QString::fromLatin1(cookie));
        EXPECT_TRUE(m.hasMatch()) << cookie.toStdString();
        EXPECT_EQ(status(first.Port(), cookie), 200);
        if (m.hasMatch()) {
            // The 300 s allow for the time that passes between making the cookie and this check.
            EXPECT_NEAR(m.captured(1).toLongLong(), QDateTime::currentSecsSinceEpoch() + 43200, 300);
            // Its time made longer by hand, it opens nothing.
            QByteArray longer = cookie;
            // One day is added to the expiry while the hash stays as it was, so the two no longer
            // belong together.
            longer.replace(m.captured(1).toLatin1(), QByteArray::number(m.captured(1).toLongLong() + 86400));
            EXPECT_EQ(status(first.Port(), longer), 401);
        }
    }
    {
        // The program started anew makes a new key: yesterday's cookie is no more.
        Program second(ReaderConnInfo(), "token=crumbs-5\n");
        ASSERT_GT(second.Port(), 0);
        EXPECT_EQ(status(second.Port(), cookie), 401);
        // The token still opens the second start, so the 401 above is about the old cookie and not
        // about signing in.
        EXPECT_EQ(status(second.Port(), cookieOf(second.Port(), "crumbs-5").first), 200);
    }
    {
        // A key in the settings holds across starts; a lifetime in the settings ends the cookie.
        QByteArray kept;
        {
            // 0.002 hours are 7.2 s, and the header gives whole seconds, hence Max-Age=7 below.
            Program a(ReaderConnInfo(), "token=crumbs-5\ncookie_key=a long key of the site's own 1f3a\ncookie_hours=0.002\n");
            ASSERT_GT(a.Port(), 0) << a.Errors().toStdString();
            const auto [value, attributes] = cookieOf(a.Port(), "crumbs-5");
            kept = value;
            EXPECT_TRUE(attributes.contains("Max-Age=7;")) << attributes.toStdString();
        }
        QElapsedTimer since;
        since.start();
        // The same key and token as before, so the cookie made by the first process can be checked
        // by this one.
        Program b(ReaderConnInfo(), "token=crumbs-5\ncookie_key=a long key of the site's own 1f3a\ncookie_hours=0.002\n");
        ASSERT_GT(b.Port(), 0);
        // Made less than 4 s ago, it opens (it holds 6 to 7 s).
        if (since.elapsed() < 4000) {
            EXPECT_EQ(status(b.Port(), kept), 200);
        }
        // Each poll is a request of its own, repeated until the cookie's time is over.
        EXPECT_TRUE(QTest::qWaitFor([&] { return status(b.Port(), kept) == 401; }, 15000));
    }
    // A lifetime that is not one is named at the start.
    QProcess bad;
    QTemporaryDir config;
    QDir().mkpath(config.filePath("Ketrin"));
    QFile file(config.filePath("Ketrin/Ketrin.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[supervisor]\ncookie_hours=soon\n");
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    bad.setProcessEnvironment(env);
    bad.start(QStringLiteral(KETRIN_SUPERVISOR), {"--db", ReaderConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(bad.waitForFinished(kWait));
    // The program has to end by itself with this code, and its message names the setting together
    // with its section.
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("supervisor/cookie_hours"));
}

TEST_F(SupervisorNetwork, BadParametersAreAPlain400AndNoStatementReachesAPage)
{
    Program program(ReaderConnInfo(), "");
    ASSERT_GT(program.Port(), 0) << program.Errors().toStdString();
    const QByteArray sha = kSha.toLatin1();
    // %00 arrives as a NUL, %2B as a plus and %20 as a space. Offsets of +14:00 and -11:30 are
    // taken, while +99:00 and +14:60 are refused, as is anything after a complete time, even a
    // single space.
    const struct {
        QByteArray target;
        int status;
        // Null where the request is accepted and there is no message to look for.
        const char *says;  // a word of the plain message
    } cases[] = {
        {"/boards?station=line-1%00x", 400, "NUL"},
        {"/api/boards?station=%00", 400, "NUL"},
        {"/component?workbook=" + sha + "&loc=R1%00", 400, "NUL"},
        {"/api/component?workbook=" + sha + "&loc=%00R1", 400, "NUL"},
        {"/boards?since=2026-01-01'%20or%201=1--", 400, "since"},
        {"/api/boards?since=2026-01-01x", 400, "since"},
        {"/api/boards?since=2026-01-01T00:00%2B99:00", 400, "since"},
        {"/api/boards?since=2026-01-01T00:00%2B14:60", 400, "since"},
        {"/api/boards?since=2026-01-01T00:00:00Z%20", 400, "since"},
        {"/api/boards?since=2026-01-01", 200, nullptr},
        {"/api/boards?since=2026-01-01T08:00:00%2B14:00", 200, nullptr},
        {"/api/boards?since=2026-01-01T08:00:00.250-11:30", 200, nullptr},
        {"/api/boards?since=2026-01-01T08:00Z&station=line-1", 200, nullptr},
        {"/api/component?workbook=" + sha + "&loc=R1", 200, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const Reply r = Get(program.Port(), c.target);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        if (c.says) {
            EXPECT_TRUE(r.body.contains(c.says)) << r.body.toStdString();
        }
        // Words that would show a statement or a driver's message. They are looked for in the
        // accepted answers too.
        for (const char *sql : {"EXECUTE", "qpsql", "SELECT", "syntax", "ERROR"})
            EXPECT_FALSE(r.body.contains(sql)) << r.body.toStdString();
    }
    // The row was measured at the time of its insertion, later than this day, so an accepted
    // filter must also find it.
    EXPECT_TRUE(Get(program.Port(), "/api/boards?since=2026-01-01").body.contains("line-1"));

    // The server refuses the program its rows: the page says it cannot be read, the log why.
    ASSERT_TRUE(Exec("REVOKE ketrin_reader FROM supervisor"));
    // The start page, an answer of the API and a page with a parameter, so the different ways to
    // the data are covered.
    for (const QByteArray &target : {QByteArray("/"), QByteArray("/api/boards"), "/components?workbook=" + sha}) {
        SCOPED_TRACE(target.toStdString());
        const Reply r = Get(program.Port(), target);
        EXPECT_EQ(r.status, 503);
        EXPECT_TRUE(r.body.contains("cannot be read")) << r.body.toStdString();
        // Neither the server's reason nor the name of the table may show in the answer; the reason
        // is looked for in the program's error output below.
        EXPECT_FALSE(r.body.contains("permission denied")) << r.body.toStdString();
        EXPECT_FALSE(r.body.contains("measurement")) << r.body.toStdString();
    }
    // The role is shared by the suite, so its rights are given back before the last check, which
    // may end the test.
    ASSERT_TRUE(Exec("GRANT ketrin_reader TO supervisor"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.Errors().contains("permission denied"); }, 5000)) << program.Errors().toStdString();
}

TEST_F(SupervisorNetwork, AfterTheServerRestartsTheFirstNewRowShowsWithinTwoSeconds)
{
    Program program(ReaderConnInfo(), "");
    ASSERT_GT(program.Port(), 0) << program.Errors().toStdString();
    Client page(program.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.Connected(); }, kWait));
    page.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.Status() == 200; }, kWait));
    // The one stream stays open through all three rounds, so the program has to find its way back
    // to the server each time without the page connecting again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The test's own connection would not survive the restart. Once it is removed, Insert
        // below opens a new one to the restarted server.
        CloseAdmin();
        ASSERT_TRUE(server->Stop());
        ASSERT_TRUE(server->Restart()) << server->Log().toStdString();
        // A name for each round, so that a row from an earlier round cannot pass for the new one.
        const QString station = QStringLiteral("after-restart-%1").arg(round);
        ASSERT_TRUE(Insert(station));
        // Started once the row is stored, so the time covers only how long the program takes to
        // show it.
        QElapsedTimer shown;
        shown.start();
        // Every event makes the page fetch itself again; the row is there at one of them.
        int seen = Events(page);
        bool there = false;
        while (!there && shown.elapsed() < 8000) {
            // Waits for an event beyond those already seen, for no longer than what is left of the
            // 8 s. Without one the loop ends and the row counts as not shown.
            if (!QTest::qWaitFor([&] { return Events(page) > seen; }, 8000 - static_cast<int>(shown.elapsed())))
                break;
            // Taken before the request, so an event that arrives while the answer is on its way
            // still counts as new and leads to another look.
            seen = Events(page);
            there = Get(program.Port(), "/api/stations").body.contains(station.toLatin1());
        }
        const qint64 ms = shown.elapsed();
        std::printf("[ restart   ] the first row after the server's restart shown after %lld ms\n", static_cast<long long>(ms));
        EXPECT_TRUE(there);
        // The loop goes on to 8 s although only 2 s are allowed, so a late row is reported with
        // its real time.
        EXPECT_LT(ms, 2000);
    }
    EXPECT_TRUE(page.Connected());
}

TEST_F(SupervisorNetwork, SigtermClosesItsConnectionsAndExitsZero)
{
    Program program(ReaderConnInfo(), "");
    ASSERT_GT(program.Port(), 0) << program.Errors().toStdString();
    Client page(program.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.Connected(); }, kWait));
    page.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.Status() == 200; }, kWait));
    // A second kind of connection: open, but without a request, next to the live stream above.
    Client waiting(program.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.Connected(); }, kWait));
    ASSERT_EQ(Get(program.Port(), "/api/stations").status, 200);
    // On Unix this sends SIGTERM, which a program may handle, unlike the kill in ~Program.
    program.Process().terminate();
    ASSERT_TRUE(program.Process().waitForFinished(kWait));
    // A process ended by the signal itself would count as crashed, so this shows that it left by
    // its own exit.
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Errors().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.Gone() && waiting.Gone(); }, 5000));
    // Its sessions on the server end with it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Counts the sessions of the role the program logs in as. It is polled because the server
        // may take a moment to clear away a session whose client has gone.
        QSqlQuery q(Admin());
        return q.exec("SELECT count(*) FROM pg_stat_activity WHERE usename = 'supervisor'") && q.next() && q.value(0).toInt() == 0;
    }, 5000));
}
}  // namespace
