#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

#include "linkspy.h"
#include "sheet/officelink.h"
#include "sheet/sheetloader.h"
#include "sheet/xlsactivesheet.h"
#include "sheet/officesettings.h"
#include "sheet/workbookbounds.h"
#include "app/settingsfile.h"
#include "workbookmaker.h"

namespace {
std::unique_ptr<WorkbookMaker> g_maker;

bool ProcessAlive(int pid) { return pid > 0 && ::kill(pid, 0) == 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

QStringList OfficePipes(const QString &name)
{
    return QDir("/tmp").entryList({"OSL_PIPE_*" + name}, QDir::System | QDir::Files);
}

// The sheet every format is checked with: texts, numbers, empty cells, kinds beyond them.
std::vector<SheetSpec> MixedSheets()
{
    return {SheetSpec{"Parts", 1,
                      {ComponentHeader(),
                       {"R1", 4.7, 100.0, QVariant(), -0.5, 0.0000001, "5.5", "kohm", QVariant(), QVariant(), QVariant(), "col12"},
                       {" R2", 12.0, "abc", "x", true, "=1/0", "=1+2", "=\"t\"&\"x\"", "4.7", "V", "OK"},
                       {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant(), "last"}}}};
}

class OfficeLinkTest : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() { g_maker = std::make_unique<WorkbookMaker>(); }
    static void TearDownTestSuite() { g_maker.reset(); }
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name + "." + GetParam()); }
};

TEST_P(OfficeLinkTest, ReadsTextsNumbersEmptyCellsAndOtherKinds)
{
    const QString path = Path("mixed");
    g_maker->Make(path, MixedSheets());
    OfficeLink link;
    link.Start();
    link.Open(path);
    EXPECT_EQ(link.UsedRowCount(), 4);
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("R1"));
    EXPECT_EQ(link.Cell(2, 2), CellValue::Number(4.7));
    EXPECT_EQ(link.Cell(2, 4), CellValue());
    EXPECT_EQ(CellText(link.Cell(2, 5)), "-0.500000");
    EXPECT_EQ(CellText(link.Cell(2, 6)), "0.000000");
    EXPECT_EQ(link.Cell(2, 7), CellValue::Text("5.5"));
    EXPECT_EQ(link.Cell(3, 1), CellValue::Text(" R2"));
    EXPECT_EQ(link.Cell(3, 5), CellValue::Other("TRUE"));
    EXPECT_EQ(link.Cell(3, 6), CellValue::Other("#DIV/0!"));
    EXPECT_EQ(link.Cell(3, 7), CellValue::Number(3));
    EXPECT_EQ(link.Cell(3, 8), CellValue::Text("tx"));
    EXPECT_EQ(link.Cell(4, 11), CellValue::Text("last"));

    // The block reads exactly what the cells read, one by one.
    const std::vector<CellValue> block = link.Block(1, 4, 1, 12);
    ASSERT_EQ(block.size(), 48u);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 12; ++c)
            EXPECT_EQ(block[(r - 1) * 12 + (c - 1)], link.Cell(r, c)) << "row " << r << " column " << c;
    link.Quit();
}

TEST_P(OfficeLinkTest, UsedRowsCountFromRowOneToTheLastUsedRow)
{
    const QString path = Path("below");
    SheetSpec sheet{"S", 3, {}};
    for (int i = 0; i < 10; ++i)
        sheet.rows.push_back({QString("L%1").arg(i)});
    g_maker->Make(path, {sheet});
    OfficeLink link;
    link.Start();
    link.Open(path);
    EXPECT_EQ(link.UsedRowCount(), 12);
    EXPECT_EQ(link.Cell(3, 1), CellValue::Text("L0"));
}

TEST_P(OfficeLinkTest, WorksOnTheActiveSheetEvenWhenItIsNotTheFirst)
{
    const QString path = Path("active");
    g_maker->Make(path,
                  {SheetSpec{"First", 1, {ComponentHeader(), {"F1"}}},
                   SheetSpec{"Second", 1, {ComponentHeader(), {"S1"}, {"S2"}}},
                   SheetSpec{"Third", 1, {ComponentHeader()}}},
                  1);
    OfficeLink link;
    link.Start();
    link.Open(path);
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("S1"));
    EXPECT_EQ(link.UsedRowCount(), 3);
}

