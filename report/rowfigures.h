#pragma once

#include <QString>

#include "table/componenttable.h"

// The figures a report row gives beside the sheet's texts, as texts with one decimal ("-" when a
// figure cannot be had: no standard value, a standard of 0, a text that is no number).

// The limits relative to the standard: "±5.0" when symmetric, else "-10.0/+20.0".
QString TolerancePercentText(const ComponentRow &row);
// (measured - standard) / standard, with "+" or "-": "+1.3". A measured unit other than the
// row's is brought to the row's unit when both units are known (10 kohm against a row in ohm).
QString DeviationPercentText(const ComponentRow &row);
