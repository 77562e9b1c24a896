/*
 * Moves unsent boards, gage studies and measurements from the journal's outbox to a PostgreSQL
 * server, one batch per pass. Start makes the timers, the outbox and the named connection; after
 * that Wake, the timers and a full batch lead through QueueDrain to Drain and DrainOnce. A pass
 * reads what waits, opens the server if needed, sends boards, then gage data, then measurements,
 * and writes the outcome back as marks, 1 for sent and -1 for refused. It ends in Succeeded, which
 * resets the retry pause, or in Failed or BackOff, which start a growing one. Passes share one
 * connection and its prepared statements, and Stop must release those before it removes the
 * connection.
 */
#include "results/replicationworker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QThread>
#include <QVariant>
#include <cmath>
#include <algorithm>

#include "results/resultssettings.h"
#include "results/serverschema.h"


// Sorts an error by its SQLSTATE prefix, and by the message text when there is none. The result
// decides what happens to the rows: Rejected sets one aside, while Connection and Persistent keep
// them waiting and pause the worker.
ServerFault ClassifyServerError(const QString &sqlState, const QString &text)
{
    // Class 22 is bad data and class 23 a broken constraint, so 23505 (a duplicate key) ends here.
    // Sending the same row again would fail the same way.
    if (sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23")))
        return ServerFault::Rejected;
    // Class 08 is a connection error, and 57P covers shutdown states such as 57P01. The prefix is
    // 57P and not 57, so 57014, a cancelled query, falls through to Persistent.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P")))
        return ServerFault::Connection;
    // Every other state is Persistent, including the 42501 and 42P01 that EnsureSchema sets
    // itself.
    if (!sqlState.isEmpty())
        return ServerFault::Persistent;
    // A failed connection carries no SQLSTATE, only libpq's text: the server's refusals of this
    // station (which another try will not change) are told apart from a server that is away.
    static const char *const kRefusals[] = {
        "password authentication failed", "no password supplied", "authentication failed",
        "does not exist", "no pg_hba.conf entry", "permission denied", "certificate",
        "invalid connection option", "invalid sslmode", "SSL is not enabled",
    };
    // A text such as 'database "x" does not exist' matches and is Persistent; "Connection refused"
    // matches nothing and falls through to Connection.
    for (const char *r : kRefusals) {
        if (text.contains(QLatin1String(r), Qt::CaseInsensitive))
            return ServerFault::Persistent;
    }
    return ServerFault::Connection;
}

// With a base of 250 and a cap of 30000, the random part is 0 to 50, so the pause is 200 to 250 ms
// and the next base 500. Repeated calls give the bases 250, 500, 1000, 2000, 4000, 8000, 16000 and
// then 30000, where the pause is 24000 to 30000 ms.
RetryPause NextRetryPause(int baseMs, int capMs, quint32 random)
{
    const int base = std::min(baseMs, capMs);
    // The + 1 lets the full fifth be drawn and keeps the divisor from being zero for a base below
    // 5.
    const int pause = base - static_cast<int>(random % static_cast<quint32>(base / 5 + 1));
    // The doubling is done in 64 bits, so a large base cannot overflow before the cap is applied.
    return {pause, static_cast<int>(std::min<qint64>(capMs, 2LL * base))};
}


ReplicationWorker::ReplicationWorker(ReplicationOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // Qt keeps connections in one process-wide table by name. The object's address makes the name
    // unique among living workers, so two of them never replace each other's connection.
    const QString id = QString::number(reinterpret_cast<quintptr>(this), 16);
    m_serverName = QStringLiteral("ketrin-replication-server-") + id;
    // Reads m_options, since the parameter was moved from in the initializer list.
    m_backoffMs = m_options.backoffFirstMs;
}

ReplicationWorker::~ReplicationWorker()
{
    // Stop sets m_stopping, so a worker that was already stopped is not torn down a second time.
    if (!m_stopping)
        Stop();
}

// Runs in the worker's thread: a QTimer must be started, and a QSqlDatabase connection used, in
// the thread it belongs to. Until this has run the timers are null, which is why Wake and Stop
// test them.
void ReplicationWorker::Start()
{
    m_backoff = new QTimer(this);
    m_backoff->setSingleShot(true);
    // The end of a pause goes straight to QueueDrain. While it lasts, Wake does nothing, so
    // neither the poll nor new rows can shorten it.
    connect(m_backoff, &QTimer::timeout, this, &ReplicationWorker::QueueDrain);
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &ReplicationWorker::Wake);
    m_poll = new QTimer(this);
    // Also finds rows another Ketrin on this journal wrote, and a restore's rows.
    connect(m_poll, &QTimer::timeout, this, &ReplicationWorker::Wake);
    m_poll->start(m_options.idlePollMs);

    // The journal's outbox on a connection of this thread.
    m_outbox = std::make_unique<JournalOutbox>(m_options.journalPath);
    {
        // The connection is only registered here; OpenServer opens it. The inner block drops the
        // handle at once, because Qt wants no handle left when Stop removes the connection.
        QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_serverName);
        server.setConnectOptions(m_options.connectOptions);
    }
    // The first pass goes to the server even with an empty journal, because m_reachedOnce is still
    // false. The station's status is thus known soon after the start.
    QueueDrain();
}

