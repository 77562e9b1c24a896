// The map painter over any zoom, offsets, coordinate texts, labels and verdicts; and the
// whole-board layout of the report's map over the same rows; then the same rows over a board
// drawing of any primitives, in a view of any scale the operator can reach, origin and side.
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include "map/boardmap.h"
#include "table/componenttable.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Set before the application object is made, since its constructor picks the platform; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Kept between inputs, as are the table and the drawing, so each run has to clear what the one
    // before left.
    static BoardMapPainter painter;
    FuzzedDataProvider in(data, size);
    MapPlacement placement;
    placement.zoom = in.ConsumeIntegral<int>();
    placement.offsetX = in.ConsumeIntegral<int>();
    placement.offsetY = in.ConsumeIntegral<int>();
    const int rows = in.ConsumeIntegralInRange<int>(0, 16);
    // From -1, before the first row, up to the empty row after the last.
    const int current = in.ConsumeIntegralInRange<int>(-1, rows);
    static ComponentTable table;
    // Room for the 16 data rows at most and the empty one after them, which the calls below
    // include as rows + 1.
    table.EmptyRows(17);
    // Up to 64 bytes of any kind; fromUtf8 replaces invalid sequences instead of failing.
    auto text = [&] { return QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(64))); };
    for (int i = 0; i < rows; ++i) {
        ComponentRow &row = table.Row(i);
        row.x = text();
        row.y = text();
        row.loc = text();
        row.result = text();
    }
    painter.Paint(table, rows + 1, current, placement);
    // No placement or text may change the size of the image.
    if (painter.Image().width() != kMapWidth || painter.Image().height() != kMapHeight)
        std::abort();
    const MarkerLayout whole = MarkerLayout::WholeBoard(table, rows + 1);
    for (int i = 0; i < rows; ++i) {
        qint64 sx = 0, sy = 0;
        // A row for which Centre gives no position is passed over; every row it does place must
        // lie in the visible map.
        if (whole.Centre(table.Row(i), &sx, &sy) && !IsMarkerVisible(sx, sy))
            std::abort();
    }

    static BoardDrawing drawing;
    drawing.Clear();
    const int primitives = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < primitives; ++i) {
        DrawingPrimitive p;
        p.kind = static_cast<DrawingKind>(in.ConsumeIntegralInRange<int>(0, 4));
        p.side = static_cast<DrawingSide>(in.ConsumeIntegralInRange<int>(0, 2));
        // Taken from a row's own text, so that primitives and listed references can match; random
        // text hardly ever would.
        p.reference = rows > 0 ? table.Row(in.ConsumeIntegralInRange<int>(0, rows - 1)).loc : QString();
        // Any value from the lowest to the highest finite double, so sums and products in the
        // painter may overflow.
        p.x1 = in.ConsumeFloatingPoint<double>();
        p.y1 = in.ConsumeFloatingPoint<double>();
        p.x2 = in.ConsumeFloatingPoint<double>();
        p.y2 = in.ConsumeFloatingPoint<double>();
        p.width = in.ConsumeFloatingPoint<double>();
        p.rotation = in.ConsumeFloatingPoint<double>();
        p.text = PadShapeName(static_cast<PadShape>(in.ConsumeIntegralInRange<int>(0, 3)));
        drawing.Add(p);
    }
    painter.SetDrawing(&drawing, ListedReferences(table, rows + 1));
    MapView view;
    view.scale = in.ConsumeFloatingPointInRange<double>(kMinScale, kMaxScale);
    view.originX = in.ConsumeIntegralInRange<int>(-100000, 100000);
    view.originY = in.ConsumeIntegralInRange<int>(-100000, 100000);
    view.mirrored = in.ConsumeBool();
    view.mirrorAt = in.ConsumeFloatingPointInRange<double>(-1000, 1000);
    const DrawingSide side = static_cast<DrawingSide>(in.ConsumeIntegralInRange<int>(0, 2));
    // From the standard size up to 300 pixels more each way, so Resize has to work for sizes other
    // than the default.
    const QSize mapSize(kMapWidth + in.ConsumeIntegralInRange<int>(0, 300), kMapHeight + in.ConsumeIntegralInRange<int>(0, 300));
    painter.Resize(mapSize);
    painter.Paint(table, rows + 1, current, MarkerLayout::View(view, mapSize, side));
    if (painter.Image().size() != mapSize)
        std::abort();
    // The painter outlives this input: the next one must start without a drawing and at the
    // standard size, or its first size check would abort on what was left here.
    painter.SetDrawing(nullptr, {});
    painter.Resize(QSize(kMapWidth, kMapHeight));
    return 0;
}
