// The board design readers (KiCad boards, IPC-2581) over any bytes: a whole design or one
// error, never a part of one; a design's drawing reads back from its own sheet rows.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "cad/boarddesign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const BoardDesignResult result = ReadBoardDesign(bytes);
    if (!result.ok && result.error.isEmpty())
        std::abort();
    if (!result.ok)
        return 0;
    const std::vector<QStringList> rows = result.design.drawing.SheetRows();
    std::vector<CellValue> cells;
    for (const QStringList &row : rows)
        for (int c = 0; c < kDrawingColumnCount; ++c)
            cells.push_back(c < row.size() ? CellValue::Text(row[c]) : CellValue());
    BoardDrawing back;
    int skipped = 0;
    if (!DrawingFromCells(cells, static_cast<int>(rows.size()), &back, &skipped) || skipped != 0
        || back.Primitives().size() != result.design.drawing.Primitives().size())
        std::abort();
    return 0;
}
