// The save-name rule over any opened path, time and board serial: the name stays in the opened
// file's folder, keeps its extension and carries the fourteen-digit stamp before it, then the
// serial with only [0-9A-Za-z._-] in it; a serial too long for a name keeps its start and a
// short hash, never more than the longest serial a name takes.
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "sheet/savename.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    uint32_t seconds = 0;
    std::memcpy(&seconds, data, 4);
    // From 2001 to 2137: years of four digits in any time zone.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(978307200LL + seconds);
    // The fifth byte: how many of the bytes after it are the serial (none when it is 0).
    const size_t serialBytes = std::min<size_t>(data[4], size - 5);
    const QString serial =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 5, static_cast<qsizetype>(serialBytes));
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data) + 5 + serialBytes,
                                           static_cast<qsizetype>(size - 5 - serialBytes));
    const QString name = SaveName(path, when, serial);
    const QString stamp = TimeStamp(when);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString file = path.mid(slash + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : file.mid(dot);
    const qsizetype serialInName = std::min<qsizetype>(serial.size(), kMaxSerialInFileName);
    const qsizetype boardSize = serial.isEmpty() ? 0 : 1 + serialInName;
    if (stamp.size() != 14 || name.size() != path.size() + 14 + boardSize)
        std::abort();
    if (!name.startsWith(path.left(slash + 1)) || !name.endsWith(extension))
        std::abort();
    // The stamp and the serial stand between the stem and the extension, nothing of the serial
    // names another folder.
    const QString tail = name.mid(slash + 1 + (dot < 0 ? file.size() : dot), 14 + boardSize);
    if (!tail.startsWith(stamp) || name.mid(slash + 1).contains(QLatin1Char('/')))
        std::abort();
    for (const QChar c : tail.mid(14)) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == '_'
              || u == '-'))
            std::abort();
    }
    return 0;
}
