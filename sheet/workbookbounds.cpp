/*
 * Measures how far the parts of a zip-based workbook unpack and words the message when that is too
 * much. UnpackProblem reads the file into memory and passes it to MeasureUnpacked, which walks the
 * central directory and adds up the parts, running deflated ones through Inflate, until the bound
 * is passed. The caller supplies the bound; UnpackBound works one out from a file size.
 */
#include "sheet/workbookbounds.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "sheet/spreadsheetlink.h"

namespace {
// Zip numbers are little-endian: the bytes 50 4B 03 04 read as 0x04034b50. A position outside the
// data reads as 0, which matches none of the signatures, so offsets taken from the file can be
// tried without a check of their own.
quint32 U32(const QByteArray &b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 U16(const QByteArray &b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}
quint64 U64(const QByteArray &b, qint64 at) { return quint64(U32(b, at)) | quint64(U32(b, at + 4)) << 32; }

constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndOfDirectory = 0x06054b50;

// Inflates raw deflate data from `from` on, counting what comes out, until the stream ends,
// the input ends or the count passes `room`. Returns the count.
qint64 Inflate(const QByteArray &b, qint64 from, qint64 room)
{
    if (from < 0 || from >= b.size())
        return 0;
    z_stream z{};
    // Negative window bits select raw deflate, since zip parts carry no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return 0;
    // Each round overwrites the buffer; only the number of bytes is kept.
    static thread_local unsigned char out[1 << 16];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(b.constData() + from));
    const qint64 available = b.size() - from;
    // zlib's input count is a 32-bit field, so at most 1 GiB is handed over.
    z.avail_in = static_cast<uInt>(std::min<qint64>(available, 1 << 30));
    qint64 produced = 0;
    for (;;) {
        z.next_out = out;
        z.avail_out = sizeof out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += static_cast<qint64>(sizeof out - z.avail_out);
        // Z_STREAM_END and errors both end the loop. Input used up with output space left means
        // nothing more can come. The count passes room by at most one buffer, 64 KiB.
        if (rc != Z_OK || produced > room || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    return produced;
}
}

qint64 UnpackBound(qint64 fileSize)
{
    // A 100 KB file gets the 50 MB floor, a 1 MB file 200 MB, and a 3 MB file the 500 MB ceiling
    // instead of 600.
    return std::min(kMaxUnpackedBytes, std::max(kUnpackFloorBytes, fileSize * kMaxUnpackRatio));
}

UnpackedSize MeasureUnpacked(const QByteArray &b, qint64 bound)
{
    UnpackedSize r;
    if (U32(b, 0) != kLocalHeader)
        return r;
    // The end of the central directory: the last 22 bytes, or before a comment of up to 64 KiB.
    qint64 end = -1;
    // Searched from the back, as the comment's length is not known beforehand; 65535 is the most
    // its 16-bit length field can give.
    for (qint64 at = b.size() - 22; at >= 0 && at >= b.size() - 22 - 65535; --at) {
        if (U32(b, at) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return r;
    r.archive = true;
    // Offset 16 holds where the directory starts and offset 10 its number of entries; 46 in the
    // loop is the fixed part of an entry.
    qint64 entry = U32(b, end + 16);
    const int entries = U16(b, end + 10);
    for (int i = 0; i < entries && entry >= 0 && entry + 46 <= b.size(); ++i) {
        if (U32(b, entry) != kCentralHeader)
            break;
        const int method = U16(b, entry + 10);
        quint64 packed = U32(b, entry + 20);
        quint64 declared = U32(b, entry + 24);
        const int nameLength = U16(b, entry + 28), extraLength = U16(b, entry + 30), commentLength = U16(b, entry + 32);
        quint64 local = U32(b, entry + 42);
        // Zip64: the sizes and offset that do not fit stand in the extra field.
        for (qint64 x = entry + 46 + nameLength; x + 4 <= entry + 46 + nameLength + extraLength;) {
            const int id = U16(b, x), size = U16(b, x + 2);
            if (id == 0x0001) {
                qint64 f = x + 4;
                // The field holds only the values whose 32-bit place is all ones, in this order,
                // so f moves on only past a value that was there.
                if (declared == 0xffffffff) { declared = U64(b, f); f += 8; }
                if (packed == 0xffffffff) { packed = U64(b, f); f += 8; }
                if (local == 0xffffffff) local = U64(b, f);
            }
            x += 4 + size;
        }
        entry += 46 + nameLength + extraLength + commentLength;
        // Not negative for a bound of 0 or more: the loop returns as soon as r.bytes passes the
        // bound.
        const qint64 room = bound - r.bytes;
        if (declared > static_cast<quint64>(room)) {
            // Declared beyond the bound already: no need to unpack it to know.
            r.bytes += static_cast<qint64>(std::min<quint64>(declared, quint64(bound) + 1));
            r.beyond = true;
            return r;
        }
        // The local header has name and extra lengths of its own, which may differ from the
        // directory's. With local 0, a 19-byte name and no extra field, the data starts at 49.
        const qint64 data = static_cast<qint64>(local) + 30 + U16(b, qint64(local) + 26) + U16(b, qint64(local) + 28);
        if (U32(b, static_cast<qint64>(local)) != kLocalHeader)
            continue;
        // Method 8 is deflate. Other parts add their packed size, which for stored ones is also
        // the unpacked size.
        if (method == 8)
            r.bytes += Inflate(b, data, room);
        else
            r.bytes += static_cast<qint64>(std::min<quint64>(packed, quint64(room) + 1));
        if (r.bytes > bound) {
            r.beyond = true;
            return r;
        }
    }
    return r;
}

QString UnpackProblem(const QString &path, qint64 bound)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A workbook larger than the bound itself is read as it is; its parts are what is measured.
    const qint64 size = file.size();
    // Decided from the size alone, before the file is read into memory.
    if (size > kMaxUnpackedBytes)
        return SheetError::tr("The file \"%1\" could not be opened: it is %2 MB, more than a component list ever "
                              "is (at most %3 MB). Check that it is the right file.")
            .arg(path)
            .arg(size / (1024 * 1024))
            .arg(kMaxUnpackedBytes / (1024 * 1024));
    const QByteArray bytes = file.read(size);
    const UnpackedSize unpacked = MeasureUnpacked(bytes, bound);
    if (!unpacked.beyond)
        return QString();
    return SheetError::tr("The file \"%1\" could not be opened: its parts unpack to more than %2 MB, though the file "
                          "is only %3 KB. A component list never does; the file may be damaged or made to do harm. "
                          "Check where it comes from.")
        .arg(path)
        .arg(bound / (1024 * 1024))
        .arg(size / 1024);
}
