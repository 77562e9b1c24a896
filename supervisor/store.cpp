/*
 * Reads measurements, boards and gage studies from a PostgreSQL results server and turns the rows
 * into the structs its callers show. A query starts with Connect, which gives the calling thread
 * its own connection and finds out which tables and columns the server has. The SQL is then built
 * from fragments that fit those features, with typed NULLs in place of absent columns, so that the
 * reading loops can rely on fixed column positions. What the caller asks for goes in as bound
 * values through Run, never as text. A failure returns false with the reason in *error; lists are
 * appended to, not cleared.
 */
#include "supervisor/store.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include "results/resultssettings.h"

namespace {
// Only a translation context: it lends tr() to the messages below. Its name is the context the
// translations are filed under, so renaming it would lose them.
class SupervisorStore {
    Q_DECLARE_TR_FUNCTIONS(SupervisorStore)
};

// A query that is run once: prepared, bound in order, forward only.
bool Run(QSqlQuery &q, const QString &sql, const QVariantList &binds, QString *error)
{
    // Has to come before exec(). The rows can then be read once, with next(), and are not kept in
    // memory behind the reader. With this driver a result should be read to its end, or dropped,
    // before another query runs on the same connection.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = ServerErrorText(q.lastError());
        return false;
    }
    // The placeholders are positional: the binds must stand in the order of the ? in the finished
    // text, and a value that is used twice must be given twice.
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = ServerErrorText(q.lastError());
        return false;
    }
    return true;
}

std::optional<double> OptionalDouble(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// A NULL time stays an invalid QDateTime, so callers can still tell it from a real one.
QDateTime Utc(const QVariant &v)
{
    QDateTime t = v.toDateTime();
    return t.isValid() ? t.toUTC() : t;
}

// Fragments of the SQL chosen by what the tables hold (never by data).
struct Sql {
    explicit Sql(const ResultsStore::Features &f) : f(f) {}
    // A reference, not a copy: the Features must outlive this object. The callers here keep both
    // in the same function.
    const ResultsStore::Features &f;
    // The column itself, or a NULL of its type where the table lacks these columns: "value_num"
    // becomes NULL::double precision, "min_value" becomes NULL::text. The number and the types of
    // the result's columns stay the same either way.
    QString Judged(const char *column) const
    {
        return f.judged ? QString::fromLatin1(column)
                        : QStringLiteral("NULL::%1").arg(QLatin1String(qstrcmp(column, "value_num") ? "text" : "double precision"));
    }
    // What tells one board from another among the results of a workbook.
    QString Milliseconds() const
    {
        // Milliseconds since 1970 do not fit 32 bits, hence bigint here and toLongLong() where
        // they are read. The column has no alias, so the query must have just one measured_at in
        // scope.
        return QStringLiteral("(extract(epoch FROM measured_at) * 1000)::bigint");
    }
    // p: the table's alias with its point, or empty.
    QString BoardKey(const QString &p = QString()) const
    {
        // Without a serial the session stands for the board. The attempt is not part of the key:
        // two attempts at one serial are one board here, and the queries that sort by time within
        // the key keep the later result. The cast to text is needed because coalesce wants one
        // type.
        return f.boards ? QStringLiteral("coalesce(%1board_serial, %1session_uuid::text)").arg(p)
                        : QStringLiteral("%1session_uuid").arg(p);
    }
    // What a person calls the board.
    QString BoardLabel(const QString &p = QString()) const
    {
        // For display only: two sessions may share their first 8 characters, so boards must be
        // grouped and counted by BoardKey.
        return f.boards ? QStringLiteral("coalesce(%1board_serial, left(%1session_uuid::text, 8))").arg(p)
                        : QStringLiteral("left(%1session_uuid::text, 8)").arg(p);
    }
};
}

// Qt's connection names are global to the process. The random part keeps the connections of two
// stores apart, even when both are used from the same thread.
ResultsStore::ResultsStore(QString connectOptions)
    : m_options(std::move(connectOptions)), m_prefix(QStringLiteral("ketrin-supervisor-") + QUuid::createUuid().toString())
{
}

QString ResultsStore::NoTableText()
{
    return SupervisorStore::tr("The results server holds no results yet: it has no measurement table.");
}

