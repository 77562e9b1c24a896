/*
 * Times the components page against a PostgreSQL server filled for the purpose, once as bare SQL
 * and once up to the finished HTML. Both benchmarks call Filled before their timed loop; its first
 * call starts the server and inserts the two workbooks, and later calls hand back the same
 * Results. The benchmark's argument is a number of results, which ShaOf turns into the workbook
 * hash used both to fill and to ask. A failure while filling stays in Results as text, and each
 * benchmark then skips itself with it.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

#include "results/resultssettings.h"
#include "results/serverschema.h"
#include "pgserver.h"
#include "supervisor/html.h"
#include "supervisor/model.h"
#include "supervisor/pages.h"
#include "supervisor/store.h"

namespace {
// Two workbooks of the same kLocations rows on one throwaway server: one of 1,000 results (50
// boards) and one of 1,000,000 (50,000 boards). The components page of either reads the rows as
// the server keeps them: its cost is the rows', not the history's.
constexpr int kLocations = 20;
// Gives 64 characters, the length of a SHA-256 in hex. Only 1000 and 1000000 are filled in, so an
// Arg of another size would ask for one of these two workbooks and not for one of its own.
QString ShaOf(int results) { return results >= 1000000 ? QStringLiteral("c3").repeated(32) : QStringLiteral("c4").repeated(32); }

// An empty problem means that the server is filled and options can be used to connect; otherwise
// problem says what stopped it.
struct Results {
    std::unique_ptr<PgServer> server;
    QString problem;
    QString options;
};

// The library may call a benchmark function several times while it looks for an iteration count,
// so the result is kept for the whole process, a failed one too: the filling is not tried again.
Results &Filled()
{
    static std::unique_ptr<Results> results;
    if (results)
        return *results;
    results = std::make_unique<Results>();
    // Registered before the server is made, so that the early return below is covered as well. The
    // routine runs when the application object is destroyed, ahead of the destruction of statics.
    qAddPostRoutine([] { results.reset(); });
    results->server = std::make_unique<PgServer>();
    if (!results->server->Available()) {
        results->problem = results->server->Problem();
        return *results;
    }
    results->options = PrepareServerConnection(results->server->ConnInfo()).options;
    QElapsedTimer clock;
    clock.start();
    {
        // The connection has a block of its own because removeDatabase, after it, needs every
        // QSqlDatabase and QSqlQuery that uses the name to be gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-supervisor-fill"));
        db.setConnectOptions(results->options);
        // For 1000 results: 1000 / 20 = 50 boards, each with sheet rows 2 to 21 and locations R1
        // to R20. The values come from sines and cosines of board and row, not from random
        // numbers, so each run fills in the same ones.
        auto fill = [](int results) {
            return QStringLiteral(
                       "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name,"
                       " loc, act_value, act_unit, verdict, session_uuid, seq, value_num, std_value, min_value,"
                       " max_value, unit, source, board_serial, attempt, operator)"
                       " SELECT 'line-' || (b % 4), '%1', r, timestamptz '2026-01-01' + b * interval '10 minutes'"
                       " + r * interval '100 ms', 'panel.xls', 'R' || (r - 1), v::text, 'kohm',"
                       " CASE WHEN v > 4.5 AND v < 4.9 THEN 'OK' ELSE 'NG' END,"
                       " md5('board' || b)::uuid, r - 1, v, '4.7', '4.5', '4.9', 'kohm', 'meter', 'SN-' || b, 1, 'ann'"
                       " FROM generate_series(1, %2) b, generate_series(2, %3) r,"
                       " LATERAL (SELECT round((4.7 + 0.06 * sin(b * 12.9898 + r * 78.233)"
                       "   + 0.03 * cos(b * 3.7 + r * 1.3))::numeric, 4)::double precision AS v) x")
                .arg(ShaOf(results))
                .arg(results / kLocations)
                .arg(kLocations + 1);
        };
        // The small workbook through the trigger, as stations send; the large one as a server
        // that had its history before the figures were kept: the schema's own step counts it once.
        QStringList statements = {fill(1000), QStringLiteral("ALTER TABLE measurement DISABLE TRIGGER measurement_keep"),
                                  fill(1000000), QStringLiteral("DELETE FROM component_stat"),
                                  QStringLiteral("DELETE FROM component_board"), QStringLiteral("DELETE FROM workbook_board"),
                                  QStringLiteral("DELETE FROM workbook_stat")};
        // The deletes above empty the kept tables for both workbooks, so the figures of the small
        // one depend on these statements too. They are picked by how their text starts, case and
        // leading blanks included; a statement of the step that starts otherwise is left out.
        for (const char *sql : ServerSchema::kStepV9) {
            const QString text = QString::fromUtf8(sql);
            if (text.startsWith(QLatin1String("INSERT INTO")) || text.startsWith(QLatin1String("UPDATE component_stat")))
                statements << text;
        }
        // The trigger comes back only after the counting. VACUUM cannot run inside a transaction
        // block, so the statements are executed one by one with no transaction around them.
        statements << QStringLiteral("ALTER TABLE measurement ENABLE TRIGGER measurement_keep")
                   << QStringLiteral("VACUUM ANALYZE");
        const bool open = db.open();
        // Stops at the first failure, since each statement builds on those before it. If the
        // connection did not open, the first pass records its error and leaves.
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!open || !q.exec(sql)) {
                results->problem = QStringLiteral("the benchmark's server cannot be filled: ")
                    + (open ? q.lastError().text() : db.lastError().text());
                break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-supervisor-fill"));
    std::fprintf(stderr, "[ supervisor ] 1,001,000 results on the benchmark's server in %.1f s\n", clock.elapsed() / 1000.0);
    return *results;
}

// The SQL of the components page alone: run, every row fetched, nothing made of them.
void BM_ComponentsQuery(benchmark::State &state)
{
    Results &r = Filled();
    if (!r.problem.isEmpty()) {
        state.SkipWithError(r.problem.toStdString().c_str());
        return;
    }
    ResultsStore store(r.options);
    QSqlDatabase db;
    ResultsStore::Features features;
    QString error;
    // A connection can succeed on a server without kept figures; error is then empty, and the
    // fixed text is reported instead.
    if (!store.Connect(&db, &features, &error) || !features.kept) {
        state.SkipWithError(error.isEmpty() ? "the server keeps no figures" : error.toStdString().c_str());
        return;
    }
    const QString sha = ShaOf(static_cast<int>(state.range(0)));
    qint64 rows = 0;
    for (auto _ : state) {
        // A new query in each iteration, so preparing the statement is part of the time.
        QSqlQuery q(db);
        // Has to be set before prepare to take effect; the rows are then read once, front to back,
        // without being cached for going back.
        q.setForwardOnly(true);
        q.prepare(ResultsStore::KeptComponentsSql());
        q.addBindValue(sha);
        if (!q.exec()) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            return;
        }
        // Set back in each iteration, so that the counter shows the rows of one run and not their
        // sum.
        rows = 0;
        while (q.next())
            ++rows;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The whole page as the program makes it: the rows as kept, each row's latest boards for its
// rules, the statistics, the HTML with the Pareto chart.
void BM_ComponentsPage(benchmark::State &state)
{
    Results &r = Filled();
    if (!r.problem.isEmpty()) {
        state.SkipWithError(r.problem.toStdString().c_str());
        return;
    }
    ResultsStore store(r.options);
    const QString sha = ShaOf(static_cast<int>(state.range(0)));
    qint64 bytes = 0;
    int locations = 0, boards = 0;
    for (auto _ : state) {
        Pages::Workbook workbook;
        std::vector<ComponentValue> values;
        std::vector<KeptRow> kept;
        QString error;
        // No kept rows counts as a failure too, so a page made without them is never timed.
        if (!store.Components(sha, &workbook, &values, &error, &kept) || kept.empty()) {
            state.SkipWithError(error.isEmpty() ? "the server keeps no figures" : error.toStdString().c_str());
            return;
        }
        const std::vector<ComponentStats> rows = AnalyseComponents(values, Stats::RuleSet::WesternElectric, &kept);
        const QByteArray page = Html::Page(Pages::ComponentsTitle(workbook), Pages::ComponentsBody(workbook, rows)).toUtf8();
        // Keeps the compiler from dropping the page as an unused result.
        benchmark::DoNotOptimize(page.data());
        bytes = page.size();
        locations = static_cast<int>(rows.size());
        boards = workbook.boards;
    }
    state.counters["locations"] = locations;
    state.counters["boards"] = boards;
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
}

// The server works in processes of its own, whose CPU time would not show in this one's; wall time
// includes it.
BENCHMARK(BM_ComponentsQuery)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentsPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
