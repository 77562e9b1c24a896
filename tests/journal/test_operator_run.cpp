// The real program, killed with SIGKILL halfway through a board, started again on the same
// workbook: Enter on the offer, Save Data. Driven through its own widgets by a preloaded operator.
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include "journaltest.h"
#include "linkspy.h"
#include "sheet/officelink.h"
#include "workbookmaker.h"

namespace {
class OperatorRun : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void Start(QProcess &program, const QString &mode, const QString &workbook)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LD_PRELOAD", OPERATOR_DRIVER);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        env.insert("KETRIN_DRIVE", mode);
        env.insert("KETRIN_DRIVE_WORKBOOK", workbook);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(KETRIN_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted());
    }
    // The program's lines up to the one that starts with last (all of them when it ends first).
    static QStringList ReadUntil(QProcess &program, const QString &last)
    {
        QStringList lines;
        QDeadlineTimer deadline(180000);
        while (!deadline.hasExpired()) {
            while (program.canReadLine()) {
                lines << QString::fromLocal8Bit(program.readLine()).trimmed();
                if (lines.last().startsWith(last))
                    return lines;
            }
            if (program.state() == QProcess::NotRunning)
                break;
            program.waitForReadyRead(int(qMin<qint64>(1000, qMax<qint64>(1, deadline.remainingTime()))));
        }
        lines += QString::fromLocal8Bit(program.readAll()).split('\n', Qt::SkipEmptyParts);
        return lines;
    }
    static QList<int> Processes(const QStringList &lines)
    {
        QList<int> pids;
        for (const QString &line : lines)
            if (line.startsWith("processes: "))
                for (const QString &pid : line.mid(11).split(' ', Qt::SkipEmptyParts))
                    pids << pid.toInt();
        return pids;
    }
};

TEST_F(OperatorRun, AKilledProgramStartedAgainRestoresEveryValueAndVerdictIntoTheSavedWorkbook)
{
    const QString workbook = dir.filePath("board.xls");
    {
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "r1", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "", "ABC"},
                                         {"V3", -300.0, 10.0, "", "5", "4", "6", "V"},
                                         {"L4", -400.0, 5.0, "", "10", "9", "11", "uH"}}}});
    }

    QProcess first;
    Start(first, "enter", workbook);
    const QStringList before = ReadUntil(first, "halfway");
    ASSERT_EQ(before.last(), "halfway") << before.join("\n").toStdString();
    const QList<int> offices = Processes(before);
    ASSERT_FALSE(offices.isEmpty());
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    for (int pid : offices)
        EXPECT_TRUE(ProcessGone(pid)) << "left behind: " << pid;

    QProcess second;
    Start(second, "restore", workbook);
    const QStringList after = ReadUntil(second, "no such line");
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(180000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QStringList boxes = after.filter(QRegularExpression("^box: "));
    ASSERT_EQ(boxes.size(), 1) << after.join("\n").toStdString();
    EXPECT_TRUE(QRegularExpression("^box: 3 results measured on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d were not saved\\. "
                                   "Restore them\\?$")
                    .match(boxes[0])
                    .hasMatch())
        << boxes[0].toStdString();
    for (int pid : Processes(after))
        EXPECT_TRUE(ProcessGone(pid)) << "left behind: " << pid;

    const QStringList saved = QDir(dir.path()).entryList({"board??????????????.xls"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << after.join("\n").toStdString();
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved[0]));
    const QStringList expected[] = {{"4.8", "kohm", "OK"}, {"ABC", "", "OK"}, {"7", "V", "NG"}, {"", "", ""}};
    for (int r = 2; r <= 5; ++r)
        for (int c = 9; c <= 11; ++c) {
            const QString want = expected[r - 2][c - 9];
            EXPECT_EQ(link.Cell(r, c), want.isEmpty() ? CellValue() : CellValue::Text(want)) << r << "," << c;
        }
    link.Quit();

    JournalFile journal(Journal::DefaultFolder() + "/journal.db");
    EXPECT_EQ(journal.Column("SELECT state FROM session ORDER BY id"), (QStringList{"recovered", "closed"}));
}
}
