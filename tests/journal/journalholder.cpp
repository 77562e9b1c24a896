// Records entries into a journal, tells each seq once its commit has returned, and waits on stdin
// to be killed: the test of what a killed Ketrin leaves in its journal.
// ketrin_journalholder FOLDER COUNT [open-transaction]
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

#include "journal/journal.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    Journal journal(QString::fromLocal8Bit(argv[1]));
    if (!journal.Open())
        return 3;
    WorkbookIdentity workbook;
    workbook.path = QStringLiteral("/boards/holder.xls");
    workbook.sha256 = QStringLiteral("holder");
    journal.OpenSession(workbook, 100);
    std::printf("session %s\n", journal.SessionUuid().toLatin1().constData());
    std::fflush(stdout);
    const int count = QByteArray(argv[2]).toInt();
    for (int i = 1; i <= count; ++i) {
        JournalEntry e;
        e.sheetRow = 1 + i;
        e.loc = QStringLiteral("R%1").arg(i);
        e.actValue = QString::number(i);
        e.actUnit = QStringLiteral("ohm");
        e.verdict = QStringLiteral("OK");
        e.measuredAt = 1700000000000LL + i;
        journal.Record(e);
        if (journal.PendingCount() != 0)
            return 4;
        std::printf("committed %d\n", journal.LastSeq());
        std::fflush(stdout);
    }
    if (argc > 3 && QByteArray(argv[3]) == "open-transaction") {
        // The next entry, inside a transaction that never commits.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(journal.FilePath());
        QSqlQuery q(db.open() ? db : QSqlDatabase());
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return 5;
        q.prepare(QStringLiteral("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit,"
                                 " verdict, measured_at) SELECT id, ?, 2, 'R0', '0', 'ohm', 'OK', 0 FROM session"
                                 " WHERE uuid = ?"));
        q.addBindValue(count + 1);
        q.addBindValue(journal.SessionUuid());
        if (!q.exec())
            return 6;
        std::printf("open\n");
    } else {
        std::printf("waiting\n");
    }
    std::fflush(stdout);
    std::getchar();
    return 0;
}