TEST_P(OfficeLinkTest, PutTextsSurviveASaveUnderANameWithoutExtension)
{
    const QString path = Path("put");
    g_maker->Make(path, MixedSheets());
    const QString saved = dir.filePath(QString("saved_%1").arg(GetParam()));
    {
        OfficeLink link;
        link.Start();
        link.Open(path);
        link.PutTexts(2, 9, {"4.70", "kohm", "OK"});
        link.PutText(3, 1, "00123");
        link.SaveAs(saved);
        // the workbook now is the saved file; later writes are not in it until saved again
        link.PutText(2, 1, "changed");
        link.Quit();
    }
    ASSERT_TRUE(QFileInfo::exists(saved));
    OfficeLink again;
    again.Start();
    again.Open(saved);
    EXPECT_EQ(again.Cell(2, 9), CellValue::Text("4.70"));
    EXPECT_EQ(again.Cell(2, 10), CellValue::Text("kohm"));
    EXPECT_EQ(again.Cell(2, 11), CellValue::Text("OK"));
    EXPECT_EQ(again.Cell(3, 1), CellValue::Text("00123"));
    EXPECT_EQ(again.Cell(2, 1), CellValue::Text("R1"));
    EXPECT_EQ(again.Cell(2, 2), CellValue::Number(4.7));
    // the original file is untouched
    OfficeLink original;
    original.Start();
    original.Open(path);
    EXPECT_EQ(original.Cell(2, 9), CellValue());
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeLinkTest, ::testing::Values("xls", "xlsx", "ods"));

TEST_P(OfficeLinkTest, ANewWorkbookTakesABlockAndIsStoredInTheFormatChosen)
{
    const QString path = Path("made");
    const auto format = WorkbookFormatOf(path);
    ASSERT_TRUE(format.has_value());
    OfficeLink link;
    link.Start();
    link.NewWorkbook();
    // Rows of different lengths; the short ones leave their cells empty.
    link.PutBlock(1, 1, {{"Loc.", "X", "unit"}, {"R1", "-10.500", QString::fromUtf8("k\u03A9")}, {"C2"}});
    link.PutText(3, 3, "pF");
    // Stored under a name whose extension the office cannot go by.
    const QString plain = dir.filePath("made-plain");
    link.SaveAsFormat(plain, *format);
    link.Close();
    ASSERT_TRUE(QFile::rename(plain, path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (*format == WorkbookFormat::Xls)
        EXPECT_TRUE(bytes.startsWith("\xD0\xCF\x11\xE0"));
    else if (*format == WorkbookFormat::Xlsx)
        EXPECT_TRUE(bytes.startsWith("PK") && bytes.contains("[Content_Types].xml"));
    else
        EXPECT_TRUE(bytes.startsWith("PK") && bytes.contains("application/vnd.oasis.opendocument.spreadsheet"));

    link.Open(path);
    EXPECT_EQ(link.UsedRowCount(), 3);
    const std::vector<CellValue> cells = link.Block(1, 3, 1, 3);
    const std::vector<CellValue> expected = {
        CellValue::Text("Loc."), CellValue::Text("X"), CellValue::Text("unit"),
        CellValue::Text("R1"), CellValue::Text("-10.500"), CellValue::Text(QString::fromUtf8("k\u03A9")),
        CellValue::Text("C2"), CellValue(), CellValue::Text("pF")};
    EXPECT_EQ(cells, expected);
}

class OfficeLinkFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_maker = std::make_unique<WorkbookMaker>(); }
    static void TearDownTestSuite() { g_maker.reset(); }
    QTemporaryDir dir;
    // A one-sheet workbook with a header and one component, R1.
    QString MakeOneRow(const QString &name)
    {
        const QString path = dir.filePath(name);
        g_maker->Make(path, {SheetSpec{"S", 1, {ComponentHeader(), {"R1"}}}});
        return path;
    }
};

