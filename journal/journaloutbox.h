#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "gage/gagestudy.h"

// Which file a path names now (device and inode; 0 when there is none): a journal set aside
// and made anew is another file under the same name.
quint64 FileIdentity(const QString &path);

// One measurement of the journal that waits for a sink, with what its session says of it.
struct OutboxRow {
    qint64 id = 0;
    int seq = 0;
    int sheetRow = 0;
    QString loc, actValue, actUnit, verdict;
    qint64 measuredAt = 0;  // UTC ms
    QString sessionUuid, station, workbookPath, workbookSha256;
    // The row as judged (null: none, as rows journaled before they were kept).
    QVariant valueNum;
    QString stdValue, minValue, maxValue, unit, source;
    // The conditions a meter value was measured under and its second value; empty or none when
    // the row has none (a typed value, a row of an older journal).
    QString function, secondary, secondaryName, note;
    std::optional<double> frequency, level, bias;
    QVariant boardSerial, attempt, operatorName; // NULL for a result without a board
    // The measurement's identity: the one it was journaled with, or for a row of an older
    // journal the one its session and seq give it.
    QString uuid;
    std::optional<double> x, y;  // where the part stands on the board; none when not known
    // What the row was checked for, why a visual check was NG, the picture kept with the verdict;
    // empty for rows of journals before them.
    QString checkKind, reason, imageSha256, imageName;
};

// One board of the journal whose latest change waits for a sink. Times are UTC ms; finished and
// the sign-off are NULL while there is none.
struct OutboxBoard {
    qint64 id = 0;
    qint64 revision = 0; // the change this is; a mark applies to it alone
    QString station, serial;
    int attempt = 1;
    QString workbookSha256, operatorName;
    qint64 started = 0;
    QVariant finished, signedBy, decision, comment;
    QVariant result, measured, total; // NULL while the board has none
    QVariant signatures, signedAt; // the JSON array and the first one's time; NULL while unsigned
    QVariantList fai;              // the first-article fields in the order of FaiFields(), then the instrument
                                   // and its corrections; NULL where not given
};

// A gage study, or one value of it, that waits for a sink.
struct OutboxGageStudy {
    qint64 id = 0;
    QString station;
    GageStudyRecord study;
};
struct OutboxGageValue {
    qint64 id = 0;
    QString station;
    GageValueRecord value;
};

// What became of a row sent: 1 the sink has it, -1 the sink refused it (error says why).
struct OutboxMark {
    qint64 id;
    int synced;
    QString error;
};

// One message of the CFX outbox that waits for the broker, as it was made.
struct OutboxMessageRow {
    qint64 id = 0;
    QString uniqueId, name;
    QByteArray body;
    qint64 createdAt = 0;  // UTC ms
};

// The journal read as an outbox by a thread of its own: a connection of its own to the journal
// file, made and used in the thread that calls it. The journal's tables are read and marked here
// and nowhere else outside the journal.
class JournalOutbox {
public:
    explicit JournalOutbox(QString journalPath, bool readOnly = false);
    ~JournalOutbox();
    JournalOutbox(const JournalOutbox &) = delete;
    JournalOutbox &operator=(const JournalOutbox &) = delete;

    QString Path() const { return m_path; }
    // (Re)opens the file when it is there and is not the one open; false while there is none.
    bool Open();
    void Close();
    // The oldest rows that wait, in journal order; false when the journal cannot be read now.
    bool Waiting(int limit, std::vector<OutboxRow> &rows);
    // Marks sent and refused rows in one transaction; false when the journal cannot be written now.
    bool Mark(const std::vector<OutboxMark> &marks);
    // How many rows wait; -1 when the journal cannot be read.
    int WaitingCount();
    // The boards whose latest change waits, oldest first (none in a journal of a version before
    // boards); false when the journal cannot be read now.
    bool WaitingBoards(int limit, std::vector<OutboxBoard> &boards);
    // The gage studies and values that wait, oldest first (none in a journal before them).
    bool WaitingGage(int limit, std::vector<OutboxGageStudy> &studies, std::vector<OutboxGageValue> &values);
    // Marks a study (values false) or a value as sent or refused.
    bool MarkGage(bool values, const OutboxMark &mark);
    // Marks one board's change as sent or refused, unless it has changed again since.
    bool MarkBoard(const OutboxMark &mark, qint64 revision);

    // The CFX messages: the oldest that wait with an id above afterId, in journal order; false
    // when the journal cannot be read now (or has no outbox yet).
    bool WaitingMessages(qint64 afterId, int limit, std::vector<OutboxMessageRow> &rows);
    // 1: the broker accepted it; -1: it rejected it, error says why. Only the message's small row
    // is written, never its body.
    bool MarkMessage(qint64 id, int sent, const QString &error);
    int WaitingMessageCount();

private:
    QString m_path;
    QString m_name;
    bool m_readOnly;
    quint64 m_file = 0;
    bool m_boards = false; // the file has the boards' table and columns
    bool m_signatures = false; // and the boards' signatures
    bool m_results = false;    // and the boards' results and counts
    bool m_gage = false;   // the file has the gage studies' tables
    bool m_identities = false; // the file has the measurements' own identities
    bool m_positions = false;  // the file has the parts' X and Y
    bool m_visual = false;    // the journal keeps what rows are checked for and their pictures
};
