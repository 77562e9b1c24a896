// The .xls active-sheet reader over any records, inside a valid container: the bytes are the
// Workbook stream of a compound file made for them.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "sheet/xlsactivesheet.h"

// libgsf leaks the directory entries of some malformed files inside gsf_infile_msole_new; the
// suppression names that function, and glib keeps no frame pointers, so allocations are
// unwound the slow way to reach it.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialised = (gsf_init(), true);
    (void)initialised;
    GsfOutput *memory = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(memory);
    GsfOutput *stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    gsf_output_write(stream, size, data);
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const QByteArray file(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
                          static_cast<qsizetype>(gsf_output_size(memory)));
    g_object_unref(memory);

    const int sheet = XlsActiveSheetOfData(file);
    if (sheet < -1 || sheet > 0xFFFF)
        std::abort();
    // The stream read on its own says the same.
    GsfInput *records = gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE);
    const int direct = XlsActiveSheetOfStream(records);
    g_object_unref(records);
    if (direct != sheet)
        std::abort();
    return 0;
}
