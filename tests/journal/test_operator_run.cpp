// The real program, killed with SIGKILL halfway through a board, started again on the same
// workbook: Enter on the offer, Save Data. Driven through its own widgets by a preloaded operator.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "gage/gagestudy.h"
#include "journaltest.h"
#include "pgcluster.h"
#include "pgserver.h"
#include "linkspy.h"
#include "sheet/officelink.h"
#include "workbookmaker.h"

namespace {
// Every test starts the program as a child process, follows it through the lines it prints on
// standard output, and then looks at what is left on disk: the saved copy, the journal, the
// processes. A line such as "halfway" or "saved" is the signal that the program has come far
// enough to be killed or checked.
class OperatorRun : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the workbook and its saved copies lie in a
    // folder of that test's own. The name patterns below rely on this when they expect exactly one
    // saved file.
    QTemporaryDir dir;

    // The ASSERT at the end needs a function that returns void, and it leaves Start alone, not the
    // test that called it.
    void Start(QProcess &program, const QString &mode, const QString &workbook,
               const QList<QPair<QString, QString>> &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Entries of more go in first, so the fixed settings below win when a name occurs in both.
        for (const auto &[name, value] : more)
            env.insert(name, value);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LD_PRELOAD", OPERATOR_DRIVER);
        // The address sanitizer refuses to start when another library is loaded ahead of its
        // runtime, which a preload does. The option is appended so that options already set for
        // the test run stay in force; the colon separates them.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        env.insert("KETRIN_DRIVE", mode);
        env.insert("KETRIN_DRIVE_WORKBOOK", workbook);
        program.setProcessEnvironment(env);
        // Standard error goes straight to the test's own, so warnings cannot mix with the lines
        // that ReadUntil compares.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(KETRIN_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted());
    }
    // The program's lines up to the one that starts with last (all of them when it ends first).
    static QStringList ReadUntil(QProcess &program, const QString &last)
    {
        QStringList lines;
        // Three minutes for the whole call, not for one line. Running out of time is not reported
        // here: the caller gets what was read and has to look at the last line itself.
        QDeadlineTimer deadline(180000);
        while (!deadline.hasExpired()) {
            while (program.canReadLine()) {
                // readLine keeps the line end; trimmed takes it off, so callers can compare a
                // whole line with ==.
                lines << QString::fromLocal8Bit(program.readLine()).trimmed();
                // Reading stops right behind the matching line. What the program printed after it
                // stays in the buffer for the next call, which lets a test walk through the titles
                // one by one.
                if (lines.last().startsWith(last))
                    return lines;
            }
            // Tested after the buffered lines are taken, so the last full lines of a program that
            // has ended are still returned.
            if (program.state() == QProcess::NotRunning)
                break;
            // Waits at most a second, so that the state and the deadline are looked at again: with
            // 5000 ms left it waits 1000, with 300 left 300. The lower bound keeps the wait at 1
            // ms or more when the time runs out in between.
            program.waitForReadyRead(int(qMin<qint64>(1000, qMax<qint64>(1, deadline.remainingTime()))));
        }
        // Takes the rest, including a last line without a line end, which canReadLine does not
        // report.
        lines += QString::fromLocal8Bit(program.readAll()).split('\n', Qt::SkipEmptyParts);
        return lines;
    }
    // Reads process ids from lines such as "processes: 41 42", which gives 41 and 42; the prefix
    // is 11 characters long. Several such lines add up in one list, and without one the list is
    // empty.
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
        // The block ends the maker's life before the program opens the workbook.
        WorkbookMaker maker;
        // The header is sheet row 1, so the parts are rows 2 to 5. The part rows stop before Act,
        // ActUnit and Result, the columns 9 to 11 that the program has to fill. C2 has a text as
        // its standard and no limits.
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
    // Without this line the program ended or hung before the middle of the board, and a kill would
    // prove nothing.
    ASSERT_EQ(before.last(), "halfway") << before.join("\n").toStdString();
    const QList<int> offices = Processes(before);
    // An empty list would let the loop below pass without having checked a single process.
    ASSERT_FALSE(offices.isEmpty());
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // The exit status is valid once the process has been waited for.
    ASSERT_TRUE(first.waitForFinished());
    // QProcess reports death by a signal as CrashExit, so this shows that the kill ended the
    // program and not an exit of its own.
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    // SIGKILL cannot be caught, so the program had no chance to end these processes itself; they
    // must go away all the same.
    for (int pid : offices)
        EXPECT_TRUE(ProcessGone(pid)) << "left behind: " << pid;

