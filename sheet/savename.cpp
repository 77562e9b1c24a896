/*
 * Cuts the opened path into folder, stem and extension and joins them again with a local time
 * stamp, then any serial and attempt, before the extension.
 */
#include "sheet/savename.h"

#include <ctime>

#include "board/board.h"

QString TimeStamp(const QDateTime &when)
{
    const QDateTime local = when.toLocalTime();
    const std::time_t t = static_cast<std::time_t>(local.toSecsSinceEpoch());
    std::tm parts{};
    localtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &parts);
    return QString::fromLatin1(buffer);
}

QString SaveName(const QString &openedPath, const QDateTime &when, const QString &serial, int attempt)
{
    // With no slash this is -1: the folder comes out empty and the file is the whole path.
    const int slash = openedPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = openedPath.left(slash + 1);
    const QString file = openedPath.mid(slash + 1);
    // Sought in the file name alone, so a dot in a folder's name does not count.
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? file : file.left(dot);
    const QString extension = dot < 0 ? QString() : file.mid(dot);
    QString board = serial.isEmpty() ? QString() : QLatin1Char('-') + SerialForFileName(serial);
    if (!board.isEmpty() && attempt > 1)
        board += QStringLiteral("-a%1").arg(attempt);
    return folder + stem + TimeStamp(when) + board + extension;
}