// Closes the connection of the calling thread only. A thread that has used the store has to call
// this itself, as no other thread arrives at its connection's name.
void ResultsStore::Disconnect()
{
    // Must be put together exactly as in Connect, or the connection is not found and stays open.
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (!QSqlDatabase::contains(name))
        return;
    // The handle is a temporary that is gone at the end of this statement. removeDatabase() needs
    // that: a handle still alive would leave the connection in use while it is being removed.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

// Fills *out and *features when it succeeds. The features are looked up on each call, so a change
// to the server's tables takes effect without a restart. It fails when the server cannot be
// opened, when the lookup fails twice, or when there is no measurement table.
bool ResultsStore::Connect(QSqlDatabase *out, Features *features, QString *error)
{
    // One connection per thread, named by the thread's address: Qt allows a connection to be used
    // only in the thread that created it.
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(m_options);
    }
    // false: do not open it here. The loop below opens it, where a failure can be reported.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // The lookup also tests the connection. One that the server has dropped can still say
    // isOpen(); its query then fails, the connection is closed, and the second pass opens it anew.
    // A failure to open ends at once, without a second pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db.isOpen()) {
            if (!db.open()) {
                *error = ServerErrorText(db.lastError());
                return false;
            }
            // These settings belong to the server's session and end with it, so they are made
            // after each open and not once per store.
            QSqlQuery set(db);
            // It only ever reads: a role that may write still cannot through this program.
            set.exec(QStringLiteral("SET default_transaction_read_only = on"));
            set.exec(QStringLiteral("SET application_name = 'ketrin-supervisor'"));
        }
        QSqlQuery q(db);
        QString why;
        // to_regclass gives NULL for a table that does not exist instead of an error, so this runs
        // on a server with any of the tables absent. attnum > 0 leaves out the system columns,
        // attisdropped the ones that were removed.
        if (Run(q, QStringLiteral("SELECT to_regclass('measurement') IS NOT NULL,"
                                  " (SELECT array_to_string(array_agg(attname::text), ',') FROM pg_attribute"
                                  "   WHERE attrelid = to_regclass('measurement') AND attnum > 0 AND NOT attisdropped),"
                                  " (SELECT array_to_string(array_agg(attname::text), ',') FROM pg_attribute"
                                  "   WHERE attrelid = to_regclass('board') AND attnum > 0 AND NOT attisdropped),"
                                  " to_regclass('component_stat') IS NOT NULL AND EXISTS (SELECT 1 FROM pg_trigger"
                                  "   WHERE tgname = 'measurement_keep' AND tgrelid = to_regclass('measurement')),"
                                  " to_regclass('gage_study') IS NOT NULL AND to_regclass('gage_value') IS NOT NULL"),
                {}, &why)
            && q.next()) {
            // For an absent table the list is NULL, which splits into a single empty string: no
            // column name is found in it, and the flags that depend on it come out false.
            const QStringList m = q.value(1).toString().split(QLatin1Char(','));
            const QStringList boardColumns = q.value(2).toString().split(QLatin1Char(','));
            features->table = q.value(0).toBool();
            // Three columns stand for the group: std_value, max_value and unit are read under the
            // same flag without being looked up.
            features->judged = m.contains(QStringLiteral("value_num")) && m.contains(QStringLiteral("min_value"))
                && m.contains(QStringLiteral("source"));
            features->boards = m.contains(QStringLiteral("board_serial")) && m.contains(QStringLiteral("attempt"))
                && m.contains(QStringLiteral("operator"));
            // Starts from boards because a board's record is found by its serial and attempt,
            // which the measurements must hold too. The loop can only clear the flag: one absent
            // column is enough to do without the whole record.
            features->boardTable = features->boards;
            for (const char *c : {"station", "serial", "attempt", "signed_by", "decision", "comment"})
                features->boardTable = features->boardTable && boardColumns.contains(QLatin1String(c));
            features->boardResult = features->boardTable && boardColumns.contains(QStringLiteral("result"))
                && boardColumns.contains(QStringLiteral("measured")) && boardColumns.contains(QStringLiteral("total"));
            features->boardLot = features->boardTable && boardColumns.contains(QStringLiteral("lot"));
            // The component_stat table alone does not count: the trigger measurement_keep must be
            // on measurement as well. The kept figures also need the serials and the judged
            // values.
            features->kept = q.value(3).toBool() && features->boards && features->judged;
            features->gage = q.value(4).toBool();
            features->positions = m.contains(QStringLiteral("x")) && m.contains(QStringLiteral("y"));
            features->pictures = m.contains(QStringLiteral("image_name")) && m.contains(QStringLiteral("image_sha256"));
            // A working server without the table is a final answer, so there is no second pass.
            // *out is left unset.
            if (!features->table) {
                *error = NoTableText();
                return false;
            }
            *out = db;
            return true;
        }
        *error = why;
        db.close();  // lost: once more on a new connection
    }
    return false;
}