TEST_F(OfficeLinkFailures, MissingAndForeignFilesAreFailedOpensWithADescription)
{
    OfficeLink link;
    link.Start();
    try {
        link.Open(dir.filePath("nothing.xls"));
        FAIL() << "opened a missing file";
    } catch (const SheetError &e) {
        EXPECT_TRUE(e.Description().contains("nothing.xls")) << e.what();
        EXPECT_FALSE(e.LinkDead());
    }

    struct {
        const char *name;
        QByteArray bytes;
    } foreign[] = {
        {"random.xls", QByteArray("\x01\x02\xff\xfe garbage \x00\x13 bytes", 21).repeated(40)},
        {"notes.xls", "Loc,X,Y\nR1,1,2\n"},
        {"plain.txt", "just some words\n"},
        {"picture.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0')},
        {"truncated.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(100, '\0')},
    };
    for (const auto &f : foreign) {
        QFile file(dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();
        try {
            link.Open(file.fileName());
            ADD_FAILURE() << f.name << " opened as a workbook";
        } catch (const SheetError &e) {
            EXPECT_TRUE(e.Description().contains(f.name)) << e.what();
            EXPECT_FALSE(e.LinkDead()) << f.name;
        }
    }
    // the link stays usable after a refused file
    link.Open(MakeOneRow("good.ods"));
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("R1"));
}

TEST_F(OfficeLinkFailures, AFolderThatIsNotWritableFailsTheSave)
{
    const QString path = MakeOneRow("w.xls");
    OfficeLink link;
    link.Start();
    link.Open(path);
    EXPECT_THROW(link.SaveAs(dir.filePath("gone/folder/x.xls")), SheetError);
    // root writes anywhere; a path under a file is unwritable for everyone
    EXPECT_THROW(link.SaveAs(path + "/inside.xls"), SheetError);
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("R1"));
}

// The temporary folder the program runs with: its name may hold anything a path can, and a
// relative one is not used.
struct TempFolderCase {
    const char *name;
    bool relative;
};

void PrintTo(const TempFolderCase &c, std::ostream *os) { *os << c.name; }

class QuitLeavesNothing : public OfficeLinkFailures, public ::testing::WithParamInterface<TempFolderCase> {};

TEST_P(QuitLeavesNothing, NoOfficeProfileOrPipeStays)
{
    const QString path = MakeOneRow("q.ods");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QString temp = GetParam().relative ? QString::fromUtf8(GetParam().name)
                                             : dir.filePath(QString::fromUtf8(GetParam().name));
    if (!GetParam().relative) {
        ASSERT_TRUE(QDir().mkpath(temp));
    }
    qputenv("TMPDIR", QFile::encodeName(temp));
    OfficeLink link;
    link.Start();
    qputenv("TMPDIR", savedTemp);
    if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");
    const QString profile = link.ProfileDir();
    EXPECT_EQ(QFileInfo(profile).absolutePath(), GetParam().relative ? QString("/tmp") : temp);
    link.Open(path);
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("R1"));
    const int pid = link.OfficePid();
    const QString pipe = link.PipeName();
    ASSERT_TRUE(ProcessAlive(pid));
    EXPECT_FALSE(OfficePipes(pipe).isEmpty());
    const QStringList sockets = OfficePipesOf(pid);
    EXPECT_GE(sockets.size(), 2) << "the accepting pipe and the office's own";
    // the office's own pipe is the one its guard was told of before it started
    EXPECT_TRUE(sockets.contains(link.OwnPipe())) << link.OwnPipe().toStdString();
    // the office keeps its profile inside the private folder
    EXPECT_TRUE(QFileInfo::exists(profile + "/user/registrymodifications.xcu"));
    link.Quit();
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_TRUE(OfficePipes(pipe).isEmpty());
    for (const QString &s : sockets)
        EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
    EXPECT_FALSE(link.IsAlive());
    if (!GetParam().relative) {
        const QStringList left = QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(TempFolders, QuitLeavesNothing,
                         ::testing::Values(TempFolderCase{"plain", false}, TempFolderCase{"with space", false},
                                           TempFolderCase{"a#b?c", false}, TempFolderCase{"p%20q", false},
                                           TempFolderCase{"p%zz", false}, TempFolderCase{"p%41", false},
                                           TempFolderCase{"元件 目录", false},
                                           TempFolderCase{"relative/folder", true}));

// Processes whose command line names the given text (the office names its profile folder).
int ProcessesNaming(const QString &text)
{
    int n = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toLocal8Bit()))
            ++n;
    }
    return n;
}

TEST_F(OfficeLinkFailures, EndingTheLinkWhileTheOfficeStartsLeavesNothing)
{
    // A fresh profile makes the office start twice; an end in either start, or between them,
    // must take the office, its folder and its pipes away.
    for (int delay = 0; delay <= 1600; delay += 200) {
        OfficeLink link;
        link.Start();
        const QString profile = link.ProfileDir();
        const QStringList pipes{link.OwnPipe(), "/tmp/OSL_PIPE_0_" + link.PipeName()};
        QThread::msleep(delay);
        link.Quit();
        for (int i = 0; i < 100 && (QFileInfo::exists(profile) || ProcessesNaming(profile) > 0); ++i)
            QThread::msleep(50);
        EXPECT_FALSE(QFileInfo::exists(profile)) << "after " << delay << " ms";
        EXPECT_EQ(ProcessesNaming(profile), 0) << "after " << delay << " ms";
        for (const QString &p : pipes)
            EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString() << " after " << delay << " ms";
    }

}

