#include "sheet/xlsactivesheet.h"

#include <QFile>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

namespace {
constexpr unsigned kWindow1 = 0x003D;
constexpr unsigned kEof = 0x000A;
constexpr unsigned kFilePass = 0x002F;

template <typename T> struct GObjectRef {
    T *p = nullptr;
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
};
}

int XlsActiveSheet(const QString &path)
{
    static const bool initialised = (gsf_init(), true);
    Q_UNUSED(initialised);

    GObjectRef<GsfInput> file;
    file.p = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!file.p)
        return -1;
    GObjectRef<GsfInfile> ole;
    ole.p = gsf_infile_msole_new(file.p, nullptr);
    if (!ole.p)
        return -1;
    GObjectRef<GsfInput> stream;
    stream.p = gsf_infile_child_by_name(ole.p, "Workbook");
    if (!stream.p)
        stream.p = gsf_infile_child_by_name(ole.p, "Book");
    if (!stream.p)
        return -1;

    // The workbook globals come first; WINDOW1 stands among them, before their EOF.
    while (gsf_input_remaining(stream.p) >= 4) {
        const guint8 *head = gsf_input_read(stream.p, 4, nullptr);
        if (!head)
            return -1;
        const unsigned type = head[0] | (head[1] << 8);
        const unsigned length = head[2] | (head[3] << 8);
        if (type == kWindow1) {
            if (length < 12)
                return -1;
            const guint8 *data = gsf_input_read(stream.p, length, nullptr);
            if (!data)
                return -1;
            return data[10] | (data[11] << 8);
        }
        // What follows an encryption header is encrypted: its bytes say nothing.
        if (type == kEof || type == kFilePass)
            return -1;
        if (length > 0 && gsf_input_seek(stream.p, length, G_SEEK_CUR))
            return -1;
    }
    return -1;
}
