/*
 * Gives the journal tests a second look at a journal file and ready-made input. A struct opens its
 * own SQLite connection under a random name, so several can exist side by side, and its query
 * methods look that connection up by name; being a connection of its own, it sees what the journal
 * has committed and nothing still held in memory. The inline functions build an entry, a workbook
 * identity and the seqs 1 to n to compare with.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <vector>

#include "journal/journal.h"

// What a journal file holds, read through a connection of the test's own.
struct JournalFile {
    explicit JournalFile(const QString &path) : name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    // A QSqlQuery made from Db() must be gone by now, since Qt warns when a connection still in
    // use is removed.
    ~JournalFile() { QSqlDatabase::removeDatabase(name); }
    // The false keeps the lookup from opening the connection, so a failed open shows up as a
    // failed query.
    QSqlDatabase Db() const { return QSqlDatabase::database(name, false); }
    QStringList Column(const QString &sql) const
    {
        QStringList values;
        QSqlQuery q(Db());
        // A failed query becomes a value of the list, so a comparison in a test prints the reason.
        if (!q.exec(sql))
            values << QStringLiteral("error: ") + q.lastError().text();
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    bool Exec(const QString &sql) const
    {
        QSqlQuery q(Db());
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    }
    // The seqs of a session's measurements, in the order of their ids.
    std::vector<int> Seqs(const QString &uuid) const
    {
        std::vector<int> seqs;
        QSqlQuery q(Db());
        q.prepare(QStringLiteral("SELECT m.seq FROM measurement m JOIN session s ON s.id = m.session_id"
                                 " WHERE s.uuid = ? ORDER BY m.id"));
        q.addBindValue(uuid);
        q.exec();
        while (q.next())
            seqs.push_back(q.value(0).toInt());
        return seqs;
    }
    QString State(const QString &uuid) const
    {
        QSqlQuery q(Db());
        q.prepare(QStringLiteral("SELECT state FROM session WHERE uuid = ?"));
        q.addBindValue(uuid);
        q.exec();
        return q.next() ? q.value(0).toString() : QString();
    }
    QString name;
};

inline JournalEntry Entry(int seqHint, const QString &value = QStringLiteral("4.7"))
{
    JournalEntry e;
    // The rows go round in four: seqHint 1, 2, 3, 4 gives 3, 4, 5, 2.
    e.sheetRow = 2 + seqHint % 4;
    e.loc = QStringLiteral("R%1").arg(seqHint);
    e.actValue = value;
    e.actUnit = QStringLiteral("kohm");
    e.verdict = QStringLiteral("OK");
    e.measuredAt = 1700000000000LL + seqHint;
    return e;
}

inline WorkbookIdentity Workbook(const QString &sha = QStringLiteral("ab12"), const QString &path = QStringLiteral("/boards/b.xls"))
{
    WorkbookIdentity w;
    w.path = path;
    w.size = 1234;
    w.mtime = 1700000000000LL;
    w.sha256 = sha;
    return w;
}

inline std::vector<int> OneTo(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}