// Gives one entry per station, by name: its last result (l), the counts of the board that result
// belongs to (b), the number of rows seen for its workbook, and the boards since dayStart with
// their outcome (d). For a row measured more than once only the last verdict counts: NG and then
// OK is no NG.
bool ResultsStore::Stations(const QDateTime &dayStart, std::vector<StationStatus> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    // Both recursive walks take the lowest value, then the lowest above it, and so on until min()
    // finds nothing and gives NULL. Rows 3, 4 and 7 come out as 3, 4, 7, NULL. That last NULL is
    // why the stations are filtered at the end; count(sheet_row) skips it by itself and gives 3.
    const Sql sql(f);
    // One session can hold several boards, so the serial and the attempt must match as well.
    // Either may be NULL, and NULL = NULL is not true in SQL, hence IS NOT DISTINCT FROM. Without
    // these columns the session is the board.
    const QString sameBoard = f.boards
        ? QStringLiteral(" AND m.board_serial IS NOT DISTINCT FROM l.board_serial AND m.attempt IS NOT DISTINCT FROM l.attempt")
        : QString();
    // The stations by a walk down the key's index (one probe per station, not a scan of every row).
    const QString text = QStringLiteral(
        "WITH RECURSIVE st(station) AS (SELECT min(station) FROM measurement"
        " UNION ALL SELECT (SELECT min(m.station) FROM measurement m WHERE m.station > st.station) FROM st"
        " WHERE st.station IS NOT NULL)"
        " SELECT st.station, l.measured_at, l.workbook_name, l.workbook_sha256, l.board, b.measured, b.ng,"
        " (WITH RECURSIVE r(sheet_row) AS (SELECT min(sheet_row) FROM measurement t WHERE t.workbook_sha256 = l.workbook_sha256"
        "   UNION ALL SELECT (SELECT min(t.sheet_row) FROM measurement t WHERE t.workbook_sha256 = l.workbook_sha256"
        "   AND t.sheet_row > r.sheet_row) FROM r WHERE r.sheet_row IS NOT NULL) SELECT count(sheet_row) FROM r),"
        " d.boards, d.good, d.bad,"
        " EXISTS (SELECT 1 FROM measurement a WHERE a.station = st.station"
        "   AND a.received_at > now() - interval '%1 minutes')"
        " FROM st"
        " CROSS JOIN LATERAL (SELECT m.*, %2 AS board FROM measurement m WHERE m.station = st.station"
        "   ORDER BY m.measured_at DESC LIMIT 1) l"
        " CROSS JOIN LATERAL (SELECT count(*) AS measured, count(*) FILTER (WHERE x.verdict = 'NG') AS ng FROM"
        "   (SELECT DISTINCT ON (m.sheet_row) m.verdict FROM measurement m WHERE m.session_uuid = l.session_uuid%3"
        "   ORDER BY m.sheet_row, m.measured_at DESC) x) b"
        " CROSS JOIN LATERAL (SELECT count(*) AS boards, count(*) FILTER (WHERE z.result = 'pass') AS good,"
        "   count(*) FILTER (WHERE z.result = 'fail') AS bad FROM"
        "   (SELECT coalesce(%5, CASE WHEN y.ng > 0 THEN 'fail' ELSE 'pass' END) AS result FROM"
        "   (SELECT y.board, %6 count(*) FILTER (WHERE y.verdict = 'NG') AS ng FROM"
        "     (SELECT DISTINCT ON (%4, m.sheet_row) %4 AS board, %7 m.verdict FROM measurement m"
        "      WHERE m.station = st.station AND m.measured_at >= ? ORDER BY %4, m.sheet_row, m.measured_at DESC) y"
        "   GROUP BY y.board%8) y) z) d"
        " WHERE st.station IS NOT NULL ORDER BY st.station")
                             .arg(QString::number(StationStatus::kActiveMinutes), sql.BoardLabel(QStringLiteral("m.")),
                                  sameBoard, sql.BoardKey(QStringLiteral("m.")),
                                  // The board's result as the station recorded it, else the one its results give.
                                  f.boardResult ? QStringLiteral("(SELECT b.result FROM board b WHERE b.station = st.station"
                                                                 " AND b.serial = y.serial AND b.attempt = y.attempt"
                                                                 " ORDER BY b.started DESC LIMIT 1)")
                                                : QStringLiteral("NULL::text"),
                                  f.boards ? QStringLiteral("y.serial, y.attempt,") : QString(),
                                  f.boards ? QStringLiteral("m.board_serial AS serial, m.attempt,") : QString(),
                                  f.boards ? QStringLiteral(", y.serial, y.attempt") : QString());
    QSqlQuery q(db);
    // The only bound value is the start of the day. The caller chooses the moment, so it also
    // decides whose midnight counts.
    if (!Run(q, text, {dayStart.toUTC()}, error))
        return false;
    while (q.next()) {
        StationStatus s;
        s.station = q.value(0).toString();
        s.lastResult = Utc(q.value(1));
        s.workbookName = q.value(2).toString();
        s.workbookSha256 = q.value(3).toString();
        s.board = q.value(4).toString();
        s.measured = q.value(5).toInt();
        s.ng = q.value(6).toInt();
        // The rows for which some board has sent a result. A row of the workbook that was never
        // measured is not among them.
        s.total = q.value(7).toInt();
        s.boardsToday = q.value(8).toInt();
        // Counts the boards whose result is pass, whatever the name says. The result the station
        // recorded goes before the one derived from the verdicts, so a board with an NG that was
        // recorded as pass counts here. A recorded result that is neither pass nor fail is in
        // neither count, so the two need not add up to boardsToday.
        s.boardsTodayWithoutNg = q.value(9).toInt();
        s.boardsTodayFailed = q.value(10).toInt();
        // Judged by received_at against the server's clock, not by the time of measuring.
        s.active = q.value(11).toBool();
        out->push_back(std::move(s));
    }
    return true;
}

bool ResultsStore::Boards(const QString &station, const QDateTime &since, std::vector<BoardStatus> *out, QString *error)
{
    BoardFilter filter;
    filter.station = station;
    filter.since = since;
    return Boards(filter, out, error);
}