    QProcess second;
    Start(second, "restore", workbook);
    // A text the program does not print: ReadUntil then collects everything until the program
    // ends.
    const QStringList after = ReadUntil(second, "no such line");
    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(180000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QStringList boxes = after.filter(QRegularExpression("^box: "));
    // Exactly one box: the offer came, and no error or second question came with it.
    ASSERT_EQ(boxes.size(), 1) << after.join("\n").toStdString();
    // Three results, as the first run was killed with R1, C2 and V3 entered and L4 still open. The
    // date and time differ from run to run, so only their shape is checked.
    EXPECT_TRUE(QRegularExpression("^box: 3 results measured on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d were not saved\\. "
                                   "Restore them\\?$")
                    .match(boxes[0])
                    .hasMatch())
        << boxes[0].toStdString();
    for (int pid : Processes(after))
        EXPECT_TRUE(ProcessGone(pid)) << "left behind: " << pid;

    // Each ? stands for one character, so the pattern finds the copy with the time in its name and
    // passes over board.xls itself.
    const QStringList saved = QDir(dir.path()).entryList({"board??????????????.xls"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << after.join("\n").toStdString();
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved[0]));
    // Act, ActUnit and Result of rows 2 to 5. R1 with 4.8 lies within 4.5 to 5.5, C2 equals its
    // standard, V3 with 7 is above its maximum of 6, and L4 was not measured.
    const QStringList expected[] = {{"4.8", "kohm", "OK"}, {"ABC", "", "OK"}, {"7", "V", "NG"}, {"", "", ""}};
    for (int r = 2; r <= 5; ++r)
        for (int c = 9; c <= 11; ++c) {
            // Row 4, column 11 is expected[2][2], "NG". An empty entry is compared with a default
            // CellValue, the value of an empty cell.
            const QString want = expected[r - 2][c - 9];
            EXPECT_EQ(link.Cell(r, c), want.isEmpty() ? CellValue() : CellValue::Text(want)) << r << "," << c;
        }
    link.Quit();

    // This test names no data folder, so both runs and this line use the default one of the test's
    // environment. The query takes in every session, so the journal there must hold none from
    // before.
    JournalFile journal(Journal::DefaultFolder() + "/journal.db");
    // The killed run's session becomes "recovered" through the restore, and the second run's own
    // is "closed" by its normal end. Had the first kept its state, the same results could be
    // offered again.
    EXPECT_EQ(journal.Column("SELECT state FROM session ORDER BY id"), (QStringList{"recovered", "closed"}));
}

// The program on a workbook whose sheet is protected: every value is refused, and the report
// written beside the saved copy shows what that copy holds, the refused values apart.
TEST_F(OperatorRun, TheReportOfASaveHoldsWhatTheSavedWorkbookHoldsAndNamesTheRefusedValues)
{
    const QString workbook = dir.filePath("locked.ods");
    {
        WorkbookMaker maker;
        SheetSpec sheet{"Parts", 1,
                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                         {"R1", -100.0, 50.0, "r1", "4.7", "4.5", "5.5", "kohm"},
                         {"C2", -200.0, 20.0, "", "ABC"},
                         {"V3", -300.0, 10.0, "", "5", "4", "6", "V"},
                         {"L4", -400.0, 5.0, "", "10", "9", "11", "uH"}}};
        sheet.protect = true;
        maker.Make(workbook, {sheet});
    }
    QProcess program;
    // A data folder inside the test's directory keeps this run's journal apart from the default
    // one.
    Start(program, "refused", workbook, {{"XDG_DATA_HOME", dir.filePath("data")}});
    const QStringList lines = ReadUntil(program, "saved");
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished());
    for (int pid : Processes(lines))
        EXPECT_TRUE(ProcessGone(pid)) << "left behind: " << pid;
    // Asked after the kill and the process check, so that both take place even when the program
    // did not get as far as saving.
    ASSERT_EQ(lines.last(), "saved") << lines.join("\n").toStdString();
    // One box for each of the three values entered; L4 is not entered and so raises none.
    EXPECT_EQ(lines.filter(QRegularExpression("^box: .*\"Parts\" is protected")).size(), 3) << lines.join("\n").toStdString();

    const QStringList saved = QDir(dir.path()).entryList({"locked??????????????.ods"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << QDir(dir.path()).entryList().join(" ").toStdString();
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved[0]));
    // Column 9 is Act: the saved copy holds no measured value in any part's row.
    for (int r = 2; r <= 5; ++r)
        EXPECT_EQ(link.Cell(r, 9), CellValue()) << r;
    link.Quit();
    // Taking four characters off removes ".ods", so the report is looked for under the same name
    // and time as the saved copy.
    const QString pdf = dir.filePath(saved[0].chopped(4) + ".pdf");
    QProcess pdftotext;
    // The dash sends the text to standard output, and the encoding has to agree with fromUtf8
    // below. Where pdftotext is not installed, the wait returns false and the test fails.
    pdftotext.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    ASSERT_EQ(pdftotext.exitCode(), 0) << pdf.toStdString();
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // The counts follow the saved copy, so three entered values still give "Measured: 0", and all
    // four parts count as not measured. The refused value is named all the same.
    for (const char *expected : {"Components: 4", "Measured: 0", "Not measured: 4", "Refused by the workbook: 3 values.",
                                 "Values the workbook refused: 3", "4.8 kohm"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    // Once and no more: the value stands among the refused ones and not a second time as a
    // measurement.
    EXPECT_EQ(text.count("4.8 kohm"), 1) << text.toStdString();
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
    // On a string list, contains compares whole lines, so a longer line with this text in it would
    // not do.
    EXPECT_TRUE(before.contains("operator: Olga")) << before.join("\n").toStdString();
    EXPECT_TRUE(before.contains("scanned SN-KILL/7"));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished());

    QProcess second;
    // The second run is given another operator and no serial. "Olga" and the serial can therefore
    // reach the checks below only from the journal.
    Start(second, "restore", workbook, {{"XDG_DATA_HOME", dir.filePath("data")}, {"KETRIN_DRIVE_OPERATOR", "Ida"}});
    const QStringList after = ReadUntil(second, "no such line");
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(180000));
    EXPECT_EQ(second.exitCode(), 0);
    // The board is back with its serial, as the title says, before the save.
    const QStringList titles = after.filter(QRegularExpression("^title: "));
    ASSERT_EQ(titles.size(), 1) << after.join("\n").toStdString();
    // R1, C2 and V3 are back, which makes 3 of 4. V3 with 7 above its maximum of 6 is the one NG,
    // and it makes the board a FAIL with L4 still open.
    EXPECT_EQ(titles[0], "title: Ketrin - panel.xls - SN-KILL/7 - 3/4 measured, 1 NG - FAIL");

    // A slash cannot be part of a file name, so the serial SN-KILL/7 appears as SN-KILL_7. The
    // star is loose; the expression below then asks for exactly 14 digits.
    const QStringList saved = QDir(dir.path()).entryList({"panel*-SN-KILL_7.xls"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << QDir(dir.path()).entryList().join(" ").toStdString();
    EXPECT_TRUE(QRegularExpression("^panel\\d{14}-SN-KILL_7\\.xls$").match(saved[0]).hasMatch()) << saved[0].toStdString();
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved[0]));
    // Row 2, column 9 is the value of R1; row 4, column 11 is the verdict on V3.
    EXPECT_EQ(link.Cell(2, 9), CellValue::Text("4.8"));
    EXPECT_EQ(link.Cell(4, 11), CellValue::Text("NG"));
    link.Quit();

    // The restored results are journaled again on the same board: its serial, attempt and the
    // operator who measured them; the board row is the one the first run began, now saved.
    JournalFile journal(dir.filePath("data/ketrin/journal.db"));
    // Restoring adds rows and leaves the old ones: three under the recovered session, then the
    // same three under the new one. The attempt stays 1 and the operator stays Olga, although Ida
    // ran the second program.
    EXPECT_EQ(journal.Column("SELECT s.state || ' ' || m.loc || ' ' || m.board_serial || ' ' || m.attempt || ' '"
                             " || m.operator FROM measurement m JOIN session s ON s.id = m.session_id ORDER BY m.id"),
              (QStringList{"recovered R1 SN-KILL/7 1 Olga", "recovered C2 SN-KILL/7 1 Olga",
                           "recovered V3 SN-KILL/7 1 Olga", "closed R1 SN-KILL/7 1 Olga",
                           "closed C2 SN-KILL/7 1 Olga", "closed V3 SN-KILL/7 1 Olga"}));
    // A single row, so the restore did not begin a second board or a second attempt. The
    // comparison with NULL gives 1 once the finish time is set.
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
    // ReadUntil matches the start of a line, so the whole line is compared here. value gives an
    // empty string for an empty list, which turns a silent program into an ordinary failure.
    ASSERT_EQ(lines.value(lines.size() - 1), "close") << lines.join("\n").toStdString();
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(180000));
    EXPECT_EQ(program.exitCode(), 0) << lines.join("\n").toStdString();
    const QStringList values = lines.filter(QRegularExpression("^gage value "));
    // 3 parts times 2 operators times 2 trials, the numbers the study row below holds too.
    ASSERT_EQ(values.size(), 12) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^gage: The study is complete: 12 values")).size(), 1)
        << lines.join("\n").toStdString();

    QString path;
    QDirIterator it(dir.filePath("data"), {"journal.db"}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        path = it.next();
    ASSERT_FALSE(path.isEmpty());
    JournalFile journal(path);
    // Sheet row 2 is R1; its unit and limits in the study are those of the workbook's Unit, Min
    // and Max columns.
    EXPECT_EQ(journal.Column("SELECT loc || '|' || unit || '|' || lsl || '|' || usl || '|' || sheet_row || '|' || parts || '|'"
                             " || operators || '|' || trials || '|' || name FROM gage_study"),
              QStringList{"R1|kohm|4.5|5.5|2|3|2|2|driven study"});
    // The values in the journal are those typed, in the order the station drew and the dialog asked.
    const QStringList journaled = journal.Column(
        "SELECT operator || ' ' || part || ' ' || trial || ' ' || printf('%.4f', value_num) FROM gage_value ORDER BY id");
    // Cuts the prefix off, which leaves operator, part, trial and value. The query builds the same
    // form, with four decimals, so the two lists can be compared as text, order included.
    QStringList typed;
    for (const QString &line : values)
        typed << line.mid(QStringLiteral("gage value ").size());
    EXPECT_EQ(journaled, typed);
    // The order is read back from the study's own row, so the check follows whatever sequence was
    // drawn in this run.
    const std::vector<GageStep> order = GageOrderFromText(journal.Column("SELECT run_order FROM gage_study").value(0));
    ASSERT_EQ(order.size(), 12u);
    for (size_t i = 0; i < order.size() && i < size_t(typed.size()); ++i) {
        const QStringList f = typed[static_cast<int>(i)].split(' ');
        // Index 0 is Ann, the operator the run was started with; the other one is Bob. A typed
        // line "Bob 2 1 ..." therefore needs a step with index 1, part 2 and trial 1.
        EXPECT_EQ(f[0], order[i].operatorIndex ? "Bob" : "Ann");
        EXPECT_EQ(f[1].toInt(), order[i].part);
        EXPECT_EQ(f[2].toInt(), order[i].trial);
    }
}

