/*
 * Checks the CAD import end to end on small placement and BOM files. Most tests parse their input
 * with ReadCadFile, join placement and BOM in ImportComponents, then look at the ImportResult
 * itself, at the text from ImportSummary or at the rows from WorkbookRows. One test goes through
 * PrepareImport instead, because joining several placement files and refusing empty ones happens
 * there. The later tests turn to the Check column, first on a real board's files and then on
 * VisualCheckOf alone. The tests share no state; each builds its own input, so they can run in any
 * order.
 */
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <map>
#include <gtest/gtest.h>

#include "cad/workbookwriter.h"

#include "cad/cadimport.h"
#include "cad/importcommand.h"

namespace {

// Failures here are reported with EXPECT, not ASSERT, because ASSERT cannot be used in a function
// that returns a value. The test therefore goes on with whatever file the reader gave back, and
// later failures may only follow from the first one.
CadFile ReadFixture(const char *name)
{
    // KETRIN_CAD_DATA has to be a string literal set by the build, since it is joined with "/" at
    // compile time.
    QFile f(QStringLiteral(KETRIN_CAD_DATA "/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const CadReadResult r = ReadCadFile(f.readAll(), QString::fromUtf8(name));
    EXPECT_TRUE(r.ok) << name << ": " << r.error.toStdString();
    return r.file;
}

// The pointer leads into r.components, so it is valid only while that result lives and is
// unchanged. Skipped parts are found too, as they stay in the list; a missing reference gives
// nullptr.
const ImportedComponent *Find(const ImportResult &r, const QString &reference)
{
    for (const ImportedComponent &c : r.components)
        if (c.reference == reference)
            return &c;
    return nullptr;
}

TEST(CadImport, TheBomsValueWinsAndEveryDifferenceIsListed)
{
    // The CPL has R1, R2, R3, C1 and C2; the BOM lacks R3 and adds C9. This gives one conflict of
    // values and one part missing on each side.
    const CadFile cpl = ReadFixture("jlc-cpl-values.csv");
    const CadFile bom = ReadFixture("jlc-bom.csv");
    // The BOM goes in by pointer because it is optional: tests with a placement file only pass
    // nullptr.
    const ImportResult r = ImportComponents(cpl, &bom, ImportSettings(), ImportChoice());
    const ImportedComponent *r1 = Find(r, "R1");
    ASSERT_NE(r1, nullptr);
    // The value keeps the BOM's spelling, while stdText and unit are the form written to the
    // workbook: "4k7" becomes 4.7 and kohm.
    EXPECT_EQ(r1->value, "4k7");
    EXPECT_EQ(r1->stdText, "4.7");
    EXPECT_EQ(r1->unit, "kohm");
    // R3 is in the CPL only: it keeps the CPL's value.
    EXPECT_EQ(Find(r, "R3")->stdText, "1");

    // The size is asserted because the lines below index into the list. The order counts as well:
    // differences of placement parts come first, then what only the BOM has.
    ASSERT_EQ(r.differences.size(), 3u);
    EXPECT_EQ(r.differences[0].kind, BomDifference::Kind::Value);
    EXPECT_EQ(r.differences[0].reference, "R1");
    EXPECT_EQ(r.differences[0].placementValue, "10k");
    EXPECT_EQ(r.differences[0].bomValue, "4k7");
    EXPECT_EQ(r.differences[1].kind, BomDifference::Kind::PlacementOnly);
    EXPECT_EQ(r.differences[1].reference, "R3");
    EXPECT_EQ(r.differences[2].kind, BomDifference::Kind::BomOnly);
    EXPECT_EQ(r.differences[2].reference, "C9");

    // "100n" in the CPL and "100nF" in the BOM are the same value: no difference.
    const QString summary = ImportSummary(r, "board-cpl.csv", "board-bom.csv");
    EXPECT_TRUE(summary.contains("Placement file: board-cpl.csv (JLCPCB CPL, UTF-8), 5 parts")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("BOM: board-bom.csv (JLCPCB BOM, UTF-8), 5 references")) << summary.toStdString();
    // C9 is a BOM reference but not a component, having no position, so the count is the five
    // placed parts: R1 to R3, C1 and C2.
    EXPECT_TRUE(summary.contains("Measurable components: 5 (resistors 3, capacitors 2, inductors 0)")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("BOM differences: 3\n"
                                 "  R1: \"10k\" in the placement file, \"4k7\" in the BOM; the BOM's value is used\n"
                                 "  R3: only in the placement file\n"
                                 "  C9: only in the BOM"))
        << summary.toStdString();
}

TEST(CadImport, ACplWithoutValuesTakesThemAllFromTheBom)
{
    const CadFile cpl = ReadFixture("jlc-cpl.csv");
    const CadFile bom = ReadFixture("jlc-bom.csv");
    const ImportResult r = ImportComponents(cpl, &bom, ImportSettings(), ImportChoice());
    // R3 is missing from the BOM and this CPL has no values, so nothing tells what to measure. It
    // stays in the components with a skip reason, which leaves four of five measurable.
    EXPECT_EQ(r.Measurable(), 4);
    EXPECT_EQ(Find(r, "C2")->stdText, "100");
    EXPECT_EQ(*Find(r, "R3")->skipped, SkipReason::ValueNotUnderstood);
    const std::vector<QStringList> rows = WorkbookRows(r);
    // One header row and the four measurable parts; the skipped R3 gets no row.
    ASSERT_EQ(rows.size(), 5u);
    // Every column has its header, the measured ones and the verdict's too.
    EXPECT_EQ(rows[0], (QStringList{"Loc.", "X", "Y", "R", "std value", "min value", "max value", "unit", "act. value",
                                    "unit", "result"}));
    // Without a stated tolerance the default applies: 100 nF with 20 % gives 80 to 120, and below
    // 10 kohm with 5 % gives 9.5 to 10.5. A data row ends after the unit, so it is shorter than
    // the header.
    EXPECT_EQ(rows[1], (QStringList{"C1", "-30.680", "10.160", "T", "100", "80", "120", "nF"}));
    EXPECT_EQ(rows[3], (QStringList{"R2", "-20.520", "12.700", "B", "10", "9.5", "10.5", "kohm"}));
}

TEST(CadImport, XYTheStandardValueAndTheLimitsAreWrittenAsNumbersWhenTheyReadBackTheSame)
{
    // Rows and columns count from 1. Row 1 is the header, where "5" stays text. Only X, Y, the
    // standard value and the two limits (columns 2, 3, 5, 6, 7) may become numbers; a location,
    // side or unit that looks like a number, such as "100" in column 1, must stay text.
    const struct {
        int row, column;
        const char *text;
        bool number;
        double value;
    } cases[] = {
        {2, 2, "-30.680", true, -30.68}, {2, 3, "10.160", true, 10.16},  {2, 5, "100", true, 100},
        {2, 6, "4.465", true, 4.465},    {2, 7, "+0.5", true, 0.5},       {2, 1, "100", false, 0},
        {2, 4, "1", false, 0},           {2, 8, "3", false, 0},           {1, 2, "5", false, 0},
        {2, 5, "4k7", false, 0},         {2, 5, "ABC", false, 0},         {2, 6, "1e-9", false, 0},
        // more than a numeric cell gives back (six decimals): kept as the text it is
        {2, 6, "0.0000001", false, 0},   {2, 2, "1234567890", false, 0}, {2, 5, "4.", false, 0},
    };
    for (const auto &c : cases) {
        const CellValue v = ImportedCell(c.row, c.column, c.text);
        // The case's text is printed with its column because the same text may appear in several
        // cases: "100" is a number in column 5 but text in column 1.
        EXPECT_EQ(v.kind == CellValue::Kind::Number, c.number) << c.text << " at column " << c.column;
        if (c.number)
            EXPECT_EQ(v.number, c.value) << c.text;
        else
            EXPECT_EQ(v.text, c.text);
    }
    // An empty text gives an empty cell, not a text cell with nothing in it.
    EXPECT_EQ(ImportedCell(2, 5, "").kind, CellValue::Kind::Empty);
}

TEST(CadImport, OneOffsetPutsTheBoardInTheVisibleQuadrantKeepingRelativePositions)
{
    const CadFile pos = ReadFixture("kicad4.pos");
    const ImportResult r = ImportComponents(pos, nullptr, ImportSettings(), ImportChoice());
    // Components come one for each part and in the file's order. The loop relies on this when it
    // pairs both lists by index.
    ASSERT_EQ(r.components.size(), pos.parts.size());
    for (size_t i = 0; i < pos.parts.size(); ++i) {
        const ImportedComponent &c = r.components[i];
        // The visible quadrant has X to the left and Y upwards: X is at most minus the margin and
        // Y at least the margin.
        EXPECT_LE(Compare(c.x, ExactDecimal{-kMapMarginMm, 0}), 0) << c.reference.toStdString();
        EXPECT_GE(Compare(c.y, ExactDecimal{kMapMarginMm, 0}), 0) << c.reference.toStdString();
        // x' - x and y' - y are the same for every part: not mirrored, not scaled.
        EXPECT_EQ(Compare(*Add(c.x, ExactDecimal{-pos.parts[i].x.mantissa, pos.parts[i].x.exponent}), r.offsetX), 0);
        EXPECT_EQ(Compare(*Add(c.y, ExactDecimal{-pos.parts[i].y.mantissa, pos.parts[i].y.exponent}), r.offsetY), 0);
    }
    // With these offsets, L1 in the row below comes from X 145.123 and Y -99.999: 145.123 - 170 =
    // -24.877 and -99.999 + 120 = 20.001.
    EXPECT_EQ(FormatInUnit(r.offsetX, 0), "-170");
    EXPECT_EQ(FormatInUnit(r.offsetY, 0), "120");
    const std::vector<QStringList> rows = WorkbookRows(r);
    EXPECT_EQ(rows[4], (QStringList{"L1", "-24.877", "20.001", "T", "4.7", "3.76", "5.64", "uH"}));
}

TEST(CadImport, TheSideChoiceKeepsOneSideAtTheSameOffset)
{
    const CadFile pos = ReadFixture("kicad4.pos");
    const ImportResult both = ImportComponents(pos, nullptr, ImportSettings(), ImportChoice());
    ImportChoice bottom;
    bottom.side = CadSide::Bottom;
    const ImportResult r = ImportComponents(pos, nullptr, ImportSettings(), bottom);
    // Parts on the side not chosen are dropped from the components altogether and only counted in
    // otherSide, unlike skipped parts, which stay in the list.
    ASSERT_EQ(r.components.size(), 1u);
    EXPECT_EQ(r.components[0].reference, "R2");
    EXPECT_EQ(r.otherSide, 4);
    // The offset must come from the whole board before the side is filtered. If it came from the
    // chosen side alone, R2 would move, and the positions of separate top and bottom imports would
    // no longer match.
    EXPECT_EQ(Compare(r.components[0].x, Find(both, "R2")->x), 0);
    EXPECT_EQ(WorkbookRows(r).at(1).at(3), "B");
    ImportChoice top;
    top.side = CadSide::Top;
    // Three measurable parts on top against the four counted in otherSide above: that count is not
    // limited to parts that can be measured.
    EXPECT_EQ(ImportComponents(pos, nullptr, ImportSettings(), top).Measurable(), 3);
}

TEST(CadImport, ABottomSideGivenMirroredIsTurnedBack)
{
    const CadFile pos = ReadFixture("kicad-mirrored-pos.csv");
    const ImportResult r = ImportComponents(pos, nullptr, ImportSettings(), ImportChoice());
    EXPECT_TRUE(r.bottomXMirrored);
    // R2 at X -12.5 on the bottom is at +12.5 seen from the top: between C1 (10.98) and R1 (30).
    const ExactDecimal c1 = Find(r, "C1")->x;
    const ExactDecimal r2 = Find(r, "R2")->x;
    // The distance between two parts is checked, not a position, because the offset is added to
    // both and cancels out. Turned back, R2 is at 12.5 and C1 at 10.979999, which leaves 1.520001.
    EXPECT_EQ(Compare(*Add(r2, ExactDecimal{-c1.mantissa, c1.exponent}), *ParseExactDecimal(u"1.520001")), 0);
    EXPECT_TRUE(ImportSummary(r, "a", "").contains("mirrored")) << ImportSummary(r, "a", "").toStdString();

    ImportChoice asIs;
    // An explicit choice overrules the detection. R2 then keeps its X of -12.5, and its distance
    // from C1 is -12.5 - 10.979999 = -23.479999.
    asIs.bottomMirror = BottomMirror::AsIs;
    const ImportResult kept = ImportComponents(pos, nullptr, ImportSettings(), asIs);
    EXPECT_FALSE(kept.bottomXMirrored);
    const ExactDecimal k1 = Find(kept, "C1")->x;
    EXPECT_EQ(Compare(*Add(Find(kept, "R2")->x, ExactDecimal{-k1.mantissa, k1.exponent}), *ParseExactDecimal(u"-23.479999")), 0);
    // Other formats are never guessed mirrored: their origin may lie in the board's middle.
    const ImportResult easy = ImportComponents(ReadFixture("easyeda-pick-place.csv"), nullptr, ImportSettings(), ImportChoice());
    EXPECT_FALSE(easy.bottomXMirrored);
}

TEST(CadImport, SummaryListsSkippedPartsByReason)
{
    const CadFile pos = ReadFixture("kicad-mirrored-pos.csv");
    const CadFile bom = ReadFixture("kicad-bom-grouped.csv");
    const ImportResult r = ImportComponents(pos, &bom, ImportSettings(), ImportChoice());
    const QString s = ImportSummary(r, "p", "b");
    // Each reason has its own line with a count and the references, so a new skip reason changes
    // this text.
    EXPECT_TRUE(s.contains("Skipped: 2\n  fiducial (1): FID1\n  hole (1): H1")) << s.toStdString();
    EXPECT_TRUE(s.contains("  R2: \"0R15\" in the placement file, \"4k7 1%\" in the BOM; the BOM's value is used"))
        << s.toStdString();
    // Being skipped does not take a part out of the comparison with the BOM: the fiducial and the
    // hole are listed here as well.
    EXPECT_TRUE(s.contains("  FID1: only in the placement file\n  H1: only in the placement file")) << s.toStdString();
    EXPECT_TRUE(s.contains("  R7: only in the BOM")) << s.toStdString();
    // "4k7" and "4k7 1%" are the same value; the BOM adds the tolerance only.
    EXPECT_FALSE(s.contains("  R1:")) << s.toStdString();
    // The BOM's "4k7 1%" gives R1 its tolerance.
    EXPECT_EQ(Find(r, "R1")->maxText, "4.747");
}

TEST(CadImport, ToleranceComesFromTheValueThenTheBomsColumnsThenThePlacementsOwn)
{
    const CadFile bom = ReadFixture("kicad-python-bom.csv");
    // The placement is built by hand so that each part has the same value and the same 5 %
    // description. Differences between the results can then come only from the BOM or from the
    // kind of part.
    CadFile pos;
    pos.format = CadFormat::PlacementTable;
    for (const char *ref : {"C1", "C2", "R1"}) {
        CadPart p;
        p.reference = ref;
        p.value = "1k";
        p.descriptions << "Capacitor 5%";
        pos.parts.push_back(p);
    }
    const ImportResult r = ImportComponents(pos, &bom, ImportSettings(), ImportChoice());
    // 100 plus 10 % is 110; the placement's 5 % would have given 105. C2 falls back to that 5 %,
    // so 1 becomes 1.05, where the default of 20 % would give 1.2.
    EXPECT_EQ(Find(r, "C1")->maxText, "110");   // the BOM's Tolerance 10%
    EXPECT_EQ(Find(r, "C2")->maxText, "1.05");  // none in the BOM: the placement file's description
    // 4.7 less 0.1 % is 4.6953, far tighter than the 5 % in the placement's description, which
    // must not win here.
    EXPECT_EQ(Find(r, "R1")->minText, "4.6953");
}

TEST(CadImport, SettingsAreReadFromTheImportGroupWithDefaults)
{
    // The directory is declared before the settings so that it is destroyed after them: QSettings
    // may still write its file in its destructor.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("k.conf"), QSettings::IniFormat);
    ImportSettings d = ImportSettings::Read(settings);
    EXPECT_EQ(FormatSignificant(d.toleranceR, 0), "5");
    EXPECT_EQ(FormatSignificant(d.toleranceC, 0), "20");
    EXPECT_EQ(FormatSignificant(d.toleranceL, 0), "20");
    EXPECT_EQ(FormatSignificant(d.jumperMaxOhm, 0), "0.5");
    EXPECT_TRUE(d.warnings.isEmpty());
    settings.setValue("import/tolerance_r", "1");
    // Set as an integer while the others are strings, as both kinds have to be read.
    settings.setValue("import/tolerance_c", 10);
    settings.setValue("import/tolerance_l", "abc");
    settings.setValue("import/jumper_max_ohm", "0.05");
    const ImportSettings s = ImportSettings::Read(settings);
    EXPECT_EQ(FormatSignificant(s.toleranceR, 0), "1");
    EXPECT_EQ(FormatSignificant(s.toleranceC, 0), "10");
    // A value that is no number leaves the default of 20 in place and adds one warning that names
    // the key; the other settings are still taken.
    EXPECT_EQ(FormatSignificant(s.toleranceL, 0), "20");
    EXPECT_EQ(FormatSignificant(s.jumperMaxOhm, 0), "0.05");
    ASSERT_EQ(s.warnings.size(), 1);
    EXPECT_TRUE(s.warnings[0].contains("import/tolerance_l")) << s.warnings[0].toStdString();
}

// The header of a KiCad .pos as KiCad 7 writes it, for one side.
QByteArray KicadPosHeader(const char *side)
{
    // Ends after the column titles, so the caller adds the part rows, if any, and the closing "##
    // End" line.
    return QByteArray("### Footprint positions - created on 2024-03-01 10:00:00 ###\n"
                      "### Printed by KiCad version 7.0.10\n"
                      "## Unit = mm, Angle = deg.\n"
                      "## Side : ") + side + "\n"
           "# Ref     Val       Package                PosX       PosY       Rot  Side\n";
}

TEST(CadImport, AnEmptySideJoinsAsNothingAndAloneIsRefused)
{
    QTemporaryDir dir;
    // Returns the full path, which is also what the messages quote. The file object is closed when
    // the lambda returns, so the bytes are on disk before the import opens the file.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    const QString top = write("board-top.pos", KicadPosHeader("top") +
                                                   "R1        4k7       R_0603_1608Metric    100.0000   -50.0000    0.0000  top\n"
                                                   "C1        100n      C_0402_1005Metric    110.0000   -55.0000   90.0000  top\n"
                                                   "## End\n");
    const QString emptyPos = write("board-bottom.pos", KicadPosHeader("bottom") + "## End\n");
    const QString emptyCsv = write("board-bottom-pos.csv", "Ref,Val,Package,PosX,PosY,Rot,Side\n");
    // No bytes at all, as opposed to a header without parts: there is no format to recognise, so
    // the warning for this file names none.
    const QString blank = write("board.mnb", "");
    struct Case {
        QStringList files;
        int measurable;      // -1: refused
        QString says;        // in the summary's warnings, or in the error
    };
    // An empty file may come first or later in the list, and only a warning follows as long as
    // another file has parts. When none has any, the import is refused, with a message of its own
    // for several files.
    const Case cases[] = {
        {{top, emptyPos}, 2, "\"" + emptyPos + "\" (KiCad .pos) lists no components: it adds none."},
        {{emptyCsv, top}, 2, "\"" + emptyCsv + "\" (KiCad -pos.csv) lists no components: it adds none."},
        {{top, blank}, 2, "\"" + blank + "\" is empty: it adds no components."},
        {{emptyPos}, -1, "\"" + emptyPos + "\" (KiCad .pos) lists no components: nothing is written."},
        {{emptyCsv}, -1, "\"" + emptyCsv + "\" (KiCad -pos.csv) lists no components: nothing is written."},
        {{emptyPos, emptyCsv}, -1, "are all empty"},
    };
    for (const Case &c : cases) {
        ImportOptions o;
        o.placement = c.files.first();
        o.otherPlacements = c.files.mid(1);
        const PreparedImport p = PrepareImport(o, ImportSettings());
        const std::string what = c.files.join(" + ").toStdString();
        if (c.measurable < 0) {
            EXPECT_FALSE(p.ok) << what;
            EXPECT_TRUE(p.error.contains(c.says)) << what << ": " << p.error.toStdString();
            continue;
        }
        ASSERT_TRUE(p.ok) << what << ": " << p.error.toStdString();
        EXPECT_EQ(p.result.Measurable(), c.measurable) << what;
        // The count is part of the text looked for, so a second warning for the same import would
        // fail the test.
        EXPECT_TRUE(p.summary.contains("Warnings: 1\n  " + c.says)) << what << ": " << p.summary.toStdString();
    }
}

}  // namespace

// --- what the operator looks at: the Check column

CadFile ReadBytes(const QByteArray &bytes, const char *name)
{
    // Takes bytes instead of a file name so that a test can change a file's content before it is
    // parsed. A failed read is reported here, but the test goes on.
    const CadReadResult r = ReadCadFile(bytes, QString::fromUtf8(name));
    EXPECT_TRUE(r.ok) << name << ": " << r.error.toStdString();
    return r.file;
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Location → Check cell of the workbook's rows; the header's Check column found by its text.
std::map<QString, QString> CheckCells(const std::vector<QStringList> &rows)
{
    std::map<QString, QString> out;
    const int column = static_cast<int>(rows.at(0).indexOf("Check"));
    // The Check column has to come after the fixed columns, whose positions must not move.
    EXPECT_GE(column, kColumnCount) << rows.at(0).join(',').toStdString();
    for (size_t i = 1; i < rows.size(); ++i)
        out[rows[i][0]] = column >= 0 && column < rows[i].size() ? rows[i][column] : QStringLiteral("<none>");
    return out;
}

struct MarkerCase {
    const char *designation; // R16's designation in the board's own BOM
};

class RealBoardCheck : public ::testing::TestWithParam<MarkerCase> {};

// The Olimex ESP32-C3 board's own placement and BOM; R16 marked not fitted in each way a BOM
// says it.
TEST_P(RealBoardCheck, EachPartIsLookedAtForWhatItIs)
{
    const QString board = QStringLiteral(KETRIN_CAD_DATA "/boards/");
    const CadFile pos = ReadBytes(FileBytes(board + "ESP32-C3-DevKit-Lipo_Rev_C-pos.csv"), "pos.csv");
    QByteArray bomBytes = FileBytes(board + "ESP32-C3-DevKit-Lipo_Rev_C_BOM.csv");
    const QByteArray r16 = "33;\"R16\";\"R_0402_5MIL_DWS\";1;\"100R/R0402\"";
    // Without this, a change in the board's BOM would make the replacement below do nothing, and
    // R16 would be tested as a fitted part.
    ASSERT_TRUE(bomBytes.contains(r16));
    // The marker goes inside the quoted designation, for example "100R/R0402 DNP", so it has to be
    // recognised next to a value that could be measured.
    bomBytes.replace(r16, "33;\"R16\";\"R_0402_5MIL_DWS\";1;\"100R/R0402 " + QByteArray(GetParam().designation) + "\"");
    const CadFile bom = ReadBytes(bomBytes, "bom.csv");
    const ImportResult r = ImportComponents(pos, &bom, ImportSettings(), ImportChoice());
    // The null pointer leaves out the conditions columns and true adds the visual checks, so Check
    // follows the fixed columns directly.
    const std::map<QString, QString> checks = CheckCells(WorkbookRows(r, nullptr, true));
    const std::map<QString, QString> expected{
        {"R16", "absent"},       {"R1", "value"},          {"C1", "value"},         {"L1", "value"},
        {"D1", "polarity"},      {"D2", "polarity"},       {"LED1", "polarity"},    {"CHARGING1", "polarity"},
        {"U1", "polarity"},      {"U3", "polarity"},       {"FET1", "polarity"},    {"BAT1", "presence"},
        {"BUT1", "presence"},    {"USB-C1", "presence"},   {"UEXT1", "presence"},   {"EXT1", "presence"},
    };
    for (const auto &[ref, check] : expected) {
        // Asserted first because at() throws for a missing key.
        ASSERT_TRUE(checks.count(ref)) << ref.toStdString();
        EXPECT_EQ(checks.at(ref), check) << ref.toStdString() << " " << GetParam().designation;
    }
    // Fiducials, holes, logos, signs and solder jumpers are no rows.
    for (const char *none : {"FID1", "MH1", "Logo_OLIMEX_2", "Sign_CE", "Sign_RecycleBin_1", "BAT_PWR_E1"})
        EXPECT_EQ(checks.count(QString::fromUtf8(none)), 0u) << none;
    // A visual-only row has a place and no value.
    for (const QStringList &row : WorkbookRows(r, nullptr, true))
        if (row[0] == "D1") {
            EXPECT_FALSE(row[1].isEmpty());
            EXPECT_TRUE(row[4].isEmpty() && row[5].isEmpty() && row[6].isEmpty() && row[7].isEmpty());
        }
    // Without visual checks the rows are the measured ones, with no Check column.
    const std::vector<QStringList> plain = WorkbookRows(r);
    // One header row plus the measurable parts. R16 still has a readable value in the BOM, but as
    // a part not fitted it must not be measured.
    EXPECT_EQ(plain.size(), static_cast<size_t>(r.Measurable() + 1));
    EXPECT_FALSE(plain[0].contains("Check"));
    for (size_t i = 1; i < plain.size(); ++i)
        EXPECT_NE(plain[i][0], "R16");
}

INSTANTIATE_TEST_SUITE_P(BomMarkers, RealBoardCheck,
                         ::testing::Values(MarkerCase{"DNP"}, MarkerCase{"DNF"}, MarkerCase{"do not populate"},
                                           MarkerCase{"not fitted"}, MarkerCase{"no stuff"}));

// The BOM formats' own ways of saying not fitted: KiCad's XML dnp property, KiBoM's DNP part
// number; each with the conditions columns before the Check column.
TEST(CadImportCheck, TheBomFormatsNotFittedPartsAreAbsentRows)
{
    const CadFile pos = ReadFixture("kicad-mirrored-pos.csv");
    const ConditionDefaults defaults = ReadConditionDefaults(nullptr);
    for (const char *bomName : {"kicad-bom.xml", "kibom.csv"}) {
        const CadFile bom = ReadFixture(bomName);
        const ImportResult r = ImportComponents(pos, &bom, ImportSettings(), ImportChoice());
        const std::vector<QStringList> rows = WorkbookRows(r, &defaults, true);
        // Passing the defaults adds the conditions columns, and they push Check back by exactly
        // their number.
        EXPECT_EQ(rows[0].indexOf("Check"), kColumnCount + OptionalColumns::Headers().size()) << bomName;
        // The visual columns must be the last ones: everything from Check to the end of the header
        // is compared.
        EXPECT_EQ(rows[0].mid(rows[0].indexOf("Check")), OptionalColumns::VisualHeaders()) << bomName;
        const std::map<QString, QString> checks = CheckCells(rows);
        EXPECT_EQ(checks.at("R2"), "absent") << bomName;
        EXPECT_EQ(checks.at("R1"), "value") << bomName;
        EXPECT_EQ(checks.count("FID1"), 0u) << bomName;
        EXPECT_EQ(checks.count("H1"), 0u) << bomName;
    }
}

struct PartCase {
    const char *reference;
    const char *footprint;
    const char *value;
    // Given to VisualCheckOf as an input; the function is not expected to work it out from the
    // value.
    bool measurable;
    const char *check; // "" : no visual check
};

class VisualCheckTable : public ::testing::TestWithParam<PartCase> {};

TEST_P(VisualCheckTable, ByReferenceFootprintAndValue)
{
    const PartCase &c = GetParam();
    const auto k = VisualCheckOf(QString::fromUtf8(c.reference), QString::fromUtf8(c.footprint),
                                 QString::fromUtf8(c.value), false, c.measurable);
    // No check at all is compared as an empty text, which is how the table writes it.
    EXPECT_EQ(k ? k->Text() : QString(), QString::fromUtf8(c.check)) << c.reference << " " << c.footprint;
}

// Polarity can show in the footprint (C3, C4) or only in the value's words (C5, on a plain
// C_1206). A measurable part without polarity gets no visual check. X1 shows that the reference
// letter alone does not decide, while a logo and a solder jumper get no check because nothing is
// placed there to look at.
INSTANTIATE_TEST_SUITE_P(
    Parts, VisualCheckTable,
    ::testing::Values(PartCase{"C3", "Capacitor_SMD:CP_Elec_6.3x5.4", "100uF", true, "value+polarity"},
                      PartCase{"C4", "Capacitor_Tantalum_SMD:CP_EIA-3216-18_Kemet-A", "10u", true, "value+polarity"},
                      PartCase{"C5", "C_1206", "47uF 16V electrolytic", true, "value+polarity"},
                      PartCase{"C6", "C_0603", "100nF X7R", true, ""},
                      PartCase{"R1", "R_0603", "10k", true, ""},
                      PartCase{"Q1", "SOT-23", "2N7002", false, "polarity"},
                      PartCase{"IC2", "SOIC-8", "LM358", false, "polarity"},
                      PartCase{"X1", "SOD-123", "BAT54", false, "polarity"},
                      PartCase{"Y1", "Crystal_SMD_3225-4Pin", "16MHz", false, "presence"},
                      PartCase{"J1", "PinHeader_1x04", "Conn", false, "presence"},
                      PartCase{"M1", "Module_ESP32", "ESP32", false, "presence"},
                      PartCase{"G1", "Logo", "LOGO", false, ""},
                      PartCase{"JP1", "SolderJumper_2_Open", "Jumper", false, ""}));
