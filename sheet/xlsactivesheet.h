#pragma once

#include <QByteArray>
#include <QString>

typedef struct _GsfInput GsfInput;

// The sheet an .xls (BIFF8) workbook file records as active: field itabCur of the WINDOW1
// record in its Workbook stream. -1 when the file does not tell.
int XlsActiveSheet(const QString &path);
// The same for a file's bytes in memory.
int XlsActiveSheetOfData(const QByteArray &bytes);
// The same for an open Workbook stream, read from its current position.
int XlsActiveSheetOfStream(GsfInput *stream);
