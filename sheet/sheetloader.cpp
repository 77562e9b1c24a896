#include "sheet/sheetloader.h"

#include <algorithm>

namespace {
// Rows per block call: large enough to make calls few, small enough to keep one reply modest.
constexpr int kBlockRows = 20000;
}

void LoadRows(SpreadsheetLink &link, int rowCount, ComponentTable &table, bool cellByCell)
{
    const int dataRows = rowCount - 1;
    if (dataRows <= 0)
        return;
    if (dataRows > kMaxLoadRows)
        throw SheetError(SheetError::tr("The sheet has %1 data rows; at most %2 can be loaded.")
                             .arg(dataRows).arg(kMaxLoadRows));
    table.Reserve(dataRows);
    if (cellByCell) {
        for (int i = 0; i < dataRows; ++i)
            for (int c = 1; c <= kColumnCount; ++c)
                table.Row(i).Field(c) = CellText(link.Cell(i + 2, c));
        return;
    }
    for (int first = 0; first < dataRows; first += kBlockRows) {
        const int last = std::min(dataRows, first + kBlockRows) - 1;
        const std::vector<CellValue> cells = link.Block(first + 2, last + 2, 1, kColumnCount);
        for (int i = first; i <= last; ++i)
            for (int c = 1; c <= kColumnCount; ++c)
                table.Row(i).Field(c) = CellText(cells[static_cast<size_t>(i - first) * kColumnCount + (c - 1)]);
    }
}
