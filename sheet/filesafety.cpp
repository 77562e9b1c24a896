/*
 * Gets a finished file onto its final name with POSIX calls that either take the name whole or
 * fail. A writer works in the folder from MakeStagingFolder, SyncFile then flushes the content,
 * and PlaceFile renames the file and flushes the folder entry. The content has to be flushed
 * before the rename, or a crash could leave the final name on incomplete data.
 */
#include "sheet/filesafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sheet/spreadsheetlink.h"

namespace {
QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The folder's entries reach the disk: a rename is durable only then.
void SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// rename(2) that fails with EEXIST instead of replacing; where the file system cannot do that,
// a hard link, which cannot replace either.
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two are taken as a kernel or file system without the flag. Any other error, EEXIST
    // included, goes back to PlaceFile.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}
}

QString MakeStagingFolder(const QString &wanted)
{
    const QFileInfo info(wanted);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString path = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2.saving").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            return path;
        // A name already taken is tried again with a new random part, five times at most; any
        // other error gives up at once.
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString NumberedName(const QString &wanted, int n)
{
    const int slash = wanted.lastIndexOf(QLatin1Char('/'));
    const int dot = wanted.lastIndexOf(QLatin1Char('.'));
    const int at = dot > slash + 1 ? dot : wanted.size(); // ".profile" has no extension
    return wanted.left(at) + QStringLiteral("-%1").arg(n) + wanted.mid(at);
}

void SyncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw SheetError(SheetError::tr("The file \"%1\" could not be written to the disk: %2.")
                             .arg(QDir::toNativeSeparators(path), ErrnoText(error)));
    }
    ::close(fd);
}

QString PlaceFile(const QString &temporary, const QString &wanted, bool replace)
{
    const QByteArray from = QFile::encodeName(temporary);
    QString name = wanted;
    for (int n = 2;; ++n) {
        const QByteArray to = QFile::encodeName(name);
        const int error = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                                  : RenameNoReplace(from, to);
        if (error == 0)
            break;
        if (error != EEXIST || n > 9999)
            throw SheetError(SheetError::tr("The file \"%1\" could not be put in place: %2.")
                                 .arg(QDir::toNativeSeparators(name), ErrnoText(error)));
        // Built from wanted, not from name, so that the numbers replace each other: board-2.xls,
        // then board-3.xls. The last one tried is board-9999.xls.
        name = NumberedName(wanted, n);
    }
    SyncFolder(QFileInfo(name).absolutePath());
    return name;
}
