/*
 * Brings the results database's tables up to date and does the administrator's later work on them.
 * Steps pairs version numbers with SQL statements, the table ketrin_schema records which of them
 * have run, and Apply runs the rest in one transaction. Apply, Partition and MakePartitions take
 * the same advisory lock, so two of them at once wait for each other; AddStation takes no lock and
 * opens no transaction. A failure comes back as false, or -1 from InstalledVersion, with the
 * reason in *error, which is written without a null check.
 */
#include "results/serverschema.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#include "results/resultssettings.h"

namespace ServerSchema {

// The order counts: Apply runs the steps as listed and InstalledVersion stops at the first one
// missing. A step is known by its number alone, so changed SQL under an old number does not reach
// a database that has already recorded it.
std::vector<Step> Steps()
{
    return {
        {1, std::vector<const char *>(std::begin(kSchemaV1), std::end(kSchemaV1))},
        {2, std::vector<const char *>(std::begin(kMigrationV2), std::end(kMigrationV2))},
        {3, std::vector<const char *>(std::begin(kStepV3), std::end(kStepV3))},
        {4, std::vector<const char *>(std::begin(kStepV4), std::end(kStepV4))},
        {5, std::vector<const char *>(std::begin(kMigrationV5), std::end(kMigrationV5))},
        {6, std::vector<const char *>(std::begin(kMigrationV6), std::end(kMigrationV6))},
        {7, std::vector<const char *>(std::begin(kMigrationV7), std::end(kMigrationV7))},
        {8, std::vector<const char *>(std::begin(kMigrationV8), std::end(kMigrationV8))},
        {9, std::vector<const char *>(std::begin(kStepV9), std::end(kStepV9))},
        {10, std::vector<const char *>(std::begin(kMigrationV10), std::end(kMigrationV10))},
        {11, std::vector<const char *>(std::begin(kStepV11), std::end(kStepV11))},
        {12, std::vector<const char *>(std::begin(kMigrationV12), std::end(kMigrationV12))},
    };
}

// Gives 0 when there is no ketrin_schema table and -1 when a query fails.
int InstalledVersion(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failed
    // statement would spoil the transaction Apply has open.
    if (!q.exec(QStringLiteral("SELECT to_regclass('ketrin_schema') IS NOT NULL")) || !q.next()) {
        *error = ServerErrorText(q.lastError());
        return -1;
    }
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("SELECT version FROM ketrin_schema"))) {
        *error = ServerErrorText(q.lastError());
        return -1;
    }
    QList<int> applied;
    while (q.next())
        applied << q.value(0).toInt();
    // A step may come after a later one: the database is at the step before the first it lacks.
    int version = 0;
    // With 1, 2 and 4 recorded the answer is 2, although 4 has run.
    for (const Step &step : Steps()) {
        if (!applied.contains(step.version))
            return version;
        version = step.version;
    }
    // Reached when no listed step is missing; a higher number, recorded by a newer program, then
    // counts.
    for (int v : applied)
        version = std::max(version, v);
    return version;
}

// PostgreSQL undoes table changes on rollback as well, so if step 7 fails, the steps run before it
// in this call go too and the database stays as it was.
bool Apply(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        *error = ServerErrorText(q.lastError());
        return false;
    };
    if (!run(QStringLiteral("BEGIN")))
        return false;
    // Two administrators at once would race on the catalog.
    bool ok = run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey));
    const int installed = ok ? InstalledVersion(db, error) : -1;
    ok = ok && installed >= 0;
    // Each step by itself: one added later with a lower number than the highest applied still runs.
    QList<int> applied;
    // At 0 the table may not exist, and reading it would abort the transaction; the list then
    // stays empty and all steps run.
    if (ok && installed > 0) {
        ok = run(QStringLiteral("SELECT version FROM ketrin_schema"));
        while (ok && q.next())
            applied << q.value(0).toInt();
    }
    for (const Step &step : Steps()) {
        if (!ok || applied.contains(step.version))
            continue;
        for (const char *sql : step.statements)
            ok = ok && run(QString::fromUtf8(sql));
        // Recorded in the same transaction as the step's statements, so neither is kept without
        // the other. The table must exist by the end of the first step run; a version already
        // there is left alone.
        ok = ok && q.prepare(QStringLiteral("INSERT INTO ketrin_schema (version) VALUES (?) ON CONFLICT DO NOTHING"));
        q.addBindValue(step.version);
        ok = ok && q.exec();
        if (!ok && error->isEmpty())
            *error = ServerErrorText(q.lastError());
    }
    ok = ok && run(QStringLiteral("COMMIT"));
    // Goes through a query of its own with its result ignored, so *error keeps the first failure.
    if (!ok)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return ok;
}

