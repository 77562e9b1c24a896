#include "sheet/spreadsheetlink.h"

#include <cstdio>

QString CellText(const CellValue &value)
{
    switch (value.kind) {
    case CellValue::Kind::Empty:
        return QString();
    case CellValue::Kind::Number: {
        // "%f" in the C locale; a value near 1e308 needs 309 digits plus the decimals.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%f", value.number);
        return QString::fromLatin1(buffer);
    }
    case CellValue::Kind::Text:
    case CellValue::Kind::Other:
        return value.text;
    }
    return QString();
}

void SpreadsheetLink::PutSheet(const QString &name, const std::vector<QStringList> &)
{
    throw SheetError(SheetError::tr("The sheet \"%1\" cannot be written by this spreadsheet application.").arg(name));
}

std::optional<std::vector<CellValue>> SpreadsheetLink::SheetCells(const QString &, int, int *rows)
{
    *rows = 0;
    return std::nullopt;
}