void ReplicationWorker::Wake()
{
    if (m_stopping || (m_backoff && m_backoff->isActive()))
        return;
    QueueDrain();
}

void ReplicationWorker::QueueDrain()
{
    // Folds any number of requests into one waiting pass. Ten wakes in a row lead to a single
    // Drain, which reads whatever is in the journal by then.
    if (m_drainQueued || m_stopping)
        return;
    m_drainQueued = true;
    // A zero timer goes through the event loop, so a queued Stop gets its turn between two passes
    // even when a long backlog is being sent.
    QTimer::singleShot(0, this, &ReplicationWorker::Drain);
}

void ReplicationWorker::Stop()
{
    // Set first, so that a Drain already waiting in the event loop returns without touching what
    // is released below.
    m_stopping = true;
    if (m_backoff)
        m_backoff->stop();
    if (m_poll)
        m_poll->stop();
    if (m_idle)
        m_idle->stop();
    // The queries hold on to the connection and have to go before it is closed and removed; Qt
    // warns of a connection still in use otherwise.
    m_insert.reset();
    m_upsertBoard.reset();
    // False when Start never ran or the connection is already removed. The second argument of
    // database() keeps the lookup from opening the connection just to close it.
    if (QSqlDatabase::contains(m_serverName)) {
        QSqlDatabase::database(m_serverName, false).close();
        QSqlDatabase::removeDatabase(m_serverName);
    }
    m_outbox.reset();
    // Quits the event loop only when called in the worker's own thread and when that is not the
    // application's thread, whose loop would otherwise end with the worker.
    if (QThread::currentThread() == thread() && thread() != QCoreApplication::instance()->thread())
        thread()->quit();
}

// Returns true with an open connection whose tables have been accepted. m_schemaReady belongs to
// the current connection and is cleared by CloseServer; m_schemaChecked outlives reconnects and is
// cleared by a persistent failure in Failed.
bool ReplicationWorker::OpenServer(QSqlError *error)
{
    QSqlDatabase server = QSqlDatabase::database(m_serverName, false);
    if (server.isOpen() && m_schemaReady)
        return true;
    if (!server.isOpen() && !server.open()) {
        *error = server.lastError();
        return false;
    }
    // The tables are checked once: a connection opened again (idle, lost, another host of the
    // list) needs no second look until the server refuses something for good.
    if (!m_schemaChecked && !EnsureSchema(error)) {
        // Closed again so that the next try starts from a fresh connection and repeats the check.
        CloseServer();
        return false;
    }
    m_schemaChecked = true;
    m_schemaReady = true;
    return true;
}

