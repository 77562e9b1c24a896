#pragma once

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

// A socat pseudo-terminal pair: the program opens `port`, a fake meter plays on `peer`.
class PtyPair {
public:
    PtyPair() : port(dir.filePath(QStringLiteral("ttyMeter"))), peer(dir.filePath(QStringLiteral("ttyPeer"))) {}
    ~PtyPair() { Stop(); }

    // false when the links did not appear within ten seconds.
    bool Start()
    {
        socat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                              QStringLiteral("pty,raw,echo=0,link=") + port,
                                              QStringLiteral("pty,raw,echo=0,link=") + peer});
        if (!socat.waitForStarted())
            return false;
        const QDeadlineTimer deadline(10000);
        while (!(QFileInfo::exists(port) && QFileInfo::exists(peer))) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }
    // Ends socat: both ends hang up and the links go.
    void Stop()
    {
        if (socat.state() == QProcess::NotRunning)
            return;
        socat.terminate();
        if (!socat.waitForFinished(5000)) {
            socat.kill();
            socat.waitForFinished();
        }
        QFile::remove(port);
        QFile::remove(peer);
    }

    QTemporaryDir dir;
    QString port, peer;
    QProcess socat;
};
