#pragma once

#include <QDateTime>
#include <QString>

// Fourteen-digit local time stamp, "%Y%m%d%H%M%S".
QString TimeStamp(const QDateTime &when);

// Name a workbook opened from openedPath is saved under: the same folder, the file name
// without its extension, the stamp, then the file's own extension.
// "/data/board.xls" at 2013-05-07 09:05:41 gives "/data/board20130507090541.xls".
// With a board serial the stamp is followed by "-" and the serial, every character of it outside
// [0-9A-Za-z._-] as "_": "/data/board20130507090541-SN_7.xls" for the serial "SN/7".
// A board measured again has its attempt after the serial from the second on:
// "/data/board20130507090541-SN_7-a2.xls".
QString SaveName(const QString &openedPath, const QDateTime &when, const QString &serial = QString(), int attempt = 1);