// Compares the installed version with the one this code needs. A newer one passes, 0 means no
// tables, and a negative one means the version could not be read, with the cause in text. The
// errors made here carry an SQLSTATE on purpose: without one, ClassifyServerError would judge by
// the wording, and the message about missing tables would count as a lost connection.
bool ReplicationWorker::EnsureSchema(QSqlError *error)
{
    // A station makes nothing on the server: the tables and the rights are the administrator's.
    QSqlDatabase server = QSqlDatabase::database(m_serverName, false);
    QString text;
    const int version = ServerSchema::InstalledVersion(server, &text);
    if (version < 0) {
        *error = QSqlError(QString(), text, QSqlError::StatementError, QStringLiteral("42501"));
        return false;
    }
    if (version >= ServerSchema::kVersion)
        return true;
    text = version == 0
        ? tr("the results server has no Ketrin tables yet: its administrator makes them once with ketrin-schema")
        : tr("the results server's Ketrin tables are of version %1, this station needs version %2: its "
             "administrator runs ketrin-schema once")
              .arg(version)
              .arg(ServerSchema::kVersion);
    *error = QSqlError(QString(), text, QSqlError::StatementError, QStringLiteral("42P01"));
    return false;
}

// Keeps the connection registered, so OpenServer can open it again under the same name. The
// prepared queries are dropped because a statement prepared in one server session does not exist
// in the next; Insert and SendBoards prepare anew when they find null.
void ReplicationWorker::CloseServer()
{
    m_insert.reset();
    m_upsertBoard.reset();
    m_schemaReady = false;
    QSqlDatabase::database(m_serverName, false).close();
}

// Appends the waiting rows to rows in the outbox's order. False means the journal could not be
// read, while true with no rows means that nothing waits.
bool ReplicationWorker::ReadBatch(std::vector<Row> &rows)
{
    std::vector<OutboxRow> waiting;
    if (!m_outbox->Waiting(m_options.batchSize, waiting))
        return false;
    for (OutboxRow &w : waiting) {
        Row r;
        r.id = w.id;
        r.seq = w.seq;
        r.sheetRow = w.sheetRow;
        r.loc = std::move(w.loc);
        r.actValue = std::move(w.actValue);
        r.actUnit = std::move(w.actUnit);
        r.verdict = std::move(w.verdict);
        r.measuredAt = w.measuredAt;
        // The names cross over here: uuid takes the session's uuid, while identity takes the
        // measurement's own.
        r.uuid = std::move(w.sessionUuid);
        r.identity = std::move(w.uuid);
        r.station = w.station.isEmpty() ? m_options.station : w.station;
        // Only the file name goes to the server; the station's local path stays out of the row.
        r.workbookName = QFileInfo(w.workbookPath).fileName();
        r.sha256 = std::move(w.workbookSha256);
        r.valueNum = std::move(w.valueNum);
        r.stdValue = std::move(w.stdValue);
        r.minValue = std::move(w.minValue);
        r.maxValue = std::move(w.maxValue);
        r.unit = std::move(w.unit);
        r.source = std::move(w.source);
        r.boardSerial = std::move(w.boardSerial);
        r.attempt = std::move(w.attempt);
        r.operatorName = std::move(w.operatorName);
        r.function = std::move(w.function);
        r.frequency = w.frequency;
        r.level = w.level;
        r.bias = w.bias;
        r.x = w.x;
        r.y = w.y;
        r.secondary = std::move(w.secondary);
        r.secondaryName = std::move(w.secondaryName);
        r.note = std::move(w.note);
        r.checkKind = std::move(w.checkKind);
        r.reason = std::move(w.reason);
        r.imageSha256 = std::move(w.imageSha256);
        r.imageName = std::move(w.imageName);
        rows.push_back(std::move(r));
    }
    return true;
}

namespace {
// One text element of a PostgreSQL array literal: quoted, its quotes and backslashes escaped.
// The server's texts cannot hold NUL (the driver would cut the statement there): it travels as
// U+FFFD, the replacement character; the journal keeps the original.
QString QuotedElement(QString v)
{
    v.replace(QChar(0), QChar(0xFFFD));
    // Backslashes must be doubled before quotes are escaped, or the backslash added for a quote
    // would be doubled too and the quote would end the element early. The text a"b\c becomes
    // "a\"b\\c". The outer quotes also keep commas, braces and the word NULL plain text.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// A PostgreSQL array literal of texts. A null text is NULL in a column that may hold none, else
// the empty text.
QString TextArray(const QStringList &values, bool nullable = false)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        // With nullable set, a null text gives NULL but an empty one still gives "", so the two
        // stay distinct on the server.
        if (nullable && values[i].isNull()) {
            out += QStringLiteral("NULL");
            continue;
        }
        out += QuotedElement(values[i]);
    }
    return out + QLatin1Char('}');
}

