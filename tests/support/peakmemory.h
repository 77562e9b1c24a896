#pragma once

#include <QFile>
#include <QtGlobal>

// The peak resident memory of this process (VmHWM), in megabytes.
inline qint64 PeakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

// Starts the peak again from what is resident now, where the kernel allows it; either way the
// peak after it less the peak before it bounds what came in between.
inline qint64 RestartPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    refs.close();
    return PeakMemoryMb();
}
