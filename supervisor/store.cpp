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
class SupervisorStore {
    Q_DECLARE_TR_FUNCTIONS(SupervisorStore)
};

// A query that is run once: prepared, bound in order, forward only.
bool Run(QSqlQuery &q, const QString &sql, const QVariantList &binds, QString *error)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = ServerErrorText(q.lastError());
        return false;
    }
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

QDateTime Utc(const QVariant &v)
{
    QDateTime t = v.toDateTime();
    return t.isValid() ? t.toUTC() : t;
}

// Fragments of the SQL chosen by what the tables hold (never by data).
struct Sql {
    explicit Sql(const ResultsStore::Features &f) : f(f) {}
    const ResultsStore::Features &f;
    QString Judged(const char *column) const
    {
        return f.judged ? QString::fromLatin1(column)
                        : QStringLiteral("NULL::%1").arg(QLatin1String(qstrcmp(column, "value_num") ? "text" : "double precision"));
    }
    // What tells one board from another among the results of a workbook.
    QString Milliseconds() const
    {
        return QStringLiteral("(extract(epoch FROM measured_at) * 1000)::bigint");
    }
    // p: the table's alias with its point, or empty.
    QString BoardKey(const QString &p = QString()) const
    {
        return f.boards ? QStringLiteral("coalesce(%1board_serial, %1session_uuid::text)").arg(p)
                        : QStringLiteral("%1session_uuid").arg(p);
    }
    // What a person calls the board.
    QString BoardLabel(const QString &p = QString()) const
    {
        return f.boards ? QStringLiteral("coalesce(%1board_serial, left(%1session_uuid::text, 8))").arg(p)
                        : QStringLiteral("left(%1session_uuid::text, 8)").arg(p);
    }
};
}

ResultsStore::ResultsStore(QString connectOptions)
    : m_options(std::move(connectOptions)), m_prefix(QStringLiteral("ketrin-supervisor-") + QUuid::createUuid().toString())
{
}

QString ResultsStore::NoTableText()
{
    return SupervisorStore::tr("The results server holds no results yet: it has no measurement table.");
}

void ResultsStore::Disconnect()
{
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

bool ResultsStore::Connect(QSqlDatabase *out, Features *features, QString *error)
{
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(m_options);
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db.isOpen()) {
            if (!db.open()) {
                *error = ServerErrorText(db.lastError());
                return false;
            }
            QSqlQuery set(db);
            // It only ever reads: a role that may write still cannot through this program.
            set.exec(QStringLiteral("SET default_transaction_read_only = on"));
            set.exec(QStringLiteral("SET application_name = 'ketrin-supervisor'"));
        }
        QSqlQuery q(db);
        QString why;
        if (Run(q, QStringLiteral("SELECT to_regclass('measurement') IS NOT NULL,"
                                  " (SELECT array_to_string(array_agg(attname::text), ',') FROM pg_attribute"
                                  "   WHERE attrelid = to_regclass('measurement') AND attnum > 0 AND NOT attisdropped),"
                                  " (SELECT array_to_string(array_agg(attname::text), ',') FROM pg_attribute"
                                  "   WHERE attrelid = to_regclass('board') AND attnum > 0 AND NOT attisdropped)"),
                {}, &why)
            && q.next()) {
            const QStringList m = q.value(1).toString().split(QLatin1Char(','));
            const QStringList boardColumns = q.value(2).toString().split(QLatin1Char(','));
            features->table = q.value(0).toBool();
            features->judged = m.contains(QStringLiteral("value_num")) && m.contains(QStringLiteral("min_value"))
                && m.contains(QStringLiteral("source"));
            features->boards = m.contains(QStringLiteral("board_serial")) && m.contains(QStringLiteral("attempt"))
                && m.contains(QStringLiteral("operator"));
            features->boardTable = features->boards;
            for (const char *c : {"station", "serial", "attempt", "signed_by", "decision", "comment"})
                features->boardTable = features->boardTable && boardColumns.contains(QLatin1String(c));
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

bool ResultsStore::Stations(const QDateTime &dayStart, std::vector<StationStatus> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    const Sql sql(f);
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
        " d.boards, d.good,"
        " EXISTS (SELECT 1 FROM measurement a WHERE a.station = st.station"
        "   AND a.received_at > now() - interval '%1 minutes')"
        " FROM st"
        " CROSS JOIN LATERAL (SELECT m.*, %2 AS board FROM measurement m WHERE m.station = st.station"
        "   ORDER BY m.measured_at DESC LIMIT 1) l"
        " CROSS JOIN LATERAL (SELECT count(*) AS measured, count(*) FILTER (WHERE x.verdict = 'NG') AS ng FROM"
        "   (SELECT DISTINCT ON (m.sheet_row) m.verdict FROM measurement m WHERE m.session_uuid = l.session_uuid%3"
        "   ORDER BY m.sheet_row, m.measured_at DESC) x) b"
        " CROSS JOIN LATERAL (SELECT count(*) AS boards, count(*) FILTER (WHERE z.ng = 0) AS good FROM"
        "   (SELECT y.board, count(*) FILTER (WHERE y.verdict = 'NG') AS ng FROM"
        "     (SELECT DISTINCT ON (%4, m.sheet_row) %4 AS board, m.verdict FROM measurement m"
        "      WHERE m.station = st.station AND m.measured_at >= ? ORDER BY %4, m.sheet_row, m.measured_at DESC) y"
        "   GROUP BY y.board) z) d"
        " WHERE st.station IS NOT NULL ORDER BY st.station")
                             .arg(QString::number(StationStatus::kActiveMinutes), sql.BoardLabel(QStringLiteral("m.")),
                                  sameBoard, sql.BoardKey(QStringLiteral("m.")));
    QSqlQuery q(db);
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
        s.total = q.value(7).toInt();
        s.boardsToday = q.value(8).toInt();
        s.boardsTodayWithoutNg = q.value(9).toInt();
        s.active = q.value(10).toBool();
        out->push_back(std::move(s));
    }
    return true;
}

