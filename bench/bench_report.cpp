/*
 * Times WriteInspectionReport on a component table built in memory, with 500 and with 5002 rows.
 * Table and content are made once, before the loop, so that filling them stays out of the measured
 * time. Every iteration writes to the same path in a temporary directory.
 */
#include <QSysInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "report/inspectionreport.h"

namespace {
// The whole PDF report of a board of N rows spread over the map with every verdict, a tenth NG.
void BM_WriteReport(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    ComponentTable table;
    table.Reserve(rows);
    // The cycle of ten gives six OK, two NG and two rows without a verdict.
    const char *verdicts[] = {"OK", "OK", "", "OK", "NG", "OK", "OK", "", "OK", "NG"};
    for (int i = 0; i < rows; ++i) {
        ComponentRow &r = table.Row(i);
        r.loc = QStringLiteral("C%1").arg(i + 1);
        // The factors 37 and 53 scatter neighbouring rows: i = 7 lands at x = -19.5, y = 121.25.
        r.x = QString::number(-((i * 37) % 240) - 0.5);
        r.y = QString::number((i * 53) % 125 + 0.25);
        r.stdValue = QStringLiteral("4.7");
        r.minValue = QStringLiteral("4.5");
        r.maxValue = QStringLiteral("5.5");
        r.unit = QStringLiteral("kohm");
        r.result = verdicts[i % 10];
        // Rows without a verdict keep an empty measured value. The others agree with theirs: 6.1
        // is above the maximum of 5.5, 4.72 is within the limits.
        if (!r.result.isEmpty()) {
            r.actValue = r.result == QLatin1String("NG") ? QStringLiteral("6.1") : QStringLiteral("4.72");
            r.actUnit = r.unit;
        }
    }
    QTemporaryDir dir;
    ReportContent content;
    content.table = &table;
    content.items = rows;
    content.workbookPath = dir.filePath(QStringLiteral("board.xls"));
    content.savedWorkbook = QStringLiteral("board20261222101112.xls");
    content.when = QDateTime::currentDateTime();
    content.station = QSysInfo::machineHostName();
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    for (auto _ : state) {
        if (!WriteInspectionReport(path, content, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
    }
}
BENCHMARK(BM_WriteReport)->Arg(500)->Arg(5002)->Unit(benchmark::kMillisecond);
}
