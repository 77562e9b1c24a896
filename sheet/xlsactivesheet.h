#pragma once

#include <QString>

// The sheet an .xls (BIFF8) workbook file records as active: field itabCur of the WINDOW1
// record in its Workbook stream. -1 when the file does not tell.
int XlsActiveSheet(const QString &path);
