#include "visual/framekeeper.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

KeptFrame EncodeFrame(const QImage &frame)
{
    KeptFrame kept;
    if (frame.isNull())
        return kept;
    QBuffer buffer(&kept.jpeg);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPEG", 90);
    kept.sha256 = QString::fromLatin1(QCryptographicHash::hash(kept.jpeg, QCryptographicHash::Sha256).toHex());
    return kept;
}

QString ImagesFolderFor(const QString &savedWorkbookPath)
{
    const QFileInfo fi(savedWorkbookPath);
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".images"));
}

QString ImageFileName(const QString &location)
{
    QString name;
    for (const QChar c : location) {
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c == QLatin1Char(':');
        name += unsafe ? QLatin1Char('_') : c;
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return name + QStringLiteral(".jpg");
}

bool WriteFrame(const QString &folder, const QString &name, const QByteArray &jpeg, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1 cannot be made").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    // The folder's entry of the picture is on disk before its hash goes into the journal (and
    // the journal's next commit does not carry it).
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

FrameKeeper::FrameKeeper(QObject *parent) : QObject(parent)
{
    // One thread: frames are written in the order they were kept.
    m_pool.setMaxThreadCount(1);
}

FrameKeeper::~FrameKeeper()
{
    m_pool.waitForDone();
}

void FrameKeeper::Keep(qint64 id, const QImage &frame, const QString &folder, const QString &location)
{
    // The keeper outlives its tasks (its destructor waits for them), and a queued call to an object
    // that is gone is dropped.
    m_pool.start([this, id, frame, folder, location] {
        const KeptFrame kept = EncodeFrame(frame);
        QString error = kept.jpeg.isEmpty() ? QStringLiteral("no picture") : QString();
        const QString name = ImageFileName(location);
        const bool ok = !kept.jpeg.isEmpty() && WriteFrame(folder, name, kept.jpeg, &error);
        const QString path = QDir(folder).filePath(name);
        QMetaObject::invokeMethod(this, [this, id, ok, path, sha = kept.sha256, error] {
            if (ok)
                emit Kept(id, path, sha);
            else
                emit Failed(id, error);
        }, Qt::QueuedConnection);
    });
}

void FrameKeeper::WaitForDone()
{
    m_pool.waitForDone();
}
