#pragma once

#include <functional>

#include "sheet/spreadsheetlink.h"
#include "table/componenttable.h"

// A sheet with more data rows than this is refused with a message instead of being loaded.
inline constexpr int kMaxLoadRows = 200000;

// Reads sheet rows 2 .. rowCount, columns 1 to 11, of the link's active sheet into rows
// 0 .. rowCount - 2 of table, as texts. The block is read in a few large calls; cellByCell
// reads every cell on its own instead (same result, for comparison).
void LoadRows(SpreadsheetLink &link, int rowCount, ComponentTable &table, bool cellByCell = false);
