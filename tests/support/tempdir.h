#pragma once

#include <QDir>
#include <QTemporaryDir>

// A folder for one test's workbooks.
inline QString TestFolder(QTemporaryDir &dir, const QString &sub = QString())
{
    const QString path = sub.isEmpty() ? dir.path() : dir.filePath(sub);
    QDir().mkpath(path);
    return path;
}
