#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "board/board.h"
#include "gage/gagestudy.h"

// What identifies a workbook to the journal: its content (SHA-256, hex) above all; path, size
// and time only for display and for telling an older version of the same file.
struct WorkbookIdentity {
    QString path;
    qint64 size = 0;
    qint64 mtime = 0; // UTC ms
    QString sha256;   // empty when the file could not be read

    static WorkbookIdentity Of(const QString &path);
};

QString FileSha256(const QString &path);

// The identity of a measurement journaled before measurements had one of their own: derived
// from its session and seq, the same on the results server.
QString LegacyMeasurementUuid(const QString &sessionUuid, int seq);

// File systems on which SQLite's locking and WAL memory are not to be trusted (NFS, SMB, FUSE).
bool IsNetworkFileSystem(const QByteArray &type);

// One Enter that recorded a verdict.
struct JournalEntry {
    int seq = 0; // 1, 2, ... within its session; given by Record
    int sheetRow = 0;
    QString loc;
    QString actValue;
    QString actUnit;
    QString verdict;
    qint64 measuredAt = 0; // UTC ms, set once, at the Enter
    // The conditions the meter measured under ("CS-D", Hz, V rms, V DC) and its second value
    // ("0.031", "D"), and why that value made the verdict NG; empty or none for a typed value.
    QString function;
    std::optional<double> frequency, level, bias;
    QString secondary;
    QString secondaryName;
    QString note;
    // The row as judged: the number in the row's unit (none for a row without a unit and for an
    // explicit NG) and the row's own cells; how the value came ("typed", "meter", "restored").
    std::optional<double> valueNum;
    QString stdValue;
    QString minValue;
    QString maxValue;
    QString unit;
    QString source;
    // The board it was measured on; no board: boardUuid empty, attempt 0.
    QString boardUuid;
    QString boardSerial;
    int attempt = 0;
    QString operatorName;
    // Where the part stands on the board: the row's X and Y as numbers; none when the row gives none.
    std::optional<double> x, y;
    // The measurement's own identity, the results server's key: made by Record, kept by a
    // restored result (it is the same measurement).
    QString uuid;
    // What the row is checked for (its Check cell; empty: a value row), why a visual check was
    // NG, and the picture kept with the verdict (empty: none).
    QString checkKind;
    QString reason;
    QString imageSha256;
    QString imageName;
};

// What the journal knows of a serial measured before on this station.
struct BoardHistory {
    int attempts = 0;      // the highest attempt recorded; 0: never measured here
    qint64 lastAt = 0;     // UTC ms of its last measurement, save or start
    bool measured = false; // a value of one of its boards is recorded on this station
    qint64 measuredAt = 0; // UTC ms of its last recorded value
};

// A message for the broker of a sink that publishes through the journal (the CFX outbox): it
// stays in the journal until that sink's worker has it accepted.
struct OutboxMessage {
    QString uniqueId;
    QString name;
    QByteArray body;
    qint64 createdAt = 0; // UTC ms
};

// A session that never ended cleanly and that matches a loaded workbook.
struct JournalOffer {
    enum class Match {
        Workbook,     // the same content: every entry is offered
        SavedFile,    // a file saved from it: the entries after that save
        OlderVersion, // the same path, other content: nothing applies
    };
    QString uuid;
    Match match = Match::Workbook;
    QString workbookPath;
    qint64 openedAt = 0;
    std::vector<JournalEntry> entries; // in seq order
    Board board; // the board they were measured on; no uuid when they name none
};

// The station's journal of measurements: a SQLite file in the data folder, written by the UI
// thread. Each Record is committed (WAL, synchronous=FULL) before it returns, when the file can
// take it; otherwise it waits in memory and goes in, in order, with the next commit that works.
// A fault never stops the caller: it is told once through Problem.
// The same file is the outbox of every sink: JournalOutbox reads and marks its rows with synced = 0
// on connections of their own.
class Journal : public QObject {
    Q_OBJECT
public:
    enum class End { Closed, Discarded };

    // What the journal is told when it is made: the name its sessions carry, and whether rows
    // that wait for a sink are kept when their session is old enough to go (they are while
    // results are sent to a server).
    struct Options {
        QString station = DefaultStation();
        bool keepUnsent = false;
    };

    // folder: where journal.db and the session lock files live.
    explicit Journal(QString folder = DefaultFolder(), QObject *parent = nullptr);
    Journal(QString folder, Options options, QObject *parent = nullptr);
    ~Journal() override;

    static QString DefaultFolder();     // QStandardPaths::AppDataLocation
    static QString DefaultStation();    // the host name
    QString Station() const { return m_options.station; }
    static constexpr int kBusyTimeoutMs = 500;
    static constexpr int kBusyTolerance = 3; // locked commits in a row before the operator is told
    static constexpr qint64 kKeepEndedMs = 90LL * 24 * 3600 * 1000;

    QString Folder() const { return m_folder; }
    QString FilePath() const;
    // The connection of this journal, for whoever must look at the file through it.
    QString ConnectionName() const { return m_connection; }

