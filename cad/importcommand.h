#pragma once

#include <QString>

#include "board/fairecord.h"
#include <QTextStream>
#include <functional>
#include <memory>
#include <optional>

#include "cad/boarddesign.h"
#include "cad/cadimport.h"
#include "sheet/spreadsheetlink.h"

// ketrin --import PLACEMENT [--bom BOM] [--board DESIGN] [--side top|bottom] --output WORKBOOK [--force]
struct ImportOptions {
    QString placement;
    // Further placement files joined to the first: an Eagle .mnb beside its .mnt, KiCad's
    // -bottom.pos beside its -top.pos. One of them may be empty.
    QStringList otherPlacements;
    QString bom;     // "": none
    QString board;   // the board design (KiCad board, IPC-2581) the map's drawing comes from; "": none
    QString output;
    std::optional<CadSide> side;
    bool force = false;
    // The test condition columns (Function, Frequency, Level, Bias, Secondary and its limits)
    // from the defaults of the settings group "conditions"; --no-conditions leaves them out.
    bool conditions = true;
    // The parts looked at rather than measured as rows, and the Check column saying what is
    // looked at; --no-visual writes the measured rows only.
    bool visual = true;
    BottomMirror bottomMirror = BottomMirror::Auto;
    // What the first article is of: the workbook's sheet FAI when any of it is given.
    FaiRecord fai;
    // The office to write through; the real one when not set.
    std::function<std::unique_ptr<SpreadsheetLink>()> linkFactory;
};

// The files read and joined, before anything is written: the result, or the one error that
// stops the import (a file missing or not of its kind, a BOM of another board, no measurable
// component).
struct PreparedImport {
    bool ok = false;
    QString error;
    ImportResult result;
    QString summary;
    BoardDrawing drawing; // empty without a board design
    QString shortSummary;  // what the window shows before Show Details
};
PreparedImport PrepareImport(const ImportOptions &options, const ImportSettings &settings);

// "top" / "bottom" (any case); none for anything else.
std::optional<CadSide> ParseSideOption(const QString &text);

// Runs the import without a window: the summary to out and exit code 0, or one line to err,
// a non-zero code and nothing written.
int RunImportCommand(const ImportOptions &options, QTextStream &out, QTextStream &err);