bool ResultsStore::Boards(const QString &station, const QDateTime &since, std::vector<BoardStatus> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error))
        return false;
    const QString boardColumns = f.boards ? QStringLiteral(", board_serial, attempt") : QString();
    // Each row's last result per board in the index's order (no sort of the rows), the board's
    // first time alongside; the sign-off joined to the boards once they are counted.
    const QString text = QStringLiteral(
        "SELECT g.serial, g.attempt, g.session, g.station, g.workbook_name, g.workbook_sha256, g.operator, g.first,"
        " g.last, g.components, g.ng, %1"
        " FROM (SELECT %2, l.session_uuid::text AS session, l.station, max(l.workbook_name) AS workbook_name,"
        "   l.workbook_sha256, %3 AS operator, min(l.first) AS first, max(l.measured_at) AS last, count(*) AS components,"
        "   count(*) FILTER (WHERE l.verdict = 'NG') AS ng"
        "   FROM (SELECT DISTINCT ON (session_uuid%4, sheet_row) session_uuid, station, workbook_sha256, workbook_name,"
        "     verdict, measured_at%5, min(measured_at) OVER (PARTITION BY session_uuid%4, sheet_row"
        "     ORDER BY measured_at DESC ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS first"
        "     FROM measurement WHERE (? = '' OR station = ?) AND measured_at >= ?"
        "     ORDER BY session_uuid%4, sheet_row, measured_at DESC) l"
        "   GROUP BY l.session_uuid, l.station, l.workbook_sha256%6"
        "   ORDER BY min(l.first) DESC LIMIT 1000) g"
        " %7"
        " ORDER BY g.first DESC")
                             .arg(f.boardTable ? QStringLiteral("s.signed_by, s.decision, s.comment")
                                               : QStringLiteral("NULL::text, NULL::text, NULL::text"),
                                  f.boards ? QStringLiteral("l.board_serial AS serial, l.attempt")
                                           : QStringLiteral("NULL::text AS serial, NULL::integer AS attempt"),
                                  f.boards ? QStringLiteral("max(l.operator)") : QStringLiteral("NULL::text"), boardColumns,
                                  f.boards ? QStringLiteral(", board_serial, attempt, operator") : QString(),
                                  f.boards ? QStringLiteral(", l.board_serial, l.attempt") : QString(),
                                  f.boardTable ? QStringLiteral("LEFT JOIN LATERAL (SELECT b.signed_by, b.decision, b.comment"
                                                                " FROM board b WHERE b.station = g.station AND b.serial = g.serial"
                                                                " AND b.attempt = g.attempt ORDER BY b.started DESC LIMIT 1) s"
                                                                " ON true")
                                               : QString());
    const QDateTime from = since.isValid() ? since.toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QSqlQuery q(db);
    const QString which = station.isNull() ? QStringLiteral("") : station;  // NULL would match nothing
    if (!Run(q, text, {which, which, from}, error))
        return false;
    while (q.next()) {
        BoardStatus b;
        b.serial = q.value(0).toString();
        if (!q.value(1).isNull())
            b.attempt = q.value(1).toInt();
        b.session = q.value(2).toString();
        b.station = q.value(3).toString();
        b.workbookName = q.value(4).toString();
        b.workbookSha256 = q.value(5).toString();
        b.operatorName = q.value(6).toString();
        b.start = Utc(q.value(7));
        b.end = Utc(q.value(8));
        b.components = q.value(9).toInt();
        b.ng = q.value(10).toInt();
        b.signedBy = q.value(11).toString();
        b.decision = q.value(12).toString();
        b.comment = q.value(13).toString();
        out->push_back(std::move(b));
    }
    return true;
}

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

