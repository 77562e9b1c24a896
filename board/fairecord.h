#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "sheet/spreadsheetlink.h"

// What a first article inspection is of: the part (number, name, revision), its drawing and BOM
// revisions, the customer, the lot or work order, and whether the inspection is full or partial
// (a partial one says why). Kept with the workbook in its sheet "FAI" and given to every board
// measured with it.
struct FaiRecord {
    QString partNumber;
    QString partName;
    QString partRevision;
    QString drawingNumber;
    QString drawingRevision;
    QString bomRevision;
    QString customer;
    QString lot;     // lot or work order
    QString kind;    // "full", "partial"; empty: not said
    QString reason;  // why a partial inspection is partial

    bool IsEmpty() const;
    bool operator==(const FaiRecord &o) const;
    bool operator!=(const FaiRecord &o) const { return !(*this == o); }
};

// The workbook's sheet of the record.
inline const QString kFaiSheetName = QStringLiteral("FAI");

// The fields in their order: the name in the sheet's first column, and the field.
struct FaiField {
    const char *name; // as written in the sheet ("Part number", ...)
    QString FaiRecord::*field;
};
const std::vector<FaiField> &FaiFields();

// The sheet's rows: one per field, its name and its value.
std::vector<QStringList> FaiSheetRows(const FaiRecord &record);
// The record from the sheet's cells (two columns, rows of them): rows are found by their name, in
// any order and case; other rows are left alone.
FaiRecord FaiOfCells(const std::vector<CellValue> &cells, int rows);
// Why the record cannot be kept, or empty: the kind is "full", "partial" or empty, and a partial
// inspection needs its reason.
QString FaiProblem(const FaiRecord &record);
