#pragma once

#include <QString>
#include <optional>

// Reads a number the way the classic atof does, with the point as decimal separator:
// leading blanks and tabs skipped, the longest decimal prefix taken, the rest ignored;
// no prefix reads as 0; hexadecimal and the words for infinity and not-a-number are not
// numbers; a value beyond the range of a double reads as infinity with its sign.
// Independent of the locale.
double TextToNumber(const QString &text);

// The whole text (blanks around it aside) as a finite number with the point as decimal
// separator; none for anything else.
std::optional<double> WholeNumber(const QString &text);
