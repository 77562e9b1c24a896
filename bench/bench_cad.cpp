/*
 * Measures a whole component import, from the bytes of two CAD files to a written workbook.
 * MakeBoard produces the input once, and RunImport then times reading, joining and writing
 * together in each pass. The two benchmarks differ only in the cellByCell flag handed to
 * WriteWorkbook, so their times can be compared directly.
 */
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "cad/cadimport.h"
#include "cad/workbookwriter.h"
#include "sheet/officelink.h"

namespace {

// A board of n parts: a KiCad placement CSV and a grouped BOM, as the CAD tool writes them.
struct Board {
    QByteArray placement;
    QByteArray bom;
};

Board MakeBoard(int n)
{
    Board b;
    b.placement = "Ref,Val,Package,PosX,PosY,Rot,Side\n";
    b.bom = "\"Reference\",\"Value\",\"Footprint\",\"Qty\",\"DNP\"\n";
    static const char *const values[] = {"4k7", "100n", "10uH", "0R15", "22p", "1M 1%"};
    static const char *const prefixes[] = {"R", "C", "L", "R", "C", "R"};
    QByteArray groups[6];
    for (int i = 1; i <= n; ++i) {
        // One index picks both prefix and value, so the placement file and the BOM agree on each
        // part: i = 1 gives C1 with 100n, i = 6 gives R6 with 4k7. The running number keeps
        // references unique.
        const int k = i % 6;
        const QByteArray ref = prefixes[k] + QByteArray::number(i);
        b.placement += "\"" + ref + "\",\"" + values[k] + "\",\"P\"," + QByteArray::number((i % 97) * 1.27, 'f', 6) + ","
            + QByteArray::number(-(i % 61) * 2.54, 'f', 6) + ",90.000000," + (i % 3 == 0 ? "bottom" : "top") + "\n";
        groups[k] += (groups[k].isEmpty() ? "" : ",") + ref;
    }
    // One BOM line per value, its references joined by commas inside quotes. For 5002 parts a
    // group holds 833 or 834 of them.
    for (int k = 0; k < 6; ++k)
        b.bom += "\"" + groups[k] + "\",\"" + values[k] + "\",\"P\",1,\"\"\n";
    return b;
}

void RunImport(benchmark::State &state, bool cellByCell)
{
    const Board board = MakeBoard(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString out = dir.filePath("board.xls");
    OfficeLink link;
    link.Start();
    // Opening and closing a workbook here keeps the cost of the first connection out of the
    // measured passes.
    link.NewWorkbook();  // connected before the clock runs
    link.Close();
    int written = 0;
    for (auto _ : state) {
        const CadReadResult placement = ReadCadFile(board.placement, "board-pos.csv");
        const CadReadResult bom = ReadCadFile(board.bom, "board-bom.csv");
        if (!placement.ok || !bom.ok) {
            state.SkipWithError("the board's files were not read");
            return;
        }
        const ImportResult result = ImportComponents(placement.file, &bom.file, ImportSettings(), ImportChoice());
        const std::vector<QStringList> rows = WorkbookRows(result);
        WriteWorkbook(link, rows, out, true, cellByCell);
        // The first row is the header and is not counted as a part.
        written = static_cast<int>(rows.size()) - 1;
    }
    // Checks the last pass only; a part lost on the way turns the result into an error instead of
    // a flattering time.
    if (written != state.range(0))
        state.SkipWithError("not every part was written");
}

void BM_ImportWorkbook(benchmark::State &state) { RunImport(state, false); }
void BM_ImportWorkbookCellByCell(benchmark::State &state) { RunImport(state, true); }

}  // namespace

BENCHMARK(BM_ImportWorkbook)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed at a single pass, so this figure is one sample and not an average.
BENCHMARK(BM_ImportWorkbookCellByCell)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
