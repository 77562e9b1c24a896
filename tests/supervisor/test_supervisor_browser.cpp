/*
 * Runs the supervisor program against a real PostgreSQL server and reads its pages in a real
 * browser, along with the JSON, CSV and pictures it serves. The suite's setup makes 36 boards of
 * results once, keeps them in the shared list sent, and has the replicator program carry them from
 * a journal to the server. A test then starts the program through Supervisor, opens it through
 * Browser and compares what is shown with figures worked out here from sent. Tests add rows of
 * their own through Exec, and some of these stay, so the written order counts: the first test
 * expects exactly three stations.
 */
#include <QDate>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "browser.h"
#include "results/resultssettings.h"
#include "pgserver.h"
#include "testjournal.h"

namespace {
// Milliseconds, the upper bound for the program to start and for a page to reach an awaited state.
constexpr int kWait = 30000;
// 64 hex digits, the length of a SHA-256, with no file behind it. The component pages are asked
// for by it; rows that must stay out of its figures go in under another repeat, such as b2.
const QString kSha = QStringLiteral("a1").repeated(32);
// If either text were taken as markup it would set window.__pwned, which the markup test looks
// for. The image needs no real source, because its handler runs when loading fails.
const QString kScriptLoc = QStringLiteral("<script>window.__pwned=1</script>");
const QString kImageLoc = QStringLiteral("<img src=x onerror=\"window.__pwned=2\">");

// One result as a station sent it, kept by the test to compute its own reference.
struct Sent {
    QString station;
    int board = 0;  // the test's number of the board (one session each)
    // With board this makes the key of a result. When a row is measured twice on one board, both
    // results are kept here and ReferenceFigures picks the later.
    int sheetRow = 0;
    QString loc;
    // Empty for J1, which is judged by its text, and for the part that could not be measured. Such
    // a result counts towards ng but not towards n.
    std::optional<double> value;
    QString verdict;
    qint64 measuredAt = 0;
    QString minValue, maxValue;
};

struct Row {
    int sheetRow;
    // Null where the location is one of the two markup constants above. The setup chooses between
    // them by sheetRow, so sheet row 4 must stay the script and 5 the image.
    const char *loc;
    const char *std, *min, *max, *unit;
    double nominal, spread;  // spread: the sd of the values, relative
};
// R2 and R3 carry markup as their locations; J1 is judged by its text (no unit, no number); L1
// has an upper limit only.
const Row kRows[] = {
    {2, "R1", "4.7", "4.5", "4.9", "kohm", 4.7, 0.012},
    {3, "C1", "100", "90", "110", "nF", 100, 0.03},
    {4, nullptr, "10", "9.5", "10.5", "ohm", 10, 0.008},   // kScriptLoc
    {5, nullptr, "1", "0.9", "1.1", "uH", 1, 0.02},        // kImageLoc
    {6, "J1", "ABC", "", "", "", 0, 0},
    {7, "L1", "0", "", "0.5", "ohm", 0.1, 0.5},
};

// The server and its rows are made once for the suite and shared through static members. An ASSERT
// in SetUpTestSuite merely returns from it, so the outcome is left in skip and ready, and SetUp
// turns these into a skip or a failure before each test.
class SupervisorInBrowser : public ::testing::Test {
protected:
    static inline std::unique_ptr<PgServer> server;
    static inline std::vector<Sent> sent;
    static inline QDateTime dayStart;
    static inline QString skip;
    static inline bool ready = false;

