/*
 * Measures the components page over about a million measurements in PostgreSQL: first the query
 * with the fetching of its rows, then the whole way from the query through the statistics to the
 * HTML bytes. Both benchmarks get their server from Filled(), which starts and fills it at the
 * first call and returns the same Results afterwards. A failure is kept there as a text, which
 * each benchmark checks before it uses the connection options. The gap between the two timings
 * shows what is spent on the work around the query.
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
#include "pgserver.h"
#include "supervisor/html.h"
#include "supervisor/model.h"
#include "supervisor/pages.h"
#include "supervisor/store.h"

namespace {
// 200 boards of 5002 locations make 1,000,400 rows.
constexpr int kBoards = 200;
constexpr int kLocations = 5002;
// 64 characters, the length of a SHA-256 in hex. The fill and both lookups use this same value;
// with different ones the queries would find no rows.
const QString kSha = QStringLiteral("c3").repeated(32);

// One throwaway server holding one workbook of kLocations rows measured on kBoards boards,
// filled once for both benchmarks by one statement into the tables the server is made with.
struct Results {
    std::unique_ptr<PgServer> server;
    // Empty when the server is filled and ready; otherwise the reason each benchmark gives for
    // skipping itself.
    QString problem;
    QString options;
};

Results &Filled()
{
    static std::unique_ptr<Results> results;
    if (results)
        return *results;
    // Set before anything can fail, so that a failed start or fill is remembered too: the next
    // caller gets the same problem at once instead of a second attempt.
    results = std::make_unique<Results>();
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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-supervisor-fill"));
        db.setConnectOptions(results->options);
        // Every board b is joined with every sheet row r from 2 to 5003, so r = 2 is location R1
        // with seq 1. The md5 of the board number gives each board a session of its own. Boards
        // start 10 minutes apart and their rows span about 500 seconds, so they do not overlap in
        // time. The value is computed from b and r without random numbers, so every run has the
        // same data; it stays within 0.09 of 4.7, inside the limits 4.5 and 4.9.
        const QStringList statements = {QStringLiteral(
                                      "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name,"
                                      " loc, act_value, act_unit, verdict, session_uuid, seq, value_num, std_value, min_value,"
                                      " max_value, unit, source)"
                                      " SELECT 'line-' || (b % 4), '%1', r, timestamptz '2026-12-01' + b * interval '10 minutes'"
                                      " + r * interval '100 ms', 'panel.xls', 'R' || (r - 1), v::text, 'kohm',"
                                      " CASE WHEN v > 4.5 AND v < 4.9 THEN 'OK' ELSE 'NG' END,"
                                      " md5('board' || b)::uuid, r - 1, v, '4.7', '4.5', '4.9', 'kohm', 'meter'"
                                      " FROM generate_series(1, %2) b, generate_series(2, %3) r,"
                                      " LATERAL (SELECT round((4.7 + 0.06 * sin(b * 12.9898 + r * 78.233)"
                                      "   + 0.03 * cos(b * 3.7 + r * 1.3))::numeric, 4)::double precision AS v) x")
                                      .arg(kSha)
                                      .arg(kBoards)
                                      .arg(kLocations + 1),
                                  QStringLiteral("VACUUM ANALYZE measurement")};
        const bool open = db.open();
        // The statements run one by one outside a transaction, because PostgreSQL refuses VACUUM
        // inside one. It comes after the insert so that the planner has statistics of the filled
        // table.
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!open || !q.exec(sql)) {
                // When the connection did not open, the first pass ends here and the reason comes
                // from the connection, as the query has none.
                results->problem = QStringLiteral("the benchmark's server cannot be filled: ")
                    + (open ? q.lastError().text() : db.lastError().text());
                break;
            }
        }
        db.close();
    }
    // Must stay outside the block above: Qt wants no QSqlDatabase or QSqlQuery using the
    // connection to be left when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-supervisor-fill"));
    std::fprintf(stderr, "[ supervisor ] %d rows on the benchmark's server in %.1f s\n", kBoards * kLocations,
                 clock.elapsed() / 1000.0);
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
    // Connect also fills in the features, from which the text of the SQL is chosen below.
    if (!store.Connect(&db, &features, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        // The rows are read once from first to last, so the result need not allow going back. Qt
        // wants this set before the query is executed.
        q.setForwardOnly(true);
        q.prepare(ResultsStore::ComponentsSql(features));
        q.addBindValue(kSha);
        if (!q.exec()) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            return;
        }
        // Starts again at each iteration, so the counter shows the rows of one run and not their
        // sum.
        rows = 0;
        while (q.next())
            ++rows;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The whole page as the program makes it: the same SQL, each board's last result read, the
// statistics of every row, the HTML with the Pareto chart.
void BM_ComponentsPage(benchmark::State &state)
{
    Results &r = Filled();
    if (!r.problem.isEmpty()) {
        state.SkipWithError(r.problem.toStdString().c_str());
        return;
    }
    ResultsStore store(r.options);
    qint64 bytes = 0;
    int locations = 0;
    for (auto _ : state) {
        // Workbook and values are new at each iteration, so nothing read by the one before is
        // carried over.
        Pages::Workbook workbook;
        std::vector<ComponentValue> values;
        QString error;
        if (!store.Components(kSha, &workbook, &values, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const std::vector<ComponentStats> rows = AnalyseComponents(values);
        const QByteArray page = Html::Page(Pages::ComponentsTitle(workbook), Pages::ComponentsBody(workbook, rows)).toUtf8();
        benchmark::DoNotOptimize(page.data());
        bytes = page.size();
        locations = static_cast<int>(rows.size());
    }
    // Both counters describe the last page made, not a total over the iterations.
    state.counters["locations"] = locations;
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
}

// Neither benchmark reads the argument: it only labels the size in the name, and the row count
// comes from kBoards and kLocations.
BENCHMARK(BM_ComponentsQuery)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentsPage)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