// Lists boards, the latest started first. The inner query groups the last result of each row into
// boards and keeps the newest 1000; the board's record is looked up for those only. The result and
// the lot are known only after that lookup, so these two filters narrow the 1000 boards and do not
// reach further back.
bool ResultsStore::Boards(const BoardFilter &filter, std::vector<BoardStatus> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    // Goes into DISTINCT ON, PARTITION BY and ORDER BY alike: PostgreSQL wants the DISTINCT ON
    // columns to lead the ORDER BY. The leading comma lets an empty fragment leave valid SQL. The
    // window's minimum is taken before DISTINCT ON drops rows: for a row measured NG at 10:00 and
    // OK at 10:05 the OK stays, while first is still 10:00.
    const QString boardColumns = f.boards ? QStringLiteral(", board_serial, attempt") : QString();
    // A board sent before stations recorded its result has the one its results give.
    const QString derived = QStringLiteral("CASE WHEN g.ng > 0 THEN 'fail' ELSE 'pass' END");
    // Each row's last result per board in the index's order (no sort of the rows), the board's
    // first time alongside; the board's record joined to the boards once they are counted.
    QString text = QStringLiteral(
        "SELECT g.serial, g.attempt, g.session, g.station, g.workbook_name, g.workbook_sha256, g.operator, g.first,"
        " g.last, g.components, g.ng, s.signed_by, s.decision, s.comment, s.result, s.measured, s.total, s.lot, {derived}"
        " FROM (SELECT {serial}, l.session_uuid::text AS session, l.station, max(l.workbook_name) AS workbook_name,"
        "   l.workbook_sha256, {operator} AS operator, min(l.first) AS first, max(l.measured_at) AS last, count(*) AS components,"
        "   count(*) FILTER (WHERE l.verdict = 'NG') AS ng"
        "   FROM (SELECT DISTINCT ON (session_uuid{key}, sheet_row) session_uuid, station, workbook_sha256, workbook_name,"
        "     verdict, measured_at{columns}, min(measured_at) OVER (PARTITION BY session_uuid{key}, sheet_row"
        "     ORDER BY measured_at DESC ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS first"
        "     FROM measurement WHERE (? = '' OR station = ?) AND measured_at >= ? AND measured_at < ?{byOperator}"
        "     ORDER BY session_uuid{key}, sheet_row, measured_at DESC) l"
        "   GROUP BY l.session_uuid, l.station, l.workbook_sha256{group}"
        "   ORDER BY min(l.first) DESC LIMIT 1000) g"
        " {record}"
        " WHERE (? = '' OR coalesce(s.result, {derived}) = ?){byLot}"
        " ORDER BY g.first DESC");
    // The LEFT JOIN keeps a board that has no record, with NULLs for it. Without a usable board
    // table one row of NULLs takes its place, so that the outer SELECT can name the same columns
    // of s in both cases.
    const QString record = f.boardTable
        ? QStringLiteral("LEFT JOIN LATERAL (SELECT b.signed_by, b.decision, b.comment, %1, %2"
                         " FROM board b WHERE b.station = g.station AND b.serial = g.serial"
                         " AND b.attempt = g.attempt ORDER BY b.started DESC LIMIT 1) s ON true")
              .arg(f.boardResult ? QStringLiteral("b.result, b.measured, b.total")
                                 : QStringLiteral("NULL::text AS result, NULL::integer AS measured, NULL::integer AS total"),
                   f.boardLot ? QStringLiteral("b.lot::text AS lot") : QStringLiteral("NULL::text AS lot"))
        : QStringLiteral("CROSS JOIN (SELECT NULL::text AS signed_by, NULL::text AS decision, NULL::text AS comment,"
                         " NULL::text AS result, NULL::integer AS measured, NULL::integer AS total, NULL::text AS lot) s");
    // Every fragment is the program's own: none comes from the request.
    const std::pair<const char *, QString> parts[] = {
        {"{derived}", derived},
        {"{serial}", f.boards ? QStringLiteral("l.board_serial AS serial, l.attempt")
                              : QStringLiteral("NULL::text AS serial, NULL::integer AS attempt")},
        {"{operator}", f.boards ? QStringLiteral("max(l.operator)") : QStringLiteral("NULL::text")},
        {"{key}", boardColumns},
        {"{columns}", f.boards ? QStringLiteral(", board_serial, attempt, operator") : QString()},
        {"{group}", f.boards ? QStringLiteral(", l.board_serial, l.attempt") : QString()},
        {"{record}", record},
        {"{byOperator}", f.boards ? QStringLiteral(" AND (? = '' OR operator = ?)") : QString()},
        {"{byLot}", f.boardLot ? QStringLiteral(" AND (? = '' OR s.lot = ?)") : QString()},
    };
    // Replaces a token wherever it occurs, as {key} and {derived} do more than once. No fragment
    // contains a token itself, so the order of the list does not matter.
    for (const auto &[token, fragment] : parts)
        text.replace(QLatin1String(token), fragment);
    // An open end gets a bound beyond any real result, so the SQL needs no variants. The start is
    // included and the end is not: ranges that meet at midnight share no result. The range is
    // tested on single results, so a board that began before it shows only its later ones.
    const QDateTime from = filter.since.isValid() ? filter.since.toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QDateTime to = filter.until.isValid() ? filter.until.toUTC()
                                                : QDateTime::fromString(QStringLiteral("9999-12-31T00:00:00Z"), Qt::ISODate);
    auto text_ = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };  // NULL would match nothing
    // Each text filter is bound twice: once for the test against '' that switches it off, once for
    // the comparison. The order follows the finished text: station and times, operator, result,
    // lot.
    QVariantList binds = {text_(filter.station), text_(filter.station), from, to};
    // These conditions must be the same flags that put {byOperator} and {byLot} into the text.
    // Otherwise the number of values no longer matches the number of ?.
    if (f.boards)
        binds << text_(filter.operatorName) << text_(filter.operatorName);
    binds << text_(filter.result) << text_(filter.result);
    if (f.boardLot)
        binds << text_(filter.lot) << text_(filter.lot);
    QSqlQuery q(db);
    if (!Run(q, text, binds, error))
        return false;
    while (q.next()) {
        BoardStatus b;
        b.serial = q.value(0).toString();
        // A NULL attempt stays unset, for toInt() would turn it into attempt 0.
        if (!q.value(1).isNull())
            b.attempt = q.value(1).toInt();
        b.session = q.value(2).toString();
        b.station = q.value(3).toString();
        b.workbookName = q.value(4).toString();
        b.workbookSha256 = q.value(5).toString();
        b.operatorName = q.value(6).toString();
        b.start = Utc(q.value(7));
        b.end = Utc(q.value(8));
        // Counted from the results within the range; measured and total below come from the
        // board's record and may differ.
        b.components = q.value(9).toInt();
        b.ng = q.value(10).toInt();
        b.signedBy = q.value(11).toString();
        b.decision = q.value(12).toString();
        b.comment = q.value(13).toString();
        // Column 14 is NULL when the board has no record and also when its record has no result.
        // Both cases fall back on column 18, the result derived from the verdicts.
        b.resultDerived = q.value(14).isNull();
        b.result = b.resultDerived ? q.value(18).toString() : q.value(14).toString();
        if (!q.value(15).isNull())
            b.measured = q.value(15).toInt();
        if (!q.value(16).isNull())
            b.total = q.value(16).toInt();
        b.lot = q.value(17).toString();
        out->push_back(std::move(b));
    }
    return true;
}

