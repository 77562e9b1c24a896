#pragma once

#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "journal/journaloutbox.h"

// What the worker needs: the journal it reads, the server it writes, and its pacing.
struct ReplicationOptions {
    QString journalPath;
    QString connectOptions;  // libpq keyword='value' pairs (PrepareServerConnection)
    QString station;         // for rows whose session names no station
    int batchSize = 100;
    int backoffFirstMs = 250;
    int backoffCapMs = 30000;
    int idlePollMs = 5000;
    // The connection is closed once nothing has waited for this long (results/idle_disconnect_s).
    int idleDisconnectMs = 60000;
};

// How a server error is handled.
enum class ServerFault {
    Connection,  // refused, lost, timed out, shutting down: reconnect with backoff
    Rejected,    // the row's data or a constraint: that row is marked and the queue goes on
    Persistent,  // password, database, schema, privilege, resources: back off, keep the rows, tell
};
ServerFault ClassifyServerError(const QString &sqlState, const QString &text);

// The pause before the next try, and the base of the one after: the base doubles up to the cap;
// each pause is up to a fifth shorter than its base, at random, and never longer than the cap.
struct RetryPause {
    int pauseMs;
    int nextBaseMs;
};
RetryPause NextRetryPause(int baseMs, int capMs, quint32 random);

// Sends the journal's unsent measurements to the results server, in journal order, in its own
// thread with its own connections: nothing the server does (down, crashed, frozen, a cut
// network) can make the thread that records an Enter wait. Rows are marked sent only after the
// server has committed them; a lost mark only means a resend, which the server drops by the
// measurement's own identity.
class ReplicationWorker : public QObject {
    Q_OBJECT
public:
    explicit ReplicationWorker(ReplicationOptions options, QObject *parent = nullptr);
    ~ReplicationWorker() override;

    // Readable from any thread, also while the worker is held up by a frozen server.
    qint64 LastSuccessMs() const { return m_lastSuccessMs.load(); }
    qint64 DeliveredRows() const { return m_delivered.load(); }
    int Failures() const { return m_failures.load(); }
    // When the pass now running began (0: idle): a pass that lasts means a server not answering.
    qint64 BusySinceMs() const { return m_busySinceMs.load(); }

public slots:
    void Start();  // opens the connections, creates the server's tables when missing, sends
    void Wake();   // new rows are in the journal; ignored while backing off
    void Stop();   // closes the connections and ends the thread's event loop

signals:
    void Status(bool online, const QString &error, bool persistent);
    void Delivered(int sent, int rejected);

private:
    struct Row {
        qint64 id = 0;
        int seq = 0;
        int sheetRow = 0;
        QString loc, actValue, actUnit, verdict, uuid, station, workbookName, sha256;
        QString identity; // the measurement's own uuid: the server's key
        qint64 measuredAt = 0;
        QVariant valueNum;  // null: none
        QString stdValue, minValue, maxValue, unit, source;  // null: none (rows of before)
        QVariant boardSerial, attempt, operatorName; // NULL for results without a board
        // The conditions and the secondary value; empty or none: NULL on the server.
        QString function, secondary, secondaryName, note;
        std::optional<double> frequency, level, bias;
        std::optional<double> x, y;  // where the part stands on the board
        // What the row was checked for, a visual NG's reason, the picture kept; empty: NULL.
        QString checkKind, reason, imageSha256, imageName;
    };
    struct Mark {
        qint64 id;
        int synced;
        QString error;
    };
    // A row the server refused when it went alone.
    struct Suspect {
        qint64 id;
        ServerFault fault;
        QString error; // as the journal keeps it: SQLSTATE and text
        QString text;  // the server's text
    };

    void QueueDrain();
    void Drain();
    void DrainOnce();
    bool OpenServer(QSqlError *error);
    bool EnsureSchema(QSqlError *error);
    void CloseServer();
    bool ReadBatch(std::vector<Row> &rows);
    bool Insert(const std::vector<Row> &rows, size_t first, size_t count, QSqlError *error);
    bool WriteMarks(const std::vector<Mark> &marks);
    // Sends the boards whose latest change is not on the server; false when the pass must stop.
    bool SendBoards(const std::vector<OutboxBoard> &boards);
    // Sends the gage studies and then the values of the studies sent; false when the pass must stop.
    bool SendGage(const std::vector<OutboxGageStudy> &studies, std::vector<OutboxGageValue> values);
    void ArmIdle();
    // Sends rows [first, first + count), halving what the server refuses down to single rows:
    // sent rows go into marks, refused single rows into suspects. False when the connection
    // was lost on the way (lost says how).
    bool Isolate(const std::vector<Row> &rows, size_t first, size_t count, std::vector<Mark> &marks,
                 std::vector<Suspect> &suspects, QSqlError *lost);
    void Succeeded(int sent, int rejected);
    void Failed(ServerFault fault, const QString &message);
    void BackOff();

    ReplicationOptions m_options;
    QString m_serverName;
    std::unique_ptr<JournalOutbox> m_outbox;  // made in the worker's thread
    bool m_schemaReady = false;
    bool m_schemaChecked = false;
    bool m_stopping = false;
    bool m_drainQueued = false;
    bool m_online = false;
    QString m_error;
    int m_backoffMs = 0;
    QTimer *m_backoff = nullptr;
    QTimer *m_poll = nullptr;
    QTimer *m_idle = nullptr;
    bool m_reachedOnce = false;  // the server's tables were checked once
    qint64 m_lastActiveMs = 0;   // when the connection was opened or last sent something
    std::unique_ptr<QSqlQuery> m_insert;  // prepared on this connection
    std::unique_ptr<QSqlQuery> m_upsertBoard;
    std::atomic<qint64> m_lastSuccessMs{0};
    std::atomic<qint64> m_delivered{0};
    std::atomic<int> m_failures{0};
    std::atomic<qint64> m_busySinceMs{0};
};
