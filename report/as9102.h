#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "report/inspectionreport.h"
#include "sheet/spreadsheetlink.h"

// The AS9102 forms of a board's first article record: Form 1 (part number accountability) and
// Form 3 (characteristic accountability, one row per component), each a sheet of rows whose
// headers carry the form's field numbers.
struct As9102Forms {
    std::vector<QStringList> form1;
    std::vector<QStringList> form3;
};

// The forms filled from what the report shows. tooling names what measured (the meter and this
// program) for Form 3's field 10, followed there by the board's corrections in force.
As9102Forms As9102Of(const ReportContent &content, const QString &tooling);

// Where the forms go beside a report: its folder and name, "-AS9102.xlsx" for its extension.
QString As9102PathFor(const QString &reportPath);

// Writes both forms as one .xlsx workbook, the sheets "Form 1" and "Form 3", through the link (a
// new workbook of its own); the file is whole under its name or absent. Throws SheetError.
void WriteAs9102(SpreadsheetLink &link, const QString &path, const As9102Forms &forms);
