#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <zlib.h>

// The board design files of tests/cad/data/boards, the larger of which are kept gzipped: the
// bytes of the file as its project published it.
inline QByteArray DesignFileBytes(const QString &name)
{
    QFile f(QStringLiteral(KETRIN_BOARD_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray raw = f.readAll();
    if (!name.endsWith(QLatin1String(".gz")))
        return raw;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
    z.avail_in = static_cast<uInt>(raw.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}
