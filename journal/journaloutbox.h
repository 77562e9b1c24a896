#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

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
    // The conditions a meter value was measured under and its second value; empty or none when
    // the row has none (a typed value, a row of an older journal).
    QString function, secondary, secondaryName, note;
    std::optional<double> frequency, level, bias;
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
};
