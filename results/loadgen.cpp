// ketrin-loadgen: many stations on one results server, in one process. Each station is a real
// journal in a folder of its own and the real replication worker, logged in as a station login
// of its own, and records boards at an operator's pace. At the end it compares the server's
// rows with the journals' and prints, as its last line,
//   stations N rows R lost L doubled D rows_per_s X lag_p50_ms A lag_p99_ms B lag_max_ms C connections_max K
// lag: from the journal's commit to the server's commit of the row; connections: the most the
// server had from the stations at once. Exit 0 when nothing was lost or doubled.
//   ketrin-loadgen --admin CONNINFO --stations N [--boards B] [--parts P] [--pace-ms MS]
// The stations keep a connection as a station does (results/idle_disconnect_s); they log in as
// the server allows their login (trust or libpq's password file).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "journal/journal.h"
#include "journal/journaloutbox.h"
#include "results/replicationworker.h"
#include "results/resultssettings.h"
#include "results/serverschema.h"

namespace {

struct Options {
    QString admin;
    int stations = 0;
    int boards = 3;
    int parts = 60;
    int paceMs = 2000;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: ketrin-loadgen --admin CONNINFO --stations N [--boards B] [--parts P] [--pace-ms MS]\n"
                 "  CONNINFO  a libpq connection string of the database's administrator; the stations use it\n"
                 "            with their own login (user=ketrin_loadgen_NNN)\n"
                 "  N         stations run at once (1 to 1000)\n"
                 "  B, P      boards each station measures (default 3), components on each (default 60)\n"
                 "  MS        the operator's pace: one result every MS milliseconds (default 2000)\n");
    return 2;
}

QString Login(int i)
{
    return QStringLiteral("ketrin_loadgen_%1").arg(i + 1, 3, 10, QLatin1Char('0'));
}

// Journal commit times of one station's rows, in journal order, and the lags of those delivered.
struct Ledger {
    QMutex mutex;
    std::vector<qint64> committedMs;
    size_t delivered = 0;
    std::vector<qint64> lagsMs;

    void Committed(qint64 at)
    {
        QMutexLocker lock(&mutex);
        committedMs.push_back(at);
    }
    // The worker sends in journal order: the next `count` rows are on the server now. A resend
    // after a lost answer counts rows again; they are not counted past the last committed.
    void Delivered(int count, qint64 at)
    {
        QMutexLocker lock(&mutex);
        for (int k = 0; k < count && delivered < committedMs.size(); ++k)
            lagsMs.push_back(at - committedMs[delivered++]);
    }
};

// One station in a thread of its own: the journal, and the worker in a second thread.
class Station : public QObject {
    Q_OBJECT
public:
    Station(int index, const Options &options, const QString &folder, const QString &connectOptions, int idleMs)
        : m_index(index), m_options(options), m_folder(folder), m_connectOptions(connectOptions), m_idleMs(idleMs)
    {
    }

    Ledger ledger;
    std::atomic<bool> recorded{false};  // every result is in the journal
    std::atomic<int> waiting{-1};       // journal rows not on the server
    QString sessionUuid;                // set before `recorded`
    std::atomic<int> rows{0};

    void Begin()
    {
        Journal::Options jo;
        jo.station = Login(m_index);
        jo.keepUnsent = true;
        m_journal = std::make_unique<Journal>(m_folder, jo);
        m_journal->Open();
        WorkbookIdentity workbook;
        workbook.path = m_folder + QStringLiteral("/components.xlsx");
        workbook.mtime = QDateTime::currentMSecsSinceEpoch();
        workbook.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(QUuid::createUuid().toByteArray(), QCryptographicHash::Sha256).toHex());
        m_sha = workbook.sha256;
        m_journal->OpenSession(workbook, m_options.parts);
        sessionUuid = m_journal->SessionUuid();