// Numbers at full precision; a null or non-finite one is NULL.
QString DoubleArray(const QVariantList &values)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        bool ok = false;
        const double v = values[i].toDouble(&ok);
        // Seventeen significant digits bring a double back exactly. What cannot be sent becomes
        // NULL and is not skipped, since a missing element would shift the later values onto the
        // wrong rows.
        out += !values[i].isNull() && ok && std::isfinite(v) ? QString::number(v, 'g', 17) : QStringLiteral("NULL");
    }
    return out + QLatin1Char('}');
}

// The same with NULL for an empty text (a value the row does not have).
QString NullableTextArray(const QStringList &values)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        // Unlike TextArray with nullable set, this makes no difference between null and empty:
        // both become NULL.
        if (values[i].isEmpty()) {
            out += QStringLiteral("NULL");
            continue;
        }
        out += QuotedElement(values[i]);
    }
    return out + QLatin1Char('}');
}

// Here the missing value is an empty optional, so 1000 followed by none gives {1000,NULL}.
QString NullableNumberArray(const std::vector<std::optional<double>> &values)
{
    QString out = QStringLiteral("{");
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? QStringLiteral(",") : QString())
            + (values[i] ? QString::number(*values[i], 'g', 17) : QStringLiteral("NULL"));
    return out + QLatin1Char('}');
}

// For integer columns in which every row has a value; there is no way to express NULL.
template <typename T> QString NumberArray(const std::vector<T> &values)
{
    QString out = QStringLiteral("{");
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? QStringLiteral(",") : QString()) + QString::number(values[i]);
    return out + QLatin1Char('}');
}

// The same for values that may be NULL: a null QVariant is the unquoted NULL of the literal.
QString NullableArray(const std::vector<QVariant> &values, bool numbers)
{
    // With numbers set the values go through toLongLong and stay unquoted, as for attempt;
    // otherwise they are quoted and escaped as texts.
    QString out = QStringLiteral("{");
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        if (values[i].isNull()) {
            out += QStringLiteral("NULL");
        } else if (numbers) {
            out += QString::number(values[i].toLongLong());
        } else {
            out += QuotedElement(values[i].toString());
        }
    }
    return out + QLatin1Char('}');
}
}

