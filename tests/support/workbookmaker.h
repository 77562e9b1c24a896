#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <ostream>
#include <vector>

#include "sheet/spreadsheetlink.h"

inline void PrintTo(const CellValue &v, std::ostream *os)
{
    static const char *kinds[] = {"Empty", "Text", "Number", "Other"};
    *os << kinds[int(v.kind)] << "("
        << (v.kind == CellValue::Kind::Number ? QString::number(v.number) : v.text).toStdString() << ")";
}

// Makes real workbooks for the tests through the office itself.
// A cell is a QVariant: QString a text, double a number, bool a truth value, and a
// QString starting with "=" a formula; an invalid QVariant leaves the cell empty.
struct SheetSpec {
    QString name;
    // rows of cells, starting at firstRow (1-based)
    int firstRow = 1;
    std::vector<std::vector<QVariant>> rows;
    // The sheet is protected (without a password): its locked cells cannot be changed.
    bool protect = false;
};

class WorkbookMaker {
public:
    WorkbookMaker();
    ~WorkbookMaker();
    // Writes the sheets to path in the format its extension names (.xls, .xlsx, .ods);
    // activeSheet is recorded as the active one; a password encrypts the file with it.
    void Make(const QString &path, const std::vector<SheetSpec> &sheets, int activeSheet = 0,
              const QString &password = QString());

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The usual component sheet: a header, then rows of eleven columns.
std::vector<QVariant> ComponentHeader();
