#include "sheet/spreadsheetlink.h"

#include <charconv>

QString CellText(const CellValue &value)
{
    switch (value.kind) {
    case CellValue::Kind::Empty:
        return QString();
    case CellValue::Kind::Number: {
        // "%f" as the C locale writes it, whatever locale the program runs in: to_chars is
        // printf's fixed format with six decimals, and knows no locale. A value near 1e308
        // needs 309 digits plus the decimals.
        char buffer[400];
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof buffer, value.number, std::chars_format::fixed, 6);
        if (r.ec != std::errc())
            return QString();
        return QString::fromLatin1(buffer, static_cast<int>(r.ptr - buffer));
    }
    case CellValue::Kind::Text:
    case CellValue::Kind::Other:
        return value.text;
    }
    return QString();
}

