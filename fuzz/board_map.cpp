// The map painter over any zoom, offsets, coordinate texts, labels and verdicts; and the
// whole-board layout of the report's map over the same rows.
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include "map/boardmap.h"
#include "table/componenttable.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static BoardMapPainter painter;
    FuzzedDataProvider in(data, size);
    MapPlacement placement;
    placement.zoom = in.ConsumeIntegral<int>();
    placement.offsetX = in.ConsumeIntegral<int>();
    placement.offsetY = in.ConsumeIntegral<int>();
    const int rows = in.ConsumeIntegralInRange<int>(0, 16);
    const int current = in.ConsumeIntegralInRange<int>(-1, rows);
    static ComponentTable table;
    table.EmptyRows(17);
    auto text = [&] { return QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(64))); };
    for (int i = 0; i < rows; ++i) {
        ComponentRow &row = table.Row(i);
        row.x = text();
        row.y = text();
        row.loc = text();
        row.result = text();
    }
    painter.Paint(table, rows + 1, current, placement);
    if (painter.Image().width() != kMapWidth || painter.Image().height() != kMapHeight)
        std::abort();
    const MarkerLayout whole = MarkerLayout::WholeBoard(table, rows + 1);
    for (int i = 0; i < rows; ++i) {
        qint64 sx = 0, sy = 0;
        if (whole.Centre(table.Row(i), &sx, &sy) && !IsMarkerVisible(sx, sy))
            std::abort();
    }
    return 0;
}
