#pragma once

#include <QString>

// Putting a file that was written under a temporary name into its place, so that a name is
// either the whole file or absent: the temporary file is flushed to the disk, renamed, and
// the folder's entry flushed too. Every failure throws SheetError naming the file.

// Makes a folder of its own for writing wanted in, inside wanted's own folder (a rename never
// crosses file systems): hidden, unique, closed to others. Whatever a writer puts into it (its
// scratch files too) goes with it. Returns its path, or "" when the folder cannot be written.
QString MakeStagingFolder(const QString &wanted);

// wanted with "-n" before its extension: "/d/board.xls", 2 gives "/d/board-2.xls".
QString NumberedName(const QString &wanted, int n);

// Flushes the file's content to the disk.
void SyncFile(const QString &path);

// Renames temporary to wanted. With replace false an existing file is never replaced: the
// first of wanted, wanted-2, wanted-3, ... that is free is taken, also against another
// program taking one at the same moment. Returns the name the file now has.
QString PlaceFile(const QString &temporary, const QString &wanted, bool replace);
