// The .xls active-sheet reader over any bytes as the whole file.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "sheet/xlsactivesheet.h"

// libgsf leaks the directory entries of some malformed files inside gsf_infile_msole_new; the
// suppression names that function, and glib keeps no frame pointers, so allocations are
// unwound the slow way to reach it.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int sheet = XlsActiveSheetOfData(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                                   static_cast<qsizetype>(size)));
    if (sheet < -1 || sheet > 0xFFFF)
        std::abort();
    return 0;
}