// Sends rows [first, first + count) with one execution. Element i of every array belongs to the
// same row, so each row must add exactly one element to each list. As the statement is a single
// transaction, a failure leaves none of the range on the server, which is what lets Isolate send
// parts of it again.
bool ReplicationWorker::Insert(const std::vector<Row> &rows, size_t first, size_t count, QSqlError *error)
{
    // The batch travels as one array per column: one statement, one round trip, one server
    // transaction, whatever the number of rows.
    if (!m_insert) {
        m_insert = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_serverName, false));
        if (!m_insert->prepare(QLatin1String(ServerSchema::kInsertBatch))) {
            *error = m_insert->lastError();
            // A query that failed to prepare is dropped, so the next call prepares again and does
            // not run a broken one.
            m_insert.reset();
            return false;
        }
    }
    QStringList station, sha, name, loc, value, unit, verdict, uuid, identity, function, secondary, secondaryName, note, stdValue,
        minValue, maxValue, rowUnit, source, checkKind, reason, imageSha256, imageName;
    QVariantList valueNum;
    std::vector<std::optional<double>> frequency, level, bias, x, y;
    std::vector<int> sheetRow, seq;
    std::vector<qint64> measuredAt;
    std::vector<QVariant> boardSerial, attempt, operatorName;
    for (size_t i = first; i < first + count; ++i) {
        const Row &r = rows[i];
        station << r.station;
        sha << r.sha256;
        sheetRow.push_back(r.sheetRow);
        // The stored time, never the clock: a resend carries the key of the first send.
        measuredAt.push_back(r.measuredAt);
        name << r.workbookName;
        loc << r.loc;
        value << r.actValue;
        unit << r.actUnit;
        verdict << r.verdict;
        uuid << r.uuid;
        identity << r.identity;
        seq.push_back(r.seq);
        function << r.function;
        frequency.push_back(r.frequency);
        level.push_back(r.level);
        bias.push_back(r.bias);
        secondary << r.secondary;
        secondaryName << r.secondaryName;
        note << r.note;
        valueNum << r.valueNum;
        stdValue << r.stdValue;
        minValue << r.minValue;
        maxValue << r.maxValue;
        rowUnit << r.unit;
        source << r.source;
        boardSerial.push_back(r.boardSerial);
        attempt.push_back(r.attempt);
        operatorName.push_back(r.operatorName);
        x.push_back(r.x);
        y.push_back(r.y);
        checkKind << r.checkKind;
        reason << r.reason;
        imageSha256 << r.imageSha256;
        imageName << r.imageName;
    }
    // Binding is by position: this order must match the parameters of kInsertBatch, and a new
    // column has to be added at the same place in both.
    for (const QString &v : {TextArray(station), TextArray(sha), NumberArray(sheetRow), NumberArray(measuredAt),
                             TextArray(name), TextArray(loc), TextArray(value), TextArray(unit), TextArray(verdict),
                             TextArray(uuid), NumberArray(seq), NullableTextArray(function), NullableNumberArray(frequency),
                             NullableNumberArray(level), NullableNumberArray(bias), NullableTextArray(secondary),
                             NullableTextArray(secondaryName), NullableTextArray(note), DoubleArray(valueNum),
                             TextArray(stdValue, true), TextArray(minValue, true), TextArray(maxValue, true),
                             TextArray(rowUnit, true), TextArray(source, true),
                             NullableArray(boardSerial, false), NullableArray(attempt, true),
                             NullableArray(operatorName, false), TextArray(identity), NullableNumberArray(x),
                             NullableNumberArray(y), NullableTextArray(imageSha256), NullableTextArray(imageName),
                             NullableTextArray(checkKind), NullableTextArray(reason)})
        m_insert->addBindValue(v);
    if (m_insert->exec())
        return true;
    *error = m_insert->lastError();
    return false;
}

bool ReplicationWorker::WriteMarks(const std::vector<Mark> &marks)
{
    std::vector<OutboxMark> outbox;
    for (const Mark &m : marks)
        outbox.push_back({m.id, m.synced, m.error});
    return m_outbox->Mark(outbox);
}

// Sends each board by itself, so a refusal concerns one board and needs no splitting. When it
// returns false, a pause has already been started by Failed or BackOff, and the caller just leaves
// the pass.
bool ReplicationWorker::SendBoards(const std::vector<OutboxBoard> &boards)
{
    if (boards.empty())
        return true;
    if (!m_upsertBoard) {
        m_upsertBoard = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_serverName, false));
        if (!m_upsertBoard->prepare(QLatin1String(ServerSchema::kUpsertBoard))) {
            // The error is copied out first, because the query that holds it is destroyed on the
            // next line.
            const QSqlError error = m_upsertBoard->lastError();
            m_upsertBoard.reset();
            Failed(ClassifyServerError(error.nativeErrorCode(), ServerErrorText(error)), ServerErrorText(error));
            return false;
        }
    }
    for (const OutboxBoard &b : boards) {
        const QVariant values[] = {b.station.isEmpty() ? m_options.station : b.station,
                                   b.serial, b.attempt, b.workbookSha256, b.operatorName, b.started, b.finished,
                                   b.signedBy, b.decision, b.comment, b.result, b.measured, b.total,
                                   b.signatures, b.signedAt};
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
            m_upsertBoard->bindValue(i, values[i]);
        // The fifteen values above take positions 0 to 14, so the first entry of fai goes to
        // position 15.
        for (int i = 0; i < b.fai.size(); ++i)
            m_upsertBoard->bindValue(static_cast<int>(std::size(values)) + i, b.fai[i]);
        OutboxMark mark{b.id, 1, QString()};
        if (!m_upsertBoard->exec()) {
            const QSqlError error = m_upsertBoard->lastError();
            const ServerFault fault = ClassifyServerError(error.nativeErrorCode(), ServerErrorText(error));
            if (fault != ServerFault::Rejected) {
                Failed(fault, ServerErrorText(error));
                return false;
            }
            // A board refused for its data is marked -1 with state and text, and the loop goes on
            // with the next one.
            mark = {b.id, -1, error.nativeErrorCode() + QStringLiteral(": ") + ServerErrorText(error)};
        }
        // Only the revision that was sent is marked: a change made meanwhile goes on the next pass.
        if (!m_outbox->MarkBoard(mark, b.revision)) {
            // The journal failed here, not the server, so the connection stays open and no offline
            // status is sent; the pass is only tried again later.
            BackOff();
            return false;
        }
    }
    return true;
}

