/*
 * Copies cells from the link into the component table as texts, block by block. Sheet row 1 is the
 * header, so table row i comes from sheet row i + 2. LoadRows reserves the table's rows and fills
 * the fixed columns; LoadOptionalColumns reserves nothing and writes into those same rows, so it
 * belongs after LoadRows, with the same rowCount. A SheetError from the link passes through and
 * leaves the rows written so far.
 */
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
    // Counted before the cut, because the reply carried the whole text and the next block is sized
    // by that.
    chars += text.size();
    if (text.size() > kMaxFieldLength) {
        text.truncate(kMaxFieldLength);
        // truncate can keep the old buffer; squeeze gives the memory of an overlong text back.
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
        // At least 1, so that empty cells cause no division by zero. 64 rows with 64000 characters
        // give 1000 per row: the budget would allow 8388 rows, but eightfold growth stops at 512.
        // Rows averaging beyond the budget give 0, which the clamp lifts to 1 so that the loop
        // still advances.
        const qint64 perRow = std::max<qint64>(1, chars / done);
        rows = static_cast<int>(std::clamp<qint64>(std::min<qint64>(qint64(rows) * 8, kBlockChars / perRow), 1, kBlockRows));
        first = done;
    }
    return cut;
}

OptionalColumns FindOptionalColumns(const QStringList &headers, int firstColumn)
{
    OptionalColumns found;
    const QStringList &names = OptionalColumns::AllHeaders();
    for (int i = 0; i < headers.size(); ++i) {
        // Inner runs of white space shrink to one space too, so a header with a doubled space
        // still matches.
        const QString h = headers[i].simplified();
        for (int k = 0; k < names.size(); ++k) {
            // The first column of a name counts; a second one of the same name is not read.
            if (h.compare(names[k], Qt::CaseInsensitive) == 0 && found.Column(k) == 0)
                found.Column(k) = firstColumn + i;
        }
    }
    return found;
}

void LoadOptionalColumns(SpreadsheetLink &link, int rowCount, ComponentTable &table)
{
    // Cleared before the header is read, so that an earlier workbook's columns do not linger when
    // none are found or the call throws.
    table.columns = OptionalColumns();
    const int first = kColumnCount + 1;
    const std::vector<CellValue> header = link.Block(1, 1, first, first + kOptionalScanColumns - 1);
    QStringList headers;
    for (const CellValue &c : header)
        headers << (c.kind == CellValue::Kind::Text ? c.text : QString());
    table.columns = FindOptionalColumns(headers, first);
    if (!table.columns.Any())
        return;
    int last = 0, from = 0;
    for (int k = 0; k < OptionalColumns::kCount; ++k) {
        const int c = table.columns.Column(k);
        if (c == 0)
            continue;
        last = std::max(last, c);
        from = from == 0 ? c : std::min(from, c);
    }
    const int dataRows = rowCount - 1;
    // One span covers the leftmost to the rightmost column found, with whatever lies between:
    // columns 13 and 16 give width 4, and column 16 in the block's second row is cell 1 * 4 + 3 =
    // 7.
    const int width = last - from + 1;
    for (int firstRow = 0; firstRow < dataRows; firstRow += kBlockRows) {
        const int lastRow = std::min(dataRows, firstRow + kBlockRows) - 1;
        const std::vector<CellValue> cells = link.Block(firstRow + 2, lastRow + 2, from, last);
        for (int i = firstRow; i <= lastRow; ++i) {
            ComponentRow &row = table.Row(i);
            for (int k = 0; k < OptionalColumns::kCount; ++k) {
                const int c = table.columns.Column(k);
                if (c == 0)
                    continue;
                QString text = CellText(cells[static_cast<size_t>(i - firstRow) * width + (c - from)]);
                if (text.size() > kMaxFieldLength)
                    text.truncate(kMaxFieldLength);
                row.Optional(k) = text;
            }
        }
    }
}
