#pragma once

#include <functional>

#include "sheet/spreadsheetlink.h"
#include "table/componenttable.h"

// A sheet with more data rows than this is refused with a message instead of being loaded.
inline constexpr int kMaxLoadRows = 200000;

// A field holds at most this many characters, as the edit fields and .xls cells do; a
// longer cell text is cut to it as it is loaded.
inline constexpr int kMaxFieldLength = 32767;

// Reads sheet rows 2 .. rowCount, columns 1 to 11, of the link's active sheet into rows
// 0 .. rowCount - 2 of table, as texts. The block is read in a few large calls, each kept
// to a bounded amount of text; cellByCell reads every cell on its own instead (same result,
// for comparison). Returns how many fields were cut to kMaxFieldLength.
int LoadRows(SpreadsheetLink &link, int rowCount, ComponentTable &table, bool cellByCell = false);

// The header row's cells from column 12 on that are looked at for the optional columns.
inline constexpr int kOptionalScanColumns = 64;

// Finds the optional columns (Function, Frequency, Level, Bias, Secondary, Secondary min,
// Secondary max) by their header text in sheet row 1, any case, right of column 11, and reads
// them for rows 2 .. rowCount into the rows' conditions. A workbook without them leaves
// table.columns empty and reads nothing more.
void LoadOptionalColumns(SpreadsheetLink &link, int rowCount, ComponentTable &table);
// The columns named by a header row's texts, the first of them at sheet column firstColumn.
OptionalColumns FindOptionalColumns(const QStringList &headers, int firstColumn);