    static void SetUpTestSuite()
    {
        server = std::make_unique<PgServer>();
        if (!server->Available()) {
            skip = server->Problem();
            return;
        }
        // Three stations, twelve boards each, as their journals sent them through a station's
        // replication (which makes the server's tables, its trigger and its indexes).
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        {
            // The journal object lives in this block only, so it is gone before the replicator
            // process opens the same file.
            TestJournal journal(path);
            ASSERT_TRUE(journal.Ok());
            // The seed is fixed, so a given standard library draws the same values on each run,
            // and the number of failed boards and the alarms stay the same.
            std::mt19937 random(24);
            std::normal_distribution<double> normal(0.0, 1.0);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            dayStart = QDate::currentDate().startOfDay();
            // Boards start 1 to 36 minutes after this moment, so going back 40 minutes puts the
            // last one about 4 minutes before now. The second bound keeps them all in today,
            // because the counts of today's boards are checked.
            const qint64 first = std::max(now - 40 * 60000LL, dayStart.toMSecsSinceEpoch() + 1000);
            int board = 0;
            for (int b = 0; b < 12; ++b) {
                // The stations take turns, one board a minute, and board runs from 0 to 35 as b *
                // 3 + s - 1. Board 5 is thus the second of line-3, and board 7 the third of
                // line-2.
                for (int s = 1; s <= 3; ++s, ++board) {
                    const QString station = QStringLiteral("line-%1").arg(s);
                    // One session for each board. The workbook's name holds angle brackets, so the
                    // pages must write it as text too.
                    const qint64 session =
                        journal.AddSession(station, kSha, QStringLiteral("/lists/panel <A>.xls"));
                    const qint64 start = first + (b * 3 + s) * 60000LL;
                    for (const Row &r : kRows) {
                        Sent v;
                        v.station = station;
                        v.board = board;
                        v.sheetRow = r.sheetRow;
                        v.loc = r.loc ? QString::fromLatin1(r.loc) : r.sheetRow == 4 ? kScriptLoc : kImageLoc;
                        v.minValue = QString::fromLatin1(r.min);
                        v.maxValue = QString::fromLatin1(r.max);
                        // The rows of a board follow each other by a second, at 2 to 7 seconds
                        // after its start.
                        v.measuredAt = start + r.sheetRow * 1000;
                        QString act = QStringLiteral("ABC");
                        if (r.unit[0]) {
                            // A small drift on C1 over the later boards.
                            const double drift = r.sheetRow == 3 && b >= 8 ? 0.05 : 0;
                            // For C1 on a drifted board with a draw of 1 this is 100 * (1 + 0.05 +
                            // 0.03) = 108. The drift holds for b from 8 to 11, the last 12 of the
                            // 36 boards.
                            v.value = r.nominal * (1 + drift + r.spread * normal(random));
                            act = QString::number(*v.value, 'g', 6);
                            // The number is read back from its text of six digits: 108.123456 is
                            // sent as 108.123 and kept as that. Otherwise the reference would be
                            // computed from digits the server never got.
                            v.value = act.toDouble();
                            // A missing lower limit, as on L1, leaves that side open. Both
                            // comparisons are strict, so a value exactly on a limit is NG; the
                            // chart test counts its NG points by the same rule.
                            const double lo = v.minValue.isEmpty() ? -HUGE_VAL : v.minValue.toDouble();
                            v.verdict = lo < *v.value && *v.value < v.maxValue.toDouble() ? "OK" : "NG";
                        } else {
                            v.verdict = "OK";
                        }
                        // An explicit NG: a part that could not be measured.
                        if (board == 7 && r.sheetRow == 3) {
                            // Board 7's C1 keeps its NG but has no number, so it is missing from
                            // the chart's points and from n while it still counts as an NG.
                            v.value.reset();
                            act = QStringLiteral("NG");
                            v.verdict = "NG";
                        }
                        sent.push_back(v);
                        // A result without a number goes in with a null variant, not with 0, which
                        // would count as a measured value.
                        TestJournal::Judged j{r.sheetRow, v.loc, act, QString::fromLatin1(r.unit), v.verdict, v.measuredAt,
                                              v.value ? QVariant(*v.value) : QVariant(), QString::fromLatin1(r.std),
                                              v.minValue, v.maxValue, QString::fromLatin1(r.unit), QStringLiteral("meter")};
                        ASSERT_TRUE(journal.AddJudged(session, j));
                    }
                    // Board 5 measured R1 again later: its last result is the one that counts.
                    if (board == 5) {
                        // The six rows of this board were just appended, so the sixth from the end
                        // is its first, R1.
                        Sent again = sent[sent.size() - 6];
                        // 30 seconds after the start lies behind the board's other results, which
                        // end at 7 seconds. That makes this the last R1 of board 5.
                        again.measuredAt = start + 30000;
                        again.value = 4.55;
                        again.verdict = "OK";
                        sent.push_back(again);
                        // The same values as in again, written out. The source is typed here,
                        // where the loop above uses meter, so the page of R1's values must show
                        // both words.
                        ASSERT_TRUE(journal.AddJudged(session, {2, "R1", "4.55", "kohm", "OK", again.measuredAt, 4.55, "4.7",
                                                                "4.5", "4.9", "kohm", "typed"}));
                    }
                }
            }
        }
        QProcess replicator;
        // What the replicator writes to its error output appears in the test's own, while its
        // standard output stays to be read below.
        replicator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        replicator.start(QStringLiteral(KETRIN_REPLICATOR), {path, server->ConnInfo(), QStringLiteral("fallback")});
        ASSERT_TRUE(replicator.waitForFinished(120000));
        // The replicator reports success by this one word; anything else ends the setup and leaves
        // ready false.
        ASSERT_EQ(replicator.readAllStandardOutput().trimmed(), "sent");
        // The supervisor's own role: it may only read.
        ASSERT_TRUE(Exec("CREATE ROLE supervisor LOGIN IN ROLE ketrin_reader"));
        // Reached only if each ASSERT above held.
        ready = true;
    }
    static void TearDownTestSuite()
    {
        if (QSqlDatabase::contains(QStringLiteral("browser-test"))) {
            // The second argument keeps database() from opening the connection just to close it.
            // The connection is taken down before the server it belongs to.
            QSqlDatabase::database(QStringLiteral("browser-test"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("browser-test"));
        }
        server.reset();
    }
    void SetUp() override
    {
        // The reason for a skip is looked at first, since a server that is not available leaves
        // ready false as well.
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        ASSERT_TRUE(ready) << "the server and its rows could not be set up";
    }

    // Runs one statement with the server's own connection, not with the reading role that the
    // supervisor gets. A failure is recorded here with the server's message and also returned, so
    // a caller can stop the test with ASSERT_TRUE or go on.
    static bool Exec(const QString &sql, const QVariantList &binds = {})
    {
        const QString name = QStringLiteral("browser-test");
        // The connection is added on the first call and kept under its name for later ones.
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(PrepareServerConnection(server->ConnInfo()).options);
        }
        // database() opens the connection if it is closed. This is also how Exec gets back to the
        // server after the test that stops and restarts it.
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery q(db);
        bool ok = false;
        if (binds.isEmpty()) {
            ok = q.exec(sql);  // statements such as CREATE ROLE cannot be prepared
        } else {
            q.prepare(sql);
            for (const QVariant &v : binds)
                q.addBindValue(v);
            ok = q.exec();
        }
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    static QString ReadOnlyConnInfo()
    {
        // libpq takes a host that is an absolute path as the folder of the server's Unix socket;
        // the port then picks the socket file in it. The user is the role made at the end of the
        // setup.
        return QStringLiteral("host=%1 port=5432 user=supervisor dbname=postgres").arg(server->Dir());
    }
};

// The program as it is started: it prints where it serves and goes on until it is ended.
class Supervisor {
public:
    // Starts the program and returns once its address is known. If it ends first or prints none
    // within kWait, the port stays 0, which is why tests assert Port() before anything else and
    // show Errors() with it.
    explicit Supervisor(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(KETRIN_SUPERVISOR), args);
        QElapsedTimer t;
        t.start();
        // Three ways out: the port was found, the time is up, or the process has ended, so that a
        // program that refuses to start does not cost the whole wait.
        while (!m_port && t.elapsed() < kWait && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            // Output can come in pieces, so it is gathered and searched as a whole. The pattern
            // asks for the slash after the port, so half of a port number is not taken for all of
            // it.
            m_out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/")).match(QString::fromUtf8(m_out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~Supervisor()
    {
        // The program is asked to end first and killed only after 10 seconds, so no process
        // outlives its test.
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    int Port() const { return m_port; }
    // The path must begin with a slash. It is filled in last because it may hold escapes such as
    // %2F, which a later arg() would take for a place marker.
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // Reading takes the text out of the process: a second call gives only what was written since
    // the first.
    QString Errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_out;
    int m_port = 0;
};

// What the supervisor must show for each row: each board's last result, in time order; the
// figures computed here from the rows as sent, not by the program's functions.
struct Reference {
    // n counts the results with a number, ng the verdicts, so a part that could not be measured
    // raises ng alone.
    int n = 0, ng = 0;
    // Empty when there are fewer than two numbers or no limit at all, as for J1.
    std::optional<double> cpk, ppk;
};
std::map<QString, Reference> ReferenceFigures(const std::vector<Sent> &rows)
{
    // Holds pointers into rows, which must therefore stay unchanged while the figures are
    // computed.
    std::map<std::pair<int, int>, const Sent *> last;  // (sheet row, board)
    for (const Sent &s : rows) {
        // A new key starts as a null pointer. Board 5 has two results for sheet row 2, at 2 and at
        // 30 seconds after its start; the later one, 4.55, replaces the first.
        auto &l = last[{s.sheetRow, s.board}];
        if (!l || l->measuredAt < s.measuredAt)
            l = &s;
    }
    std::map<int, std::vector<const Sent *>> byRow;
    for (const auto &[key, s] : last)
        byRow[key.first].push_back(s);
    std::map<QString, Reference> figures;
    for (auto &[row, list] : byRow) {
        // The order matters for the moving ranges, which compare each value with the one before
        // it; mean and sd do not depend on it.
        std::sort(list.begin(), list.end(), [](const Sent *a, const Sent *b) { return a->measuredAt < b->measuredAt; });
        Reference r;
        std::vector<double> x;
        for (const Sent *s : list) {
            r.ng += s->verdict == "NG";
            if (s->value)
                x.push_back(*s->value);
        }
        r.n = static_cast<int>(x.size());
        // One value has neither a range nor an sd, and the divisions by size - 1 below need at
        // least two.
        if (x.size() >= 2) {
            double sum = 0;
            for (double v : x)
                sum += v;
            const double mean = sum / x.size();
            double squares = 0, ranges = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                squares += (x[i] - mean) * (x[i] - mean);
                if (i)
                    ranges += std::fabs(x[i] - x[i - 1]);
            }
            const double sd = std::sqrt(squares / (x.size() - 1));
            // The mean range between neighbours, scaled to a standard deviation. For 1, 2, 4 the
            // ranges are 1 and 2, their mean 1.5 and the result 1.5 / 1.128 = 1.33, while the sd
            // over all three is 1.53. Cpk uses the first, Ppk the second.
            const double within = ranges / (x.size() - 1) / 1.128;
            // The limits are those sent with the row's latest result.
            const QString min = list.back()->minValue, max = list.back()->maxValue;
            // The distance from the mean to the nearer limit. With a mean of 4.72 between 4.5 and
            // 4.9 it is 0.18, and a within of 0.05 gives a Cpk of 0.18 / 0.15 = 1.2. L1 has one
            // limit and uses that one.
            double distance = HUGE_VAL;
            if (!max.isEmpty())
                distance = std::min(distance, max.toDouble() - mean);
            if (!min.isEmpty())
                distance = std::min(distance, mean - min.toDouble());
            // Still infinite means that the row has no limit, and then both indices stay empty.
            if (std::isfinite(distance)) {
                r.cpk = distance / (3 * within);
                r.ppk = distance / (3 * sd);
            }
        }
        figures[list.front()->loc] = r;
    }
    return figures;
}

TEST_F(SupervisorInBrowser, TheStationsAreListedAndANewResultShowsWithoutAReload)
{
    // Port 0 lets the system choose a free one, which Supervisor reads from the program's output.
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/")));
    EXPECT_EQ(browser.Evaluate("[...document.querySelectorAll('#stations tbody tr')].map(r => r.dataset.station).join(',')")
                  .toString(),
              "line-1,line-2,line-3");
    // Each station's latest board: every row measured, its NG counted; every station sending.
    const QJsonArray rows = browser
                                .Evaluate("[...document.querySelectorAll('#stations tbody tr')].map(r =>"
                                          " [r.querySelector('.measured').innerText, r.querySelector('.workbook').innerText,"
                                          "  r.querySelector('.active').className])")
                                .toArray();
    ASSERT_EQ(rows.size(), 3);
    for (const QJsonValue &r : rows) {
        // Shows that each station's latest board has all six rows of kRows, the NG ones included.
        EXPECT_EQ(r[0].toString(), "6/6");
        EXPECT_EQ(r[1].toString(), "panel <A>.xls");
        EXPECT_TRUE(r[2].toString().contains("good")) << r[2].toString().toStdString();
    }
    // The insert must wait for this: only a page that is already listening shows whether a new
    // result arrives by itself.
    ASSERT_TRUE(browser.WaitFor("document.body.dataset.live === 'yes'", kWait));

    // A result committed on the server while the page is open: it shows, the page stays.
    browser.Evaluate("window.__stillThisPage = 42");
    // Put in past the replicator, as a single committed statement, so that the clock below starts
    // right after the commit.
    ASSERT_TRUE(Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                     " act_value, act_unit, verdict, session_uuid, seq, value_num, std_value, min_value, max_value, unit, source)"
                     " VALUES ('line-9', ?, 2, now(), 'panel <A>.xls', 'R1', '4.71', 'kohm', 'OK', ?::uuid, 1, 4.71, '4.7',"
                     " '4.5', '4.9', 'kohm', 'typed')",
                     {QStringLiteral("b2").repeated(32), QUuid::createUuid().toString(QUuid::WithoutBraces)}));
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(browser.WaitFor("!!document.querySelector('#stations tr[data-station=\"line-9\"]')", kWait));
    const qint64 ms = shown.elapsed();
    std::printf("[ live      ] a committed result on the open page after %lld ms\n", static_cast<long long>(ms));
    // The wait above allows much longer, so a slow arrival fails here with its time already
    // printed.
    EXPECT_LT(ms, 2000);
    // A reload would have made a new window without this mark.
    EXPECT_EQ(browser.Evaluate("window.__stillThisPage").toInt(), 42);
    // Its workbook is another one, of which the server knows one row.
    EXPECT_EQ(browser.Text("#stations tr[data-station=\"line-9\"] .measured"), "1/1");
    // The JSON of the same page, with its field names.
    const QJsonObject json = QJsonDocument::fromJson(
        browser.Evaluate("fetch('/api/stations').then(r => r.text())").toString().toUtf8()).object();
    const QJsonArray stations = json["stations"].toArray();
    // The suite's three and line-9. The size is asserted before the first element is used.
    ASSERT_EQ(stations.size(), 4);
    const QJsonObject first = stations[0].toObject();
    EXPECT_EQ(first["station"].toString(), "line-1");
    for (const char *field : {"station", "last_result", "workbook", "workbook_sha256", "board", "measured", "total", "ng",
                              "yield_today", "boards_today", "active"})
        EXPECT_TRUE(first.contains(field)) << field;
    EXPECT_EQ(first["workbook_sha256"].toString(), kSha);
    // Holds because the setup keeps the start of all boards within today.
    EXPECT_EQ(first["boards_today"].toInt(), 12);
}

TEST_F(SupervisorInBrowser, TheComponentsPageShowsCpkAndPpkAsComputedFromTheSameRows)
{
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/components?workbook=" + kSha)));
    const QJsonArray shown = browser
                                 .Evaluate("[...document.querySelectorAll('#components tbody tr')].map(r =>"
                                           " [r.dataset.loc, r.querySelector('.n').innerText, r.querySelector('.cpk .figure').innerText,"
                                           "  r.querySelector('.ppk .figure').innerText, r.querySelector('.ng').innerText])")
                                 .toArray();
    // The expected figures come from the rows as they were sent, so an error in the program's own
    // statistics cannot hide in both sides.
    const std::map<QString, Reference> reference = ReferenceFigures(sent);
    ASSERT_EQ(shown.size(), static_cast<int>(reference.size()));
    // The page gives three decimals, and a dash where there is no index.
    auto index = [](std::optional<double> v) { return v ? QString::number(*v, 'f', 3) : QStringLiteral("—"); };
    std::optional<double> previous;
    for (const QJsonValue &row : shown) {
        const QString loc = row[0].toString();
        SCOPED_TRACE(loc.toStdString());
        // at() throws for an unknown key, so a location that was never sent has to end the test
        // here.
        ASSERT_TRUE(reference.count(loc));
        const Reference &r = reference.at(loc);
        EXPECT_EQ(row[1].toString(), QString::number(r.n));
        EXPECT_EQ(row[2].toString(), index(r.cpk));
        EXPECT_EQ(row[3].toString(), index(r.ppk));
        EXPECT_EQ(row[4].toString(), QString::number(r.ng));
        // Worst Cpk first; rows without one after them.
        if (r.cpk && previous) {
            // previous holds the last Cpk seen and is left alone by a row without one, so such a
            // row does not break the comparison.
            EXPECT_LE(*previous, *r.cpk);
        }
        if (r.cpk)
            previous = r.cpk;
    }
    // The JSON holds the full numbers.
    const QJsonObject json = QJsonDocument::fromJson(
        browser.Evaluate("fetch('/api/components?workbook=" + kSha + "').then(r => r.text())").toString().toUtf8()).object();
    // Board 5's second R1 adds no board, and the row of line-9 belongs to another workbook.
    EXPECT_EQ(json["boards"].toInt(), 36);
    const QJsonArray locations = json["locations"].toArray();
    ASSERT_EQ(locations.size(), static_cast<int>(reference.size()));
    for (const QJsonValue &l : locations) {
        const Reference &r = reference.at(l["loc"].toString());
        for (const char *field : {"n", "mean", "sd", "min", "max", "cp", "cpk", "ppk", "ng", "ewma_alarm"})
            EXPECT_TRUE(l.toObject().contains(field)) << field;
        EXPECT_EQ(l["n"].toInt(), r.n);
        EXPECT_EQ(l["ng"].toInt(), r.ng);
        // The field is there in either case, null where the reference has no index.
        EXPECT_EQ(l["cpk"].isNull(), !r.cpk);
        if (r.cpk) {
            // The tolerance is relative, about nine digits, far tighter than the three decimals
            // compared on the page.
            EXPECT_NEAR(l["cpk"].toDouble(), *r.cpk, 1e-9 * std::fabs(*r.cpk));
            EXPECT_NEAR(l["ppk"].toDouble(), *r.ppk, 1e-9 * std::fabs(*r.ppk));
        }
    }
    // C1 drifted over the last boards: the EWMA says so.
    for (const QJsonValue &l : locations) {
        if (l["loc"].toString() == "C1") {
            // The raised values make up the last third of the series in time, which is where a
            // weighted average of recent values must show them.
            EXPECT_TRUE(l["ewma_alarm"].toBool());
        }
        if (l["loc"].toString() == "J1") {
            // Null and not false: J1 has no numbers from which an alarm could be judged.
            EXPECT_TRUE(l["ewma_alarm"].isNull());
        }
    }
    // Board 7's C1 is an NG in any case, so the list of the most frequent NG parts has at least
    // one entry.
    EXPECT_EQ(json["pareto"].toArray().first()["loc"].toString().isEmpty(), false);
}

TEST_F(SupervisorInBrowser, ALocationThatIsMarkupShowsAsText)
{
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    // The locations hold brackets, quotes and an equals sign, so they are percent-encoded to pass
    // through the address in one piece.
    for (const QString &path : {QStringLiteral("/components?workbook=") + kSha,
                                QStringLiteral("/component?workbook=%1&loc=%2").arg(kSha, QString::fromLatin1(QUrl::toPercentEncoding(kScriptLoc))),
                                QStringLiteral("/component?workbook=%1&loc=%2").arg(kSha, QString::fromLatin1(QUrl::toPercentEncoding(kImageLoc))),
                                QStringLiteral("/boards")}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(browser.Navigate(supervisor.Url(path)));
        const QString text = browser.Text("main");
        if (path.startsWith("/components")) {
            EXPECT_TRUE(text.contains(kScriptLoc) && text.contains(kImageLoc)) << text.toStdString();
        }
        if (path.contains("loc=")) {
            EXPECT_TRUE(text.contains(kScriptLoc) || text.contains(kImageLoc)) << text.toStdString();
        }
        // A component's page is not required to name the workbook; the other two kinds are.
        EXPECT_TRUE(text.contains("panel <A>.xls") || path.startsWith("/component?")) << text.toStdString();
        // The default of -1 matters: if the script fails and gives no number, the check fails
        // instead of reading as 0 elements. The search is limited to main, where the stored texts
        // are shown.
        EXPECT_EQ(browser.Evaluate("document.querySelectorAll('main script, main img').length").toInt(-1), 0);
        EXPECT_EQ(browser.Evaluate("typeof window.__pwned").toString(), "undefined");
    }
    // The component's own page: its charts and every value with board, station, time and source.
    ASSERT_TRUE(browser.Navigate(
        supervisor.Url(QStringLiteral("/component?workbook=%1&loc=R1").arg(kSha))));
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#individuals svg, #movingrange svg, #histogram svg').length").toInt(), 3);
    // 37 results of R1 were sent, but board 5 shows only its later one, which leaves one row for
    // each of the 36 boards.
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#values tbody tr').length").toInt(), 36);
    EXPECT_TRUE(browser.Text("#values").contains("typed"));  // board 5's later R1, typed
    EXPECT_TRUE(browser.Text("#values").contains("meter"));
}

// The individuals chart of a row: a line for each of LSL, USL, the nominal, the centre and the
// control limits; each station's points in its colour with its legend, NG points in the NG
// colour; the moving range from 0; the rules chosen on the page; one station's boards alone.
TEST_F(SupervisorInBrowser, TheChartShowsTheLimitsTheStationsAndTheRules)
{
    // The rule set is chosen at the start here; further down the page's own selector changes it.
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0", "--rules", "nelson"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/component?workbook=" + kSha + "&loc=C1")));
    for (const char *line : {"lsl", "usl", "nominal", "centre", "ucl", "lcl"})
        EXPECT_EQ(browser.Evaluate(QStringLiteral("document.querySelectorAll('#individuals-chart line[data-line=\"%1\"]').length")
                                       .arg(line))
                      .toInt(),
                  1)
            << line;
    // The LSL line lies below the USL line, at their values' places.
    EXPECT_GT(browser.Evaluate("+document.querySelector('#individuals-chart line.lsl').getAttribute('y1')").toDouble(),
              browser.Evaluate("+document.querySelector('#individuals-chart line.usl').getAttribute('y1')").toDouble());
    EXPECT_EQ(browser.Evaluate("[...document.querySelectorAll('#individuals-chart g.legend')].map(g => g.dataset.station).join(',')")
                  .toString(),
              "line-1,line-2,line-3");
    // Every point in its station's colour, or the NG colour when NG; the colours of the stations differ.
    const QJsonArray points = browser
                                  .Evaluate("[...document.querySelectorAll('#individuals-chart circle.point')].map(c =>"
                                            " [c.dataset.station, getComputedStyle(c).fill, c.classList.contains('ng')])")
                                  .toArray();
    ASSERT_EQ(points.size(), 35);  // board 7's C1 is an NG without a number
    std::map<QString, QString> colour;
    int ng = 0;
    for (const QJsonValue &p : points) {
        // An NG point has the NG colour whatever its station, so it is counted and kept out of the
        // comparison of station colours.
        if (p[2].toBool()) {
            EXPECT_EQ(p[1].toString(), "rgb(255, 0, 0)");
            ++ng;
            continue;
        }
        const QString station = p[0].toString();
        if (colour.count(station)) {
            // The first point of a station that is not NG sets the colour; its later points must
            // have the same.
            EXPECT_EQ(colour[station], p[1].toString());
        }
        colour[station] = p[1].toString();
    }
    // Counted from the numbers sent, with the limits of C1. Board 7 has no number and so no point,
    // and is left out by the check for a value.
    int expectedNg = 0;
    for (const Sent &v : sent)
        expectedNg += v.sheetRow == 3 && v.value && (*v.value <= 90 || *v.value >= 110);
    EXPECT_EQ(ng, expectedNg);
    // Also needs at least one point that is not NG from each station; without it the comparisons
    // below would look at empty texts.
    ASSERT_EQ(colour.size(), 3u);
    EXPECT_NE(colour["line-1"], colour["line-2"]);
    EXPECT_NE(colour["line-2"], colour["line-3"]);
    for (const auto &[station, fill] : colour)
        EXPECT_EQ(browser.Evaluate(QStringLiteral("getComputedStyle(document.querySelector('#individuals-chart g.legend[data-station=\"%1\"] rect')).fill")
                                       .arg(station))
                      .toString(),
                  fill);
    // The x axis gives dates; the moving range starts at 0.
    const QString ticks = browser.Evaluate("[...document.querySelectorAll('#individuals-chart text.tick')].map(t => t.textContent).join(' ')")
                              .toString();
    // The points are stamped during the suite's setup, so in a run that goes past midnight they
    // carry yesterday's date.
    EXPECT_TRUE(ticks.contains(QDate::currentDate().toString(Qt::ISODate))
                || ticks.contains(QDate::currentDate().addDays(-1).toString(Qt::ISODate)))
        << ticks.toStdString();
    EXPECT_EQ(browser.Evaluate("[...document.querySelectorAll('#movingrange-chart text.yaxis')].pop().textContent").toString(), "0");
    // The rules of the command line, and every alarm marked with its number and listed.
    EXPECT_EQ(browser.Evaluate("document.querySelector('select[name=rules]').value").toString(), "nelson");
    const QJsonObject json = QJsonDocument::fromJson(
        browser.Evaluate("fetch('/api/component?workbook=" + kSha + "&loc=C1').then(r => r.text())").toString().toUtf8()).object();
    EXPECT_EQ(json["rules"].toString(), "nelson");
    // The JSON is the measure for the page: the marks on the chart and the entries of the list
    // must both come to this number.
    const int alarms = json["violations"].toArray().size();
    EXPECT_GT(alarms, 0);  // C1 moved up over its last boards
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#individuals-chart text.rule').length").toInt(), alarms);
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#violations li').length").toInt(), alarms);
    for (const char *field : {"cp_low", "cp_high", "cpk_low", "too_few", "alarms"})
        EXPECT_TRUE(json.contains(field)) << field;
    // An unknown rule set is refused as a bad request and not replaced by a default.
    EXPECT_EQ(browser.Evaluate("fetch('/api/component?workbook=" + kSha + "&loc=C1&rules=iso').then(r => r.status)").toInt(), 400);
    // The selector asks for the other rules; the filter for one station's boards.
    browser.Evaluate("document.querySelector('select[name=rules]').value = 'we';"
                     "document.querySelector('select[name=station]').value = 'line-2';"
                     "document.querySelector('#filter button').click()");
    // The click leaves the page. The address has to be waited for first, because the old page has
    // a chart too and would satisfy the next wait at once.
    ASSERT_TRUE(browser.WaitFor("location.search.includes('station=line-2') && document.readyState === 'complete'", kWait));
    ASSERT_TRUE(browser.WaitFor("!!document.querySelector('#individuals-chart')", kWait)) << browser.Text("main").toStdString();
    EXPECT_EQ(browser.Evaluate("document.querySelector('select[name=rules]').value").toString(), "we");
    EXPECT_EQ(browser.Evaluate("[...new Set([...document.querySelectorAll('#individuals-chart circle.point')].map(c => c.dataset.station))].join(',')")
                  .toString(),
              "line-2");
    // Board 7 belongs to line-2, so its C1 without a number is among these 12 although the chart
    // has no point for it.
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#values tbody tr').length").toInt(), 12);
    // The components page: most alarms first, Cp and Cpk with what they are sure of.
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/components?workbook=" + kSha)));
    EXPECT_TRUE(browser.Text("#components .cpk").contains("95 % ≥")) << browser.Text("#components .cpk").toStdString();
    const QJsonArray alarmColumn =
        browser.Evaluate("[...document.querySelectorAll('#components tbody .alarms')].map(c => +c.innerText)").toArray();
    // Equal neighbours are allowed; a row may just not have more alarms than the one above it.
    for (int i = 1; i < alarmColumn.size(); ++i)
        EXPECT_GE(alarmColumn[i - 1].toInt(), alarmColumn[i].toInt());
    // Any table as CSV.
    const QString csv = browser.Evaluate("fetch(document.querySelector('a.csv').href).then(r => r.text())").toString();
    EXPECT_TRUE(csv.contains("Location,Unit,Std,Min,Max,n,Mean")) << csv.left(200).toStdString();
    EXPECT_EQ(csv.count("\r\n"), 7);  // the head and six rows
}