// Reads one board: the last result of each row into *out, and their sum, with the board's record
// if there is one, into *board. A board that is not found is no error: the call returns true and
// adds nothing to *out.
bool ResultsStore::Board(const QString &session, const QString &station, const QString &serial, std::optional<int> attempt,
                         BoardStatus *board, std::vector<ComponentValue> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    const Sql sql(f);
    // With a serial the board is found by station, serial and attempt, across sessions if need be.
    // Otherwise it is the session's results that carry no serial, as the others in that session
    // belong to boards of their own.
    const bool bySerial = f.boards && !serial.isEmpty();
    const QString which = bySerial ? QStringLiteral("station = ? AND board_serial = ? AND attempt IS NOT DISTINCT FROM ?")
        : f.boards             ? QStringLiteral("session_uuid = ?::uuid AND board_serial IS NULL")
                               : QStringLiteral("session_uuid = ?::uuid");
    const QString text = QStringLiteral(
        "SELECT DISTINCT ON (sheet_row) sheet_row, loc, %1, verdict, %2, %3, %4, %5, %6, station, %7, workbook_sha256,"
        " workbook_name, session_uuid::text, %8, %9, %10, act_value, %12, %13"
        " FROM measurement WHERE %11 ORDER BY sheet_row, measured_at DESC")
                             .arg(sql.Judged("value_num"), sql.Milliseconds(), sql.Judged("std_value"), sql.Judged("min_value"),
                                  sql.Judged("max_value"), sql.Judged("unit"), sql.Judged("source"),
                                  f.boards ? QStringLiteral("board_serial") : QStringLiteral("NULL::text"),
                                  f.boards ? QStringLiteral("attempt") : QStringLiteral("NULL::integer"),
                                  f.boards ? QStringLiteral("operator") : QStringLiteral("NULL::text"), which,
                                  f.positions ? QStringLiteral("x, y") : QStringLiteral("NULL::float8, NULL::float8"),
                                  f.pictures ? QStringLiteral("image_name, image_sha256") : QStringLiteral("NULL::text, NULL::text"));
    // The columns as read below: %12 and %13 bring two columns each, so x and y are 18 and 19, and
    // the picture's name and hash 20 and 21.
    QVariantList binds;
    // A missing attempt is bound as a NULL integer, which IS NOT DISTINCT FROM matches with a NULL
    // in the table. Binding 0 would look for an attempt numbered 0.
    if (bySerial)
        binds << station << serial << (attempt ? QVariant(*attempt) : QVariant(QMetaType(QMetaType::Int)));
    else
        binds << session;
    QSqlQuery q(db);
    if (!Run(q, text, binds, error))
        return false;
    BoardStatus b;
    while (q.next()) {
        ComponentValue v;
        v.sheetRow = q.value(0).toInt();
        v.loc = q.value(1).toString();
        v.value = OptionalDouble(q.value(2));
        v.verdict = q.value(3).toString();
        v.measuredAt = q.value(4).toLongLong();
        v.stdValue = q.value(5).toString();
        v.minValue = q.value(6).toString();
        v.maxValue = q.value(7).toString();
        v.unit = q.value(8).toString();
        v.station = q.value(9).toString();
        v.source = q.value(10).toString();
        // A part is placed only where both are known.
        if (!q.value(18).isNull() && !q.value(19).isNull()) {
            v.x = OptionalDouble(q.value(18));
            v.y = OptionalDouble(q.value(19));
        }
        v.imageName = q.value(20).toString();
        v.imageSha256 = q.value(21).toString();
        b.station = v.station;
        b.workbookSha256 = q.value(11).toString();
        b.workbookName = q.value(12).toString();
        b.session = q.value(13).toString();
        b.serial = q.value(14).toString();
        if (!q.value(15).isNull())
            b.attempt = q.value(15).toInt();
        // A row without an operator does not wipe out the name that an earlier row gave.
        if (!q.value(16).toString().isEmpty())
            b.operatorName = q.value(16).toString();
        // The span of the results that were kept: last results at 10:05 and 10:02 give a start of
        // 10:02 and an end of 10:05. A row measured again counts with its later time only.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(v.measuredAt, Qt::UTC);
        if (!b.start.isValid() || t < b.start)
            b.start = t;
        if (!b.end.isValid() || t > b.end)
            b.end = t;
        ++b.components;
        b.ng += v.verdict == QLatin1String("NG");
        // The same label that BoardLabel gives in SQL, so a board has one name on every list.
        v.board = b.serial.isEmpty() ? b.session.left(8) : b.serial;
        out->push_back(std::move(v));
    }
    // The derived result is set first and stands unless the board's record below has one of its
    // own.
    b.resultDerived = true;
    b.result = b.ng > 0 ? QStringLiteral("fail") : QStringLiteral("pass");
    // The lookup uses the station, serial and attempt gathered from the rows, so it needs at least
    // one row and a serial. The rows have been read to their end by now, which leaves the
    // connection free for a second query.
    if (f.boardTable && !b.serial.isEmpty() && !out->empty()) {
        QSqlQuery r(db);
        if (!Run(r,
                 QStringLiteral("SELECT signed_by, decision, comment, %1, %2 FROM board WHERE station = ? AND serial = ?"
                                " AND attempt IS NOT DISTINCT FROM ? ORDER BY started DESC LIMIT 1")
                     .arg(f.boardResult ? QStringLiteral("result, measured, total")
                                        : QStringLiteral("NULL::text, NULL::integer, NULL::integer"),
                          f.boardLot ? QStringLiteral("lot::text") : QStringLiteral("NULL::text")),
                 {b.station, b.serial, b.attempt ? QVariant(*b.attempt) : QVariant(QMetaType(QMetaType::Int))}, error))
            return false;
        if (r.next()) {
            b.signedBy = r.value(0).toString();
            b.decision = r.value(1).toString();
            b.comment = r.value(2).toString();
            if (!r.value(3).isNull()) {
                b.result = r.value(3).toString();
                b.resultDerived = false;
            }
            if (!r.value(4).isNull())
                b.measured = r.value(4).toInt();
            if (!r.value(5).isNull())
                b.total = r.value(5).toInt();
            b.lot = r.value(6).toString();
        }
    }
    *board = b;
    return true;
}