namespace {
// One value of a statement run in a transaction of its own under the schema lock.
bool LockedValue(QSqlDatabase &db, const QString &sql, QVariant *value, QString *error)
{
    QSqlQuery q(db);
    // The chain stops at the first failure, so lastError() below belongs to the statement that
    // failed. *value is set before COMMIT and counts only when true is returned.
    bool ok = q.exec(QStringLiteral("BEGIN"))
        && q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey)) && q.exec(sql) && q.next();
    if (ok)
        *value = q.value(0);
    else
        *error = ServerErrorText(q.lastError());
    // Lets go of the SELECT's result before the same query object sends COMMIT.
    q.finish();
    ok = ok && q.exec(QStringLiteral("COMMIT"));
    if (!ok) {
        if (error->isEmpty())
            *error = ServerErrorText(q.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    }
    return ok;
}
}

bool Partition(QSqlDatabase &db, bool *converted, QString *error)
{
    QVariant v;
    if (!LockedValue(db, QStringLiteral("SELECT ketrin_partition_measurement(%1)").arg(kDefaultPartitionsAhead), &v, error))
        return false;
    *converted = v.toBool();
    return true;
}

bool MakePartitions(QSqlDatabase &db, int ahead, int *made, QString *error)
{
    QVariant v;
    // relkind 'p' marks a partitioned table. For any other kind the function is not called, and
    // -1, which no count can be, tells the two cases apart below.
    if (!LockedValue(db,
                     QStringLiteral("SELECT CASE WHEN (SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass)"
                                    " = 'p' THEN ketrin_measurement_partitions(%1) ELSE -1 END")
                         .arg(ahead),
                     &v, error))
        return false;
    *made = v.toInt();
    if (*made < 0) {
        *error = QStringLiteral("the measurement table is not partitioned: convert it first with ketrin-schema --partition");
        return false;
    }
    return true;
}

bool AddStation(QSqlDatabase &db, const QString &login, QString *error)
{
    // StationNameProblem lets an empty name through, so it is refused here.
    if (login.trimmed().isEmpty() || login.contains(QChar(0))) {
        *error = QStringLiteral("a station's login name must not be empty");
        return false;
    }
    // The name its rows carry: one a station could not send is no station's login.
    if (const QString problem = StationNameProblem(login); !problem.isEmpty()) {
        *error = QStringLiteral("the login name %1 cannot be a station's name: %2").arg(login, problem);
        return false;
    }
    // The name is quoted by the server itself (format %I): it never becomes part of the SQL.
    QSqlQuery q(db);
    // A group (a role others are members of, or one that cannot log in) names no row: it is no station.
    q.prepare(QStringLiteral(
        "SELECT CASE WHEN EXISTS (SELECT FROM pg_roles r WHERE r.rolname = ?::text AND (NOT r.rolcanlogin"
        " OR EXISTS (SELECT FROM pg_auth_members a WHERE a.roleid = r.oid))) THEN ''"
        " WHEN EXISTS (SELECT FROM pg_roles WHERE rolname = ?::text)"
        " THEN format('GRANT ketrin_station TO %I', ?::text)"
        " ELSE format('CREATE ROLE %I LOGIN IN ROLE ketrin_station', ?::text) END"));
    // The statement has four placeholders, all for the same name.
    for (int i = 0; i < 4; ++i)
        q.addBindValue(login);
    if (!q.exec() || !q.next()) {
        *error = ServerErrorText(q.lastError());
        return false;
    }
    const QString statement = q.value(0).toString();
    if (statement.isEmpty()) {
        *error = QStringLiteral("the role %1 is a group (it cannot log in, or other roles are its members): "
                                "a station logs in under a role of its own").arg(login);
        return false;
    }
    // Adding the same station again succeeds, since PostgreSQL answers a repeated GRANT of
    // membership with a notice only.
    if (!q.exec(statement)) {
        *error = ServerErrorText(q.lastError());
        return false;
    }
    return true;
}

}  // namespace ServerSchema