bool ResultsStore::Workbook(QSqlDatabase &db, const QString &sha256, Pages::Workbook *workbook, QString *error)
{
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT workbook_name FROM measurement WHERE workbook_sha256 = ? LIMIT 1"), {sha256}, error))
        return false;
    workbook->sha256 = sha256;
    workbook->name = q.next() ? q.value(0).toString() : QString();
    return true;
}

bool ResultsStore::Components(const QString &sha256, Pages::Workbook *workbook, std::vector<ComponentValue> *out,
                              QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error) || !Workbook(db, sha256, workbook, error))
        return false;
    QSqlQuery q(db);
    if (!Run(q, ComponentsSql(f), {sha256}, error))
        return false;
    QSet<QString> boards;
    const QString ok = QStringLiteral("OK"), ng = QStringLiteral("NG");
    while (q.next()) {
        ComponentValue v;
        v.sheetRow = q.value(0).toInt();
        boards.insert(q.value(1).toString());
        v.value = OptionalDouble(q.value(2));
        v.verdict = q.value(3).toBool() ? ng : ok;
        v.measuredAt = q.value(4).toLongLong();
        const QVariant loc = q.value(5);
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

bool ResultsStore::Component(const QString &sha256, const QString &loc, Pages::Workbook *workbook,
                             std::vector<ComponentValue> *out, QString *error)
{
    QSqlDatabase db;
    Features f;
    if (!Connect(&db, &f, error) || !Workbook(db, sha256, workbook, error))
        return false;
    const Sql sql(f);
    const QString text = QStringLiteral(
        "SELECT DISTINCT ON (sheet_row, %1) sheet_row, %2, loc, %3, verdict, %9, %4, %5, %6, %7, station, %8"
        " FROM measurement WHERE workbook_sha256 = ? AND loc = ? ORDER BY sheet_row, %1, measured_at DESC")
                             .arg(sql.BoardKey(), sql.BoardLabel(), sql.Judged("value_num"), sql.Judged("std_value"),
                                  sql.Judged("min_value"), sql.Judged("max_value"), sql.Judged("unit"),
                                  sql.Judged("source"), sql.Milliseconds());
    QSqlQuery q(db);
    if (!Run(q, text, {sha256, loc}, error))
        return false;
    QSet<QString> boards;
    while (q.next()) {
        ComponentValue v;
        v.sheetRow = q.value(0).toInt();
        v.board = q.value(1).toString();
        boards.insert(v.board);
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
        out->push_back(std::move(v));
    }
    workbook->boards = static_cast<int>(boards.size());
    return true;
}