// The boards page: each board's result and counts, the yield over pass and fail, filters, and a
// board's own page.
TEST_F(SupervisorInBrowser, TheBoardsShowTheirResultsAndEachHasItsPage)
{
    // A board sent with its record: serial, result, measured of total; abandoned.
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The result and the board's record below agree in station, serial and attempt, by which the
    // page can bring them together. The record says 1 of 6 measured, and this is that one result.
    ASSERT_TRUE(Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                     " act_value, act_unit, verdict, session_uuid, seq, value_num, std_value, min_value, max_value, unit, source,"
                     " board_serial, attempt, operator) VALUES ('line-7', ?, 2, now() - interval '1 second', 'panel <A>.xls', 'R1',"
                     " '4.71', 'kohm', 'OK', ?::uuid, 1, 4.71, '4.7', '4.5', '4.9', 'kohm', 'typed', 'SN-77', 2, 'zoe')",
                     {kSha, session}));
    ASSERT_TRUE(Exec("INSERT INTO board (station, serial, attempt, workbook_sha256, operator, started, finished, result, measured,"
                     " total) VALUES ('line-7', 'SN-77', 2, ?, 'zoe', now() - interval '1 hour', now(), 'abandoned', 1, 6)",
                     {kSha}));
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/boards")));
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#boards tbody tr[data-result=abandoned]').length").toInt(), 1);
    const QString mine = "#boards tr[data-result=\"abandoned\"]";
    EXPECT_EQ(browser.Text(mine + " .measured"), "1/6");
    EXPECT_EQ(browser.Text(mine + " .attempt"), "2");
    EXPECT_EQ(browser.Text(mine + " .operator"), "zoe");
    const QJsonObject json =
        QJsonDocument::fromJson(browser.Evaluate("fetch('/api/boards').then(r => r.text())").toString().toUtf8()).object();
    // Boards sent before their result was recorded have the one their results give.
    int fail = 0;
    std::map<int, bool> boardNg;
    // A board starts as false in the map; one NG verdict makes it true, and no later OK clears it.
    for (const Sent &v : sent)
        boardNg[v.board] = boardNg[v.board] || v.verdict == "NG";
    for (const auto &[board, hasNg] : boardNg)
        fail += hasNg;
    std::map<QString, int> results;  // of the suite's three stations (other tests add boards elsewhere)
    for (const QJsonValue &b : json["boards"].toArray()) {
        if (QStringList{"line-1", "line-2", "line-3"}.contains(b["station"].toString())) {
            results[b["result"].toString()]++;
            EXPECT_TRUE(b["result_derived"].toBool());
        }
    }
    EXPECT_EQ(results["fail"], fail);
    // No board is left over as incomplete, because each of the 36 has a result for all six rows.
    EXPECT_EQ(results["pass"], 36 - fail);
    EXPECT_EQ(json["abandoned"].toInt(), 1);
    // Taken from the page's own counts, which include boards of other stations. The cast keeps the
    // division from being one of whole numbers.
    EXPECT_NEAR(json["yield"].toDouble(), double(json["pass"].toInt()) / (json["pass"].toInt() + json["fail"].toInt()), 1e-12);
    bool found = false;
    for (const QJsonValue &b : json["boards"].toArray()) {
        if (b["serial"].toString() != "SN-77")
            continue;
        found = true;
        EXPECT_EQ(b["result"].toString(), "abandoned");
        EXPECT_EQ(b["measured"].toInt(), 1);
        EXPECT_EQ(b["total"].toInt(), 6);
        // This board came with its own record, so its result is the stored one and not worked out
        // from its values.
        EXPECT_FALSE(b["result_derived"].toBool());
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(browser.Text("#yield").contains("incomplete 0, abandoned 1")) << browser.Text("#yield").toStdString();
    // The station's yield of today counts pass over pass and fail: an abandoned board is neither.
    for (const QJsonValue &st : QJsonDocument::fromJson(browser.Evaluate("fetch('/api/stations').then(r => r.text())")
                                                            .toString()
                                                            .toUtf8())
                                    .object()["stations"]
                                    .toArray()) {
        if (st["station"].toString() == "line-7") {
            EXPECT_EQ(st["boards_today"].toInt(), 1);
            // With neither a pass nor a fail there is nothing to divide by, so the yield is null
            // and not 0.
            EXPECT_TRUE(st["yield_today"].isNull());
        }
        if (st["station"].toString() == "line-1") {
            EXPECT_GT(st["yield_today"].toDouble(), 0);
        }
    }
    // Filters: station, result, operator, dates; a bad one is told.
    auto count = [&](const QString &query) {
        // The query is put into the address as it is given, so callers must write it in the form
        // an address allows.
        return QJsonDocument::fromJson(browser.Evaluate("fetch('/api/boards?" + query + "').then(r => r.text())").toString().toUtf8())
            .object()["boards"]
            .toArray()
            .size();
    };
    EXPECT_EQ(count("station=line-2"), 12);
    // Compared with the count in the JSON and not with the local fail, since the filter covers all
    // stations.
    EXPECT_EQ(count("result=fail"), json["fail"].toInt());
    EXPECT_EQ(count("result=abandoned"), 1);
    EXPECT_EQ(count("operator=zoe"), 1);
    // Two days back leaves room for a board that was started shortly before midnight.
    EXPECT_EQ(count("until=" + QDate::currentDate().addDays(-2).toString(Qt::ISODate)), 0);
    // A result that does not exist is refused; an empty list would look like a filter that matched
    // nothing.
    EXPECT_EQ(browser.Evaluate("fetch('/api/boards?result=lost').then(r => r.status)").toInt(), 400);
    // The board's own page from its link: its record and its results.
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/boards?station=line-7")));
    // The table as CSV, with the page's own filter.
    const QString csv = browser.Evaluate("fetch(document.querySelector('a.csv').href).then(r => r.text())").toString();
    // The browser drops a leading byte order mark when it decodes a reply as text, so both
    // beginnings are accepted.
    EXPECT_TRUE(csv.startsWith(QChar(0xFEFF)) || csv.startsWith("Board,")) << csv.left(100).toStdString();
    // The head and one board: the link on the filtered page must carry the filter along.
    EXPECT_EQ(csv.count("\r\n"), 2) << csv.toStdString();
    EXPECT_TRUE(csv.contains("SN-77,2,line-7,panel <A>.xls,zoe,")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",abandoned,1,6,")) << csv.toStdString();
    browser.Evaluate("document.querySelector('#boards .board a').click()");
    // Clicking the link loads another page, so both its path and its table are waited for before
    // anything is read.
    ASSERT_TRUE(browser.WaitFor("location.pathname === '/board' && !!document.querySelector('#results')", kWait));
    EXPECT_EQ(browser.Text("#board .result"), "abandoned");
    EXPECT_EQ(browser.Text("#board .measured"), "1/6");
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#results tbody tr').length").toInt(), 1);
    EXPECT_EQ(browser.Text("#results .value"), "4.71");
    // A board of sessions only, by its session.
    const QString other = QJsonDocument::fromJson(browser.Evaluate("fetch('/api/boards?station=line-1').then(r => r.text())")
                                                       .toString()
                                                       .toUtf8())
                              .object()["boards"]
                              .toArray()
                              .first()["session"]
                              .toString();
    // The suite's boards have no serial, so the session from the JSON is what leads to such a
    // board's page.
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/board?session=" + other)));
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#results tbody tr').length").toInt(), 6);
    EXPECT_EQ(browser.Evaluate("fetch('/api/board?session=nonsense').then(r => r.status)").toInt(), 400);
    // The tests share one server, and this R1 was stored under kSha, so both rows are taken out
    // again to keep the figures of that workbook as the setup made them.
    Exec("DELETE FROM board WHERE serial = 'SN-77'");
    Exec("DELETE FROM measurement WHERE board_serial = 'SN-77'");
}