bool ReplicationWorker::SendGage(const std::vector<OutboxGageStudy> &studies, std::vector<OutboxGageValue> values)
{
    if (studies.empty() && values.empty())
        return true;
    QSqlQuery q(QSqlDatabase::database(m_serverName, false));
    // Sends and marks one study or value. True also covers a row refused for its data, which is
    // set aside with -1; false means a pause is already running and the pass must end.
    auto send = [&](bool isValue, qint64 id, const char *sql, const QVariantList &binds) {
        OutboxMark mark{id, 1, QString()};
        q.prepare(QLatin1String(sql));
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            const ServerFault fault = ClassifyServerError(error.nativeErrorCode(), ServerErrorText(error));
            if (fault != ServerFault::Rejected) {
                Failed(fault, ServerErrorText(error));
                return false;
            }
            mark = {id, -1, error.nativeErrorCode() + QStringLiteral(": ") + ServerErrorText(error)};
        }
        if (!m_outbox->MarkGage(isValue, mark)) {
            BackOff();
            return false;
        }
        return true;
    };
    // Empty texts and missing numbers are bound as typed nulls, so the server gets NULL and not an
    // empty text or a zero.
    auto orNull = [](const QString &t) { return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t); };
    auto number = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); };
    // The studies first; their values then, once the studies are marked sent.
    for (const OutboxGageStudy &g : studies) {
        const GageStudyRecord &s = g.study;
        if (!send(false, g.id, ServerSchema::kInsertGageStudy,
                  {g.station.isEmpty() ? m_options.station : g.station, s.uuid, s.name, orNull(s.workbookSha256),
                   s.sheetRow > 0 ? QVariant(s.sheetRow) : QVariant(QMetaType(QMetaType::Int)), orNull(s.loc), orNull(s.unit),
                   number(s.lsl), number(s.usl), s.parts, s.operators, s.trials, s.started}))
            return false;
    }
    // The values read together with the studies are dropped and read again now that the studies
    // are marked. Studies that turn up in this second read land in none and are left for a later
    // pass.
    if (!studies.empty()) {
        std::vector<OutboxGageStudy> none;
        values.clear();
        if (!m_outbox->WaitingGage(m_options.batchSize, none, values)) {
            BackOff();
            return false;
        }
    }
    for (const OutboxGageValue &g : values) {
        const GageValueRecord &v = g.value;
        if (!send(true, g.id, ServerSchema::kInsertGageValue,
                  {g.station.isEmpty() ? m_options.station : g.station, v.studyUuid, v.part, v.operatorName, v.trial, v.value,
                   v.measuredAt}))
            return false;
    }
    // A full batch: more may wait.
    if (static_cast<int>(values.size()) >= m_options.batchSize || static_cast<int>(studies.size()) >= m_options.batchSize)
        QueueDrain();
    return true;
}

// Finds the refused rows by bisection, left half first to keep the journal's order. With 8 rows of
// which row 5 (from 0) is bad, it sends 0-7, 0-3, 4-7, 4-5, 4, 5 and 6-7: seven rows end in marks
// and row 5 in suspects. count must be at least 1, which DrainOnce ensures by leaving early when
// there are no rows.
bool ReplicationWorker::Isolate(const std::vector<Row> &rows, size_t first, size_t count, std::vector<Mark> &marks,
                                std::vector<Suspect> &suspects, QSqlError *lost)
{
    QSqlError error;
    if (Insert(rows, first, count, &error)) {
        for (size_t i = first; i < first + count; ++i)
            marks.push_back({rows[i].id, 1, QString()});
        return true;
    }
    const QString text = ServerErrorText(error);
    const ServerFault fault = ClassifyServerError(error.nativeErrorCode(), text);
    // A lost connection says nothing about the rows, so the range is neither marked nor split.
    if (fault == ServerFault::Connection) {
        *lost = error;
        return false;
    }
    if (count == 1) {
        const QString state = error.nativeErrorCode();
        suspects.push_back({rows[first].id, fault, state.isEmpty() ? text : state + QStringLiteral(": ") + text, text});
        return true;
    }
    // From two rows up both halves hold at least one, so the recursion ends; 5 rows split into 2
    // and 3.
    const size_t half = count / 2;
    // If the left half loses the connection, the right one is not tried. What was sent until then
    // stays in marks for the caller to write.
    return Isolate(rows, first, half, marks, suspects, lost)
        && Isolate(rows, first + half, count - half, marks, suspects, lost);
}