TEST_F(OfficeLinkFailures, AKilledOfficeMakesEveryCallFailAsDead)
{
    const QString path = MakeOneRow("k.xls");
    OfficeLink link;
    link.Start();
    link.Open(path);
    const QStringList sockets = OfficePipesOf(link.OfficePid());
    ASSERT_FALSE(sockets.isEmpty());
    ::kill(link.OfficePid(), SIGKILL);
    ASSERT_TRUE(ProcessGone(link.OfficePid()));
    try {
        link.PutText(2, 9, "1");
        FAIL() << "wrote to a dead office";
    } catch (const SheetError &e) {
        EXPECT_TRUE(e.LinkDead()) << e.what();
    }
    EXPECT_FALSE(link.IsAlive());
    EXPECT_THROW(link.Cell(2, 1), SheetError);
    // the guard removes what the killed office left
    link.Quit();
    for (const QString &s : sockets)
        EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
}

TEST_F(OfficeLinkFailures, AKilledProgramTakesItsOfficeWithIt)
{
    const QString path = MakeOneRow("holder.xls");
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + "/ketrin_linkholder", {path});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 3 && holder.waitForReadyRead(60000))
        out += holder.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 3) << out.constData();
    const int pid = lines[0].toInt();
    const QString profile = QString::fromLocal8Bit(lines[1]);
    const QString pipe = QString::fromLocal8Bit(lines[2]);
    ASSERT_TRUE(ProcessAlive(pid));
    ASSERT_TRUE(QFileInfo::exists(profile));
    const QStringList sockets = OfficePipesOf(pid);
    EXPECT_GE(sockets.size(), 2);

    // The office's own temporary files go inside its profile, and leave with it.
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environment.readAll().split('\0');
    EXPECT_TRUE(variables.contains("TMPDIR=" + QFile::encodeName(profile + "/tmp")));

    holder.kill(); // SIGKILL: no destructor runs
    holder.waitForFinished();
    EXPECT_TRUE(ProcessGone(pid));
    // The guard removes the pipes first and the profile after them; waited for on all of them.
    auto leftover = [&] {
        return QFileInfo::exists(profile) || !OfficePipes(pipe).isEmpty()
            || std::any_of(sockets.begin(), sockets.end(), [](const QString &s) { return QFileInfo::exists(s); });
    };
    for (int i = 0; i < 200 && leftover(); ++i)
        QThread::msleep(50);
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_TRUE(OfficePipes(pipe).isEmpty());
    for (const QString &s : sockets)
        EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
}

TEST_F(OfficeLinkFailures, ALinkStartedWithDescriptorThreeFreeWorks)
{
    // The lifeline's read end then is descriptor 3 already, where the guard expects it.
    const QString path = MakeOneRow("three.ods");
    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + "/ketrin_fdthree", {path});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(300000));
    const QByteArray out = program.readAllStandardOutput().trimmed();
    EXPECT_EQ(QString::fromLocal8Bit(out), "free R1");
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << out.constData();
}

TEST_F(OfficeLinkFailures, AnEncryptedXlsIsReadOnTheSheetTheOfficeReports)
{
    // Protected with the default password, the file opens without one; the active sheet's
    // record then is encrypted and tells nothing.
    const QString path = dir.filePath("protected.xls");
    g_maker->Make(path,
                  {SheetSpec{"First", 1, {ComponentHeader(), {"F1"}}},
                   SheetSpec{"Second", 1, {ComponentHeader(), {"S1"}}},
                   SheetSpec{"Third", 1, {ComponentHeader(), {"T1"}}}},
                  0, "VelvetSweatshop");
    EXPECT_EQ(XlsActiveSheet(path), -1);
    OfficeLink link;
    link.Start();
    link.Open(path);
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("F1"));
}

TEST(SheetLoader, LoadsTheBlockLikeTheCellsAndRefusesHugeSheets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("load.xls");
    {
        WorkbookMaker maker;
        maker.Make(path, MixedSheets());
    }
    OfficeLink link;
    link.Start();
    link.Open(path);
    ComponentTable byBlock, byCell;
    LoadRows(link, 4, byBlock);
    LoadRows(link, 4, byCell, true);
    for (int i = 0; i < 3; ++i)
        for (int c = 1; c <= kColumnCount; ++c)
            EXPECT_EQ(byBlock.Row(i).Field(c), byCell.Row(i).Field(c)) << i << "," << c;
    EXPECT_EQ(byBlock.Row(0).x, "4.700000");
    EXPECT_EQ(byBlock.Row(1).r, "x");
    EXPECT_EQ(byBlock.Row(1).stdValue, "TRUE");
    EXPECT_EQ(byBlock.Row(1).minValue, "#DIV/0!");
    EXPECT_EQ(byBlock.Row(2).result, "last");
    EXPECT_THROW(LoadRows(link, kMaxLoadRows + 2, byBlock), SheetError);
}
}