// A board whose station sent where its parts stand: its page draws them there, Y up and one
// scale for both axes, each in its verdict's colour; a part without a place is only in the table.
TEST_F(SupervisorInBrowser, ABoardsPageDrawsItsPartsWhereTheyStandInTheirVerdictsColours)
{
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // x and y are variants so that a part can have no place, as L4 has: an invalid variant stands
    // for that.
    struct P {
        int row;
        const char *loc, *verdict;
        QVariant x, y;
    } parts[] = {{2, "R1", "OK", 10.0, 5.0},
                 {3, "C2", "NG", 40.0, 25.0},
                 {4, "U3", "OK", 25.0, 15.0},
                 {5, "L4", "OK", QVariant(), QVariant()}};
    // A missing place is bound as a null of type double, which the server stores as NULL and not
    // as 0, a real place on the board.
    for (const P &p : parts)
        ASSERT_TRUE(Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                         " act_value, act_unit, verdict, session_uuid, seq, board_serial, attempt, operator, x, y)"
                         " VALUES ('line-8', ?, ?, now(), 'map.xls', ?, '1', 'V', ?, ?::uuid, ?, 'SN-88', 1, 'max',"
                         " ?::float8, ?::float8)",
                         {QStringLiteral("b2").repeated(32), p.row, QString::fromLatin1(p.loc),
                          QString::fromLatin1(p.verdict), session, p.row,
                          p.x.isValid() ? p.x : QVariant(QMetaType(QMetaType::Double)),
                          p.y.isValid() ? p.y : QVariant(QMetaType(QMetaType::Double))}));
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/board?station=line-8&serial=SN-88&attempt=1")));
    // All four parts are in the table, while the map below has just the three with a place.
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#results tbody tr').length").toInt(), 4);
    EXPECT_EQ(browser.Evaluate("Array.from(document.querySelectorAll('#map .part')).map(g => g.dataset.loc).join(',')")
                  .toString(),
              "R1,C2,U3");
    // Gives the centre of a part's circle in pixels of the window, where y grows downwards. The
    // two numbers travel as one text with a comma and are split again here.
    auto centre = [&](const char *loc) {
        const QString at = QStringLiteral("(function () { const r = document.querySelector('#map .part[data-loc=%1] circle')"
                                          ".getBoundingClientRect(); return (r.left + r.width / 2) + ',' + (r.top + r.height / 2);"
                                          " })()")
                               .arg(QLatin1String(loc));
        const QStringList xy = browser.Evaluate(at).toString().split(',');
        return std::pair<double, double>(xy.value(0).toDouble(), xy.value(1).toDouble());
    };
    const auto [r1x, r1y] = centre("R1");
    const auto [c2x, c2y] = centre("C2");
    const auto [u3x, u3y] = centre("U3");
    // Right is X, up is Y; U3 halfway between on both; the same scale across and up.
    EXPECT_GT(c2x, r1x);
    // C2 lies higher on the board, 25 against 5, so its pixel y must be the smaller one.
    EXPECT_LT(c2y, r1y);
    // U3 is at 25, 15, which is (10 + 40) / 2 and (5 + 25) / 2. One pixel is allowed for rounding.
    EXPECT_NEAR(u3x, (r1x + c2x) / 2, 1.0);
    EXPECT_NEAR(u3y, (r1y + c2y) / 2, 1.0);
    // From R1 to C2 it is 40 - 10 = 30 across and 25 - 5 = 20 up. With one scale for both axes the
    // pixels keep that ratio of 1.5.
    EXPECT_NEAR((c2x - r1x) / (r1y - c2y), 30.0 / 20.0, 0.02);
    // Drawn in the verdict's colour, as the browser shows it.
    auto fill = [&](const char *loc) {
        return browser
            .Evaluate(QStringLiteral("getComputedStyle(document.querySelector('#map .part[data-loc=%1] circle')).fill")
                          .arg(QLatin1String(loc)))
            .toString();
    };
    EXPECT_EQ(fill("C2"), "rgb(255, 0, 0)");
    EXPECT_EQ(fill("R1"), "rgb(44, 160, 44)");
    EXPECT_EQ(fill("U3"), fill("R1"));
    EXPECT_TRUE(browser.Evaluate("document.querySelector('#map .part[data-loc=C2]').classList.contains('ng')").toBool());
    // The board's parts lie inside its outline.
    EXPECT_TRUE(browser
                    .Evaluate("(function () { const b = document.querySelector('#map .outline').getBoundingClientRect();"
                              " return Array.from(document.querySelectorAll('#map .part circle')).every(c => {"
                              " const r = c.getBoundingClientRect(); return r.left >= b.left && r.right <= b.right"
                              " && r.top >= b.top && r.bottom <= b.bottom; }); })()")
                    .toBool());
    // The JSON carries the places; a board sent without any has no map.
    const QJsonObject json = QJsonDocument::fromJson(
                                 browser.Evaluate("fetch('/api/board?station=line-8&serial=SN-88&attempt=1').then(r => r.text())")
                                     .toString()
                                     .toUtf8())
                                 .object();
    QStringList places;
    // Writes each result as location@x,y with a dash for null, so C2 becomes C2@40,25 and L4
    // becomes L4@-,-.
    for (const QJsonValue &r : json["results"].toArray())
        places << r["loc"].toString() + "@" + (r["x"].isNull() ? "-" : QString::number(r["x"].toDouble())) + ","
                + (r["y"].isNull() ? "-" : QString::number(r["y"].toDouble()));
    EXPECT_EQ(places, (QStringList{"R1@10,5", "C2@40,25", "U3@25,15", "L4@-,-"}));
    // The same board once more, now without places: its table must stay and the map must go.
    ASSERT_TRUE(Exec("UPDATE measurement SET x = NULL, y = NULL WHERE board_serial = 'SN-88'"));
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/board?station=line-8&serial=SN-88&attempt=1")));
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#results tbody tr').length").toInt(), 4);
    EXPECT_FALSE(browser.Evaluate("!!document.querySelector('#map')").toBool());
    // The test of the stopped server waits for line-8 to turn up in the list of stations. A row
    // left here would fulfil that wait at once.
    Exec("DELETE FROM measurement WHERE board_serial = 'SN-88'");
}

