#pragma once

#include <QString>

#include "table/componenttable.h"

// How far the board stands: rows whose verdict is "OK" or "NG" are measured; every other row,
// whatever text its verdict field holds, is not.
struct BoardTally {
    int components = 0;
    int measured = 0;
    int ok = 0;
    int ng = 0;
    int NotMeasured() const { return components - measured; }
};

// Over data rows 0 .. count - 1.
BoardTally TallyRows(const ComponentTable &table, int count);

// OK / measured in per cent with one decimal, "95.0"; "-" when nothing is measured.
QString YieldText(const BoardTally &tally);

// The window title's progress part: "12/30 measured, 2 NG".
QString ProgressText(const BoardTally &tally);