namespace {
// A workbook large enough that the office takes a while to store it.
QString MakeLarge(const QString &path, int rows)
{
    OfficeLink link;
    link.Start();
    link.NewWorkbook();
    std::vector<QStringList> block;
    for (int r = 0; r < rows; ++r)
        block.push_back({QString("R%1").arg(r), "12.5", "-7.25", "rot", "4.7", "4.5", "5.5", "kohm",
                         QString("value %1 with some text to store").arg(r), "ohm", "OK"});
    link.PutBlock(1, 1, block);
    link.SaveAsFormat(path, *WorkbookFormatOf(path));
    link.Quit();
    return path;
}
}

class SaveWhole : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() { g_maker = std::make_unique<WorkbookMaker>(); }
    static void TearDownTestSuite() { g_maker.reset(); }
    QTemporaryDir dir;
    QString Ext() const { return GetParam(); }
    // The files of a folder other than those named.
    static QStringList Others(const QString &folder, const QStringList &known)
    {
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &k : known)
            left.removeAll(k);
        return left;
    }
};

// The office is killed as soon as the save has put anything into the folder: afterwards the
// saved name holds the whole workbook or nothing, and nothing else of the save is left.
TEST_P(SaveWhole, AnOfficeKilledDuringTheSaveLeavesTheNameWholeOrAbsent)
{
    const QString source = MakeLarge(dir.filePath("big." + Ext()), 40000);
    const QString target = dir.filePath("big-saved." + Ext());
    OfficeLink link;
    link.Start();
    link.Open(source);
    link.PutTexts(2, 9, {"4.8", "kohm", "OK"});
    const int pid = link.OfficePid();
    ASSERT_GT(pid, 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> killed{false};
    // Killed once the office has begun to write: a file of the save has appeared somewhere below,
    // or in the office's own temporary folder, where it writes some formats first.
    const QString officeTemp = link.ProfileDir() + "/tmp";
    auto files = [&] {
        int n = 0;
        for (const QString &top : {dir.path(), officeTemp})
            for (QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
                ++n;
        return n;
    };
    std::thread killer([&] {
        const int before = files();
        while (!stop) {
            if (files() > before) {
                ::kill(pid, SIGKILL);
                killed = true;
                return;
            }
            QThread::usleep(200);
        }
    });
    QString saved;
    try {
        saved = link.SaveAs(target);
    } catch (const SheetError &) {
    }
    stop = true;
    killer.join();
    link.Quit();
    ASSERT_TRUE(killed) << "the save put nothing into the folder";
    QStringList left = Others(dir.path(), {"big." + Ext()});
    left += QDir(dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (saved.isEmpty()) {
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    } else {
        // done before the kill came: then it is there whole
        EXPECT_EQ(left, QStringList{QFileInfo(saved).fileName()});
        OfficeLink again;
        again.Start();
        again.Open(saved);
        EXPECT_EQ(again.UsedRowCount(), 40000);
        EXPECT_EQ(again.Cell(2, 9), CellValue::Text("4.8"));
    }
}

// A folder without room for the workbook (a small file system of its own): the save fails with
// a message, and no file is left under the name or beside it.
TEST_P(SaveWhole, AFullDiskLeavesNoFileUnderTheName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString source = MakeLarge(dir.filePath("full." + Ext()), 20000);
    const QString small = dir.filePath("small");
    ASSERT_TRUE(QDir().mkpath(small));
    ASSERT_EQ(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", small}), 0);
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute("umount", {at}); }
    } unmount{small};
    OfficeLink link;
    link.Start();
    link.Open(source);
    EXPECT_THROW(link.SaveAs(small + "/full-saved." + Ext()), SheetError);
    EXPECT_EQ(Others(small, {}), QStringList());
    // the link still works, and a save with room succeeds
    EXPECT_TRUE(link.IsAlive());
    const QString saved = link.SaveAs(dir.filePath("roomy." + Ext()));
    EXPECT_EQ(saved, dir.filePath("roomy." + Ext()));
    EXPECT_EQ(Others(dir.path(), {"full." + Ext(), "roomy." + Ext(), "small"}), QStringList());
}

// Names that are taken are never replaced: the next free number goes before the extension.
TEST_P(SaveWhole, ANameInUseIsNeverReplaced)
{
    const QString source = dir.filePath("taken." + Ext());
    g_maker->Make(source, MixedSheets());
    const QString wanted = dir.filePath("taken20240101120000." + Ext());
    {
        QFile other(wanted);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another station's file");
    }
    OfficeLink link;
    link.Start();
    link.Open(source);
    link.PutText(2, 9, "first");
    EXPECT_EQ(link.SaveAs(wanted), dir.filePath("taken20240101120000-2." + Ext()));
    link.PutText(2, 9, "second");
    EXPECT_EQ(link.SaveAs(wanted), dir.filePath("taken20240101120000-3." + Ext()));
    link.Quit();
    QFile other(wanted);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "another station's file");
    for (const auto &[name, value] : {std::pair{"-2", "first"}, std::pair{"-3", "second"}}) {
        OfficeLink again;
        again.Start();
        again.Open(dir.filePath(QString("taken20240101120000%1.").arg(name) + Ext()));
        EXPECT_EQ(again.Cell(2, 9), CellValue::Text(value)) << name;
    }
    EXPECT_EQ(Others(dir.path(), {"taken." + Ext(), "taken20240101120000." + Ext(), "taken20240101120000-2." + Ext(),
                                 "taken20240101120000-3." + Ext()}),
              QStringList());
}

// This program killed while its office saves: the guard ends the office and removes the save's
// folder, so nothing of the save is left beside the workbook, and nothing under its name.
TEST_P(SaveWhole, AProgramKilledDuringTheSaveLeavesNoPartOfIt)
{
    const QString source = MakeLarge(dir.filePath("held." + Ext()), 40000);
    const QString target = dir.filePath("held-saved." + Ext());
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + "/ketrin_linkholder", {source, target});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 3 && holder.waitForReadyRead(60000))
        out += holder.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 3) << out.constData();
    const int pid = lines[0].toInt();
    // Killed once the office has begun to write: a file of the save has appeared somewhere below.
    auto files = [&] {
        int n = 0;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++n;
        return n;
    };
    const int before = files();
    bool started = false;
    for (int i = 0; i < 200000 && !started; ++i) {
        started = files() > before;
        if (!started)
            QThread::usleep(200);
    }
    ASSERT_TRUE(started);
    holder.kill(); // SIGKILL, in the middle of the save
    holder.waitForFinished();
    const bool saved = holder.readAllStandardOutput().contains("saved");
    EXPECT_TRUE(ProcessGone(pid));
    QStringList left;
    for (int i = 0; i < 200; ++i) {
        left = Others(dir.path(), {"held." + Ext()});
        left.removeAll(QFileInfo(target).fileName());
        QStringList dirs = QDir(dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        left += dirs;
        if (left.isEmpty())
            break;
        QThread::msleep(50);
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    if (QFileInfo::exists(target)) {
        // only a save that was over: whole
        EXPECT_TRUE(saved || QFileInfo(target).size() > 0);
        OfficeLink again;
        again.Start();
        again.Open(target);
        EXPECT_EQ(again.UsedRowCount(), 40000);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveWhole, ::testing::Values("xls", "xlsx", "ods"));

// A protected sheet takes no text into its locked cells: the write fails, in every format, and
// the cell keeps what it held.
TEST_P(OfficeLinkTest, AWriteTheSheetRefusesFails)
{
    const QString path = Path("protected");
    SheetSpec sheet{"Parts", 1, {ComponentHeader(), {"R1", 1.0, 2.0, "", "4.7", "4.5", "5.5", "kohm"}}, true};
    g_maker->Make(path, {sheet});
    OfficeLink link;
    link.Start();
    link.Open(path);
    try {
        link.PutTexts(2, 9, {"4.8", "kohm", "OK"});
        ADD_FAILURE() << "the write was taken";
    } catch (const SheetError &e) {
        EXPECT_FALSE(e.LinkDead());
        // in the operator's words: what, where, what to do; none of the office's insides
        EXPECT_TRUE(e.Description().contains("row 2")) << e.Description().toStdString();
        EXPECT_TRUE(e.Description().contains("\"Parts\" is protected")) << e.Description().toStdString();
        EXPECT_FALSE(e.Description().contains(".cxx")) << e.Description().toStdString();
    }
    EXPECT_EQ(link.Cell(2, 9), CellValue());
    EXPECT_TRUE(link.IsAlive());
}

namespace {
QList<QByteArray> EnvironmentOf(int pid)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().split('\0');
}

int ParentOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}
}

