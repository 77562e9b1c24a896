// The save-name rule over any opened path and time: the name stays in the opened file's
// folder, keeps its extension and carries the fourteen-digit stamp before it.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sheet/savename.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t seconds = 0;
    std::memcpy(&seconds, data, 4);
    // From 2001 to 2137: years of four digits in any time zone.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(978307200LL + seconds);
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data) + 4, static_cast<qsizetype>(size - 4));
    const QString name = SaveName(path, when);
    const QString stamp = TimeStamp(when);
    if (stamp.size() != 14 || name.size() != path.size() + 14)
        std::abort();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString file = path.mid(slash + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : file.mid(dot);
    if (!name.startsWith(path.left(slash + 1)) || !name.endsWith(stamp + extension))
        std::abort();
    return 0;
}
