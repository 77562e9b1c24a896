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
