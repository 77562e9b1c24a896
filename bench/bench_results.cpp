/*
 * Measures how long a ReplicationWorker takes to carry journal rows to a PostgreSQL server, in
 * batches of 100 and one row at a time. Each iteration makes a new journal, empties the server's
 * table and waits with the clock stopped until the worker reports that it is online. Then the rows
 * are added, and the clock runs while the worker is woken and delivers them. The server and the
 * connection that empties its table are shared by all iterations, while journal and worker belong
 * to one.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "results/replicationworker.h"
#include "results/resultssettings.h"
#include "pgserver.h"
#include "testjournal.h"

namespace {
// One throwaway server for the whole program, gone when the application ends.
PgServer &Server()
{
    static std::unique_ptr<PgServer> server;
    if (!server) {
        server = std::make_unique<PgServer>();
        // Runs when the application object is destroyed, so the server does not live on until
        // static destruction.
        qAddPostRoutine([] { server.reset(); });
    }
    return *server;
}

bool RunOnServer(const QString &sql)
{
    const QString name = QStringLiteral("bench-server");
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(PrepareServerConnection(Server().ConnInfo()).options);
    }
    // database() opens a registered connection by itself, hence the check of isOpen() without a
    // call to open().
    QSqlDatabase db = QSqlDatabase::database(name);
    return db.isOpen() && QSqlQuery(db).exec(sql);
}

// rows journal rows to the local test server, batchSize per server transaction; the worker's
// connections are open before the clock starts.
void Replicate(benchmark::State &state, int batchSize)
{
    if (!Server().Available()) {
        state.SkipWithError(Server().Problem().toStdString().c_str());
        return;
    }
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        auto journal = std::make_unique<TestJournal>(path);
        RunOnServer(QStringLiteral("TRUNCATE measurement"));
        ReplicationOptions options;
        options.journalPath = path;
        options.connectOptions = PrepareServerConnection(Server().ConnInfo()).options;
        options.batchSize = batchSize;
        // A long idle poll, so that the start of the delivery depends on Wake() and not on when a
        // poll happens to fall.
        options.idlePollMs = 60000;
        ReplicationWorker worker(options);
        QEventLoop loop;
        QObject::connect(&worker, &ReplicationWorker::Status, &loop, [&](bool online) {
            if (online)
                loop.quit();
        });
        // A signal that comes while rows are still outstanding does not end the wait here; the
        // total has to be reached.
        QObject::connect(&worker, &ReplicationWorker::Delivered, &loop, [&] {
            if (worker.DeliveredRows() >= rows)
                loop.quit();
        });
        worker.Start();
        loop.exec();
        if (!journal->AddMany(journal->AddSession(QStringLiteral("bench")), rows)) {
            state.SkipWithError("the journal cannot be written");
            return;
        }
        state.ResumeTiming();

        worker.Wake();
        loop.exec();

        state.PauseTiming();
        // Checks the journal's own marks as well, not just the count the worker gives.
        if (journal->Count(QStringLiteral("synced = 1")) != rows)
            state.SkipWithError("not every row was sent");
        // The worker stops before the journal is closed, and the directory with the file goes
        // last, at the end of the scope.
        worker.Stop();
        journal.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// 5002 rows need at least 51 transactions at this size, against 5002 in the benchmark below.
void BM_ReplicateBatched(benchmark::State &state) { Replicate(state, 100); }
void BM_ReplicateOneByOne(benchmark::State &state) { Replicate(state, 1); }
}

BENCHMARK(BM_ReplicateBatched)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplicateOneByOne)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime();