// The results server's password and connection string stay in this program: neither the
// office's guard nor the office can read them from its environment.
TEST(OfficeEnvironment, TheOfficeAndItsGuardGetNoSecrets)
{
    qputenv("PGPASSWORD", "s3cret-for-the-server");
    qputenv("KETRIN_RESULTS_DB", "host=db.factory user=line-1 password=inline-s3cret");
    qputenv("KETRIN_HARMLESS_PROBE", "kept");
    OfficeLink link;
    link.Start();
    link.NewWorkbook(); // the office is up
    qunsetenv("PGPASSWORD");
    qunsetenv("KETRIN_RESULTS_DB");
    qunsetenv("KETRIN_HARMLESS_PROBE");
    const int office = link.OfficePid();
    ASSERT_GT(office, 0);
    const int guard = ParentOf(office);
    ASSERT_GT(guard, 1);
    for (int pid : {guard, office}) {
        const QList<QByteArray> env = EnvironmentOf(pid);
        ASSERT_FALSE(env.isEmpty()) << pid;
        EXPECT_TRUE(env.contains("KETRIN_HARMLESS_PROBE=kept")) << pid; // the rest goes along
        for (const QByteArray &e : env) {
            EXPECT_FALSE(e.startsWith("PGPASSWORD=")) << pid;
            EXPECT_FALSE(e.startsWith("KETRIN_RESULTS_DB=")) << pid;
            EXPECT_FALSE(e.contains("s3cret")) << pid;
        }
    }
    link.Quit();
}

