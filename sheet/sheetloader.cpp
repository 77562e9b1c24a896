#include "sheet/sheetloader.h"

#include <algorithm>

namespace {
// Rows per block call: large enough to make calls few, small enough to keep one reply modest.
constexpr int kBlockRows = 20000;
// The first call reads a few rows; each next one as many as keep its text near the budget,
// judged by the rows read so far, and at most eight times the rows of the one before.
constexpr int kFirstBlockRows = 64;
constexpr qint64 kBlockChars = 8 * 1024 * 1024;

QString FieldText(const CellValue &value, int &cut, qint64 &chars)
{
    QString text = CellText(value);
    chars += text.size();
    if (text.size() > kMaxFieldLength) {
        text.truncate(kMaxFieldLength);
        text.squeeze();
        ++cut;
    }
    return text;
}
}

int LoadRows(SpreadsheetLink &link, int rowCount, ComponentTable &table, bool cellByCell)
{
    const int dataRows = rowCount - 1;
    if (dataRows <= 0)
        return 0;
    if (dataRows > kMaxLoadRows)
        throw SheetError(SheetError::tr("The sheet has %1 data rows; at most %2 can be loaded.")
                             .arg(dataRows).arg(kMaxLoadRows));
    table.Reserve(dataRows);
    int cut = 0;
    qint64 chars = 0;
    if (cellByCell) {
        for (int i = 0; i < dataRows; ++i)
            for (int c = 1; c <= kColumnCount; ++c)
                table.Row(i).Field(c) = FieldText(link.Cell(i + 2, c), cut, chars);
        return cut;
    }
    int rows = kFirstBlockRows;
    for (int first = 0; first < dataRows;) {
        const int last = std::min(dataRows, first + rows) - 1;
        {
            const std::vector<CellValue> cells = link.Block(first + 2, last + 2, 1, kColumnCount);
            for (int i = first; i <= last; ++i)
                for (int c = 1; c <= kColumnCount; ++c)
                    table.Row(i).Field(c) =
                        FieldText(cells[static_cast<size_t>(i - first) * kColumnCount + (c - 1)], cut, chars);
        }
        const int done = last + 1;
        const qint64 perRow = std::max<qint64>(1, chars / done);
        rows = static_cast<int>(std::clamp<qint64>(std::min<qint64>(qint64(rows) * 8, kBlockChars / perRow), 1, kBlockRows));
        first = done;
    }
    return cut;
}