void ReplicationWorker::Drain()
{
    // Cleared before the pass, so that a QueueDrain made during it, after a full batch, can queue
    // the next one.
    m_drainQueued = false;
    // A pause may have begun after this pass was queued, for example when SendGage asked for
    // another pass and the marks of the measurements then failed.
    if (m_stopping || m_backoff->isActive())
        return;
    // Other threads read this through BusySinceMs. It is set back to 0 after DrainOnce whichever
    // way that returns.
    m_busySinceMs = QDateTime::currentMSecsSinceEpoch();
    DrainOnce();
    m_busySinceMs = 0;
}

void ReplicationWorker::DrainOnce()
{
    // What waits is read before the server is reached: a station with nothing to send holds no
    // connection of the server's (beyond the first, which checks the tables, and the idle time).
    const bool journal = m_outbox->Open();
    std::vector<OutboxBoard> boards;
    std::vector<OutboxGageStudy> studies;
    std::vector<OutboxGageValue> values;
    std::vector<Row> rows;
    if (journal && (!m_outbox->WaitingBoards(m_options.batchSize, boards)
                    || !m_outbox->WaitingGage(m_options.batchSize, studies, values) || !ReadBatch(rows))) {
        BackOff();  // the journal is busy or failing; the journal itself reports that
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QSqlDatabase server = QSqlDatabase::database(m_serverName, false);
    // Remembered here because values is moved into SendGage before the question is asked.
    const bool gageValues = !values.empty();
    if (boards.empty() && studies.empty() && values.empty() && rows.empty() && m_reachedOnce) {
        // Rows that come later open the connection again, without a second look at the tables.
        if (server.isOpen() && now - m_lastActiveMs >= m_options.idleDisconnectMs)
            CloseServer();
        Succeeded(0, 0);
        return;
    }
    QSqlError error;
    const bool wasOpen = server.isOpen();
    if (!OpenServer(&error)) {
        Failed(ClassifyServerError(error.nativeErrorCode(), ServerErrorText(error)), ServerErrorText(error));
        return;
    }
    m_reachedOnce = true;
    // A connection just opened counts as active. With the old time left in place, the next empty
    // pass would find the idle time long over and close it at once.
    if (!wasOpen)
        m_lastActiveMs = now;
    ArmIdle();
    if (!journal)
        return;  // no journal yet: the poll looks again
    if (!SendBoards(boards) || !SendGage(studies, std::move(values)))
        return;
    if (!boards.empty() || !studies.empty() || gageValues)
        m_lastActiveMs = QDateTime::currentMSecsSinceEpoch();
    if (rows.empty()) {
        Succeeded(0, 0);
        return;
    }

    std::vector<Mark> marks;
    // The usual case: the whole batch goes in one statement, and the splitting below is paid for
    // only after a refusal.
    if (Insert(rows, 0, rows.size(), &error)) {
        for (const Row &r : rows)
            marks.push_back({r.id, 1, QString()});
    } else {
        const ServerFault fault = ClassifyServerError(error.nativeErrorCode(), ServerErrorText(error));
        if (fault == ServerFault::Connection) {
            Failed(fault, ServerErrorText(error));
            return;
        }
        // A batch refused as a whole is split until the rows the server refuses are alone; they
        // are set aside and the others go. A refusal that is no row's own (the schema, the
        // station's rights) refuses every row alike: then only the rows refused for their data
        // are set aside, and the others wait.
        std::vector<Suspect> suspects;
        QSqlError lost;
        const bool reached = Isolate(rows, 0, rows.size(), marks, suspects, &lost);
        // Taken before the loop, which adds refused rows to marks as well. One accepted row shows
        // that the schema and the rights work, so even a Persistent refusal then counts as that
        // row's own and is set aside. With no row accepted, the first such refusal becomes general
        // and stops the pass.
        const bool anySent = !marks.empty();
        const Suspect *general = nullptr;
        for (const Suspect &x : suspects) {
            if (x.fault == ServerFault::Rejected || (reached && anySent))
                marks.push_back({x.id, -1, x.error});
            else if (!general)
                general = &x;
        }
        if (!reached || general) {
            // Written although the pass has failed, so that rows already sent or refused for their
            // data do not go again after the pause.
            WriteMarks(marks);
            const QString text = reached ? general->text : ServerErrorText(lost);
            Failed(reached ? general->fault : ServerFault::Connection, text);
            return;
        }
    }
    // Marked only now, after the server's commit and outside any network call.
    if (!WriteMarks(marks)) {
        BackOff();
        return;
    }
    // With 100 marks of which 2 are -1, this reports 98 sent and 2 rejected. The pass still counts
    // as a success, since the server answered.
    int rejected = 0;
    for (const Mark &m : marks)
        rejected += m.synced < 0;
    m_lastActiveMs = QDateTime::currentMSecsSinceEpoch();
    ArmIdle();
    Succeeded(static_cast<int>(marks.size()) - rejected, rejected);
    // A full batch suggests that more rows wait, so the next pass follows at once; after a shorter
    // one the worker waits for Wake or the poll.
    if (static_cast<int>(rows.size()) == m_options.batchSize)
        QueueDrain();
}

// Each call restarts the single-shot timer and so moves the deadline back. The timer closes
// nothing itself: it calls Wake, and DrainOnce compares the times.
void ReplicationWorker::ArmIdle()
{
    // Looks again once the idle time has passed: the connection goes then unless rows came.
    m_idle->start(std::max(0, m_options.idleDisconnectMs));
}

// Also called with 0, 0 when nothing was waiting: that resets the pause and the status but emits
// no Delivered.
void ReplicationWorker::Succeeded(int sent, int rejected)
{
    m_backoffMs = m_options.backoffFirstMs;
    m_lastSuccessMs = QDateTime::currentMSecsSinceEpoch();
    m_delivered += sent;
    if (sent || rejected)
        emit Delivered(sent, rejected);
    // Status is emitted on a change only. m_online starts as false, so the first success is
    // reported too.
    if (!m_online || !m_error.isEmpty()) {
        m_online = true;
        m_error.clear();
        emit Status(true, QString(), false);
    }
}

// Ends a pass the server refused or did not answer. The connection is closed in every case, so the
// next try starts with a new one.
void ReplicationWorker::Failed(ServerFault fault, const QString &serverText)
{
    // The server's own words for a station name that is not its login mean little to an operator.
    const QString message = serverText.contains(QLatin1String("row-level security"))
        ? tr("the results server refuses this station's rows: a station may only send rows under the name it logs "
             "in with, so the station name (results/station or KETRIN_STATION) must be that login (%1)")
              .arg(serverText)
        : serverText;
    ++m_failures;
    CloseServer();
    const bool persistent = fault == ServerFault::Persistent;
    if (persistent)
        m_schemaChecked = false;  // the tables may be what is wrong: the next connection looks
    // Retries that fail with the same text send one Status between them, although m_failures
    // counts each; a different text is reported again.
    if (m_online || m_error != message) {
        m_online = false;
        m_error = message;
        emit Status(false, message, persistent);
    }
    BackOff();
}

// Starts the pause and stores the next, longer base. Server and journal failures share that base,
// and it grows until Succeeded sets it back to backoffFirstMs.
void ReplicationWorker::BackOff()
{
    // Stations that lost the server together do not all come back in the same instant.
    const RetryPause p = NextRetryPause(m_backoffMs, m_options.backoffCapMs, QRandomGenerator::global()->generate());
    m_backoff->start(p.pauseMs);
    m_backoffMs = p.nextBaseMs;
}
