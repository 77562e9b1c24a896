/*
 * Finds a board's pictures on disk and proves them by hash. FoldersOf walks the root for folder
 * names that fit the board's pattern, Find looks in those folders for one file name and compares
 * SHA-256 values, and Mark does both for a board's rows. Paths pass through Inside before a file
 * is read, so the later steps work on canonical paths. The root is set once in the constructor;
 * the hash cache is the only state that changes afterwards, and a mutex guards it.
 */
#include "supervisor/pictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board.h"
#include "supervisor/parameters.h"

namespace {
const QString kFolderSuffix = QStringLiteral(".images");
}

PictureFolder::PictureFolder(const QString &root)
{
    if (root.isEmpty())
        return;
    // The root is made canonical because Inside compares it as a prefix with canonical paths. A
    // path that is not a folder at this moment leaves the root empty, which turns the search off
    // for the life of the object.
    const QFileInfo info(root);
    m_root = info.isDir() ? info.canonicalFilePath() : QString();
}

bool PictureFolder::PlainName(const QString &name)
{
    // The size test refuses a bare ".jpg"; the ending is compared with case, so "R1.JPG" is
    // refused too.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || !name.endsWith(QLatin1String(".jpg")) || name.size() <= 4)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QRegularExpression PictureFolder::FolderPattern(const QString &workbookName, const QString &serial,
                                                std::optional<int> attempt)
{
    // Only the last extension goes: "line.v2.xlsx" gives the stem "line.v2".
    const qsizetype dot = workbookName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? workbookName : workbookName.left(dot);
    QString board;
    if (!serial.isEmpty()) {
        board = QLatin1Char('-') + QRegularExpression::escape(SerialForFileName(serial));
        if (attempt && *attempt > 1)
            board += QStringLiteral("-a%1").arg(*attempt);
    }
    // For "plan.xlsx", a serial that stands as S1 and attempt 2, this matches "plan", fourteen
    // digits, "-S1-a2", perhaps "-3", then ".images". The three texts go into one arg call, so a
    // percent sign and digit inside the stem is not taken for a place marker.
    return QRegularExpression(QStringLiteral("\\A%1[0-9]{14}%2(?:-[0-9]+)?%3\\z")
                                  .arg(QRegularExpression::escape(stem), board, QRegularExpression::escape(kFolderSuffix)));
}

QString PictureFolder::Inside(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The closing slash keeps a sibling out: /srv/pics2 does not pass as being under /srv/pics. A
    // path that does not exist has an empty canonical form and fails as well.
    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    if (canonical.isEmpty() || !canonical.startsWith(prefix))
        return QString();
    return canonical;
}

QStringList PictureFolder::FoldersOf(const BoardStatus &board) const
{
    QStringList found;
    // With an empty root the prefix in Inside would be a bare slash, which fits every absolute
    // path, so the search must stop here.
    if (!Enabled())
        return found;
    const QRegularExpression pattern = FolderPattern(board.workbookName, board.serial, board.attempt);
    if (!pattern.isValid())
        return found;
    // Breadth first, a few levels; a link to a folder is never walked into.
    std::vector<std::pair<QString, int>> walk = {{m_root, 0}};
    for (size_t i = 0; i < walk.size(); ++i) {
        // Copied, not referenced: the push_back below may move the vector's elements.
        const auto [folder, depth] = walk[i];
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo &e : entries) {
            if (pattern.match(e.fileName()).hasMatch()) {
                const QString inside = Inside(e.filePath());
                if (!inside.isEmpty())
                    found << inside;
            } else if (!e.fileName().endsWith(kFolderSuffix) && depth + 1 < kDepth) {
                // The root has depth 0 and folders of depth 0 to 2 are listed, so a/b/x.images
                // under the root is found and a/b/c/x.images is not.
                walk.push_back({e.filePath(), depth + 1});
            }
        }
    }
    // The stamp follows the same stem: the newest save first.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() > QFileInfo(b).fileName();
    });
    found.removeDuplicates();
    return found;
}

std::optional<QByteArray> PictureFolder::Read(const QString &canonical) const
{
    // Opened without following a link and without waiting on anything that is not a file; what
    // was opened is checked, not what the name was a moment before.
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // The file may grow after fstat, so the limit is checked again on what was really read.
        if (bytes.size() > kMaxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

QString PictureFolder::HashOf(const QString &canonical) const
{
    const QFileInfo info(canonical);
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    {
        // The lock covers only the lookup and the insert, not the reading, so a slow disk does not
        // hold up other threads. Two threads may then hash the same file, which costs time but
        // does no harm.
        QMutexLocker lock(&m_mutex);
        const auto it = m_hashes.constFind(canonical);
        if (it != m_hashes.constEnd() && it->size == size && it->modified == modified)
            return it->sha256;
    }
    // Size and time were taken before this read: if the file changes in between, the entry carries
    // the old values and the next call hashes again. A failed read is not cached, and its empty
    // result equals no wanted hash.
    const std::optional<QByteArray> bytes = Read(canonical);
    if (!bytes)
        return QString();
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
    QMutexLocker lock(&m_mutex);
    if (m_hashes.size() > 100000)
        m_hashes.clear();
    m_hashes.insert(canonical, {size, modified, sha});
    return sha;
}

PictureFolder::Look PictureFolder::Find(const QStringList &folders, bool ownFolders, const QString &name,
                                        const QString &sha256, bool withBytes) const
{
    Look look;
    const QString wanted = sha256.toLower();
    if (!PlainName(name) || !Parameters::IsSha256(wanted)) {
        look.state = PictureState::Refused;
        return look;
    }
    int holding = 0;  // folders with a file of that name
    for (const QString &folder : folders) {
        // The folders must be canonical, as FoldersOf gives them, because the resolved file's own
        // folder is compared with them as text.
        const QString file = Inside(QDir(folder).filePath(name));
        // Only a file directly in the folder: a link elsewhere in the root is not the board's.
        if (file.isEmpty() || QFileInfo(file).absolutePath() != folder)
            continue;
        ++holding;
        if (withBytes) {
            const std::optional<QByteArray> bytes = Read(file);
            if (bytes && QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex() == wanted.toLatin1()) {
                look.state = PictureState::Found;
                look.path = file;
                look.bytes = *bytes;
                return look;
            }
        } else if (HashOf(file) == wanted) {
            look.state = PictureState::Found;
            look.path = file;
            return look;
        }
    }
    // If two folders hold r1.jpg and neither hash fits, a board with a serial gets Changed, one
    // without gets Missing.
    look.state = holding > 0 && (ownFolders || holding == 1) ? PictureState::Changed : PictureState::Missing;
    return look;
}

void PictureFolder::Mark(const BoardStatus &board, std::vector<ComponentValue> *values) const
{
    if (!Enabled())
        return;
    std::optional<QStringList> folders;
    for (ComponentValue &v : *values) {
        if (v.imageName.isEmpty())
            continue;
        // The disk is walked at most once per call, and only when a row names a picture.
        if (!folders)
            folders = FoldersOf(board);
        v.picture = Find(*folders, !board.serial.isEmpty(), v.imageName, v.imageSha256, false).state;
    }
}