// The journal's disk fills up, the program is killed, and it is started again while the disk is
// still full: the start says how many unsaved results the journal holds, that they wait for room
// and where the journal is; once there is room they are offered. A real full disk: a tmpfs of
// 1 MiB (mounting needs root).
TEST_F(OperatorRun, AKilledProgramOnAFullDiskSaysWhatTheJournalHoldsAndOffersItOnceThereIsRoom)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full disk is a tmpfs of 1 MiB, and only root can mount one (SQLite's max_page_count"
                        " is a setting of one connection: the program's own cannot be given one from outside)";
    const QString data = dir.filePath("data");
    // The mount needs an existing folder to cover.
    ASSERT_TRUE(QDir().mkpath(data));
    // Root in a container without the right to mount (CAP_SYS_ADMIN) cannot make one either.
    if (::mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    // A lazy unmount succeeds even while a process still has a file open there. The guard runs
    // before the fixture deletes its directory, and also when an ASSERT leaves the test early.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(data).constData(), MNT_DETACH); });
    // The workbook lies outside the small disk, so filling that disk touches the journal and not
    // the workbook or its copies.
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
    // All three runs share this folder; that is how the later ones find the journal of the first.
    const QList<QPair<QString, QString>> env = {{"XDG_DATA_HOME", data}};
    QProcess first;
    Start(first, "enter", workbook, env);
    const QStringList before = ReadUntil(first, "halfway");
    ASSERT_EQ(before.last(), "halfway") << before.join("\n").toStdString();
    // Every byte of the disk taken, then the kill.
    const QString filler = data + "/filler";
    {
        QFile fill(filler);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush hands each block to the system at once. Without it the data would sit in
        // QFile's buffer and a full disk would show late.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
        // What is left may be less than a block, so it is taken byte by byte, with one block's
        // length as the bound.
        for (int i = 0; i < 4096 && fill.write("x", 1) == 1 && fill.flush(); ++i) {
        }
    }
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished());
    // The answer is dropped here: a process that stays behind does not fail this test.
    for (int pid : Processes(before))
        ProcessGone(pid);

    const QString journal = QDir::toNativeSeparators(data + "/ketrin/journal.db");
    QProcess second;
    Start(second, "restore", workbook, env);
    const QStringList full = ReadUntil(second, "no such line");
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(180000));
    const QStringList told = full.filter(QRegularExpression("^box: The journal "));
    ASSERT_FALSE(told.isEmpty()) << full.join("\n").toStdString();
    EXPECT_TRUE(told[0].contains(journal)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("database or disk is full")) << told[0].toStdString();
    // The count comes from a journal that can still be read while nothing more can be written to
    // it.
    EXPECT_TRUE(told[0].contains("It holds 3 unsaved results of a run that ended without saving")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("until its disk has room")) << told[0].toStdString();
    // The offer itself must not appear as long as the disk is full.
    EXPECT_TRUE(full.filter(QRegularExpression("^box: \\d+ results measured on .* were not saved")).isEmpty())
        << full.join("\n").toStdString();

    // Room again: the next start offers them.
    ASSERT_TRUE(QFile::remove(filler));
    QProcess third;
    Start(third, "restore", workbook, env);
    const QStringList room = ReadUntil(third, "no such line");
    ASSERT_TRUE(third.state() == QProcess::NotRunning || third.waitForFinished(180000));
    EXPECT_EQ(third.exitCode(), 0);
    const QStringList offered = room.filter(QRegularExpression("^box: "));
    // One box, and it is the offer: the message about the full disk is gone, and the count is
    // still 3, so the start on the full disk lost nothing.
    ASSERT_EQ(offered.size(), 1) << room.join("\n").toStdString();
    EXPECT_TRUE(QRegularExpression("^box: 3 results measured on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d were not saved\\. "
                                   "Restore them\\?$")
                    .match(offered[0])
                    .hasMatch())
        << offered[0].toStdString();
}