// One line per row and board, with one bound value, the workbook's hash. The window has no order,
// so max() runs over all boards of the row and passes over NULLs, and the texts come on one line
// of the row: three boards on row 5 give three lines, one of them with texts. Components reads the
// columns by position, so both must change together.
QString ResultsStore::ComponentsSql(const Features &f)
{
    const Sql sql(f);
    // Read along the index (workbook, row, board, time): the first of each board is its last result.
    // Read along the index (workbook, row, board, time): the first of each board is its last
    // result. The row's texts come once per row, with its first board (one workbook: the same
    // texts on every board; a row sent before they were kept has none). Times as UTC
    // milliseconds and the verdict as a truth: numbers are read far faster than texts.
    return QStringLiteral(
               "SELECT sheet_row, board, value_num, ng, ms,"
               " CASE WHEN row_number() OVER w = 1 THEN max(loc) OVER w END,"
               " CASE WHEN row_number() OVER w = 1 THEN max(std_value) OVER w END,"
               " CASE WHEN row_number() OVER w = 1 THEN max(min_value) OVER w END,"
               " CASE WHEN row_number() OVER w = 1 THEN max(max_value) OVER w END,"
               " CASE WHEN row_number() OVER w = 1 THEN max(unit) OVER w END"
               " FROM (SELECT DISTINCT ON (sheet_row, %1) sheet_row, %1 AS board, %2 AS value_num, verdict = 'NG' AS ng,"
               " %7 AS ms, loc, %3 AS std_value, %4 AS min_value, %5 AS max_value, %6 AS unit"
               " FROM measurement WHERE workbook_sha256 = ? ORDER BY sheet_row, %1, measured_at DESC) d"
               " WINDOW w AS (PARTITION BY sheet_row)")
        .arg(sql.BoardKey(), sql.Judged("value_num"), sql.Judged("std_value"), sql.Judged("min_value"),
             sql.Judged("max_value"), sql.Judged("unit"), sql.Milliseconds());
}

// Takes the name from whichever row comes first. A hash with no results is no error: the name is
// then empty. db must come from a Connect that succeeded.
bool ResultsStore::Workbook(QSqlDatabase &db, const QString &sha256, Pages::Workbook *workbook, QString *error)
{
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT workbook_name FROM measurement WHERE workbook_sha256 = ? LIMIT 1"), {sha256}, error))
        return false;
    workbook->sha256 = sha256;
    workbook->name = q.next() ? q.value(0).toString() : QString();
    return true;
}

// The innermost query takes the newest kRuleBoards values, and the lists then run from old to new:
// with a limit of 3, values 1 to 5 in time order become "3,4,5". Numbers and times share one
// order, with the board to settle equal times, so the same place in both is the same board. NULL
// values must stay filtered out: array_to_string leaves them out, and the numbers would slip
// against the times.
QString ResultsStore::KeptComponentsSql()
{
    // Each row as the server keeps it, its lowest and highest by the index of values, and its
    // latest boards' numbers by the index of board order: what the page reads does not grow with
    // the boards.
    return QStringLiteral(
        "SELECT s.sheet_row, s.loc, s.std_value, s.min_value, s.max_value, s.unit, s.boards, s.ng, s.n, s.shift, s.sum,"
        " s.sum_squares, s.mr_sum,"
        " (SELECT b.value_num FROM component_board b WHERE b.workbook_sha256 = s.workbook_sha256 AND b.sheet_row = s.sheet_row"
        "   AND b.value_num IS NOT NULL ORDER BY b.value_num LIMIT 1),"
        " (SELECT b.value_num FROM component_board b WHERE b.workbook_sha256 = s.workbook_sha256 AND b.sheet_row = s.sheet_row"
        "   AND b.value_num IS NOT NULL ORDER BY b.value_num DESC LIMIT 1),"
        " r.numbers, r.times"
        " FROM component_stat s LEFT JOIN LATERAL (SELECT array_to_string(array_agg(x.value_num::text ORDER BY x.measured_at,"
        "   x.board), ',') AS numbers, array_to_string(array_agg(((extract(epoch FROM x.measured_at) * 1000)::bigint)::text"
        "   ORDER BY x.measured_at, x.board), ',') AS times"
        "   FROM (SELECT b.value_num, b.measured_at, b.board FROM component_board b WHERE b.workbook_sha256 = s.workbook_sha256"
        "     AND b.sheet_row = s.sheet_row AND b.value_num IS NOT NULL ORDER BY b.measured_at DESC, b.board DESC LIMIT %1) x) r"
        " ON true WHERE s.workbook_sha256 = ?")
        .arg(kRuleBoards);
}

