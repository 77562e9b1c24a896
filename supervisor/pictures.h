#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "supervisor/model.h"

// The pictures the stations kept with their verdicts, read from a folder they share: each saved
// workbook has its pictures in a folder beside it, `<saved name>.images`, one `<location>.jpg`
// each. The results server holds only that file name and the SHA-256 of its bytes; the saved
// name is the opened workbook's name, the save's time stamp and the board's serial and attempt,
// so the board's folders are found by that pattern and the picture proved by its hash.
//
// Nothing outside the root is read: a name must be a plain file name, every folder and file is
// taken by its canonical path under the root's (a link that leads out is not followed), only
// regular files are opened, and bytes are handed out only when they hash to what the server holds.
class PictureFolder {
public:
    struct Look {
        PictureState state = PictureState::Missing;
        QString path;       // canonical, when found
        QByteArray bytes;   // when found and asked for: the very bytes that were hashed
    };

    // root: the shared folder; empty: no pictures are looked for.
    explicit PictureFolder(const QString &root);

    bool Enabled() const { return !m_root.isEmpty(); }
    QString Root() const { return m_root; }

    // A name that may be looked for: a plain file name ending in .jpg (no separator, no control
    // character, not . or ..).
    static bool PlainName(const QString &name);
    // The names of the folders a board's saved workbooks keep their pictures in: the opened
    // workbook's name without its extension, the fourteen-digit stamp, "-" and the serial as it
    // stands in a file name (with "-a<attempt>" from the second attempt), a number where the name
    // was taken, then ".images". A board without a serial: the stamp alone.
    static QRegularExpression FolderPattern(const QString &workbookName, const QString &serial,
                                            std::optional<int> attempt);

    // The board's picture folders under the root (a few levels down, not into picture folders),
    // canonical, newest name first.
    QStringList FoldersOf(const BoardStatus &board) const;
    // A result's picture among the board's folders: found where a file of that name has the
    // hash; changed where the board's own folder has one of that name with other bytes; missing
    // otherwise. A board without a serial shares its folders' pattern with every such board of
    // its workbook: its picture is said changed only when one folder alone holds the name.
    Look Find(const QStringList &folders, bool ownFolders, const QString &name, const QString &sha256,
              bool withBytes) const;
    // The state of every result of the board that has a picture, set on it.
    void Mark(const BoardStatus &board, std::vector<ComponentValue> *values) const;

    // The largest picture read.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    // How far below the root saved workbooks are looked for.
    static constexpr int kDepth = 3;

private:
    // The canonical path when it is under the root, else empty.
    QString Inside(const QString &path) const;
    // The file's bytes when it is a regular file under the root of at most kMaxBytes.
    std::optional<QByteArray> Read(const QString &canonical) const;
    // Its SHA-256 (hex), from the cache while its size and time are unchanged.
    QString HashOf(const QString &canonical) const;

    QString m_root;  // canonical
    struct Hashed {
        qint64 size = 0;
        qint64 modified = 0;
        QString sha256;
    };
    mutable QMutex m_mutex;
    mutable QHash<QString, Hashed> m_hashes;
};