// A small JPEG of its own: its bytes are what the station kept.
QByteArray Jpeg(int shade)
{
    // The shade goes into the red channel, so different shades give different files, and the same
    // shade gives the same bytes again when a hash is needed twice. The width of 64 is what the
    // page's small picture is recognised by.
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(shade, 4 * x, 5 * y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}
QString Sha(const QByteArray &bytes)
{
    // Small hex digits, the form in which the rows below store a picture's hash.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if the whole content was taken. The file is closed when f goes out of scope, so it
    // is complete on disk before another process reads it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The pictures a station kept with its verdicts, in the folder its saved workbooks are shared
// in: the board's page shows each small and opens it whole, the very bytes the station kept; a
// picture whose bytes changed, or that is gone, is said to be so; nothing else is ever served,
// whatever name the server holds or a request asks; without the folder only the hashes show.
TEST_F(SupervisorInBrowser, ABoardsPicturesOpenFromTheSharedFolderAndNothingElseDoes)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // The shared folder is one level below top, which leaves top itself as a place outside it for
    // the file that must not be served.
    const QString share = top.filePath("share");
    // Saved as pics<stamp>-SN_9-a2.xls by the station, its pictures beside it; another attempt's
    // folder holds its own R1.
    const QString folder = share + "/line-7/pics20270101093000-SN_9-a2.images";
    // The serial SN/9 is written SN_9 in a folder's name; attempt 2 adds -a2 and this first
    // attempt adds nothing. Its R1.jpg has other bytes, so a mix-up of the two folders would show
    // as a changed picture.
    const QString other = share + "/line-7/pics20270101080000-SN_9.images";
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(other));
    const QByteArray r1 = Jpeg(10), c2 = Jpeg(90), secret = Jpeg(200);
    ASSERT_TRUE(Write(folder + "/R1.jpg", r1));
    ASSERT_TRUE(Write(other + "/R1.jpg", Jpeg(30)));
    ASSERT_TRUE(Write(folder + "/C2.jpg", Jpeg(91)));  // not the bytes the station kept
    ASSERT_TRUE(Write(top.filePath("secret.jpg"), secret));  // outside the shared folder
    // The link lies in the right folder under a plain name, so just looking at the name would not
    // reveal that it leads outside.
    ASSERT_TRUE(QFile::link(top.filePath("secret.jpg"), folder + "/Q5.jpg"));
    // L4, Q5 and A6 carry the true hash of the file outside, so a check of the hash alone would
    // let them pass and only the place can turn them down. From the board's folder, three steps up
    // lead through line-7 and the share to top, where secret.jpg lies.
    const struct {
        int row;
        const char *loc;
        QString name, sha;
    } rows[] = {
        {2, "R1", "R1.jpg", Sha(r1)},
        {3, "C2", "C2.jpg", Sha(c2)},
        {4, "U3", "U3.jpg", Sha(Jpeg(1))},                       // never reached the folder
        {5, "L4", "../../../secret.jpg", Sha(secret)},           // a name that leaves the folder
        {6, "Q5", "Q5.jpg", Sha(secret)},                        // a link out of it
        {7, "A6", top.filePath("secret.jpg"), Sha(secret)},      // an absolute name
        {8, "J7", QString(), QString()},                         // an OK value keeps none
    };
    struct Cleanup {
        // Done in a destructor so that the rows also go when an ASSERT leaves the test early. The
        // object is made before the first insert.
        ~Cleanup() { SupervisorInBrowser::Exec("DELETE FROM measurement WHERE station = 'line-7'"); }
    } cleanup;
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An empty name or hash is bound as a null text, so J7 is stored as a result that has no
    // picture.
    for (const auto &r : rows)
        ASSERT_TRUE(Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                         " act_value, act_unit, verdict, session_uuid, seq, board_serial, attempt, operator, image_name,"
                         " image_sha256) VALUES ('line-7', ?, ?, now(), 'pics.xls', ?, '', '', 'NG', ?::uuid, ?, 'SN/9', 2,"
                         " 'max', ?, ?)",
                         {QStringLiteral("c3").repeated(32), r.row, QString::fromLatin1(r.loc), session, r.row,
                          r.name.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.name),
                          r.sha.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.sha)}));
    // The slash in the serial SN/9 is written %2F, so that it reaches the program as part of the
    // value.
    const QString board = "/board?station=line-7&serial=SN%2F9&attempt=2";

    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0", "--images", share});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url(board)));
    auto cell = [&](const char *loc) { return browser.Text(QStringLiteral("#results tr[data-loc=%1] td.picture").arg(QLatin1String(loc))); };
    // R1 small on the page, drawn by the browser from the bytes served.
    ASSERT_TRUE(browser.WaitFor("(document.querySelector('#results tr[data-loc=R1] img.thumb') || {}).naturalWidth === 64", kWait))
        << browser.Text("main").toStdString();
    // R1 is the only part that gets an image; the others have words in its place or an empty cell.
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#results img').length").toInt(), 1);
    // The file is there, but its hash is not the one stored with the verdict.
    EXPECT_EQ(cell("C2"), "picture changed since it was taken");
    EXPECT_EQ(cell("U3"), "picture not found");
    // The link's target exists and has the stored hash, yet the page says the same as for a file
    // that is missing.
    EXPECT_EQ(cell("Q5"), "picture not found");
    EXPECT_TRUE(cell("L4").startsWith("picture not served")) << cell("L4").toStdString();
    EXPECT_TRUE(cell("A6").startsWith("picture not served")) << cell("A6").toStdString();
    EXPECT_EQ(cell("J7"), "");
    // A click opens it whole: the very bytes the station kept, as a JPEG.
    browser.Evaluate("document.querySelector('#results tr[data-loc=R1] a.picture').click()");
    ASSERT_TRUE(browser.WaitFor("location.pathname === '/picture' && document.readyState === 'complete'", kWait));
    EXPECT_EQ(browser.Evaluate("document.contentType").toString(), "image/jpeg");
    // The bytes come back as hex text, since the script's result has to be text, and are compared
    // whole with what was written to the folder.
    const QString served = browser
                               .Evaluate("fetch(location.href).then(r => r.arrayBuffer()).then(b => Array.from(new Uint8Array(b),"
                                         " x => x.toString(16).padStart(2, '0')).join(''))")
                               .toString();
    EXPECT_EQ(served, QString::fromLatin1(r1.toHex()));

    // Whatever is asked, nothing but a picture the server holds for the board, in its folder,
    // with its bytes.
    const QString held = "station=line-7&serial=SN%2F9&attempt=2";
    // The queries are near a good one: mostly the board and attempt are right and the name, place
    // or bytes are wrong. %2e%2e%2f decodes to ../ at once, while %252e decodes first to %2e and
    // would become a dot only if decoded again. For the changed picture the hash asked for is the
    // stored one, and the file in the folder does not match it.
    const struct {
        const char *what;
        QString query;
    } refused[] = {
        {"a name that leaves the folder", held + "&name=..%2F..%2F..%2Fsecret.jpg&sha=" + Sha(secret)},
        {"dots encoded", held + "&name=%2e%2e%2f%2e%2e%2f%2e%2e%2fsecret.jpg&sha=" + Sha(secret)},
        {"encoded twice over", held + "&name=%252e%252e%252fsecret.jpg&sha=" + Sha(secret)},
        {"an absolute name",
         held + "&name=" + QString::fromLatin1(QUrl::toPercentEncoding(top.filePath("secret.jpg"))) + "&sha=" + Sha(secret)},
        {"a link out of the folder", held + "&name=Q5.jpg&sha=" + Sha(secret)},
        {"a name the board does not hold", held + "&name=secret.jpg&sha=" + Sha(secret)},
        {"a held name with another hash", held + "&name=R1.jpg&sha=" + Sha(secret)},
        {"changed bytes", held + "&name=C2.jpg&sha=" + Sha(c2)},
        {"no file", held + "&name=U3.jpg&sha=" + Sha(Jpeg(1))},
        {"another attempt of the board", "station=line-7&serial=SN%2F9&attempt=1&name=R1.jpg&sha=" + Sha(r1)},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        const QString url = supervisor.Url("/picture?" + r.query);
        // Literal turns the address into a script string. Status, type and length come back
        // together as one array.
        const QJsonArray answer = browser
                                      .Evaluate(QStringLiteral("fetch(%1).then(async r => [r.status, r.headers.get('content-type'),"
                                                               " (await r.text()).length])")
                                                    .arg(Browser::Literal(url)))
                                      .toArray();
        // A request that failed altogether gives no array, so the size is checked before the
        // elements are.
        ASSERT_EQ(answer.size(), 3);
        // The status is the same for all cases, so it does not tell which of the checks refused
        // the request.
        EXPECT_EQ(answer[0].toInt(), 404);
        EXPECT_FALSE(answer[1].toString().startsWith("image/")) << answer[1].toString().toStdString();
    }

    // Without the folder: the page names each picture by its hash and links none.
    Supervisor plain({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(plain.Port(), 0) << plain.Errors().toStdString();
    ASSERT_TRUE(browser.Navigate(plain.Url(board)));
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#results img, #results a.picture').length").toInt(-1), 0);
    EXPECT_EQ(browser.Evaluate("document.querySelector('#results tr[data-loc=R1] td.picture .sha').title").toString(),
              "SHA-256 " + Sha(r1));
    // The same request for R1 that the first program grants; without the folder there is no file
    // to answer it with.
    EXPECT_EQ(browser.Evaluate(QStringLiteral("fetch(%1).then(r => r.status)")
                                   .arg(Browser::Literal(plain.Url("/picture?station=line-7&serial=SN%2F9&attempt=2&name=R1.jpg&sha=" + Sha(r1)))))
                  .toInt(),
              404);
}

// A gage study as a station sent it: the supervisor's figures are the published ones.
TEST_F(SupervisorInBrowser, AGageStudyShowsItsFiguresAndVerdict)
{
    // The indices are operator, trial and part, in the order the loops below use them.
    // data[1][2][0], which is 0.07, is thus operator B, trial 3, part 1.
    const double data[3][3][10] = {
        {{0.29, -0.56, 1.34, 0.47, -0.80, 0.02, 0.59, -0.31, 2.26, -1.36},
         {0.41, -0.68, 1.17, 0.50, -0.92, -0.11, 0.75, -0.20, 1.99, -1.25},
         {0.64, -0.58, 1.27, 0.64, -0.84, -0.21, 0.66, -0.17, 2.01, -1.31}},
        {{0.08, -0.47, 1.19, 0.01, -0.56, -0.20, 0.47, -0.63, 1.80, -1.68},
         {0.25, -1.22, 0.94, 1.03, -1.20, 0.22, 0.55, 0.08, 2.12, -1.62},
         {0.07, -0.68, 1.34, 0.20, -1.28, 0.06, 0.83, -0.34, 2.19, -1.50}},
        {{0.04, -1.38, 0.88, 0.14, -1.46, -0.29, 0.02, -0.46, 1.77, -1.49},
         {-0.11, -1.13, 1.09, 0.20, -1.07, -0.67, 0.01, -0.56, 1.45, -1.77},
         {-0.15, -0.96, 0.67, 0.11, -1.45, -0.49, 0.21, -0.49, 1.87, -2.16}},
    };  // AIAG MSA 4th ed., its GRR example; as in test_supervisor_core
    const QString study = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The limits of -4 and 4 give a tolerance of 8, on which the second percentage of the verdict
    // rests.
    ASSERT_TRUE(Exec("INSERT INTO gage_study (station, study_uuid, name, loc, unit, lsl, usl, parts, operators, trials, started)"
                     " VALUES ('line-1', ?::uuid, 'AIAG <example>', 'R1', 'mm', -4, 4, 10, 3, 3, now())",
                     {study}));
    // All 90 values go in by one statement with the numbers written into its text. Parts and
    // trials count from 1, and the operators are A, B and C.
    QStringList rows;
    for (int o = 0; o < 3; ++o)
        for (int t = 0; t < 3; ++t)
            for (int p = 0; p < 10; ++p)
                rows << QStringLiteral("('line-1', '%1'::uuid, %2, '%3', %4, %5, now())")
                            .arg(study)
                            .arg(p + 1)
                            .arg(QChar('A' + o))
                            .arg(t + 1)
                            .arg(data[o][t][p]);
    ASSERT_TRUE(Exec("INSERT INTO gage_value (station, study_uuid, part, operator, trial, value_num, measured_at) VALUES "
                     + rows.join(", ")));
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/gage")));
    EXPECT_TRUE(browser.Text("#studies").contains("AIAG <example>"));
    // 10 parts, 3 operators and 3 trials make 90 values, and all are there.
    EXPECT_EQ(browser.Text("#studies .measured"), "90/90");
    browser.Evaluate("document.querySelector('#studies .name a').click()");
    ASSERT_TRUE(browser.WaitFor("!!document.querySelector('#verdict')", kWait)) << browser.Text("main").toStdString();
    const QString verdict = browser.Text("#verdict");
    // From the variances below: the total is 0.09143 + 1.08645 = 1.17788, and the root of 0.09143
    // / 1.17788 is 0.2786.
    EXPECT_TRUE(verdict.contains("27.86 % of the study variation")) << verdict.toStdString();
    // The root of 0.09143 is 0.3024; six times that is 1.814, and divided by the tolerance of 8
    // this gives 0.2268.
    EXPECT_TRUE(verdict.contains("22.68 % of the tolerance")) << verdict.toStdString();
    // 1.41 times the root of 1.08645 / 0.09143 is 4.86, which is cut to 4 and not rounded to 5.
    EXPECT_TRUE(verdict.contains("4 distinct categories")) << verdict.toStdString();
    EXPECT_TRUE(verdict.contains("may be acceptable")) << verdict.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(
        browser.Evaluate("fetch('/api/gage?study=" + study + "').then(r => r.text())").toString().toUtf8()).object();
    // These are variances, so they add up: 0.03997 for repeatability and 0.05146 for
    // reproducibility make 0.09143.
    EXPECT_NEAR(json["grr"].toDouble(), 0.09143, 5e-6);
    EXPECT_NEAR(json["repeatability"].toDouble(), 0.03997, 5e-6);
    EXPECT_NEAR(json["reproducibility"].toDouble(), 0.05146, 5e-6);
    EXPECT_NEAR(json["part"].toDouble(), 1.08645, 5e-6);
    EXPECT_EQ(json["ndc"].toInt(), 4);
    EXPECT_EQ(json["verdict"].toString(), "conditional");
    EXPECT_TRUE(json["anova"]["interaction_pooled"].toBool());
    // A study is named by a UUID, and a text that is none is refused as a bad request.
    EXPECT_EQ(browser.Evaluate("fetch('/api/gage?study=x').then(r => r.status)").toInt(), 400);
}

TEST_F(SupervisorInBrowser, WithATokenEveryRequestNeedsItAndTheCookieCarriesIt)
{
    // The token from the settings file.
    QTemporaryDir config;
    // The folder and file are those that QSettings looks for below XDG_CONFIG_HOME, which is set
    // for the program further down.
    QDir().mkpath(config.filePath("Ketrin"));
    QFile settings(config.filePath("Ketrin/Ketrin.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[supervisor]\ntoken=open-sesame-24\n");
    // Closed before the program starts, as the text may still be in the buffer until then.
    settings.close();
    // A copy of the environment for the child process; the test's own stays as it is. The database
    // comes from a variable here, in place of --db.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("KETRIN_RESULTS_DB", ReadOnlyConnInfo());
    Supervisor supervisor({"--listen", "127.0.0.1:0"}, env);
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();

    ASSERT_TRUE(browser.Navigate(supervisor.Url("/")));
    EXPECT_TRUE(browser.Text("main").contains("needs its token")) << browser.Text("main").toStdString();
    // The default of -1 makes a script that fails count as a failure, not as a page without the
    // table.
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#stations').length").toInt(-1), 0);
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/?token=wrong")));
    EXPECT_TRUE(browser.Text("main").contains("needs its token"));
    EXPECT_EQ(browser.Evaluate("fetch('/api/stations').then(r => r.status)").toInt(), 401);
    // The event stream answers 403, where the JSON above answers 401.
    EXPECT_EQ(browser.Evaluate("fetch('/events').then(r => r.status)").toInt(), 403);

    ASSERT_TRUE(browser.Navigate(supervisor.Url("/?token=open-sesame-24")));
    ASSERT_TRUE(browser.WaitFor("!!document.querySelector('#stations')", kWait)) << browser.Text("main").toStdString();
    // The token left the address, and the page cannot read the cookie.
    EXPECT_EQ(browser.Evaluate("location.href").toString(), supervisor.Url("/"));
    // A cookie marked HttpOnly is sent with requests but left out of document.cookie. That it
    // exists is shown by the requests below, which succeed without a token in their address.
    EXPECT_EQ(browser.Evaluate("document.cookie").toString(), "");
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/components?workbook=" + kSha)));
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#components tbody tr').length").toInt(), 6);
    EXPECT_EQ(browser.Evaluate("fetch('/api/boards').then(r => r.status)").toInt(), 200);
    // The live connection needs the cookie as well, so this shows that the event stream gets it.
    ASSERT_TRUE(browser.WaitFor("document.body.dataset.live === 'yes'", kWait));

    // Programs give it in the header.
    QNetworkAccessManager manager;
    // Waits in the event loop for the reply, which deleteLater then frees. Without an answer the
    // code is 0, which matches none of the expected ones.
    auto status = [&](const QByteArray &authorization) {
        QNetworkRequest request(QUrl(supervisor.Url("/api/stations")));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = manager.get(request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, kWait));
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    };
    EXPECT_EQ(status({}), 401);
    EXPECT_EQ(status("Bearer open-sesame-24"), 200);
    // One character short: the beginning of the token is not enough.
    EXPECT_EQ(status("Bearer open-sesame-2"), 401);
    // Nothing has read the program's error output before this, so the check covers all of it since
    // the start.
    EXPECT_FALSE(supervisor.Errors().contains("open-sesame"));
}

// The server away: the pages say so; back, they work again and the open page is live again.
TEST_F(SupervisorInBrowser, AServerAwayIsToldAndTheLivePageComesBackWithIt)
{
    Supervisor supervisor({"--db", ReadOnlyConnInfo(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(supervisor.Port(), 0) << supervisor.Errors().toStdString();
    Browser browser;
    ASSERT_TRUE(browser.Ok()) << browser.Problem().toStdString();
    ASSERT_TRUE(browser.Navigate(supervisor.Url("/")));
    ASSERT_TRUE(browser.WaitFor("document.body.dataset.live === 'yes'", kWait));
    // Exec's connection is closed before the server stops; Exec opens it again by itself after the
    // restart.
    if (QSqlDatabase::contains(QStringLiteral("browser-test")))
        QSqlDatabase::database(QStringLiteral("browser-test"), false).close();
    ASSERT_TRUE(server->Stop());
    // Asked from outside the browser, so that the open page is left alone while the server is
    // away.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(supervisor.Url("/api/stations"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, kWait));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    EXPECT_TRUE(QString::fromUtf8(reply->readAll()).contains("cannot be read"));
    reply->deleteLater();
    ASSERT_TRUE(server->Restart());
    // Set before the new row is sent, so that a page that came back by a reload would have lost
    // it.
    browser.Evaluate("window.__stillThisPage = 7");
    // Heard again once the program has listened anew (it looks every few seconds).
    ASSERT_TRUE(Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                     " act_value, act_unit, verdict, session_uuid, seq) VALUES ('line-8', ?, 2, now(), 'x.xls', 'R1',"
                     " '1', 'ohm', 'OK', ?::uuid, 1)",
                     {QStringLiteral("e5").repeated(32), QUuid::createUuid().toString(QUuid::WithoutBraces)}));
    // The row may be committed before the program listens again, so this wait must allow for more
    // than the short time measured in the first test.
    EXPECT_TRUE(browser.WaitFor("!!document.querySelector('#stations tr[data-station=\"line-8\"]')", kWait));
    EXPECT_EQ(browser.Evaluate("window.__stillThisPage").toInt(), 7);
}

TEST_F(SupervisorInBrowser, TheProgramSaysWhatIsWrongWithItsStart)
{
    // Runs the program to its end and gives its exit code. err is replaced by the error output of
    // this one run. 2 is expected for a command line that cannot be used, and 1 where listening
    // fails.
    auto run = [](const QStringList &args, const QProcessEnvironment &env, QString *err) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KETRIN_SUPERVISOR), args);
        EXPECT_TRUE(p.waitForFinished(kWait));
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A database named in the environment of the machine would keep the run without arguments from
    // failing as expected.
    env.remove("KETRIN_RESULTS_DB");
    QString err;
    EXPECT_EQ(run({"--nonsense"}, env, &err), 2);
    EXPECT_EQ(err, "ketrin-supervisor: Unknown option 'nonsense'.\n");
    EXPECT_EQ(run({}, env, &err), 2);
    EXPECT_TRUE(err.contains("KETRIN_RESULTS_DB"));
    EXPECT_EQ(run({"--db", "host=x", "--listen", "here"}, env, &err), 2);
    // The value holds a semicolon, the character that separates Qt's connect options from each
    // other.
    EXPECT_EQ(run({"--db", "host=x options='a;b'"}, env, &err), 2);
    // Beyond the loopback without a token it is said at the start (this address is no one's, so
    // nothing listens beyond the loopback here).
    QTemporaryDir config;
    // An empty settings folder, so that no token from the user's own settings takes part in the
    // two runs below.
    env.insert("XDG_CONFIG_HOME", config.path());
    EXPECT_EQ(run({"--db", ReadOnlyConnInfo(), "--listen", "192.0.2.1:0"}, env, &err), 1);
    EXPECT_TRUE(err.contains("without a token")) << err.toStdString();
    // With a token the same start fails just as before, but the warning must be gone, so the
    // warning depends on the token and not on the failure.
    EXPECT_EQ(run({"--db", ReadOnlyConnInfo(), "--listen", "192.0.2.1:0", "--token", "t"}, env, &err), 1);
    EXPECT_FALSE(err.contains("without a token")) << err.toStdString();
}
}  // namespace
