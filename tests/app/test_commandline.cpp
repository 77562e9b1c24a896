/*
 * Checks the command line at three levels: ParseCommandLine called directly, the built program run
 * as a child process with its output and exit code captured, and a dialog opening the workbook
 * named at the start. The parser tests compare whole error texts, so a change of wording has to be
 * made here as well. The program tests run without display variables, while the dialog tests need
 * a working Qt platform.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/commandline.h"
#include "app/whenshown.h"
#include "dialogsession.h"

namespace {
using Action = CommandLine::Action;

// A file that exists, in a folder of its own.
struct Files {
    // Must stay declared before workbook, whose initialiser asks it for a path. The folder and the
    // file in it go when the struct is destroyed.
    QTemporaryDir dir;
    QString workbook;
    Files() : workbook(dir.filePath("parts.xls"))
    {
        // Opening for writing creates the file. It stays empty, which is enough because the parser
        // is expected to accept it without reading a workbook from it.
        QFile f(workbook);
        f.open(QIODevice::WriteOnly);
    }
};

TEST(CommandLineParse, ReadsTheWorkbookHelpVersionAndRefusesWhatItDoesNotKnow)
{
    Files files;
    // A path in the same folder that is never created, so only the file itself is missing.
    const QString missing = files.dir.filePath("gone.xls");
    struct Case {
        QStringList args;
        Action action;
        int exitCode;
        QString workbook;
        QString text; // the whole text, or for Help a part of it
    } cases[] = {
        {{}, Action::Run, 0, "", ""},
        {{files.workbook}, Action::Run, 0, files.workbook, ""},
        {{"--", files.workbook}, Action::Run, 0, files.workbook, ""},
        {{"--help"}, Action::Help, 0, "", "[WORKBOOK]"},
        {{"-h", files.workbook}, Action::Help, 0, "", "--version"},
        {{"--help-all"}, Action::Help, 0, "", "--help"},
        {{"--version"}, Action::Version, 0, "", VersionText() + "\n"},
        {{"-v"}, Action::Version, 0, "", VersionText() + "\n"},
        {{"--bogus"}, Action::Error, 2, "", "ketrin: Unknown option 'bogus'."},
        {{"--bogus", files.workbook}, Action::Error, 2, "", "ketrin: Unknown option 'bogus'."},
        {{missing}, Action::Error, 2, "", "ketrin: The workbook \"" + missing + "\" does not exist."},
        {{files.dir.path()}, Action::Error, 2, "", "ketrin: \"" + files.dir.path() + "\" is not a file."},
        {{files.workbook, missing}, Action::Error, 2, "",
         "ketrin: Only one workbook can be opened; \"" + missing + "\" is one too many."},
    };
    for (const Case &c : cases) {
        // The program's name goes first, as in argv, so the row's arguments start at position 1.
        const CommandLine line = ParseCommandLine(QStringList{"ketrin"} + c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.exitCode, c.exitCode) << what;
        EXPECT_EQ(line.workbook, c.workbook) << what;
        // Help is long and lists options that may grow, so a part of it is enough; the other texts
        // must match to the last character.
        if (c.action == Action::Help)
            EXPECT_TRUE(line.text.contains(c.text)) << what << "\n" << line.text.toStdString();
        else
            EXPECT_EQ(line.text, c.text) << what;
    }
}

TEST(CommandLineParse, ReadsTheImportCommand)
{
    // The side is written "Bottom" here while the error text further down speaks of "bottom", so
    // this also pins that letter case does not matter.
    CommandLine line = ParseCommandLine({"ketrin", "--import", "a-pos.csv", "--bom", "a-bom.csv", "--side", "Bottom",
                                         "--output", "a.xlsx", "--force"});
    ASSERT_EQ(line.action, Action::Import) << line.text.toStdString();
    EXPECT_EQ(line.import.placement, "a-pos.csv");
    EXPECT_EQ(line.import.bom, "a-bom.csv");
    EXPECT_EQ(line.import.output, "a.xlsx");
    ASSERT_TRUE(line.import.side.has_value());
    EXPECT_EQ(*line.import.side, CadSide::Bottom);
    EXPECT_TRUE(line.import.force);
    EXPECT_TRUE(line.import.otherPlacements.isEmpty());
    // A repeated --import keeps the first file as the placement and puts the later one in
    // otherPlacements, in place of overwriting or refusing it.
    line = ParseCommandLine({"ketrin", "--import", "b.mnt", "--import", "b.mnb", "--output", "b.xls"});
    ASSERT_EQ(line.action, Action::Import);
    EXPECT_EQ(line.import.placement, "b.mnt");
    EXPECT_EQ(line.import.otherPlacements, QStringList{"b.mnb"});
    // The form with an equals sign must read the same. What is not given stays unset: side has no
    // value, which differs from either top or bottom.
    line = ParseCommandLine({"ketrin", "--import=a.pos", "--output=b.ods"});
    ASSERT_EQ(line.action, Action::Import);
    EXPECT_FALSE(line.import.side.has_value());
    EXPECT_FALSE(line.import.force);
    EXPECT_TRUE(line.import.bom.isEmpty());
    EXPECT_TRUE(line.import.board.isEmpty());
    line = ParseCommandLine({"ketrin", "--import", "a-pos.csv", "--board", "a.kicad_pcb", "--output", "a.xlsx"});
    ASSERT_EQ(line.action, Action::Import);
    EXPECT_EQ(line.import.board, "a.kicad_pcb");

    // Each row breaks one rule: a bad side, an option that needs --import without it, or a
    // workbook named beside an import. With both --output and --force lacking --import, the
    // message names --output.
    const struct {
        QStringList args;
        const char *text;
    } errors[] = {
        {{"--import", "a.pos", "--side", "left", "--output", "b.xls"}, "ketrin: --side takes top or bottom, not \"left\"."},
        {{"--bom", "b.csv"}, "ketrin: --bom goes with --import."},
        {{"--board", "b.kicad_pcb"}, "ketrin: --board goes with --import."},
        {{"--output", "b.xls", "--force"}, "ketrin: --output goes with --import."},
        {{"--import", "a.pos", "--output", "b.xls", "parts.xls"},
         "ketrin: --import writes a workbook and opens none; \"parts.xls\" is one too many."},
    };
    for (const auto &e : errors) {
        line = ParseCommandLine(QStringList{"ketrin"} + e.args);
        EXPECT_EQ(line.action, Action::Error) << e.text;
        EXPECT_EQ(line.exitCode, kCommandLineErrorExit) << e.text;
        EXPECT_EQ(line.text, QString::fromUtf8(e.text));
    }
    EXPECT_TRUE(ParseCommandLine({"ketrin", "--help"}).text.contains("--import <PLACEMENT>"));
}

TEST(CommandLineParse, ARelativeWorkbookIsMadeAbsolute)
{
    Files files;
    // The current folder belongs to the whole process, so it is put back before the expectations;
    // a failure here then cannot disturb later tests.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(files.dir.path()));
    const CommandLine line = ParseCommandLine({"ketrin", "parts.xls"});
    QDir::setCurrent(before);
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.workbook, files.workbook);
}

TEST(CommandLineParse, TheVersionIsTheProjectsAndTheCheckoutsDescription)
{
    const QString text = VersionText();
    const QRegularExpression shape(QStringLiteral("^ketrin 1\\.0\\.0\\.1( \\(([^()\\s]+)\\))?$"));
    const QRegularExpressionMatch m = shape.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // Built from a checkout, the description of its commit follows, as git gives it here.
    QProcess git;
    git.setWorkingDirectory(QStringLiteral(KETRIN_SOURCE_DIR));
    git.start(QStringLiteral("git"), {"describe", "--tags", "--always", "--dirty"});
    // git searches parent folders too, so sources unpacked inside another repository would get
    // that one's description. Asking for .git in the source folder itself rules this out. If git
    // is absent, fails or takes over a minute, no description is expected.
    const bool described = git.waitForFinished(60000) && git.exitStatus() == QProcess::NormalExit
        && git.exitCode() == 0 && QFileInfo::exists(QStringLiteral(KETRIN_SOURCE_DIR "/.git"));
    const QString describe = described ? QString::fromLocal8Bit(git.readAllStandardOutput()).trimmed() : QString();
    EXPECT_EQ(m.captured(2), describe) << text.toStdString();
}

// The program itself, without a display: whatever it prints, no window may be tried.
struct ProgramRun {
    // Stays -1 when the program did not start, crashed or ran out of time, so it can match neither
    // the 0 nor the 2 that the tests expect.
    int exitCode = -1;
    QString out, err;
};
ProgramRun RunKetrin(const QStringList &args, const QStringList &extraEnv = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Added after the removals, so a caller could set one of the removed variables again. Only the
    // first equals sign splits: "A=b=c" sets A to "b=c".
    for (const QString &kv : extraEnv)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KETRIN_PROGRAM), args);
    ProgramRun r;
    // Returns with empty texts as well. If the program is still running, QProcess kills it when p
    // is destroyed.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(CommandLineProgram, HelpAndVersionPrintAndEndWithoutAWindow)
{
    const ProgramRun help = RunKetrin({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    // An empty error stream shows that nothing was complained about on the way, such as a missing
    // display.
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    for (const char *option : {"-h, --help", "-v, --version", "WORKBOOK"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(option))) << option << "\n" << help.out.toStdString();

    const ProgramRun version = RunKetrin({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // VersionText is called in the test program, so both programs must have been built with the
    // same description.
    EXPECT_EQ(version.out, VersionText() + "\n");
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
}

TEST(CommandLineProgram, AnUnknownOptionOrAMissingFileIsOneLineOnStandardErrorAndExitTwo)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.xlsx");
    const struct {
        QStringList args;
        QString line;
    } cases[] = {
        {{"--bogus"}, "ketrin: Unknown option 'bogus'.\n"},
        {{missing}, "ketrin: The workbook \"" + missing + "\" does not exist.\n"},
    };
    for (const auto &c : cases) {
        const ProgramRun r = RunKetrin(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString() << r.err.toStdString();
        // The entire stream is compared, so a second line or a missing line end fails too.
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// The complaint goes to standard error alone, so a script that reads the version from standard
// output still gets just that.
TEST(CommandLineProgram, AnUnknownLanguageIsToldAndTheProgramGoesOn)
{
    const ProgramRun r = RunKetrin({"--version"}, {"KETRIN_LANG=fr"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "KETRIN_LANG=fr is neither zh nor en; the desktop's language decides.\n");
    EXPECT_EQ(r.out, VersionText() + "\n");
}

// The workbook named on the command line opens as Open File would, without the file dialog.
class OpenAtStart : public DialogSession {};

TEST_F(OpenAtStart, TheNamedWorkbookOpensWithoutTheFileDialog)
{
    const QString path = Make("start.xls");
    dlg.OpenWorkbook(path);
    // openAsked stays 0 as long as the file dialog is not asked for.
    EXPECT_EQ(dlg.openAsked, 0);
    ASSERT_TRUE(dlg.m_bFileOpen) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(dlg.m_strFilePath, path);
    // Five means four data rows, since the count is one more than the rows loaded.
    EXPECT_EQ(dlg.m_nRowCount, 5);
    EXPECT_EQ(dlg.m_strLocation, "R1");
    EXPECT_FALSE(dlg.m_ctlOpenFile->isEnabled());
    EXPECT_TRUE(dlg.m_ctlSaveData->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
}

TEST_F(OpenAtStart, TheWorkbookOpensOnceTheWindowIsOnTheScreen)
{
    const QString path = Make("shown.xls");
    TestDlg fresh;
    bool exposedWhenOpened = false;
    WhenFirstShown(&fresh, [&] {
        // Noted inside the callback, as this is the moment that matters; by the end of the test
        // the window would be exposed in either case.
        exposedWhenOpened = fresh.windowHandle()->isExposed();
        fresh.OpenWorkbook(path);
    });
    EXPECT_FALSE(fresh.m_bFileOpen); // not before the window is shown
    fresh.show();
    // Waits for an error as well as for success, so a failed load ends the wait at once and its
    // text is reported below.
    QTRY_VERIFY_WITH_TIMEOUT(fresh.m_bFileOpen || !fresh.errors.isEmpty(), 120000);
    EXPECT_TRUE(exposedWhenOpened);
    EXPECT_TRUE(fresh.errors.isEmpty()) << fresh.errors.join("; ").toStdString();
    EXPECT_EQ(fresh.m_strFilePath, path);
    fresh.OnClose();
}

TEST_F(OpenAtStart, AWorkbookTheOfficeCannotReadLeavesOpenFileUsable)
{
    const QString path = dir.filePath("notes.xls");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 640 bytes of plain text under a workbook's file ending, so the name passes and the content
    // has to be refused.
    f.write(QByteArray("these are notes, not a workbook\n").repeated(20));
    // Closing writes out the buffered bytes before OpenWorkbook reads the file.
    f.close();
    dlg.OpenWorkbook(path);
    EXPECT_EQ(dlg.openAsked, 0);
    // Exactly one message, so the failure is not told twice.
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors.first().contains("notes.xls")) << dlg.errors.first().toStdString();
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_TRUE(dlg.m_ctlOpenFile->isEnabled());
    // No link is left over from the failed load, and Open File stays enabled for another try.
    EXPECT_EQ(dlg.m_link, nullptr);
}
}