        ReplicationOptions ro;
        ro.journalPath = m_journal->FilePath();
        ro.connectOptions = m_connectOptions;
        ro.station = Login(m_index);
        ro.backoffFirstMs = 100;
        ro.backoffCapMs = 2000;
        ro.idlePollMs = 1000;
        ro.idleDisconnectMs = m_idleMs;
        m_thread = new QThread;
        m_worker = new ReplicationWorker(ro);
        m_worker->moveToThread(m_thread);
        connect(m_thread, &QThread::started, m_worker, &ReplicationWorker::Start);
        connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        // In the worker's thread, at once: the time the server's commit was seen.
        connect(m_worker, &ReplicationWorker::Delivered, m_worker,
                [this](int sent, int rejected) { ledger.Delivered(sent + rejected, QDateTime::currentMSecsSinceEpoch()); },
                Qt::DirectConnection);
        connect(m_journal.get(), &Journal::Committed, this,
                [this] { QMetaObject::invokeMethod(m_worker, "Wake", Qt::QueuedConnection); });
        m_thread->start();

        m_outbox = std::make_unique<JournalOutbox>(m_journal->FilePath(), true);
        m_pace = new QTimer(this);
        m_pace->setTimerType(Qt::PreciseTimer);
        connect(m_pace, &QTimer::timeout, this, &Station::Next);
        // Stations do not all press Enter in the same instant.
        QTimer::singleShot(static_cast<int>(m_index * 7919LL % std::max(1, m_options.paceMs)), this, [this] {
            Next();
            m_pace->start(m_options.paceMs);
        });
        auto *count = new QTimer(this);
        connect(count, &QTimer::timeout, this, [this] {
            // Rows, and boards whose last change (finished) is not on the server yet.
            std::vector<OutboxBoard> boards;
            const int rows = m_outbox->WaitingCount();
            const bool boardsRead = m_outbox->WaitingBoards(1, boards);
            waiting = rows < 0 || !boardsRead ? -1 : rows + static_cast<int>(boards.size());
        });
        count->start(100);
    }

    void End()
    {
        qDeleteAll(findChildren<QTimer *>());
        if (m_worker) {
            QMetaObject::invokeMethod(m_worker, "Stop", Qt::QueuedConnection);
            m_thread->wait(5000);
            if (m_thread->isFinished())
                delete m_thread;
            m_worker = nullptr;
        }
        m_outbox.reset();
        if (m_journal)
            m_journal->EndSession(Journal::End::Closed);
        m_journal.reset();
        QThread::currentThread()->quit();
    }

private:
    void Next()
    {
        if (m_part == 0 && m_boardIndex < m_options.boards) {
            m_board = Board();
            m_board.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_board.serial = QStringLiteral("LG%1-%2").arg(m_index + 1).arg(m_boardIndex + 1);
            m_board.operatorName = QStringLiteral("loadgen");
            m_board.workbookSha256 = m_sha;
            m_board.startedAt = QDateTime::currentMSecsSinceEpoch();
            m_journal->RecordBoard(m_board);
        }
        if (m_boardIndex >= m_options.boards) {
            m_pace->stop();
            recorded = true;
            return;
        }
        JournalEntry e;
        e.sheetRow = m_part + 2;
        e.loc = QStringLiteral("R%1").arg(m_part + 1);
        e.actValue = QStringLiteral("4.7");
        e.actUnit = QStringLiteral("kΩ");
        e.verdict = QStringLiteral("OK");
        e.valueNum = 4.7;
        e.stdValue = QStringLiteral("4.7");
        e.minValue = QStringLiteral("4.23");
        e.maxValue = QStringLiteral("5.17");
        e.unit = QStringLiteral("kΩ");
        e.source = QStringLiteral("typed");
        e.boardUuid = m_board.uuid;
        e.boardSerial = m_board.serial;
        e.attempt = m_board.attempt;
        e.operatorName = m_board.operatorName;
        e.measuredAt = QDateTime::currentMSecsSinceEpoch();
        m_journal->Record(e);
        // Record returns once the row is committed (a journal that cannot be written keeps it in
        // memory: that never happens here, and would show as lost rows).
        ledger.Committed(QDateTime::currentMSecsSinceEpoch());
        ++rows;
        if (++m_part == m_options.parts) {
            m_board.finishedAt = QDateTime::currentMSecsSinceEpoch();
            m_board.done = true;
            m_journal->RecordBoard(m_board);
            m_part = 0;
            ++m_boardIndex;
        }
        waiting = -1;  // not known until counted again, after this commit
        if (m_boardIndex >= m_options.boards) {
            m_pace->stop();
            recorded = true;
        }
    }

    int m_index;
    Options m_options;
    QString m_folder, m_connectOptions, m_sha;
    int m_idleMs;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<JournalOutbox> m_outbox;
    QThread *m_thread = nullptr;
    ReplicationWorker *m_worker = nullptr;
    QTimer *m_pace = nullptr;
    Board m_board;
    int m_part = 0, m_boardIndex = 0;
};

