/*
 * Runs the built program as a separate process with import arguments and checks what an operator
 * would see: the exit code, the two output streams and the files left in the folder. Ketrin()
 * starts the process and returns an Outcome; Load() and OfficeLink then read a written workbook
 * back, so that its cells are checked and not only the messages. Refused input must end with a
 * message on stderr and no workbook, accepted input with a summary on stdout. Each test works in
 * temporary folders of its own; the one thing written elsewhere is a settings file, which its test
 * removes again.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include "designfiles.h"
#include "map/boarddrawing.h"
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "board/fairecord.h"
#include "sheet/officelink.h"
#include "sheet/sheetloader.h"
#include "table/componenttable.h"

namespace {

// The folder is a string literal set by the build and joined to the slash at compile time.
QString Data(const char *name) { return QStringLiteral(KETRIN_CAD_DATA "/") + QString::fromUtf8(name); }

// What one run leaves behind. A code of -1 stands for a process that did not end normally, so a
// check for 0 cannot pass on a crash.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// The program itself, as an operator runs it: no display, no window.
Outcome Ketrin(const QStringList &args)
{
    // The child gets a copy of the test's environment without the display variables. If they
    // stayed, a platform chosen for the test process would reach the program and hide that it
    // needs a display. Everything else is passed on, XDG_CONFIG_HOME among it, which the settings
    // test relies on.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KETRIN_PROGRAM), args);
    // The limit is three minutes. QProcess keeps collecting output while it waits, so a long
    // summary does not block the child on a full pipe.
    EXPECT_TRUE(p.waitForFinished(180000)) << "ketrin did not end";
    Outcome r;
    // exitCode() means something only after a normal exit, hence the check of exitStatus() first.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The workbook loaded back as Open File loads it.
std::vector<ComponentRow> Load(const QString &path, int *rowCount)
{
    // rowCount receives the used rows with the header, while the returned vector holds one entry
    // less: a sheet with five components gives 6 and five rows.
    OfficeLink link;
    link.Start();
    link.Open(path);
    *rowCount = link.UsedRowCount();
    ComponentTable table;
    LoadRows(link, *rowCount, table);
    std::vector<ComponentRow> rows;
    // The rows are copied out of the local table, so the result outlives both the table and the
    // link.
    for (int i = 0; i < *rowCount - 1; ++i)
        rows.push_back(table.Row(i));
    link.Quit();
    return rows;
}

// All columns of a row as text, counted from 1 as on the sheet. Comparing whole lists checks the
// blank columns too, and a mismatch prints the full row.
QStringList Fields(const ComponentRow &r)
{
    QStringList f;
    for (int c = 1; c <= kColumnCount; ++c)
        f << r.Field(c);
    return f;
}

// The parameter is the file ending, which picks the workbook format. Every test instance has its
// own fresh folder, so a listing of it shows only what that run wrote.
class ImportCommand : public ::testing::TestWithParam<const char *> {
protected:
    QTemporaryDir dir;
};

TEST_P(ImportCommand, WritesTheWorkbookThatLoadsLikeAHandMadeList)
{
    const QString out = dir.filePath(QStringLiteral("board.") + GetParam());
    // The placement file and the BOM disagree on purpose: R1 has two values, R3 is missing from
    // the BOM and C9 from the placement file. Each of the three must be named in the summary, and
    // none of them stops the import.
    const Outcome r = Ketrin({"--import", Data("jlc-cpl-values.csv"), "--bom", Data("jlc-bom.csv"), "--output", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Measurable components: 5 (resistors 3, capacitors 2, inductors 0)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("  R1: \"10k\" in the placement file, \"4k7\" in the BOM; the BOM's value is used")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("  R3: only in the placement file")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("  C9: only in the BOM")) << r.out.toStdString();
    // C9 is not among the five: a part that only the BOM lists gets no row.
    EXPECT_TRUE(r.out.contains("Written: " + out + " (5 components)")) << r.out.toStdString();
    // Only the workbook is left in the folder: no temporary name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(out).fileName()});
    // Its permissions are those of any new file there, not a temporary file's.
    {
        // Made in the same folder by the same user, this file shows what permissions a new file
        // gets here, so the check holds whatever umask the machine uses.
        QFile plain(dir.filePath("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        EXPECT_EQ(QFileInfo(out).permissions(), QFileInfo(plain.fileName()).permissions());
        plain.remove();
    }

    // X, Y, the standard value and the limits are numeric cells; the rest text, every column headed.
    {
        OfficeLink link;
        link.Start();
        link.Open(out);
        // Rows 1 to 2 and columns 1 to 11, returned row after row: indexes 0 to 10 are the header
        // and 11 to 21 the first component, 22 cells in all.
        const std::vector<CellValue> cells = link.Block(1, 2, 1, 11);
        link.Quit();
        ASSERT_EQ(cells.size(), 22u);
        for (int c = 0; c < 11; ++c)
            EXPECT_EQ(cells[size_t(c)].kind, CellValue::Kind::Text) << "header " << c;
        EXPECT_EQ(cells[10].text, "result");
        const CellValue::Kind kinds[] = {CellValue::Kind::Text, CellValue::Kind::Number, CellValue::Kind::Number,
                                         CellValue::Kind::Text, CellValue::Kind::Number, CellValue::Kind::Number,
                                         CellValue::Kind::Number, CellValue::Kind::Text};
        // Only eight columns have a kind to check here. The remaining three, 9 to 11, are for the
        // measurement and its verdict and are blank after an import, as the row lists below show.
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(cells[size_t(11 + c)].kind, kinds[c]) << "column " << c + 1;
        // Index 12 is 11 + 1, the first component's column 2 (X); index 15 is 11 + 4, its column
        // 5, the standard value.
        EXPECT_EQ(cells[12].number, -30.68);
        EXPECT_EQ(cells[15].number, 100.0);
    }
    int rowCount = 0;
    const std::vector<ComponentRow> rows = Load(out, &rowCount);
    EXPECT_EQ(rowCount, 6);
    ASSERT_EQ(rows.size(), 5u);
    // Columns 6 and 7 are the limits, worked out from the standard value: 20 percent for a
    // capacitor, so 100 gives 80 to 120, and 5 percent for a resistor, so R1's 4.7 gives 4.7 -
    // 0.235 = 4.465 and 4.7 + 0.235 = 4.935. R1 shows that the BOM's 4k7 won over the placement
    // file's 10k. All numbers are held in the unit of column 8.
    EXPECT_EQ(Fields(rows[0]), (QStringList{"C1", "-30.680000", "10.160000", "T", "100.000000", "80.000000", "120.000000", "nF", "", "", ""}));
    EXPECT_EQ(Fields(rows[1]), (QStringList{"R1", "-25.600000", "10.160000", "T", "4.700000", "4.465000", "4.935000", "kohm", "", "", ""}));
    EXPECT_EQ(Fields(rows[2]), (QStringList{"R2", "-20.520000", "12.700000", "B", "10.000000", "9.500000", "10.500000", "kohm", "", "", ""}));
    EXPECT_EQ(Fields(rows[3]), (QStringList{"R3", "-15.440000", "12.700000", "T", "1.000000", "0.950000", "1.050000", "kohm", "", "", ""}));
    EXPECT_EQ(Fields(rows[4]), (QStringList{"C2", "-10.360000", "15.240000", "T", "100.000000", "80.000000", "120.000000", "nF", "", "", ""}));
}

// The whole test runs once for each ending, so the three formats must load back to the same rows.
INSTANTIATE_TEST_SUITE_P(Formats, ImportCommand, ::testing::Values("xlsx", "xls", "ods"));

// The test condition columns the import writes, for a table of values, read back as Open File
// reads them; --no-conditions leaves them out.
TEST(ImportConditions, EachValueGetsTheConditionsOfItsClassAndValue)
{
    QTemporaryDir dir;
    // The expected conditions change with the size of the value within a class. Capacitors of 1p
    // and 1n are measured at 100000 and 100n at 1000, while 22u and 470u change the function to
    // CS-D at 120 and halve the level. Inductors go from 100000 at 4.7u to 1000 at 10m; resistors
    // keep one set from 0R to 1M. The values tell the ranges apart but do not fix the exact
    // turning points.
    struct Case {
        const char *ref, *value, *function, *frequency, *level;
    } cases[] = {
        {"C1", "1p", "CP-D", "100000", "1"},  {"C2", "1n", "CP-D", "100000", "1"},  {"C3", "100n", "CP-D", "1000", "1"},
        {"C4", "22u", "CS-D", "120", "0.5"},  {"C5", "470u", "CS-D", "120", "0.5"}, {"L1", "10n", "LS-Q", "100000", "1"},
        {"L2", "4.7u", "LS-Q", "100000", "1"}, {"L3", "10m", "LS-Q", "1000", "1"},  {"R1", "0R", "R-X", "1000", "1"},
        {"R2", "10k", "R-X", "1000", "1"},    {"R3", "1M", "R-X", "1000", "1"},
    };
    QFile pos(dir.filePath("values.pos"));
    ASSERT_TRUE(pos.open(QIODevice::WriteOnly));
    // This is the layout of a KiCad .pos file, with columns parted by blanks, so neither the
    // references nor the values below may contain one.
    pos.write("### Module positions ###\n## Unit = mm, Angle = deg.\n"
              "# Ref    Val                  Package              PosX       PosY       Rot     Side\n");
    // n gives every part its own place: C1 lies at X 100, C2 at 102 and the eleventh part, R3, at
    // 120.
    int n = 0;
    for (const Case &c : cases)
        pos.write(QStringLiteral("%1 %2 PKG %3 -100.0 0.0 top\n").arg(c.ref, c.value).arg(100 + 2 * n++).toUtf8());
    pos.write("## End\n");
    // Closing writes out the buffered text; the program started next reads the file from disk.
    pos.close();

    const QString out = dir.filePath("conditions.ods");
    const Outcome r = Ketrin({"--import", pos.fileName(), "--output", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    OfficeLink link;
    link.Start();
    link.Open(out);
    const int rowCount = link.UsedRowCount();
    // Eleven parts and the header row.
    ASSERT_EQ(rowCount, 12);
    ComponentTable table;
    LoadRows(link, rowCount, table);
    LoadOptionalColumns(link, rowCount, table);
    // Column numbers count from 1, and the result is column 11, so the conditions start right
    // after it at 12 and fill seven columns without a gap.
    EXPECT_EQ(table.columns.function, 12);
    EXPECT_EQ(table.columns.frequency, 13);
    EXPECT_EQ(table.columns.level, 14);
    EXPECT_EQ(table.columns.bias, 15);
    EXPECT_EQ(table.columns.secondary, 16);
    EXPECT_EQ(table.columns.secondaryMin, 17);
    EXPECT_EQ(table.columns.secondaryMax, 18);
    for (int i = 0; i < rowCount - 1; ++i) {
        const ComponentRow &row = table.Row(i);
        // A row is matched by its reference and not by its place, so the check does not depend on
        // the order in which the import writes the parts. The ASSERT also guards the uses of c
        // below.
        const Case *c = nullptr;
        for (const Case &k : cases)
            if (row.loc == QLatin1String(k.ref))
                c = &k;
        ASSERT_TRUE(c) << row.loc.toStdString();
        EXPECT_EQ(row.conditions.function, c->function) << c->ref;
        EXPECT_EQ(row.conditions.frequency, c->frequency) << c->ref;
        EXPECT_EQ(row.conditions.level, c->level) << c->ref;
        // Bias is written as "0" for every class, whereas the secondary fields have a column but
        // no text.
        EXPECT_EQ(row.conditions.bias, "0") << c->ref;
        EXPECT_EQ(row.conditions.secondary, "") << c->ref;
        EXPECT_EQ(row.conditions.secondaryMax, "") << c->ref;
        EXPECT_EQ(row.actValue, "") << c->ref;
    }
    // Close() gives up only the workbook. The link keeps running and opens the next two files,
    // until Quit() at the end.
    link.Close();

    // Without the conditions, the visual columns follow column 11.
    const QString looked = dir.filePath("looked.ods");
    ASSERT_EQ(Ketrin({"--import", pos.fileName(), "--output", looked, "--no-conditions"}).code, 0);
    link.Open(looked);
    LoadRows(link, link.UsedRowCount(), table);
    LoadOptionalColumns(link, link.UsedRowCount(), table);
    // A column number of 0 means that the sheet has no such column. The same table is loaded again
    // here, so this also shows that the 12 found in the first workbook does not linger.
    EXPECT_EQ(table.columns.function, 0);
    EXPECT_EQ(table.columns.check, 12);
    EXPECT_EQ(table.columns.marking, 13);
    EXPECT_EQ(table.columns.reason, 14);
    EXPECT_EQ(table.Row(0).check, "value");
    link.Close();

    const QString plain = dir.filePath("plain.ods");
    ASSERT_EQ(Ketrin({"--import", pos.fileName(), "--output", plain, "--no-conditions", "--no-visual"}).code, 0);
    link.Open(plain);
    // Only the optional columns are looked up for this file; the table's rows are still those of
    // the workbook before, and nothing below reads them.
    LoadOptionalColumns(link, link.UsedRowCount(), table);
    EXPECT_FALSE(table.columns.Any());
    // The measured columns and the verdict have their headers; no condition column follows.
    EXPECT_EQ(link.Cell(1, 9).text, "act. value");
    EXPECT_EQ(link.Cell(1, 11).text, "result");
    EXPECT_EQ(link.Cell(1, 12).kind, CellValue::Kind::Empty);
    link.Quit();
}

// Hidden files are listed too, so a temporary file left behind under a dotted name would be
// noticed.
class ImportCommandErrors : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(ImportCommandErrors, BadInputIsOneLineOnStderrAndNothingIsWritten)
{
    const QString out = dir.filePath("board.xlsx");
    struct Case {
        QStringList args;
        const char *says;
    };
    // Each entry breaks one thing and names a part of the message expected for it. The third and
    // fourth share a placement file without usable values: with a bad BOM the BOM is what gets
    // named, and without one the lack of measurable components is. Output names are covered by a
    // wrong ending, a missing folder and no name at all.
    const Case cases[] = {
        {{"--import", Data("notes.txt"), "--output", out}, "is not a placement file"},
        {{"--import", Data("jlc-bom.csv"), "--output", out}, "not a placement file"},
        {{"--import", Data("jlc-cpl.csv"), "--bom", Data("notes.txt"), "--output", out}, "is not a BOM"},
        {{"--import", Data("jlc-cpl.csv"), "--output", out}, "no measurable component"},
        {{"--import", dir.filePath("none.pos"), "--output", out}, "cannot be read"},
        {{"--import", Data("kicad4.pos"), "--output", dir.filePath("board.txt")}, "must end in .xls, .xlsx or .ods"},
        {{"--import", Data("kicad4.pos"), "--output", dir.filePath("no/board.xlsx")}, "does not exist"},
        {{"--import", Data("kicad4.pos"), "--side", "left", "--output", out}, "--side takes top or bottom"},
        {{"--import", Data("kicad4.pos")}, "No workbook to write was named"},
        {{"--import", Data("kicad4.pos"), "--board", Data("notes.txt"), "--output", out}, "is not a board design"},
        {{"--import", Data("kicad4.pos"), "--board", dir.filePath("none.kicad_pcb"), "--output", out},
         "The board design"},
    };
    for (const Case &c : cases) {
        const Outcome r = Ketrin(c.args);
        EXPECT_NE(r.code, 0) << c.says;
        EXPECT_TRUE(r.out.isEmpty()) << c.says << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << c.says << ": " << r.err.toStdString();
        // Exactly one line end: a usage text or a second message after the error would fail here.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        // All cases share one folder, so this has to hold after each run and not just at the end;
        // otherwise it would not be clear which case left a file.
        EXPECT_TRUE(Files().isEmpty()) << c.says;
    }
}

TEST_F(ImportCommandErrors, AnExistingWorkbookIsKeptWithoutForce)
{
    const QString out = dir.filePath("board.ods");
    {
        // The text is no workbook at all. It serves as a mark that shows whether the file was
        // touched, and the program has to refuse because the name is taken, whatever the file
        // holds.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const Outcome kept = Ketrin({"--import", Data("kicad4.pos"), "--output", out});
    EXPECT_NE(kept.code, 0);
    EXPECT_TRUE(kept.err.contains("exists already")) << kept.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    f.close();

    // Replaced with --force, one side only, with the settings' default tolerance.
    const QString conf = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Ketrin/Ketrin.conf";
    // The program finds this file because it inherits XDG_CONFIG_HOME from the test, which
    // therefore has to be run with that variable set.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(conf).absolutePath()));
    {
        QFile s(conf);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("[import]\ntolerance_r=2\n");
    }
    const Outcome forced = Ketrin({"--import", Data("kicad4.pos"), "--side", "bottom", "--output", out, "--force"});
    // Removed before the first ASSERT on the outcome: a failing ASSERT leaves the test at once,
    // and the settings would then change the limits in later tests.
    QFile::remove(conf);
    ASSERT_EQ(forced.code, 0) << forced.err.toStdString();
    // The placement file's other four components are on the top side, and R2 alone remains.
    EXPECT_TRUE(forced.out.contains("Left out, on the other side: 4")) << forced.out.toStdString();
    int rowCount = 0;
    const std::vector<ComponentRow> rows = Load(out, &rowCount);
    ASSERT_EQ(rows.size(), 1u);
    // The limits show that the setting was read: 2 percent of 10 is 0.2, so 9.8 to 10.2, where the
    // default used in the other tests would give 9.5 to 10.5.
    EXPECT_EQ(Fields(rows[0]), (QStringList{"R2", "-30.000000", "24.500000", "B", "10.000000", "9.800000", "10.200000", "kohm", "", "", ""}));
    // The forced run replaced the file under its own name and left no second one beside it.
    EXPECT_EQ(Files(), QStringList{"board.ods"});
}

TEST_F(ImportCommandErrors, ABomMustShareAtLeastHalfThePlacementFilesMeasurableReferences)
{
    // jlc-cpl-values.csv: C1, R1, R2, R3, C2, all measurable.
    QTemporaryDir inputs;
    struct Case {
        const char *bom;  // Reference,Value lines
        int code;
        const char *says;  // on stderr when refused
    };
    // The first BOM shares no reference with the five. The second shares R1 and C1, 2 of 5 or 40
    // percent, and is refused; the third adds R2, which makes 3 of 5 or 60 percent, and is taken.
    // References that only the BOM has do not count towards the share.
    const Case cases[] = {
        {"R10,1k\nR11,2k\nC10,1u\nC11,10n\nL5,1u\nR12,4k7\n", 2, "the BOM shares 0 of 5 references with the placement file"},
        {"R1,4k7\nC1,100n\nR10,1k\nC10,1u\n", 2, "the BOM shares 2 of 5 references with the placement file"},
        {"R1,4k7\nC1,100n\nR2,10k\nR10,1k\nC10,1u\n", 0, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The number is raised only in the next line, so a BOM and its workbook carry the same
        // one. The BOMs lie in a folder apart from the outputs.
        const QString bom = inputs.filePath(QStringLiteral("bom%1.csv").arg(n));
        const QString out = dir.filePath(QStringLiteral("board%1.ods").arg(n++));
        {
            QFile f(bom);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Reference,Value\n") + c.bom);
        }
        const Outcome r = Ketrin({"--import", Data("jlc-cpl-values.csv"), "--bom", bom, "--output", out});
        EXPECT_EQ(r.code, c.code) << c.bom << r.err.toStdString();
        if (c.says) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(bom)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_FALSE(QFile::exists(out));
        } else {
            // The five are R3 and C2, which only the placement file has, R10 and C10, which only
            // the BOM has, and R1 with its two values. Missing parts and differing values are
            // counted together.
            EXPECT_TRUE(r.out.contains("BOM differences: 5")) << r.out.toStdString();
            EXPECT_TRUE(QFile::exists(out));
        }
    }
}

// References alike are common to most boards: a BOM whose values mostly disagree with the
// placement file's is another board's and is refused with the count; one that agrees (values
// compared as numbers in their units) is taken and the summary names each disagreement.
TEST_F(ImportCommandErrors, ABomWhoseValuesMostlyDisagreeIsAnotherBoardsAndIsRefused)
{
    QTemporaryDir inputs;
    // Ten parts, nine of them measurable.
    const QString placement = inputs.filePath("board-pos.csv");
    {
        QFile f(placement);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The values are spelled in mixed ways on purpose: 4.7k and 4700 are the same resistance,
        // and 100n and 0.1uF the same capacitance. A comparison of the plain text would find
        // differences where there are none. U1 is the one part whose value is no measurable
        // quantity.
        f.write("Ref,Val,Package,PosX,PosY,Rot,Side\n"
                "R1,100 Ohm,R_0603,10,-10,0,top\nR2,4.7k,R_0603,12,-10,0,top\nR3,4700,R_0603,14,-10,0,top\n"
                "R4,10k,R_0603,16,-10,0,top\nR5,1M,R_0603,18,-10,0,top\nC1,100n,C_0402,20,-10,0,top\n"
                "C2,0.1uF,C_0402,22,-10,0,top\nC3,10u,C_0805,24,-10,0,top\nL1,10uH,L_0805,26,-10,0,top\n"
                "U1,LM358,SOIC-8,28,-10,0,top\n");
    }
    struct Case {
        // Also used in the names of the BOM and the workbook, so it must differ from case to case.
        const char *name;
        const char *bom; // Reference,Value lines
        int code;
        QStringList says; // on stderr when refused, on stdout when taken
        // Text that must be absent, so that a part whose values agree is not listed as a
        // difference.
        QStringList saysNot;
    };
    // Only parts to which both files give a value are weighed. In "three of seven" R1, R2 and R3
    // agree and four do not, less than half, so it is refused. In "half" R1 to R4 agree and R5,
    // C1, C2 and C3 do not: 4 of 8 is just enough. Its six differences are those four and the two
    // parts the BOM lacks, L1 and U1. U1 is left out of the weighing but is still compared for the
    // summary.
    const Case cases[] = {
        // An unrelated board's BOM with the same references: 7 of the 9 shared, no value alike.
        {"unrelated", "R1,4k7\nR2,220\nR3,1k\nR4,47k\nR5,100\nC1,1u\nC2,22p\n", 2,
         {"is not the BOM of this board: only 0 of the 7 resistors, capacitors and inductors that both it and the "
          "placement file give a value have the same value; nothing is written."},
         {}},
        {"three of seven", "R1,100R\nR2,4k7\nR3,4.7k\nR4,47k\nR5,100\nC1,1u\nC2,22p\n", 2,
         {"only 3 of the 7 resistors, capacitors and inductors"}, {}},
        // Its own BOM in other words: every value the same number in its unit.
        {"own", "R1,100R\nR2,4k7\nR3,4.7k\nR4,10000\nR5,1M\nC1,100nF\nC2,100n\nC3,10uF\nL1,10u\nU1,LM358\n", 0,
         {"BOM differences: 0\n", "Written: "}, {"is not the BOM"}},
        // Half agree: taken, and each disagreement named.
        {"half", "R1,100R\nR2,4k7\nR3,4.7k\nR4,10000\nR5,2M\nC1,1u\nC2,22p\nC3,1u\n", 0,
         {"BOM differences: 6\n", "  R5: \"1M\" in the placement file, \"2M\" in the BOM; the BOM's value is used\n",
          "  C1: \"100n\" in the placement file, \"1u\" in the BOM; the BOM's value is used\n",
          "  C2: \"0.1uF\" in the placement file, \"22p\" in the BOM; the BOM's value is used\n",
          "  C3: \"10u\" in the placement file, \"1u\" in the BOM; the BOM's value is used\n",
          "  L1: only in the placement file\n", "  U1: only in the placement file\n"},
         {"  R1:", "  R2:", "  R3:", "  R4:"}},
    };
    for (const Case &c : cases) {
        const QString bom = inputs.filePath(QStringLiteral("%1-bom.csv").arg(c.name));
        const QString out = dir.filePath(QStringLiteral("%1.ods").arg(c.name));
        {
            QFile f(bom);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Reference,Value\n") + c.bom);
        }
        const Outcome r = Ketrin({"--import", placement, "--bom", bom, "--output", out});
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        // A refusal speaks on stderr and an accepted import on stdout, so each case is searched in
        // the one stream its text belongs to.
        const QString &text = c.code == 0 ? r.out : r.err;
        for (const QString &says : c.says)
            EXPECT_TRUE(text.contains(says)) << c.name << ": " << says.toStdString() << "\n" << text.toStdString();
        for (const QString &saysNot : c.saysNot)
            EXPECT_FALSE(text.contains(saysNot)) << c.name << ": " << saysNot.toStdString() << "\n" << text.toStdString();
        // The workbook must exist exactly when the code is 0, which covers both kinds of case in
        // one check.
        EXPECT_EQ(QFile::exists(out), c.code == 0) << c.name;
        if (c.code != 0) {
            EXPECT_TRUE(r.out.isEmpty()) << c.name << ": " << r.out.toStdString();
            EXPECT_TRUE(r.err.startsWith("ketrin: \"" + bom + "\" is not the BOM")) << r.err.toStdString();
            EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        }
    }
}

// A footprint at (at nan inf): the design is refused with the line, nothing is written.
TEST_F(ImportCommandErrors, ABoardDesignWithAPositionThatIsNoNumberIsRefusedWithItsLine)
{
    // The design is kept apart from the output folder, because that one must be empty at the end.
    QTemporaryDir inputs;
    const QString board = inputs.filePath("nan.kicad_pcb");
    {
        QFile f(board);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Line breaks matter in this text: the position stands on the fourth line, the number the
        // message has to give. The rest is well formed, so the position is the only reason to
        // refuse it.
        f.write("(kicad_pcb (version 20221018) (generator pcbnew)\n"
                "  (gr_line (start 0 0) (end 40 0) (layer \"Edge.Cuts\") (width 0.1))\n"
                "  (footprint \"R_0603\" (layer \"F.Cu\")\n"
                "    (at nan inf)\n"
                "    (property \"Reference\" \"R1\")\n"
                "    (pad \"1\" smd rect (at -0.8 0) (size 0.8 0.9) (layers \"F.Cu\"))))\n");
    }
    const QString out = dir.filePath("board.xlsx");
    const Outcome r = Ketrin({"--import", Data("kicad4.pos"), "--board", board, "--output", out});
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    // The whole message is compared, line end included. Of the two bad numbers only the first,
    // "nan", is named.
    EXPECT_EQ(r.err, "ketrin: \"" + board + "\", line 4: \"nan\" in (at ...) is not a finite number.\n") << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(Files().isEmpty());
}

// More components than an .xls sheet holds: refused before anything is written, with the
// format's limit and what to name instead.
TEST(ImportCommandLimits, MoreRowsThanTheFormatHoldsAreRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString placement = dir.filePath("many-pos.csv");
    {
        QFile f(placement);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Ref,Val,Package,PosX,PosY,Rot,Side\n");
        // With the header these make 66001 rows, over the 65,536 the format holds. The remainder
        // and the quotient by 300 give each part a place of its own: R299 lies at 299, 0 and R301
        // at 1, 1.
        for (int i = 1; i <= 66000; ++i)
            f.write(QStringLiteral("R%1,10k,R_0603,%2,%3,0,top\n").arg(i).arg(i % 300).arg(i / 300).toLatin1());
    }
    const QString out = dir.filePath("many.xls");
    const Outcome r = Ketrin({"--import", placement, "--output", out});
    EXPECT_EQ(r.code, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("65,536")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("66001 rows")) << r.err.toStdString();
    // The message has to offer both formats that can hold the list, not only state the limit.
    EXPECT_TRUE(r.err.contains(".ods") && r.err.contains(".xlsx")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("Written")) << r.out.toStdString();
    // Only the input is left, so neither a partial workbook nor a temporary file was started and
    // forgotten.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"many-pos.csv"});
}

}  // namespace

namespace {
// The same road as with the other imports, but with a full board design: the summary names the
// design's format and footprint count, and the drawing is then looked up in the workbook by its
// sheet name.
TEST_F(ImportCommandErrors, TheBoardDesignsDrawingGoesIntoTheWorkbook)
{
    const QString board = dir.filePath("board.kicad_pcb");
    {
        QFile f(board);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz"));
    }
    const QString out = dir.filePath("board.xlsx");
    const Outcome r = Ketrin({"--import", QStringLiteral(KETRIN_BOARD_DATA "/ESP32-C3-DevKit-Lipo_Rev_C-pos.csv"), "--board",
                              board, "--output", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Board drawing: " + board + " (KiCad 7 board (20221018)), 53 footprints")) << r.out.toStdString();
    OfficeLink link;
    link.Start();
    link.Open(out);
    int rows = 0;
    const auto cells = link.SheetCells(kDrawingSheetName, kDrawingColumnCount, &rows);
    ASSERT_TRUE(cells.has_value());
    // A loose lower bound: it shows that a real drawing was written and not just a header, without
    // tying the test to an exact number of primitives.
    EXPECT_GT(rows, 500);
    // The added sheet must not become the working one; the first cell is still the component
    // sheet's header.
    EXPECT_EQ(CellText(link.Cell(1, 1)), "Loc.");
}
}  // namespace

namespace {
// What the first article is of, from the import's options into the workbook's sheet FAI.
TEST(ImportFirstArticle, TheOptionsGoIntoTheSheetFaiAndAPartialOneNeedsItsReason)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("fai.ods");
    // The common arguments; each run below adds its own to a copy, so base stays as it is.
    const QStringList base = {"--import", Data("jlc-cpl-values.csv"), "--bom", Data("jlc-bom.csv"), "--output", out};
    // A part number alone is fine, but "partial" without a reason is refused before the workbook
    // is written.
    const Outcome refused = Ketrin(base + QStringList{"--part-number", "PN-1", "--fai", "partial"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err.trimmed(), "ketrin: A partial FAI needs its reason.");
    EXPECT_FALSE(QFileInfo::exists(out));
    const Outcome wrong = Ketrin(base + QStringList{"--fai", "some"});
    EXPECT_EQ(wrong.err.trimmed(), "ketrin: The FAI is \"full\" or \"partial\", not \"some\".");

    // "Partial" is given with a capital and expected back as "partial" further down: the word is
    // accepted in either case and stored in small letters.
    const Outcome r = Ketrin(base + QStringList{"--part-number", "PN-1", "--part-name", "Power board", "--part-revision", "C",
                                                "--drawing-number", "DWG-1", "--drawing-revision", "4", "--bom-revision", "7",
                                                "--customer", "Acme", "--lot", "WO-55", "--fai", "Partial",
                                                "--fai-reason", "R7 changed"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    OfficeLink link;
    link.Start();
    link.Open(out);
    int rows = 0;
    const std::optional<std::vector<CellValue>> cells = link.SheetCells("FAI", 2, &rows);
    link.Quit();
    ASSERT_TRUE(cells.has_value());
    // Ten rows for ten fields: the sheet has no header row. Column 1 holds the label and column 2
    // the value, so cell 0 is already the first label.
    ASSERT_EQ(rows, 10);
    EXPECT_EQ(CellText((*cells)[0]), "Part number");
    // The cells are a copy held by the test, so they can still be read after the link has quit.
    EXPECT_EQ(FaiOfCells(*cells, rows),
              (FaiRecord{"PN-1", "Power board", "C", "DWG-1", "4", "7", "Acme", "WO-55", "partial", "R7 changed"}));
    // Without any of them the workbook has no such sheet.
    const QString plain = dir.filePath("plain.ods");
    ASSERT_EQ(Ketrin({"--import", Data("jlc-cpl-values.csv"), "--output", plain}).code, 0);
    // The link was ended above and has to be started again before it can open another file.
    link.Start();
    link.Open(plain);
    // An absent sheet comes back as an empty optional, which is different from a sheet without
    // rows.
    EXPECT_FALSE(link.SheetCells("FAI", 2, &rows).has_value());
    link.Quit();
}
}  // namespace
