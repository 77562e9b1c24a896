// The real program, killed with SIGKILL halfway through a board, started again on the same
// workbook: Enter on the offer, Save Data. Driven through its own widgets by a preloaded operator.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include "gage/gagestudy.h"
#include "journaltest.h"
#include "linkspy.h"
#include "sheet/officelink.h"
#include "workbookmaker.h"

namespace {
class OperatorRun : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void Start(QProcess &program, const QString &mode, const QString &workbook,
               const QList<QPair<QString, QString>> &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : more)
            env.insert(name, value);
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

TEST_F(OperatorRun, AKilledBoardComesBackWithItsSerialAndOperator)
{
    const QString workbook = dir.filePath("panel.xls");
    {
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "T", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "T", "ABC"},
                                         {"V3", -300.0, 10.0, "B", "5", "4", "6", "V"},
                                         {"L4", -400.0, 5.0, "B", "10", "9", "11", "uH"}}}});
    }
    // A journal of this test's own; the operator is asked, as no setting names one.
    const QList<QPair<QString, QString>> env = {{"XDG_DATA_HOME", dir.filePath("data")},
                                                {"KETRIN_DRIVE_SERIAL", "SN-KILL/7"},
                                                {"KETRIN_DRIVE_OPERATOR", "Olga"}};
    QProcess first;
    Start(first, "enter", workbook, env);
    const QStringList before = ReadUntil(first, "halfway");
    ASSERT_EQ(before.last(), "halfway") << before.join("\n").toStdString();
    EXPECT_TRUE(before.contains("operator: Olga")) << before.join("\n").toStdString();
    EXPECT_TRUE(before.contains("scanned SN-KILL/7"));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished());

    QProcess second;
    Start(second, "restore", workbook, {{"XDG_DATA_HOME", dir.filePath("data")}, {"KETRIN_DRIVE_OPERATOR", "Ida"}});
    const QStringList after = ReadUntil(second, "no such line");
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(180000));
    EXPECT_EQ(second.exitCode(), 0);
    // The board is back with its serial, as the title says, before the save.
    const QStringList titles = after.filter(QRegularExpression("^title: "));
    ASSERT_EQ(titles.size(), 1) << after.join("\n").toStdString();
    EXPECT_EQ(titles[0], "title: Ketrin - panel.xls - SN-KILL/7 - 3/4 measured, 1 NG");

    const QStringList saved = QDir(dir.path()).entryList({"panel*-SN-KILL_7.xls"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << QDir(dir.path()).entryList().join(" ").toStdString();
    EXPECT_TRUE(QRegularExpression("^panel\\d{14}-SN-KILL_7\\.xls$").match(saved[0]).hasMatch()) << saved[0].toStdString();
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved[0]));
    EXPECT_EQ(link.Cell(2, 9), CellValue::Text("4.8"));
    EXPECT_EQ(link.Cell(4, 11), CellValue::Text("NG"));
    link.Quit();

    // The restored results are journaled again on the same board: its serial, attempt and the
    // operator who measured them; the board row is the one the first run began, now saved.
    JournalFile journal(dir.filePath("data/ketrin/journal.db"));
    EXPECT_EQ(journal.Column("SELECT s.state || ' ' || m.loc || ' ' || m.board_serial || ' ' || m.attempt || ' '"
                             " || m.operator FROM measurement m JOIN session s ON s.id = m.session_id ORDER BY m.id"),
              (QStringList{"recovered R1 SN-KILL/7 1 Olga", "recovered C2 SN-KILL/7 1 Olga",
                           "recovered V3 SN-KILL/7 1 Olga", "closed R1 SN-KILL/7 1 Olga",
                           "closed C2 SN-KILL/7 1 Olga", "closed V3 SN-KILL/7 1 Olga"}));
    EXPECT_EQ(journal.Column("SELECT serial || ' ' || attempt || ' ' || operator || ' ' || (finished IS NOT NULL)"
                             " FROM board"),
              QStringList{"SN-KILL/7 1 Olga 1"});
}

// Gage study... in the real program: the study of the current row, its values typed in the order
// the station drew, each in the journal with its part, operator and trial.
TEST_F(OperatorRun, AGageStudyIsMeasuredInTheOrderTheStationDraws)
{
    const QString workbook = dir.filePath("gage.xls");
    {
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "T", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "T", "ABC"}}}});
    }
    QProcess program;
    Start(program, "gage", workbook, {{"XDG_DATA_HOME", dir.filePath("data")}, {"KETRIN_DRIVE_OPERATOR", "Ann"}});
    const QStringList lines = ReadUntil(program, "close");
    ASSERT_EQ(lines.value(lines.size() - 1), "close") << lines.join("\n").toStdString();
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(180000));
    EXPECT_EQ(program.exitCode(), 0) << lines.join("\n").toStdString();
    const QStringList values = lines.filter(QRegularExpression("^gage value "));
    ASSERT_EQ(values.size(), 12) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^gage: The study is complete: 12 values")).size(), 1)
        << lines.join("\n").toStdString();

    QString path;
    QDirIterator it(dir.filePath("data"), {"journal.db"}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        path = it.next();
    ASSERT_FALSE(path.isEmpty());
    JournalFile journal(path);
    EXPECT_EQ(journal.Column("SELECT loc || '|' || unit || '|' || lsl || '|' || usl || '|' || sheet_row || '|' || parts || '|'"
                             " || operators || '|' || trials || '|' || name FROM gage_study"),
              QStringList{"R1|kohm|4.5|5.5|2|3|2|2|driven study"});
    // The values in the journal are those typed, in the order the station drew and the dialog asked.
    const QStringList journaled = journal.Column(
        "SELECT operator || ' ' || part || ' ' || trial || ' ' || printf('%.4f', value_num) FROM gage_value ORDER BY id");
    QStringList typed;
    for (const QString &line : values)
        typed << line.mid(QStringLiteral("gage value ").size());
    EXPECT_EQ(journaled, typed);
    const std::vector<GageStep> order = GageOrderFromText(journal.Column("SELECT run_order FROM gage_study").value(0));
    ASSERT_EQ(order.size(), 12u);
    for (size_t i = 0; i < order.size() && i < size_t(typed.size()); ++i) {
        const QStringList f = typed[static_cast<int>(i)].split(' ');
        EXPECT_EQ(f[0], order[i].operatorIndex ? "Bob" : "Ann");
        EXPECT_EQ(f[1].toInt(), order[i].part);
        EXPECT_EQ(f[2].toInt(), order[i].trial);
    }
}
}  // namespace
