#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "sheet/spreadsheetlink.h"

// What is wrong with path as the name of a new workbook, or "" when it can be written: the
// extension names the format (.xls, .xlsx, .ods), the folder exists, and an existing file is
// replaced only when force is set.
QString OutputPathProblem(const QString &path, bool force);

// The rows a sheet of the format path names holds: 65,536 in .xls, 1,048,576 in .xlsx and .ods.
int FormatRowLimit(const QString &path);
// What is wrong with writing rows rows (the header included) to path, or "" when its format
// holds them: the message names the format's limit and what to write instead.
QString RowLimitProblem(const QString &path, int rows);

// Writes rows (row 1 first, column 1 first) as a new workbook at path in the format of its
// extension: the cells go into a new workbook in one block, it is stored under a temporary
// name beside path and renamed to path at the end, so that no half-written workbook is ever
// found there. cellByCell puts every cell with its own call instead (the same workbook, for
// comparison). drawing, when not empty, goes into a second sheet of its own name after the
// component sheet, which stays the first and the active one. Throws SheetError; then nothing
// is left at path or beside it. fai, when not empty, is the sheet "FAI" after them. More rows than the format holds are refused before anything is
// written.
void WriteWorkbook(SpreadsheetLink &link, const std::vector<QStringList> &rows, const QString &path, bool force,
                   bool cellByCell = false, const QString &drawingSheet = QString(),
                   const std::vector<QStringList> &drawing = {}, const std::vector<QStringList> &fai = {});

// The cell a text of the component sheet is written as: below the header, X, Y, the standard
// value and the limits (columns 2, 3, 5, 6, 7) are numeric cells when they are plain decimal
// numbers that the sheet gives back as the same number (at most 6 decimals, as a numeric cell
// is read); everything else is a text cell as it stands.
CellValue ImportedCell(int row, int column, const QString &text);

// An .xls sheet holds this many rows at most.
inline constexpr int kXlsMaxRows = 65536;
