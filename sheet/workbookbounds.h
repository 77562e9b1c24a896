#pragma once

#include <QByteArray>
#include <QString>

// How far a workbook's parts unpack, measured before the office is given it: .xlsx and .ods
// are zip archives whose parts can unpack to a thousand times their packed size (a "zip
// bomb"), which would take the office's memory and the station's with it.

// Parts may unpack to at most this much...
inline constexpr qint64 kMaxUnpackedBytes = 500LL * 1024 * 1024;
// ...and to at most this many times the file's size, unless they stay below the floor.
inline constexpr int kMaxUnpackRatio = 200;
inline constexpr qint64 kUnpackFloorBytes = 50LL * 1024 * 1024;

// The most the parts of a file of fileSize bytes may unpack to.
qint64 UnpackBound(qint64 fileSize);

struct UnpackedSize {
    bool archive = false; // a zip archive at all (an .xls is not)
    bool beyond = false;  // its parts unpack beyond the bound
    qint64 bytes = 0;     // unpacked so far (up to a little past the bound)
};

// Unpacks (and counts, keeping nothing) the parts of the zip archive in bytes until bound is
// passed. What the archive's directory declares is not trusted: every part is inflated. An
// archive that cannot be read is no archive here: the office says what it is.
UnpackedSize MeasureUnpacked(const QByteArray &bytes, qint64 bound);

// The message for a workbook at path whose parts unpack beyond the bound, or "" when it does
// not (or is no archive).
QString UnpackProblem(const QString &path, qint64 bound);
