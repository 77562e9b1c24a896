/*
 * Brings a journal's tables up to the current schema, running only the steps it has not taken.
 * TakenSteps works out which those are, from the record table or, without one, from the version
 * number and the columns present. LacksSteps compares such a list with the schema, and TakeSteps
 * runs and records the rest. Statements go through the caller's Run on the same query whose rows
 * are read here, so each result is read before the next statement runs.
 */
#include "journal/journalsteps.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>

#include "journal/journalschema.h"

namespace JournalSchema {

QList<int> TakenSteps(QSqlQuery &q, const Run &run, int version, bool *ok)
{
    QList<int> taken;
    *ok = run(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'journal_step'"))
        && q.next();
    if (!*ok)
        return taken;
    const bool recorded = q.value(0).toInt() > 0;
    q.finish();
    if (recorded) {
        *ok = run(QStringLiteral("SELECT version FROM journal_step ORDER BY version"));
        while (*ok && q.next())
            taken << q.value(0).toInt();
        q.finish();
        return *ok ? taken : QList<int>();
    }
    // Before the record: the steps up to its version, but a step that may come after a later one
    // by what it added.
    if (version >= 1)
        taken << 1;
    for (const Migration &step : kMigrations) {
        // At version 8 without a record, steps 2 to 6 count by number, while 7 to 12 are each
        // looked up by column.
        if (!step.table) {
            if (step.version <= version)
                taken << step.version;
            continue;
        }
        if (version < 1)
            continue;
        *ok = run(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2'")
                      .arg(QLatin1String(step.table), QLatin1String(step.column)))
            && q.next();
        if (!*ok)
            return QList<int>();
        if (q.value(0).toInt() > 0)
            taken << step.version;
        q.finish();
    }
    return taken;
}

bool LacksSteps(const QList<int> &taken)
{
    if (!taken.contains(1))
        return true;
    return std::any_of(std::begin(kMigrations), std::end(kMigrations),
                       [&](const Migration &step) { return !taken.contains(step.version); });
}

bool TakeSteps(QSqlQuery &q, const Run &run, int version)
{
    bool ok = true;
    QList<int> taken = TakenSteps(q, run, version, &ok);
    if (ok && version < 1) {
        for (const char *table : kLocalTables)
            ok = ok && run(QString::fromLatin1(table));
    }
    // Made only after TakenSteps has looked, since the table's presence alone makes the record
    // decide.
    ok = ok && run(QString::fromLatin1(kStepTable));
    auto record = [&](int step) {
        return run(QStringLiteral("INSERT OR IGNORE INTO journal_step (version) VALUES (%1)").arg(step));
    };
    // What the journal had before the record is recorded as taken.
    for (int step : taken)
        ok = ok && record(step);
    // Step 1 stands for kLocalTables and has no entry in kMigrations, so a new journal gets it
    // recorded here.
    if (ok && !taken.contains(1))
        ok = record(1);
    for (const Migration &step : kMigrations) {
        if (!ok || taken.contains(step.version))
            continue;
        for (int i = 0; ok && i < step.count; ++i)
            ok = run(QString::fromLatin1(step.statements[i]));
        // ALTER TABLE ADD COLUMN fails on a column that exists, so an unrecorded step could not be
        // repeated.
        ok = ok && record(step.version);
    }
    if (ok && version < kVersion)
        ok = run(QStringLiteral("PRAGMA user_version = %1").arg(kVersion));
    return ok;
}

}  // namespace JournalSchema
