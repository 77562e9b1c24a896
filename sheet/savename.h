#pragma once

#include <QDateTime>
#include <QString>

// Fourteen-digit local time stamp, "%Y%m%d%H%M%S".
QString TimeStamp(const QDateTime &when);

// Name a workbook opened from openedPath is saved under: the same folder, the file name
// without its extension, the stamp, then the file's own extension.
// "/data/board.xls" at 2013-05-07 09:05:41 gives "/data/board20130507090541.xls".
QString SaveName(const QString &openedPath, const QDateTime &when);
