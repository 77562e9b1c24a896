#include <benchmark/benchmark.h>

#include "app/cinspectiondlg.h"

namespace {
// A full redraw of the map, as each zoom notification does, for an empty table and for the
// table at its full capacity spread over the canvas with every verdict.
void BM_DrawBoardMap(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    CInspectionDlg dlg;
    const char *verdicts[] = {"", "OK", "NG", "", "other"};
    for (int i = 0; i < rows; ++i) {
        ComponentRow &r = dlg.m_table.Row(i);
        r.loc = QStringLiteral("C%1").arg(i + 1);
        r.x = QString::number(-((i * 37) % 240) - 0.5);
        r.y = QString::number((i * 53) % 125 + 0.25);
        r.result = verdicts[i % 5];
    }
    dlg.m_nRowCount = rows + 1;
    dlg.m_nZoom = 5;
    dlg.DrawBoardMap(); // the label images are made once, as glyphs are cached
    for (auto _ : state) {
        dlg.DrawBoardMap();
        benchmark::DoNotOptimize(dlg.m_mapPainter.Image().constBits());
    }
}
BENCHMARK(BM_DrawBoardMap)->Arg(0)->Arg(5002)->Unit(benchmark::kMicrosecond);
}