// The administrator's connection, opened again whenever it is lost (a promoted standby).
class Admin {
public:
    Admin(const QString &options, const QString &name) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setConnectOptions(options);
    }
    ~Admin()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase Db()
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (!db.isOpen() && !db.open())
            m_error = ServerErrorText(db.lastError());
        return db;
    }
    void Lost(const QSqlError &e)
    {
        m_error = ServerErrorText(e);
        QSqlDatabase::database(m_name, false).close();
    }
    QString Error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
};

// The most connections the server had from the stations at once, looked at every 20 ms.
class ConnectionCounter : public QThread {
public:
    explicit ConnectionCounter(QString options) : m_options(std::move(options)) {}
    std::atomic<bool> stop{false};
    std::atomic<int> most{0};

protected:
    void run() override
    {
        Admin admin(m_options, QStringLiteral("ketrin-loadgen-counter"));
        while (!stop) {
            QSqlDatabase db = admin.Db();
            if (!db.isOpen()) {
                msleep(200);
                continue;
            }
            QSqlQuery count(db);
            if (count.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename LIKE 'ketrin\\_loadgen\\_%'"))
                && count.next()) {
                most = std::max(most.load(), count.value(0).toInt());
            } else {
                admin.Lost(count.lastError());
            }
            msleep(20);
        }
    }

private:
    QString m_options;
};