namespace {
// A copy of an office-made .xlsx whose sheet holds `blanks` bytes of spaces more, between its
// rows or as the text of one cell: a workbook still, that packs to a few hundred KB and unpacks
// beyond what any component list needs.
QString MakeBomb(const QString &source, const QString &out, qint64 blanks, bool inACell = false)
{
    QTemporaryDir parts;
    if (QProcess::execute("unzip", {"-q", source, "-d", parts.path()}) != 0)
        return QString();
    QFile sheet(parts.filePath("xl/worksheets/sheet1.xml"));
    if (!sheet.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray xml = sheet.readAll();
    sheet.close();
    const qsizetype at = xml.indexOf("</sheetData>");
    if (at < 0 || !sheet.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    sheet.write(xml.left(at));
    if (inACell)
        sheet.write(R"(<row r="1000"><c r="A1000" t="inlineStr"><is><t xml:space="preserve">)");
    const QByteArray chunk(1 << 20, ' ');
    for (qint64 done = 0; done < blanks; done += chunk.size())
        sheet.write(chunk);
    if (inACell)
        sheet.write("</t></is></c></row>");
    sheet.write(xml.mid(at));
    sheet.close();
    QProcess zip;
    zip.setWorkingDirectory(parts.path());
    zip.start("zip", {"-q", "-r", "-9", out, "."});
    if (!zip.waitForFinished(120000) || zip.exitCode() != 0)
        return QString();
    return out;
}

qint64 AddressSpaceLimit(int pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max address space")) {
            const QList<QByteArray> f = line.simplified().split(' ');
            return f.value(3) == "unlimited" ? 0 : f.value(3).toLongLong();
        }
    }
    return -1;
}
}

class WorkbookBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_maker = std::make_unique<WorkbookMaker>(); }
    static void TearDownTestSuite() { g_maker.reset(); }
    QTemporaryDir dir;
};

// Workbooks as the office writes them are measured whole and stay far below the bound; a file
// that is no archive is none; a damaged archive is measured as far as it goes.
TEST_F(WorkbookBounds, WorkbooksUnpackWithinTheBoundAndDamagedArchivesAreNoProblem)
{
    for (const char *ext : {"xlsx", "ods", "xls"}) {
        const QString path = dir.filePath(QString("plain.") + ext);
        g_maker->Make(path, MixedSheets());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const UnpackedSize u = MeasureUnpacked(bytes, UnpackBound(bytes.size()));
        EXPECT_EQ(u.archive, QString(ext) != "xls") << ext;
        EXPECT_FALSE(u.beyond) << ext;
        if (u.archive) {
            EXPECT_GT(u.bytes, bytes.size()) << ext;
        }
        EXPECT_TRUE(UnpackProblem(path, UnpackBound(bytes.size())).isEmpty()) << ext;
        for (qsizetype cut : {qsizetype(10), bytes.size() / 2, bytes.size() - 3})
            EXPECT_FALSE(MeasureUnpacked(bytes.left(cut), 1 << 20).beyond) << ext << " cut at " << cut;
    }
    EXPECT_EQ(UnpackBound(1024), kUnpackFloorBytes);
    EXPECT_EQ(UnpackBound(1024 * 1024), 200LL * 1024 * 1024);
    EXPECT_EQ(UnpackBound(45LL * 1024 * 1024), kMaxUnpackedBytes);
}

