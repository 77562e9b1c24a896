#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <functional>

#include "sheet/officelink.h"

// A factory of real office links that remembers the last one it made, so a test can look at
// its process.
struct LinkSpy {
    OfficeLink *last = nullptr;
    int made = 0;
    int callBoundMs = 0; // the links' bound for one call; theirs when 0
    std::function<std::unique_ptr<SpreadsheetLink>()> Factory()
    {
        return [this] {
            auto link = std::make_unique<OfficeLink>();
            if (callBoundMs > 0)
                link->SetCallBound(callBoundMs);
            last = link.get();
            ++made;
            return std::unique_ptr<SpreadsheetLink>(std::move(link));
        };
    }
};

// The pipes under /tmp that an office holds open, found through its descriptors' inodes.
inline QStringList OfficePipesOf(int pid)
{
    if (pid <= 0)
        return {};
    QSet<QByteArray> inodes;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fdDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // a socket descriptor links to "socket:[inode]"
        const QString name = QFileInfo(QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd)).fileName();
        if (name.startsWith(QLatin1String("socket:[")))
            inodes.insert(name.mid(8, name.size() - 9).toLatin1());
    }
    QStringList paths;
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (!sockets.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray &line : sockets.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && inodes.contains(fields[6]) && fields[7].startsWith("/tmp/OSL_PIPE_"))
            paths << QString::fromLocal8Bit(fields[7]);
    }
    return paths;
}

inline bool ProcessGone(int pid, int ms = 15000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().split(' ').value(2) == "Z")
            return true;
        QThread::msleep(20);
    }
    return false;
}
