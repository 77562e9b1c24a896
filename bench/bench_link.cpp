#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "sheet/officelink.h"
#include "workbookmaker.h"

namespace {
// One cell put plus one cell read through the link, on a real workbook.
void BM_LinkRoundTrip(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("roundtrip.xls");
    {
        WorkbookMaker maker;
        maker.Make(path, {SheetSpec{"S", 1, {ComponentHeader(), {"R1", 1.0, 2.0}}}});
    }
    OfficeLink link;
    link.Start();
    link.Open(path);
    int i = 0;
    for (auto _ : state) {
        link.PutText(2, 9, QString::number(++i));
        benchmark::DoNotOptimize(link.Cell(2, 9));
    }
}
BENCHMARK(BM_LinkRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