// A zip bomb is refused with a message before the office opens it; the same file, taken
// without the measure, is a workbook the office does open.
TEST_F(WorkbookBounds, AWorkbookThatUnpacksBeyondTheBoundIsRefusedBeforeTheOfficeOpensIt)
{
    const QString source = dir.filePath("small.xlsx");
    g_maker->Make(source, MixedSheets());
    const QString bomb = MakeBomb(source, dir.filePath("bomb.xlsx"), 120LL * 1024 * 1024);
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(QFileInfo(bomb).size(), 1024 * 1024);
    OfficeLink link;
    link.Start();
    try {
        link.Open(bomb);
        ADD_FAILURE() << "the bomb was opened";
    } catch (const SheetError &e) {
        EXPECT_FALSE(e.LinkDead());
        EXPECT_TRUE(e.Description().contains(bomb)) << e.Description().toStdString();
        EXPECT_TRUE(e.Description().contains("unpack")) << e.Description().toStdString();
    }
    EXPECT_THROW(link.UsedRowCount(), SheetError); // nothing is open
    link.SetUnpackBound(-1);
    link.Open(bomb);
    EXPECT_EQ(link.Cell(2, 1), CellValue::Text("R1"));
}

// The office runs under the memory limit of its setting; a bomb it is given anyway ends the
// office (or its load), never this program.
TEST_F(WorkbookBounds, TheOfficeRunsUnderAMemoryLimitThatABombCannotPass)
{
    {
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        settings.setValue("office/memory_percent", 30);
    }
    {
        OfficeLink link;
        link.Start();
        link.NewWorkbook();
        EXPECT_EQ(AddressSpaceLimit(link.OfficePid()), PhysicalMemory() / 100 * 30);
    }
    QSettings(kSettingsOrganization, kSettingsApplication).remove("office");

    const QString source = dir.filePath("small.xlsx");
    g_maker->Make(source, MixedSheets());
    const QString bomb = MakeBomb(source, dir.filePath("bomb.xlsx"), 600LL * 1024 * 1024, true);
    ASSERT_FALSE(bomb.isEmpty());
    OfficeLink link;
    link.SetUnpackBound(-1);
    link.SetMemoryLimit(1100LL * 1024 * 1024);
    link.Start();
    link.NewWorkbook();
    EXPECT_EQ(AddressSpaceLimit(link.OfficePid()), 1100LL * 1024 * 1024);
    // Unlimited, the office takes some 1.35 GB for this file; held to 1.1 GB it manages within
    // that, or fails the load, or ends: whichever, this program goes on.
    const int pid = link.OfficePid();
    qint64 peakKb = 0;
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmPeak:"))
                        peakKb = std::max(peakKb, line.simplified().split(' ').value(1).toLongLong());
            QThread::msleep(20);
        }
    });
    try {
        link.Open(bomb);
    } catch (const SheetError &) {
    }
    done = true;
    watch.join();
    EXPECT_GT(peakKb, 0);
    EXPECT_LE(peakKb * 1024, 1100LL * 1024 * 1024);
}

// A workbook whose content is .xls while its name says .xlsx (or the other way round) is saved
// in the format its name says: the saved file is what its name promises.
TEST_F(SaveWhole, AWorkbookIsSavedInTheFormatItsNameSays)
{
    struct Case {
        const char *made, *named, *magic;
    };
    for (const Case &c : {Case{"xls", "xlsx", "PK"}, Case{"xlsx", "xls", "\xD0\xCF\x11\xE0"}, Case{"ods", "xlsx", "PK"}}) {
        const QString real = dir.filePath(QString("real.") + c.made);
        g_maker->Make(real, MixedSheets());
        const QString misnamed = dir.filePath(QString("misnamed-%1.").arg(c.made) + c.named);
        ASSERT_TRUE(QFile::copy(real, misnamed));
        OfficeLink link;
        link.Start();
        link.Open(misnamed);
        link.PutText(2, 9, "4.8");
        const QString saved = link.SaveAs(dir.filePath(QString("saved-%1.").arg(c.made) + c.named));
        link.Quit();
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(4).startsWith(c.magic)) << c.made << " named " << c.named;
        f.close();
        OfficeLink again;
        again.Start();
        again.Open(saved);
        EXPECT_EQ(again.Cell(2, 9), CellValue::Text("4.8")) << c.made << " named " << c.named;
        EXPECT_EQ(again.Cell(2, 1), CellValue::Text("R1"));
    }
}
