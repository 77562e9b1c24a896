// The CAD export readers over any bytes and a file name from the input: a whole file or one
// error, never a part of one.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "cad/cadreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kNames[] = {"board.pos", "board-bottom.pos", "board-pos.csv", "Pick Place.txt",
                                         "board.mnt", "board.mnb", "bom.csv", "bom.xml", "parts.txt", ""};
    if (size < 1)
        return 0;
    const QString name = QString::fromLatin1(kNames[data[0] % (sizeof kNames / sizeof *kNames)]);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    const CadReadResult result = ReadCadFile(bytes, name);
    if (!result.ok && result.error.isEmpty())
        std::abort();
    if (!result.ok && !result.file.parts.empty())
        std::abort();
    return 0;
}