// A NUL in the station name of the settings file: the start says which setting to mend and why,
// nothing is sent under that name (no server error in a box), and the results are in the journal
// under no name, to go under the station's name once it is mended.
TEST_F(OperatorRun, AStationNameThatCannotBeSentIsRefusedAtTheStartNamingTheSetting)
{
    PgServer server;
    if (!server.Available())
        GTEST_SKIP() << server.Problem().toStdString();
    const QString workbook = dir.filePath("board.xls");
    {
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "r1", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "", "ABC"},
                                         {"V3", -300.0, 10.0, "", "5", "4", "6", "V"}}}});
    }
    {
        // QSettings writes the file at the latest when it is destroyed, so the block has to end
        // before the program starts. The path is where an ini file for this organization and
        // application lies below XDG_CONFIG_HOME.
        QSettings settings(dir.filePath("config/Ketrin/Ketrin.conf"), QSettings::IniFormat);
        settings.setValue("results/server", server.ConnInfo());
        settings.setValue("results/station", QStringLiteral("line") + QChar(0) + QStringLiteral("-7"));
    }
    // Start copies the test's whole environment, so both variables have to be out of it during
    // that call; the program is to take server and station from the settings file.
    const QByteArray station = qgetenv("KETRIN_STATION"), results = qgetenv("KETRIN_RESULTS_DB");
    qunsetenv("KETRIN_STATION");
    qunsetenv("KETRIN_RESULTS_DB");
    QProcess program;
    Start(program, "enter", workbook, {{"XDG_CONFIG_HOME", dir.filePath("config")}, {"XDG_DATA_HOME", dir.filePath("data")}});
    // The child has its copy by now, so the variables go back for the tests that follow, before an
    // ASSERT can leave. qgetenv gives a null array for an unset variable, so one that was set but
    // empty is put back too.
    if (!station.isNull())
        qputenv("KETRIN_STATION", station);
    if (!results.isNull())
        qputenv("KETRIN_RESULTS_DB", results);
    const QStringList lines = ReadUntil(program, "halfway");
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();
    for (int pid : Processes(lines))
        ProcessGone(pid);
    ASSERT_EQ(lines.last(), "halfway") << lines.join("\n").toStdString();
    const QStringList boxes = lines.filter(QRegularExpression("^box: "));
    // One box in all, so no server error was shown beside the message about the name.
    ASSERT_EQ(boxes.size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(boxes[0], "box: The station name in results/station cannot be used: it holds a control character "
                        "(U+0000). Mend results/station. The results are kept on this station and sent under its name "
                        "once it can be used.");
    JournalFile journal(dir.filePath("data/ketrin/journal.db"));
    // The brackets make an empty station name visible. A NULL would turn the whole joined text
    // into NULL, so this also shows that the column holds an empty text.
    EXPECT_EQ(journal.Column("SELECT '[' || s.station || '] ' || m.loc FROM measurement m JOIN session s"
                             " ON s.id = m.session_id ORDER BY m.id"),
              (QStringList{"[] R1", "[] C2", "[] V3"}));
    const QString name = QStringLiteral("operator-run-") + QUuid::createUuid().toString();
    {
        // The connection and the query have to be destroyed before removeDatabase, which otherwise
        // finds the connection still in use; the inner block sees to that.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(PrepareServerConnection(server.ConnInfo()).options);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT count(*) FROM measurement") && q.next());
        // The server could be reached, so zero rows mean that the results were held back and not
        // that the way was cut.
        EXPECT_EQ(q.value(0).toInt(), 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The program against a primary and its hot standby: the primary is killed after three results,
// a fourth waits ("server: 1 waiting" in the title), the standby is promoted, and the program
// goes on by itself: the result arrives and the title says the server was away and is back.
TEST_F(OperatorRun, ThePrimaryKilledTheProgramGoesOnAgainstThePromotedStandbyAndSaysSo)
{
    auto primary = PgNode::Primary(true);
    if (!primary->Available())
        GTEST_SKIP() << primary->Problem().toStdString();
    auto standby = PgNode::StandbyOf(*primary);
    // A machine without a usable server skips the test above; once a primary runs, a standby that
    // does not come up is a failure.
    ASSERT_TRUE(standby->Available()) << standby->Problem().toStdString();
    {
        const QString name = QStringLiteral("operator-run-admin");
        QString error;
        // Both results are kept outside the inner block, so the ASSERT comes after the connection
        // is closed and removed.
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(PrepareServerConnection(primary->ConnInfo()).options);
            // The order counts: the station is added to a schema that has to exist first, and the
            // chain stops at the first step that fails.
            ok = db.open() && ServerSchema::Apply(db, &error) && ServerSchema::AddStation(db, "line-9", &error);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        ASSERT_TRUE(ok) << error.toStdString();
    }
    const QString workbook = dir.filePath("board.xls");
    {
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "r1", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "", "ABC"},
                                         {"V3", -300.0, 10.0, "", "5", "4", "6", "V"}}}});
    }
    // The file does not exist yet. Its appearance is the sign for the driver to enter one more
    // result.
    const QString again = dir.filePath("again");
    QProcess program;
    // Both servers are named from the start, so the program gets no new setting when the standby
    // takes over.
    Start(program, "enter", workbook,
          {{"XDG_CONFIG_HOME", dir.filePath("config")}, {"XDG_DATA_HOME", dir.filePath("data")},
           {"KETRIN_RESULTS_DB", PgNode::Both(*primary, *standby, "read-write", "line-9")}, {"KETRIN_STATION", "line-9"},
           {"KETRIN_DRIVE_AGAIN", again}});
    // Ends the program on every way out of the test, before the two servers declared above it are
    // destroyed.
    auto end = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });
    QStringList lines = ReadUntil(program, "halfway");
    ASSERT_EQ(lines.last(), "halfway") << lines.join("\n").toStdString();
    // The results reach the server at their own pace, after the program has printed "halfway". All
    // three must be there before the kill, so that exactly one is left to wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary->Value("SELECT count(*) FROM measurement").toInt() == 3; }, 60000));

    ASSERT_TRUE(primary->Kill());
    // Opening for writing creates the empty file, and the temporary object closes it at once. It
    // comes after the kill, so the fourth result cannot reach the old primary.
    QFile(again).open(QIODevice::WriteOnly);
    lines = ReadUntil(program, "entered again");
    QStringList more = ReadUntil(program, "title: ");
    // Titles change several times, so one after the other is read until the wanted one comes. An
    // empty answer or an ended program stops the loop, and the checks below then fail.
    while (!more.isEmpty() && !more.last().endsWith(" - server: 1 waiting") && program.state() == QProcess::Running)
        more = ReadUntil(program, "title: ");
    ASSERT_FALSE(more.isEmpty());
    EXPECT_TRUE(more.last().endsWith(" - server: 1 waiting")) << (lines + more).join("\n").toStdString();

    ASSERT_TRUE(standby->Promote()) << standby->Log().toStdString();
    more = ReadUntil(program, "title: ");
    // The number of seconds follows this text, so the loop looks for it anywhere in the title; the
    // expression below checks the title to its end.
    while (!more.isEmpty() && !more.last().contains(" - server back after ") && program.state() == QProcess::Running)
        more = ReadUntil(program, "title: ");
    ASSERT_FALSE(more.isEmpty());
    EXPECT_TRUE(QRegularExpression(" - server back after \\d+ s away$").match(more.last()).hasMatch())
        << more.join("\n").toStdString();
    // The three results copied over from the primary and the one that waited.
    EXPECT_EQ(standby->Value("SELECT count(*) FROM measurement").toInt(), 4);
    // As many different ids as rows: no result was stored twice when sending was taken up again.
    EXPECT_EQ(standby->Value("SELECT count(DISTINCT measurement_uuid) FROM measurement").toInt(), 4);
    // In the order of measuring, the late one is last: a second value for R1, 4.9, which stands
    // beside the first and does not replace it.
    EXPECT_EQ(standby->Value("SELECT string_agg(loc || ' ' || act_value, ',' ORDER BY measured_at) FROM measurement")
                  .toString(),
              "R1 4.8,C2 ABC,V3 7,R1 4.9");
}

}  // namespace
