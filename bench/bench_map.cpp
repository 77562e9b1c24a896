#include <benchmark/benchmark.h>
#include <cmath>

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

// The same redraw over a board drawing of as many footprints, each with two pads and a
// courtyard, under an outline: the drawing is kept drawn for the zoom and side, so a redraw
// copies it in and draws the markers and the current footprint's highlight over it.
void FillBoard(CInspectionDlg &dlg, int rows)
{
    const char *verdicts[] = {"", "OK", "NG", "", "other"};
    const auto add = [&](DrawingKind kind, const QString &ref, double x1, double y1, double x2, double y2, double width,
                         double rotation, const char *text) {
        DrawingPrimitive p;
        p.kind = kind;
        p.side = ref.isEmpty() ? DrawingSide::Both : DrawingSide::Top;
        p.reference = ref;
        p.x1 = x1;
        p.y1 = y1;
        p.x2 = x2;
        p.y2 = y2;
        p.width = width;
        p.rotation = rotation;
        p.text = QString::fromLatin1(text);
        dlg.m_drawing.Add(p);
    };
    const double corners[][2] = {{-241, -1}, {-1, -1}, {-1, 126}, {-241, 126}};
    for (int k = 0; k < 4; ++k)
        add(DrawingKind::Edge, QString(), corners[k][0], corners[k][1], corners[(k + 1) % 4][0], corners[(k + 1) % 4][1],
            0.15, 0, "");
    for (int i = 0; i < rows; ++i) {
        ComponentRow &r = dlg.m_table.Row(i);
        r.loc = QStringLiteral("C%1").arg(i + 1);
        const double x = -((i * 37) % 240) - 0.5, y = (i * 53) % 125 + 0.25;
        r.x = QString::number(x);
        r.y = QString::number(y);
        r.result = verdicts[i % 5];
        const double turn = (i % 4) * 90.0;
        const double c = std::cos(turn * M_PI / 180), s = std::sin(turn * M_PI / 180);
        add(DrawingKind::Part, r.loc, x, y, 0, 0, 0, turn, "C_0603");
        add(DrawingKind::Pin1, r.loc, x - 0.8 * c, y - 0.8 * s, 0.8, 0.95, 0.2, turn, "roundrect");
        add(DrawingKind::Pad, r.loc, x + 0.8 * c, y + 0.8 * s, 0.8, 0.95, 0.2, turn, "roundrect");
        const double box[][2] = {{-1.5, -0.75}, {1.5, -0.75}, {1.5, 0.75}, {-1.5, 0.75}};
        for (int k = 0; k < 4; ++k) {
            const double *a = box[k], *b = box[(k + 1) % 4];
            add(DrawingKind::Line, r.loc, x + a[0] * c - a[1] * s, y + a[0] * s + a[1] * c, x + b[0] * c - b[1] * s,
                y + b[0] * s + b[1] * c, 0.05, 0, "");
        }
    }
    dlg.m_nRowCount = rows + 1;
    dlg.m_nZoom = 5;
    dlg.m_mapPainter.SetDrawing(&dlg.m_drawing, ListedReferences(dlg.m_table, dlg.m_nRowCount));
    dlg.DrawBoardMap(); // the labels and the drawing are made once, for this zoom and side
}

void BM_DrawBoardMapWithDrawing(benchmark::State &state)
{
    CInspectionDlg dlg;
    FillBoard(dlg, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        dlg.DrawBoardMap();
        benchmark::DoNotOptimize(dlg.m_mapPainter.Image().constBits());
    }
    state.counters["drawn anew"] = dlg.m_mapPainter.DrawingRenders();
}
BENCHMARK(BM_DrawBoardMapWithDrawing)->Arg(5002)->Unit(benchmark::kMicrosecond);

// The drawing drawn anew at every redraw, as the first redraw at a new zoom or side draws it.
void BM_DrawBoardMapNewDrawing(benchmark::State &state)
{
    CInspectionDlg dlg;
    FillBoard(dlg, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        dlg.m_mapPainter.SetDrawing(&dlg.m_drawing, ListedReferences(dlg.m_table, dlg.m_nRowCount));
        dlg.DrawBoardMap();
        benchmark::DoNotOptimize(dlg.m_mapPainter.Image().constBits());
    }
}
BENCHMARK(BM_DrawBoardMapNewDrawing)->Arg(5002)->Unit(benchmark::kMillisecond);
}
