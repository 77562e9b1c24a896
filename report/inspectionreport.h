#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

#include "board/board.h"
#include "report/boardpicture.h"
#include "map/boarddrawing.h"
#include "table/componenttable.h"

// What an inspection report shows: data rows 0 .. items - 1 of the table and where they came from.
struct ReportContent {
    const ComponentTable *table = nullptr;
    const BoardDrawing *drawing = nullptr; // drawn under the board's markers when given
    int items = 0;
    QString workbookPath;
    QString savedWorkbook; // file name of the last saved copy; empty when there is none
    QDateTime when;
    QString station;
    // The board the values are of (none: the lines on it are left out), where each row's value
    // came from and when, and what the map is drawn on.
    const Board *board = nullptr;
    std::vector<RowMark> marks; // by row; a row beyond it has no mark
    // Values the workbook refused (a protected sheet), each its row as entered: the rows above
    // are as the workbook holds them, and these are listed apart.
    std::vector<ComponentRow> refused;
    MapBackground mapBackground = MapBackground::White;
    bool letter = false;    // US Letter; A4 otherwise
    QString validationNote; // a board started without the MES's pass says so; else empty
    // Where the rows' pictures are (their imageName in it); empty: no pictures.
    QString imagesFolder;
};

// The identity of a board's record: the SHA-256 (hex) of what it says (the board, what it is of,
// its signatures, every row's location, standard, limits, unit, value and verdict, the station),
// printed on every page of its report.
QString RecordHash(const ReportContent &content);

// Writes the report as an A4 (or Letter) PDF: heading, summary, the board (each side when the
// drawing has parts on both), every component once with the NG ones first, a section per visual
// check (each row with its picture and the reason of an NG), the NG values' pictures, the
// signatures. The file appears only once complete. False with the reason in *error.
bool WriteInspectionReport(const QString &path, const ReportContent &content, QString *error);

// The report written beside a saved workbook: its folder and name, ".pdf" for its extension.
QString ReportPathFor(const QString &workbookPath);
