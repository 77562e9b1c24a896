/*
 * Finds the active sheet of an .xls by opening its OLE container with libgsf and walking the
 * records of the workbook stream. The path and in-memory entry points differ only in the input
 * they make; both end in XlsActiveSheetOfStream, and a failure on the way gives -1.
 */
#include "sheet/xlsactivesheet.h"

#include <QFile>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

namespace {
constexpr unsigned kWindow1 = 0x003D;
constexpr unsigned kEof = 0x000A;
constexpr unsigned kFilePass = 0x002F;

// Drops the reference on every return path; a null pointer is left alone.
template <typename T> struct GObjectRef {
    T *p = nullptr;
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
};
}

namespace {
int ActiveSheetOf(GsfInput *file)
{
    GObjectRef<GsfInfile> ole;
    ole.p = gsf_infile_msole_new(file, nullptr);
    if (!ole.p)
        return -1;
    // Declared after ole, so it is released before its container.
    GObjectRef<GsfInput> stream;
    stream.p = gsf_infile_child_by_name(ole.p, "Workbook");
    if (!stream.p)
        stream.p = gsf_infile_child_by_name(ole.p, "Book");
    if (!stream.p)
        return -1;
    return XlsActiveSheetOfStream(stream.p);
}

void InitGsf()
{
    // The static makes gsf_init run once, on the first call.
    static const bool initialised = (gsf_init(), true);
    Q_UNUSED(initialised);
}
}

int XlsActiveSheetOfStream(GsfInput *stream)
{
    // The workbook globals come first; WINDOW1 stands among them, before their EOF.
    while (gsf_input_remaining(stream) >= 4) {
        const guint8 *head = gsf_input_read(stream, 4, nullptr);
        if (!head)
            return -1;
        // Type and length are 16-bit little-endian: 3D 00 12 00 is a WINDOW1 record of 18 bytes.
        const unsigned type = head[0] | (head[1] << 8);
        const unsigned length = head[2] | (head[3] << 8);
        if (type == kWindow1) {
            // The index stands in bytes 10 and 11, so a shorter record cannot hold it; 02 00 there
            // means the third sheet.
            if (length < 12)
                return -1;
            const guint8 *data = gsf_input_read(stream, length, nullptr);
            if (!data)
                return -1;
            return data[10] | (data[11] << 8);
        }
        // What follows an encryption header is encrypted: its bytes say nothing.
        if (type == kEof || type == kFilePass)
            return -1;
        // Skips the record's body to reach the next header; gsf_input_seek returns true on
        // failure.
        if (length > 0 && gsf_input_seek(stream, length, G_SEEK_CUR))
            return -1;
    }
    return -1;
}

int XlsActiveSheet(const QString &path)
{
    InitGsf();
    GObjectRef<GsfInput> file;
    file.p = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!file.p)
        return -1;
    return ActiveSheetOf(file.p);
}

int XlsActiveSheetOfData(const QByteArray &bytes)
{
    InitGsf();
    GObjectRef<GsfInput> file;
    // FALSE leaves the bytes owned by the caller; the input is released before this function
    // returns.
    file.p = gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()), bytes.size(), FALSE);
    if (!file.p)
        return -1;
    return ActiveSheetOf(file.p);
}