// Works in two ways. If the server keeps figures and the caller passes kept, each row gives one
// KeptRow, and *out gets only its latest values. Otherwise *out gets one value per row and board,
// and kept is left untouched.
bool ResultsStore::Components(const QString &sha256, Pages::Workbook *workbook, std::vector<ComponentValue> *out,
                              QString *error, std::vector<KeptRow> *kept)
{
    QSqlDatabase db;
    Features f;
    // The order matters: Workbook may use db only after Connect has succeeded.
    if (!Connect(&db, &f, error) || !Workbook(db, sha256, workbook, error))
        return false;
    QSqlQuery q(db);
    if (f.kept && kept) {
        if (!Run(q, QStringLiteral("SELECT workbook_name, boards FROM workbook_stat WHERE workbook_sha256 = ?"), {sha256}, error))
            return false;
        // Without a line for this workbook the name found in the measurements stays.
        if (q.next()) {
            workbook->name = q.value(0).toString();
            workbook->boards = q.value(1).toInt();
        }
        if (!Run(q, KeptComponentsSql(), {sha256}, error))
            return false;
        while (q.next()) {
            KeptRow k;
            k.sheetRow = q.value(0).toInt();
            k.loc = q.value(1).toString();
            k.stdValue = q.value(2).toString();
            k.minValue = q.value(3).toString();
            k.maxValue = q.value(4).toString();
            k.unit = q.value(5).toString();
            k.boards = q.value(6).toInt();
            k.ng = q.value(7).toInt();
            // The sums over the row's values, each less the shift. Values 10 and 12 with shift 10
            // give n 2, sum 2, sumSquares 4 and mrSum 2; the mean is then 10 + 2 / 2 = 11.
            k.moments.n = q.value(8).toInt();
            k.moments.shift = q.value(9).toDouble();
            k.moments.sum = q.value(10).toDouble();
            k.moments.sumSquares = q.value(11).toDouble();
            k.moments.mrSum = q.value(12).toDouble();
            // None, not 0, when no board of the row has a number.
            k.moments.min = OptionalDouble(q.value(13));
            k.moments.max = OptionalDouble(q.value(14));
            // A row without numbers gives an empty text. Without SkipEmptyParts that would split
            // into one empty part and be read as the value 0.
            const QStringList numbers = q.value(15).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            const QStringList times = q.value(16).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < numbers.size() && i < times.size(); ++i) {
                ComponentValue v;
                v.sheetRow = k.sheetRow;
                v.value = numbers[i].toDouble();
                v.measuredAt = times[i].toLongLong();
                // A place in the list, not a real board. The zeros make text order the same as
                // time order: 2 and 10 become 000002 and 000010, while "10" would sort before "2".
                // The texts are not repeated here, as the KeptRow holds them.
                v.boardKey = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));  // the server's order
                out->push_back(std::move(v));
            }
            kept->push_back(std::move(k));
        }
        return true;
    }
    if (!Run(q, ComponentsSql(f), {sha256}, error))
        return false;
    // A board comes up once for each of its rows, so the keys are gathered in a set: 2 boards with
    // 3 rows each are 6 lines but 2 boards.
    QSet<QString> boards;
    // Made once and shared: copying a QString only counts a reference, which matters with a line
    // for each row and board.
    const QString ok = QStringLiteral("OK"), ng = QStringLiteral("NG");
    while (q.next()) {
        ComponentValue v;
        v.sheetRow = q.value(0).toInt();
        v.boardKey = q.value(1).toString();
        boards.insert(v.boardKey);
        v.value = OptionalDouble(q.value(2));
        // The query gives only whether the verdict is NG, so any other verdict becomes OK here.
        v.verdict = q.value(3).toBool() ? ng : ok;
        v.measuredAt = q.value(4).toLongLong();
        const QVariant loc = q.value(5);
        // Only the line that carries the row's texts has a loc. The values of the other boards
        // leave these fields empty and belong to it by sheetRow.
        if (!loc.isNull()) {
            v.loc = loc.toString();
            v.stdValue = q.value(6).toString();
            v.minValue = q.value(7).toString();
            v.maxValue = q.value(8).toString();
            v.unit = q.value(9).toString();
        }
        out->push_back(std::move(v));
    }
    workbook->boards = static_cast<int>(boards.size());
    return true;
}

