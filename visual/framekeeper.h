#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

// A frame kept with a result: its JPEG bytes and their SHA-256 (hex), as the journal and the
// server name it.
struct KeptFrame {
    QByteArray jpeg;
    QString sha256;
};

// The JPEG of a frame (quality 90) and its hash. Empty for an empty frame.
KeptFrame EncodeFrame(const QImage &frame);

// Where a saved workbook's pictures go: a folder beside it named after it, `<name>.images`.
QString ImagesFolderFor(const QString &savedWorkbookPath);
// A location's picture in that folder: `<location>.jpg`, with any character that a file name
// cannot hold safely (a path separator, a control character) written as `_`.
QString ImageFileName(const QString &location);

// Writes the bytes as folder/name whole or not at all (a crash leaves no half picture).
bool WriteFrame(const QString &folder, const QString &name, const QByteArray &jpeg, QString *error);

// Encodes and writes frames behind the verdict, on a thread of its own, in the order they came.
class FrameKeeper : public QObject {
    Q_OBJECT
public:
    explicit FrameKeeper(QObject *parent = nullptr);
    ~FrameKeeper() override;

    // Keeps the frame as folder/ImageFileName(location); Kept or Failed follows with the id.
    void Keep(qint64 id, const QImage &frame, const QString &folder, const QString &location);
    // Waits until every frame handed over is written (at exit, before a save moves the folder).
    void WaitForDone();

signals:
    void Kept(qint64 id, const QString &path, const QString &sha256);
    void Failed(qint64 id, const QString &error);

private:
    QThreadPool m_pool;
};
