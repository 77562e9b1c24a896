// The .xls active-sheet reader over any bytes as the whole file.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "sheet/xlsactivesheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int sheet = XlsActiveSheetOfData(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                                   static_cast<qsizetype>(size)));
    if (sheet < -1 || sheet > 0xFFFF)
        std::abort();
    return 0;
}
