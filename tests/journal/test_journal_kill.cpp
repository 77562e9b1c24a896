/*
 * Checks that committed entries outlive a process killed without warning. A helper program records
 * into a journal and prints a line for each commit; the test reads those lines until the helper
 * stops, kills it with SIGKILL and compares the printed numbers with the stored ones. A second
 * journal on the same folder shows that the session is offered only once its owner is gone.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

#include "journaltest.h"

namespace {
// The helper commits count entries before it stops. With openTransaction set, it stops inside a
// further transaction that is not committed.
struct KillPoint {
    const char *name;
    int count;
    bool openTransaction;
};

class JournalKill : public ::testing::TestWithParam<KillPoint> {};

// Reads the holder's lines until the one that says where it stopped.
QStringList ReadUntilStopped(QProcess &holder)
{
    QStringList lines;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Lines already buffered are taken first, because waitForReadyRead reports only new data.
        // The 60 seconds cover the whole exchange. On a timeout or an early exit the lines so far
        // are returned, so the caller must check the last one.
        if (!holder.canReadLine() && !holder.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (holder.canReadLine()) {
            lines << QString::fromLatin1(holder.readLine()).trimmed();
            if (lines.last() == "waiting" || lines.last() == "open")
                return lines;
        }
    }
    return lines;
}

TEST_P(JournalKill, EverythingCommittedBeforeTheKillIsThereAndNothingHalfDone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ketrin");
    QProcess holder;
    QStringList args{folder, QString::number(GetParam().count)};
    if (GetParam().openTransaction)
        args << "open-transaction";
    holder.start(QCoreApplication::applicationDirPath() + "/ketrin_journalholder", args);
    ASSERT_TRUE(holder.waitForStarted());
    const QStringList lines = ReadUntilStopped(holder);
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_TRUE(lines.last() == "waiting" || lines.last() == "open") << lines.join("|").toStdString();
    // Takes what follows the first space of the first line. The commit lines are split the same
    // way, so "committed 40" gives 40.
    const QString uuid = lines.first().section(' ', 1);
    std::vector<int> printed;
    for (const QString &line : lines)
        if (line.startsWith("committed "))
            printed.push_back(line.section(' ', 1).toInt());
    ASSERT_EQ(printed, OneTo(GetParam().count));

    // While it runs, another journal on the same folder is never offered its session.
    Journal other(folder);
    ASSERT_TRUE(other.Open());
    EXPECT_TRUE(other.Offers(Workbook("holder", "/boards/holder.xls")).empty());

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    // QProcess reports death by a signal as CrashExit, which confirms that the helper did not end
    // normally.
    EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);

    JournalFile file(folder + "/journal.db");
    EXPECT_EQ(file.Column("PRAGMA quick_check"), QStringList{"ok"});
    const std::vector<int> stored = file.Seqs(uuid);
    // printed ⊆ stored ⊆ printed ∪ {next}; the row of an open transaction is never stored
    EXPECT_EQ(stored, printed);
    EXPECT_EQ(file.State(uuid), "open");

    // Once it is gone, its session is offered with every committed entry.
    const std::vector<JournalOffer> offers = other.Offers(Workbook("holder", "/boards/holder.xls"));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].uuid, uuid);
    EXPECT_EQ(offers[0].entries.size(), printed.size());
    EXPECT_EQ(offers[0].entries.back().loc, QString("R%1").arg(printed.back()));
}

// The last case leaves a sixth row uncommitted, so 1 to 5 must be stored and nothing more.
const KillPoint kPoints[] = {
    {"AfterTheFirstCommit", 1, false},
    {"AfterTheFortiethCommit", 40, false},
    {"InsideAnOpenTransaction", 5, true},
};
INSTANTIATE_TEST_SUITE_P(Points, JournalKill, ::testing::ValuesIn(kPoints),
                         [](const auto &info) { return std::string(info.param.name); });
}