// The values of one location, one per board and sheet row, from one station or from all when
// station is empty. With kept figures they come in time order within a row; without them they come
// in order of the board key, so a caller that needs time order cannot take it for granted.
bool ResultsStore::Component(const QString &sha256, const QString &loc, Pages::Workbook *workbook,
                             std::vector<ComponentValue> *out, QString *error, const QString &station)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error) || !Workbook(db, sha256, workbook, error))
        return false;
    const Sql sql(f);
    // A null QString would be bound as NULL, and NULL = '' is not true: the filter would shut out
    // every row instead of being off.
    const QString which = station.isEmpty() ? QStringLiteral("") : station;
    QSqlQuery q(db);
    // Both queries give the same 13 columns in the same order, since the one loop below reads
    // either. A column added to one must be added to the other at the same place.
    if (f.kept) {
        // The row's boards as the server keeps them: as many as the row has, not the history.
        const QString text = QStringLiteral(
            "SELECT s.sheet_row, b.label, s.loc, b.value_num, CASE WHEN b.ng THEN 'NG' ELSE 'OK' END,"
            " (extract(epoch FROM b.measured_at) * 1000)::bigint, s.std_value, s.min_value, s.max_value, s.unit, b.station,"
            " b.source, b.board"
            " FROM component_stat s JOIN component_board b ON b.workbook_sha256 = s.workbook_sha256 AND b.sheet_row = s.sheet_row"
            " WHERE s.workbook_sha256 = ? AND s.loc = ? AND (? = '' OR b.station = ?) ORDER BY s.sheet_row, b.measured_at, b.board");
        if (!Run(q, text, {sha256, loc, which, which}, error))
            return false;
    } else {
        const QString text = QStringLiteral(
            "SELECT DISTINCT ON (sheet_row, %1) sheet_row, %2, loc, %3, verdict, %9, %4, %5, %6, %7, station, %8, %1"
            " FROM measurement WHERE workbook_sha256 = ? AND loc = ? AND (? = '' OR station = ?)"
            " ORDER BY sheet_row, %1, measured_at DESC")
                                 .arg(sql.BoardKey(), sql.BoardLabel(), sql.Judged("value_num"), sql.Judged("std_value"),
                                      sql.Judged("min_value"), sql.Judged("max_value"), sql.Judged("unit"),
                                      sql.Judged("source"), sql.Milliseconds());
        if (!Run(q, text, {sha256, loc, which, which}, error))
            return false;
    }
    QSet<QString> boards;
    while (q.next()) {
        ComponentValue v;
        v.sheetRow = q.value(0).toInt();
        v.board = q.value(1).toString();
        v.loc = q.value(2).toString();
        v.value = OptionalDouble(q.value(3));
        v.verdict = q.value(4).toString();
        v.measuredAt = q.value(5).toLongLong();
        v.stdValue = q.value(6).toString();
        v.minValue = q.value(7).toString();
        v.maxValue = q.value(8).toString();
        v.unit = q.value(9).toString();
        v.station = q.value(10).toString();
        v.source = q.value(11).toString();
        v.boardKey = q.value(12).toString();
        boards.insert(v.boardKey);
        out->push_back(std::move(v));
    }
    // The boards that have this location, at the given station if there is one; not the count for
    // the whole workbook that Components gives.
    workbook->boards = static_cast<int>(boards.size());
    return true;
}

bool ResultsStore::GageStudies(std::vector<GageStudy> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    // No gage tables means no studies: an empty list and success. Gage treats the same case as an
    // error, since there a certain study was asked for.
    if (!f.gage)
        return true;
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT g.study_uuid::text, g.station, g.name, g.workbook_sha256, g.loc, g.unit, g.lsl, g.usl,"
                               " g.parts, g.operators, g.trials, g.started,"
                               " (SELECT count(*) FROM gage_value v WHERE v.study_uuid = g.study_uuid)"
                               " FROM gage_study g ORDER BY g.started DESC LIMIT 1000"),
             {}, error))
        return false;
    while (q.next()) {
        GageStudy g;
        g.uuid = q.value(0).toString();
        g.station = q.value(1).toString();
        g.name = q.value(2).toString();
        g.workbookSha256 = q.value(3).toString();
        g.loc = q.value(4).toString();
        g.unit = q.value(5).toString();
        // Either limit may be none, for a study with one limit or without any.
        g.lsl = OptionalDouble(q.value(6));
        g.usl = OptionalDouble(q.value(7));
        g.parts = q.value(8).toInt();
        g.operators = q.value(9).toInt();
        g.trials = q.value(10).toInt();
        g.started = Utc(q.value(11));
        // How many values are stored so far, to set against the plan: 10 parts, 3 operators and 2
        // trials make 60 when the study is full.
        g.values = q.value(12).toInt();
        out->push_back(std::move(g));
    }
    return true;
}

// Reads one study and then its values. *study is filled before the second query runs, so after a
// failure there it holds the study's description but no count of values.
bool ResultsStore::Gage(const QString &uuid, GageStudy *study, std::vector<GageValue> *out, QString *error)
{
    std::vector<GageStudy> all;
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    if (!f.gage) {
        *error = SupervisorStore::tr("The results server holds no gage studies.");
        return false;
    }
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT g.study_uuid::text, g.station, g.name, g.workbook_sha256, g.loc, g.unit, g.lsl, g.usl,"
                               " g.parts, g.operators, g.trials, g.started FROM gage_study g WHERE g.study_uuid = ?::uuid"),
             {uuid}, error))
        return false;
    // Reached only with a well-formed uuid: the cast makes the server refuse other text, and that
    // comes back as the query's own error.
    if (!q.next()) {
        *error = SupervisorStore::tr("No such gage study.");
        return false;
    }
    study->uuid = q.value(0).toString();
    study->station = q.value(1).toString();
    study->name = q.value(2).toString();
    study->workbookSha256 = q.value(3).toString();
    study->loc = q.value(4).toString();
    study->unit = q.value(5).toString();
    study->lsl = OptionalDouble(q.value(6));
    study->usl = OptionalDouble(q.value(7));
    study->parts = q.value(8).toInt();
    study->operators = q.value(9).toInt();
    study->trials = q.value(10).toInt();
    study->started = Utc(q.value(11));
    // Using q again drops the first result, whose fields have been copied by now. The order keeps
    // the trials of one part and operator together, in their sequence.
    if (!Run(q, QStringLiteral("SELECT part, operator, trial, value_num FROM gage_value WHERE study_uuid = ?::uuid"
                               " ORDER BY part, operator, trial"),
             {uuid}, error))
        return false;
    while (q.next())
        out->push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toDouble()});
    // Counts what *out holds, so *out has to be empty when this is called.
    study->values = static_cast<int>(out->size());
    return true;
}
