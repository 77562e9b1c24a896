#pragma once

// What the operator and quality get besides the workbook, read once from the settings file:
// [feedback] sound: a tone for each verdict; [report] on_save: a PDF report beside every
// saved workbook. Both default to true; a value that is no truth value keeps the default.
// [report] map_background: "white" (the default, for printing) or "screen" (the window's blue);
// anything else keeps the default.
struct FeedbackSettings {
    bool sound = true;
    bool reportOnSave = true;
    bool reportMapOnWhite = true;
    // [report] as9102: the AS9102 forms 1 and 3 (.xlsx) beside every report of a board.
    bool as9102 = false;
    // [report] paper: "a4" (the default) or "letter".
    bool reportLetter = false;

    static FeedbackSettings Load();
};
