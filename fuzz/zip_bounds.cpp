// The measure of a workbook's unpacked parts over any bytes: it reads what is there, never past
// it, and never counts beyond a little past the bound.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "sheet/workbookbounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    constexpr qint64 kBound = 1 << 20;
    const UnpackedSize u = MeasureUnpacked(bytes, kBound);
    if (u.bytes < 0 || (!u.archive && (u.beyond || u.bytes != 0)))
        std::abort();
    // One part's inflating stops within a buffer's length past the bound.
    if (u.bytes > 2 * kBound + (1 << 16) + 1)
        std::abort();
    return 0;
}