    // Opens (or makes) the file and checks it; a damaged file is set aside and a new one made.
    // False when the journal cannot be written now (entries then wait in memory).
    bool Open();
    bool IsWriting() const { return m_writing; }

    // Starts a session for a loaded workbook; it holds a lock file while it runs.
    void OpenSession(const WorkbookIdentity &workbook, int rowCount);
    bool HasSession() const { return !m_uuid.isEmpty(); }
    QString SessionUuid() const { return m_uuid; }
    int LastSeq() const { return m_seq; }
    // Records one Enter of the running session: seq is given here.
    void Record(JournalEntry entry);
    // The picture of entry seq of session sessionUuid is written: its SHA-256. Until then the
    // entry waits for the results server, which is sent the entry with its picture's hash.
    void RecordImage(const QString &sessionUuid, int seq, const QString &sha256);
    // The workbook was saved as path, whose content hashes to sha256, holding every entry so far,
    // or only those up to uptoSeq when that is not negative.
    void RecordSave(const QString &path, const QString &sha256, int uptoSeq = -1);
    // A board of the running session, as it stands now: made the first time, brought up to date
    // (save, sign-off) after; each change is sent to the results server again.
    void RecordBoard(const Board &board);
    // The boards with this serial this station has measured (its own unwritten ones included).
    BoardHistory History(const QString &serial);
    void EndSession(End end);
    // Keeps a message until its sink has sent it; in order with every other record.
    void RecordMessage(OutboxMessage message);

    // Sessions of other, dead Ketrin runs that never ended and match the workbook, newest first.
    std::vector<JournalOffer> Offers(const WorkbookIdentity &workbook);
    // Records made between BeginRestore and EndRestore commit in one transaction with the old
    // sessions set `recovered`.
    void BeginRestore();
    void EndRestore(const QStringList &recoveredUuids);
    void DiscardSession(const QString &uuid);
    // Records made between Hold and Release go into the file in one commit (a save with its
    // board and the messages of its sinks).
    void Hold() { m_holding = true; }
    void Release();

    // Results that are not in the journal yet, only in memory.
    int PendingCount() const;
    // Results of runs that ended without saving (this run's own not counted), read from the
    // file even when it cannot be written; 0 when it cannot be read.
    int UnsavedCount();

    // A gage study as it was set up, and each value measured in it (sent to the results server
    // as the measurements are).
    void RecordGageStudy(const GageStudyRecord &study);
    void RecordGageValue(const GageValueRecord &value);

    // An open/short correction of the meter at the frequency (Hz), finished at `at` (UTC ms).
    void RecordCorrection(double frequency, qint64 at);
    // The MES was asked about a board's serial at `at` and the board started without its
    // pass: outcome and why.
    void RecordValidation(const QString &serial, const QString &outcome, const QString &message, qint64 at);

    // The last correction at each frequency on this station (UTC ms), those still in memory
    // included.
    std::map<double, qint64> Corrections();

signals:
    // After every commit that stored measurements: a reader of the outbox may look now.
    void Committed();
    // After every commit that stored outbox messages.
    void MessagesCommitted();
    // One message per fault episode, naming the file and the reason.
    void Problem(const QString &message);

private:
    struct Op {
        enum class Kind { Session, Measurement, Save, State, Board, Message, Correction, Validation, GageStudy, GageValue, Image } kind;
        QString uuid;
        JournalEntry entry;               // Measurement
        WorkbookIdentity workbook;        // Session; Save: path and sha256
        int rowCount = 0;                 // Session
        qint64 at = 0;                    // Session: opened_at; Save: saved_at
        int uptoSeq = 0;                  // Save
        QString state;                    // State
        Board board;                      // Board
        OutboxMessage message;            // Message
        double frequency = 0;             // Correction (its time in `at`)
        GageStudyRecord gageStudy{};      // GageStudy
        GageValueRecord gageValue{};      // GageValue
    };
    enum class Failure { None, Busy, Corrupt, NotWriting };

    bool TryOpen();
    void Close();
    bool Replaced();
    void SetAside(const QString &reason);
    Failure Classify(int sqliteCode) const;
    bool Flush();
    bool Apply(const Op &op, QString *error, int *code);
    void Fail(Failure failure, const QString &reason, int sqliteCode = 0);
    void Purge();

    struct Statements;
    bool Prepare();

    QString m_folder;
    Options m_options;
    QString m_connection;
    std::unique_ptr<Statements> m_sql; // prepared once per connection
    bool m_open = false;
    bool m_writing = false;
    bool m_told = false;     // the operator was told of the present fault
    int m_busyInARow = 0;
    bool m_retryDue = false; // a locked commit is tried again by itself
    bool m_holding = false;  // inside BeginRestore/EndRestore
    bool m_settingAside = false;
    bool m_warnedRemote = false;
    quint64 m_file = 0; // the file the connection has open (device and inode)

    QString m_uuid;
    int m_seq = 0;
    std::unique_ptr<QLockFile> m_lock;
    // Every operation since the last session began (and any not written before it); the first
    // m_done are in the file. A journal made anew takes them all again.
    std::vector<Op> m_ops;
    size_t m_done = 0;
};