qint64 Percentile(const std::vector<qint64> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t i = static_cast<size_t>(std::min<double>(sorted.size() - 1, std::ceil(p * sorted.size()) - 1));
    return sorted[std::max<size_t>(0, i)];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return Usage();
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--admin"))
            o.admin = v;
        else if (a == QLatin1String("--stations"))
            o.stations = v.toInt(&ok);
        else if (a == QLatin1String("--boards"))
            o.boards = v.toInt(&ok);
        else if (a == QLatin1String("--parts"))
            o.parts = v.toInt(&ok);
        else if (a == QLatin1String("--pace-ms"))
            o.paceMs = v.toInt(&ok);
        else
            return Usage();
        if (!ok)
            return Usage();
    }
    if (o.admin.isEmpty() || o.stations < 1 || o.stations > 1000 || o.boards < 1 || o.parts < 1 || o.paceMs < 1)
        return Usage();
    const ServerConnection admin = PrepareServerConnection(o.admin);
    if (!admin.error.isEmpty()) {
        std::fprintf(stderr, "ketrin-loadgen: %s\n", qPrintable(admin.error));
        return 2;
    }

    // The tables and the station logins, as ketrin-schema makes them.
    {
        Admin schema(admin.options, QStringLiteral("ketrin-loadgen-schema"));
        QSqlDatabase db = schema.Db();
        QString error;
        bool ok = db.isOpen();
        if (!ok)
            error = schema.Error();
        ok = ok && QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO warning"));
        ok = ok && ServerSchema::Apply(db, &error);
        for (int i = 0; ok && i < o.stations; ++i)
            ok = ServerSchema::AddStation(db, Login(i), &error);
        if (!ok) {
            std::fprintf(stderr, "ketrin-loadgen: %s: %s\n", qPrintable(admin.display), qPrintable(error));
            return 1;
        }
    }

    const ResultsSettings settings = ResultsSettings::Load();
    QTemporaryDir journals(QDir::tempPath() + QStringLiteral("/ketrin-loadgen.XXXXXX"));
    if (!journals.isValid()) {
        std::fprintf(stderr, "ketrin-loadgen: no folder for the journals: %s\n", qPrintable(journals.errorString()));
        return 1;
    }
    ConnectionCounter counter(admin.options);
    counter.start();

    std::vector<std::unique_ptr<Station>> stations;
    std::vector<QThread *> threads;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < o.stations; ++i) {
        const QString folder = journals.path() + QStringLiteral("/") + Login(i);
        QDir().mkpath(folder);
        // The administrator's string with the station's own login (libpq takes the last one).
        const ServerConnection station = PrepareServerConnection(o.admin + QStringLiteral(" user=") + Login(i));
        auto s = std::make_unique<Station>(i, o, folder, station.options, settings.idleDisconnectS * 1000);
        auto *thread = new QThread;
        s->moveToThread(thread);
        QObject::connect(thread, &QThread::started, s.get(), &Station::Begin);
        thread->start();
        threads.push_back(thread);
        stations.push_back(std::move(s));
    }

    // Until every station has recorded everything and the server has it all, or long enough
    // after the last result that nothing more is coming.
    const qint64 recording = static_cast<qint64>(o.boards) * o.parts * o.paceMs;
    const qint64 deadline = recording + 600000;
    bool done = false;
    qint64 recordedAt = 0;
    while (!done && clock.elapsed() < deadline) {
        QThread::msleep(50);
        done = true;
        bool allRecorded = true;
        for (const auto &s : stations) {
            allRecorded = allRecorded && s->recorded;
            done = done && s->recorded && s->waiting == 0;
        }
        if (allRecorded && !recordedAt)
            recordedAt = clock.elapsed();
    }
    const qint64 elapsedMs = clock.elapsed();
    for (size_t i = 0; i < stations.size(); ++i)
        QMetaObject::invokeMethod(stations[i].get(), &Station::End, Qt::QueuedConnection);
    for (QThread *t : threads) {
        t->wait(10000);
        if (t->isFinished())
            delete t;
    }
    counter.stop = true;
    counter.wait();

    qint64 rows = 0;
    QStringList sessions;
    std::vector<qint64> lags;
    for (const auto &s : stations) {
        rows += s->rows;
        sessions << s->sessionUuid;
        QMutexLocker lock(&s->ledger.mutex);
        lags.insert(lags.end(), s->ledger.lagsMs.begin(), s->ledger.lagsMs.end());
    }
    std::sort(lags.begin(), lags.end());

    // What the server has of these journals' sessions (after a failover, the new primary).
    qint64 onServer = -1, distinct = -1;
    {
        Admin count(admin.options, QStringLiteral("ketrin-loadgen-count"));
        QElapsedTimer tries;
        tries.start();
        while (onServer < 0 && tries.elapsed() < 60000) {
            QSqlDatabase db = count.Db();
            QSqlQuery q(db);
            if (db.isOpen()
                && q.prepare(QStringLiteral("SELECT count(*), count(DISTINCT (session_uuid, seq)) FROM measurement"
                                            " WHERE session_uuid = ANY(?::uuid[])"))) {
                q.addBindValue(QLatin1Char('{') + sessions.join(QLatin1Char(',')) + QLatin1Char('}'));
                if (q.exec() && q.next()) {
                    onServer = q.value(0).toLongLong();
                    distinct = q.value(1).toLongLong();
                    break;
                }
                count.Lost(q.lastError());
            }
            QThread::msleep(500);
        }
        if (onServer < 0) {
            std::fprintf(stderr, "ketrin-loadgen: the server's rows could not be counted: %s\n",
                         qPrintable(count.Error()));
            return 1;
        }
    }
    const qint64 lost = rows - distinct;
    const qint64 doubled = onServer - distinct;
    const double seconds = std::max<qint64>(1, elapsedMs) / 1000.0;
    if (!done)
        std::fprintf(stderr, "ketrin-loadgen: rows still waited %lld s after the last result\n",
                     static_cast<long long>((elapsedMs - recordedAt) / 1000));
    std::printf("stations %d rows %lld lost %lld doubled %lld rows_per_s %.1f lag_p50_ms %lld lag_p99_ms %lld"
                " lag_max_ms %lld connections_max %d\n",
                o.stations, static_cast<long long>(rows), static_cast<long long>(lost), static_cast<long long>(doubled),
                rows / seconds, static_cast<long long>(Percentile(lags, 0.50)),
                static_cast<long long>(Percentile(lags, 0.99)), static_cast<long long>(lags.empty() ? 0 : lags.back()),
                counter.most.load());
    std::fflush(stdout);
    return lost == 0 && doubled == 0 && done ? 0 : 1;
}

#include "loadgen.moc"
