/*
 * Feeds CAD exports to ReadCadFile and checks the parts, format, warnings or single error that
 * come back. Stored files pass through Fixture and Read; small inputs are written out as literals
 * together with the file name the reader is given. Three tables of cases drive the parameterized
 * tests: Fixtures for whole stored files, Broken for refusals, Variants for short exports checked
 * by their last part. The CadImportFiles tests go one level up, through PrepareImport, to see how
 * several files are joined and how a wrong one is reported. The last test checks the decoding of
 * bytes to text by itself.
 */
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cad/cadreader.h"
#include "cad/cadtext.h"
#include "cad/importcommand.h"

namespace {

// A file that cannot be opened is recorded as a failure under its name, but the function still
// returns, with an empty array. The fatal ASSERT macros return without a value, so they cannot be
// used in a function that returns one.
QByteArray Fixture(const char *name)
{
    // KETRIN_CAD_DATA has to be a string literal set by the build, since it is joined to "/" at
    // compile time.
    QFile f(QStringLiteral(KETRIN_CAD_DATA "/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The name is used twice, to find the bytes and as the name the reader sees, because the reader
// may take the side of a board from it.
CadReadResult Read(const char *name) { return ReadCadFile(Fixture(name), QString::fromUtf8(name)); }

// Gives the first part with exactly this reference, or nullptr. The pointer goes into file.parts,
// so the CadReadResult must be kept in a variable for as long as the part is looked at.
const CadPart *Find(const CadFile &file, const QString &reference)
{
    for (const CadPart &p : file.parts)
        if (p.reference == reference)
            return &p;
    return nullptr;
}

// Joins the references in the order of the parts, so one string comparison finds a missing, extra,
// repeated or reordered part at once.
QString References(const CadFile &file)
{
    QStringList refs;
    for (const CadPart &p : file.parts)
        refs << p.reference;
    return refs.join(u',');
}

// One fixture per format family, each with the quirk that family is known for, and one of its
// parts looked at closely.
struct FixtureCase {
    const char *file;
    CadFormat format;
    const char *encoding;
    const char *references;  // in the file's order
    const char *part;
    const char *value;
    // An empty x also switches off the checks of y, side and rotation, so a BOM row can hold any
    // filler there; the rows use 'T' and 0.
    const char *x;  // mm, "" for a BOM
    const char *y;
    // 'T' or 'B', the two letters the tests turn CadSide into.
    char side;
    double rotation;
    bool notFitted;
};

class Fixtures : public ::testing::TestWithParam<FixtureCase> {};

// Checks the file as a whole first (format, encoding, list of references), then one part in
// detail. The ASSERT lines guard what follows: without a successful read there is nothing to
// compare, and without the null check a reference absent from the file would be dereferenced.
TEST_P(Fixtures, ReadWholeWithTheirQuirk)
{
    const FixtureCase &c = GetParam();
    const CadReadResult r = Read(c.file);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.error.toStdString();
    // The names of the formats are compared, not the enum values, so two formats with the same
    // name would not be told apart here.
    EXPECT_EQ(CadFormatName(r.file.format), CadFormatName(c.format)) << c.file;
    EXPECT_EQ(r.file.encoding, QString::fromUtf8(c.encoding)) << c.file;
    EXPECT_EQ(References(r.file), QString::fromUtf8(c.references)) << c.file;
    const CadPart *p = Find(r.file, QString::fromUtf8(c.part));
    ASSERT_NE(p, nullptr) << c.file << " " << c.part;
    EXPECT_EQ(p->value, QString::fromUtf8(c.value)) << c.file;
    // Tests the first character of x, which is the terminating zero for "".
    if (*c.x) {
        // Compare works on the exact decimals, so the expected text needs no particular number of
        // trailing zeros, and no tolerance hides a rounding error. The expected literal must
        // itself parse, as the result of ParseExactDecimal is dereferenced unchecked. The side and
        // rotation checks below run under the same condition.
        EXPECT_EQ(Compare(p->x, *ParseExactDecimal(QString::fromUtf8(c.x))), 0) << c.file << " x " << FormatSignificant(p->x, 0, 18).toStdString();
        EXPECT_EQ(Compare(p->y, *ParseExactDecimal(QString::fromUtf8(c.y))), 0) << c.file << " y " << FormatSignificant(p->y, 0, 18).toStdString();
        EXPECT_EQ(p->side == CadSide::Top ? 'T' : 'B', c.side) << c.file;
        EXPECT_DOUBLE_EQ(p->rotation, c.rotation) << c.file;
    }
    EXPECT_EQ(p->notFitted, c.notFitted) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Fixtures,
    ::testing::Values(
        // a KiCad 4 value with blanks, a negative angle, "## End"
        FixtureCase{"kicad4.pos", CadFormat::KicadPos, "UTF-8", "C1,R1,R2,L1,U1", "R2", "10 kOhms", "140", "-95.5", 'B', 270, false},
        FixtureCase{"kicad4.pos", CadFormat::KicadPos, "UTF-8", "C1,R1,R2,L1,U1", "U1", "STM32F103 C8T6", "160", "-110", 'T', 0, false},
        FixtureCase{"kicad4.pos", CadFormat::KicadPos, "UTF-8", "C1,R1,R2,L1,U1", "L1", "4.7u", "145.123", "-99.999", 'T', 0, false},
        // full precision kept, CRLF
        FixtureCase{"kicad-mirrored-pos.csv", CadFormat::KicadPosCsv, "UTF-8", "C1,R1,R2,FID1,H1", "C1", "100n", "10.979999", "-20", 'T', 90, false},
        // mil from the preamble; a value with a comma in a fixed-width column
        FixtureCase{"altium-pick-place.txt", CadFormat::AltiumPickPlace, "UTF-8", "Q1,R5,C7", "Q1", "2N7002,215", "25.4", "50.8", 'T', 90, false},
        FixtureCase{"altium-pick-place.txt", CadFormat::AltiumPickPlace, "UTF-8", "Q1,R5,C7", "C7", "10uF 16V X5R", "33.8911946", "48.26", 'T', 0, false},
        // Windows-1252 µ, quoted commas, BottomLayer
        FixtureCase{"altium-pick-place.csv", CadFormat::AltiumPickPlace, "Windows-1252", "C3,R8,Q2", "C3", "4.7\u00B5F", "12.7", "25.4", 'T', 0, false},
        FixtureCase{"altium-pick-place.csv", CadFormat::AltiumPickPlace, "Windows-1252", "C3,R8,Q2", "R8", "100 Ohm, 1%, 1/16W, 0402", "-3.05", "7.62", 'B', 180, false},
        // UTF-16LE with its mark, tabs, mm suffixes, a direction mark before a reference
        FixtureCase{"easyeda-pick-place.csv", CadFormat::EasyedaPickPlace, "UTF-16LE", "C1,R1,L1", "R1", "10k", "-10.92", "35.56", 'B', 0, false},
        FixtureCase{"easyeda-pick-place.csv", CadFormat::EasyedaPickPlace, "UTF-16LE", "C1,R1,L1", "L1", "10uH", "80.01", "30.48", 'T', 180, false},
        FixtureCase{"easyeda-bom.csv", CadFormat::EasyedaBom, "UTF-16LE", "C1,R1,L1", "L1", "10uH", "", "", 'T', 0, true},
        // fixed width with an empty value; M for the bottom side; mil
        FixtureCase{"eagle-partlist.txt", CadFormat::EaglePartlist, "UTF-8", "C1,C2,R1,R2", "R1", "", "35.56", "50.8", 'T', 180, false},
        FixtureCase{"eagle-partlist.txt", CadFormat::EaglePartlist, "UTF-8", "C1,C2,R1,R2", "C2", "10uF", "33.02", "45.72", 'B', 90, false},
        // no header; a value with blanks between the angle and the package
        FixtureCase{"eagle.mnt", CadFormat::EagleMount, "UTF-8", "C1,R3,L2", "R3", "10k 1%", "-20.5", "40", 'T', 90, false},
        FixtureCase{"jlc-cpl.csv", CadFormat::JlcCpl, "UTF-8", "C1,R1,R2,R3,C2", "R2", "", "30.48", "12.7", 'B', 180, false},
        FixtureCase{"jlc-bom.csv", CadFormat::JlcBom, "UTF-8", "C1,C2,R1,C9,R2", "C9", "470NF 0402 6.3V +50%/-20%", "", "", 'T', 0, false},
        // grouped, unsorted references and a range; a DNP column
        FixtureCase{"kicad-bom-grouped.csv", CadFormat::KicadBomCsv, "UTF-8", "C3,C1,C2,R1,R2,R3,R7", "R7", "0R", "", "", 'T', 0, true},
        // the individual section only, not the collated one again
        FixtureCase{"kicad-python-bom.csv", CadFormat::KicadPythonBom, "UTF-8", "C1,C2,R1", "R1", "4k7", "", "", 'T', 0, false},
        // the two-field footer; a part number "DNP"
        FixtureCase{"kibom.csv", CadFormat::Kibom, "UTF-8", "C1,C2,R1,R2", "R2", "4k7", "", "", 'T', 0, true},
        FixtureCase{"kicad-bom.xml", CadFormat::KicadXmlBom, "UTF-8", "R1,C1,R2", "R2", "0R", "", "", 'T', 0, true}));

// A tolerance may stand in a column other than the value, and has to reach the part's descriptions
// to be of use later. For the XML file it is enough that one entry is exactly "0.5%", as contains
// on a list of strings matches whole entries; for the Python BOM "0.1%" must be the only entry.
TEST(CadReader, TakesTolerancesAndDescriptionsFromTheirColumns)
{
    const CadReadResult xml = Read("kicad-bom.xml");
    ASSERT_TRUE(xml.ok);
    EXPECT_TRUE(Find(xml.file, "R1")->descriptions.contains("0.5%"));
    const CadReadResult python = Read("kicad-python-bom.csv");
    ASSERT_TRUE(python.ok);
    EXPECT_EQ(Find(python.file, "R1")->descriptions, QStringList{"0.1%"});
}

struct BrokenCase {
    const char *name;
    const char *bytes;
    // Only the start of the message, so a reason added after it does not break the row.
    const char *error;
};

class Broken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(Broken, GivesOneErrorAndNoParts)
{
    const BrokenCase &c = GetParam();
    const CadReadResult r = ReadCadFile(QByteArray(c.bytes), QString::fromUtf8(c.name));
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(r.file.parts.empty()) << c.name;
    EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.error))) << c.name << ": " << r.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, Broken,
    ::testing::Values(BrokenCase{"empty.pos", "", "it is empty"}, BrokenCase{"blank.csv", "\r\n  \n", "it is empty"},
                      BrokenCase{"notes.txt", "Board notes\nCheck 3.3 V first.\n", "no header line"},
                      BrokenCase{"x.csv", "Ref,Val,Package,PosX,PosY,Rot,Side\nC1,1n,C,1.0,2.0,0,top\nC2,1n,C,abc,2.0,0,top\n",
                                 "line 3: the X position \"abc\" of C2 is not a position on a board"},
                      BrokenCase{"far.csv", "Ref,Val,Package,PosX,PosY,Rot,Side\nC1,1n,C,1.0,-200000,0,top\n",
                                 "line 2: the Y position \"-200000\" of C1 is not a position on a board"},
                      BrokenCase{"side.csv", "Designator,Mid X,Mid Y,Layer,Rotation\nC1,1mm,2mm,Inner1,0\n",
                                 "line 2: the side \"Inner1\" of C1 is neither top nor bottom"},
                      BrokenCase{"header.csv", "Ref,Val,Package,PosX,PosY,Rot,Side\n,,,,,,\n", "it lists no components"},
                      BrokenCase{"bad.xml", "<export><components><comp ref=\"R1\"><value>1k</comp>", "line 1: the XML is not well formed"},
                      BrokenCase{"binary.bin", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe", "no header line"}));

// Small variants seen in real exports, each read to its last part.
struct VariantCase {
    const char *name;
    const char *bytes;
    const char *last;   // reference of the last part
    const char *value;
    const char *x;
    const char *y;
    char side;
};

class Variants : public ::testing::TestWithParam<VariantCase> {};

// Looks at the last part only: if the reader loses its place in an earlier line, or stops early,
// the last part comes out wrong or is another one. Taking back() relies on a successful read
// having at least one part, which the header.csv case of Broken covers from the other side.
TEST_P(Variants, AreRead)
{
    const VariantCase &c = GetParam();
    const CadReadResult r = ReadCadFile(QByteArray(c.bytes), QString::fromUtf8(c.name));
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
    const CadPart &p = r.file.parts.back();
    EXPECT_EQ(p.reference, QString::fromUtf8(c.last)) << c.name;
    EXPECT_EQ(p.value, QString::fromUtf8(c.value)) << c.name;
    if (*c.x) {
        // Unlike in Fixtures, the coordinates are compared as text, so the expected value must be
        // written as the formatter writes it, without trailing zeros: 12.0000 in the file is "12"
        // and 104.5000 is "104.5".
        EXPECT_EQ(FormatSignificant(p.x, 0, 18), QString::fromUtf8(c.x)) << c.name;
        EXPECT_EQ(FormatSignificant(p.y, 0, 18), QString::fromUtf8(c.y)) << c.name;
        EXPECT_EQ(p.side == CadSide::Top ? 'T' : 'B', c.side) << c.name;
    }
}

// The expected coordinates are in mm, whatever the unit of the file. In pp.csv 100 mil times
// 0.0254 gives 2.54; in mil.csv 787.402 mil gives 20.0000108, which must come out with all its
// digits and not as 20. A cell with several references gives one part for each, so "C1,C2", "C1
// C2" and "R1, R2" add two parts each, and the last part of such a line is the second reference.
INSTANTIATE_TEST_SUITE_P(
    Exports, Variants,
    ::testing::Values(
        // an Altium quote inside a quoted field, not doubled
        VariantCase{"pp.csv", "Altium Designer Pick and Place Locations\r\nUnits used in this file : mil\r\n\r\n"
                              "\"Designator\",\"Comment\",\"Layer\",\"Footprint\",\"Center-X\",\"Center-Y\",\"Rotation\",\"Description\"\r\n"
                              "\"J1\",\"TB2\",\"TopLayer\",\"TB\",\"100\",\"200\",\"90\",\"Block 0.374\" (9.50mm) Screws\"\r\n",
                    "J1", "TB2", "2.54", "5.08", 'T'},
        // Altium .txt: columns by blanks, a quoted description with blanks, an empty quoted one
        VariantCase{"pp.txt", "Altium Designer Pick and Place Locations\r\nUnits used: mm\r\n\r\n"
                              "Designator   Comment        Layer       Footprint   Center-X(mm) Center-Y(mm) Rotation Description\r\n"
                              "R1           1K             TopLayer    0402-RES    20.6248      44.8056      0        \"RES 1K OHM 1/16W 1% 0402\"\r\n"
                              "U405         ICM20649       TopLayer    ICM20649    56.2356      36.0934      0        \"\"\r\n"
                              "SW1          FPF1320        BottomLayer FPF1320     29.9516      38.9507      270      \"LOAD SWITCH, 1.5A\"\r\n",
                    "SW1", "FPF1320", "29.9516", "38.9507", 'B'},
        // KiCad 9 .pos: "_" for blanks in values, negative angles, REF** fiducials
        VariantCase{"b-top.pos", "### Footprint positions - created on 2026-11-06T10:50:11+0100 ###\n### Printed by KiCad version 9.0.0\n"
                                 "## Unit = mm, Angle = deg.\n## Side : top\n"
                                 "# Ref     Val                   Package                PosX       PosY       Rot  Side\n"
                                 "C60       4.7_uF                C_0402_1005Metric   13.0750    92.5900  -90.0000  top\n"
                                 "REF**     Fiducial_1mm_Mask2mm  Fiducial_1mm         12.0000   104.5000    0.0000  top\n## End\n",
                    "REF**", "Fiducial_1mm_Mask2mm", "12", "104.5", 'T'},
        // a KiCad .pos written with right-aligned cells and the F.Cu side
        VariantCase{"c.pos", "### Module positions\n## Unit = mm, Angle = deg.\n"
                             "#      Ref     Val  Package   PosX     PosY   Rot   Side\n"
                             "        C1    100u    Cap:c 1.0000   2.0000   0.0   F.Cu\n"
                             "        R2     10k    Res:r 3.0000  -4.0000  90.0   B.Cu\n",
                    "R2", "10k", "3", "-4", 'B'},
        // units in the column names, RefDes, T/B
        VariantCase{"mil.csv", "RefDes,Package,Mid X (mil),Mid Y (mil),Rotation,Side\nR1,0402,500,324.803,90,T\nU9,QFP-32,787.402,590.551,0,B\n",
                    "U9", "", "20.0000108", "14.9999954", 'B'},
        // semicolons and decimal commas
        VariantCase{"semi.csv", "Reference;Pattern;PosX;PosY;Angle;Layer\nR1;0402;12,70;8,25;90;top\nC1;0402;15,24;8,25;270;bottom\n",
                    "C1", "", "15.24", "8.25", 'B'},
        // "Name" for the reference in a placement table
        VariantCase{"name.csv", "Name,X,Y,Rotation,Layer\nR1,1,2,0,Top\nC7,3,4,0,Bottom\n", "C7", "", "3", "4", 'B'},
        // an Eagle mount line without value and package
        VariantCase{"m.mnt", "C1 -32.00 42.47   0 100nF 0402\nTP1 -1.00 2.00 0\n", "TP1", "", "-1", "2", 'T'},
        // KiCad's grouped BOM script: semicolons, Designation for the value
        VariantCase{"kicad-bom.csv", "\"Id\";\"Designator\";\"Footprint\";\"Quantity\";\"Designation\";\"Supplier and ref\";\n"
                                     "1;\"C1,C2\";\"Capacitor_SMD:C_0402\";2;\"100n\";;;\n",
                    "C2", "100n", "", "", 'T'},
        // KiBoM's XML: one group element per value
        VariantCase{"kibom.xml", "<?xml version=\"1.0\" ?>\n<KiCad_BOM components=\"3\">\n"
                                 "<group Description=\"Resistor\" Quantity=\"1 (DNF)\" References=\"R5\" Value=\"100\"/>\n"
                                 "<group References=\"C1 C2\" Value=\"0.1uF\" Footprint=\"C_0805\"/>\n</KiCad_BOM>\n",
                    "C2", "0.1uF", "", "", 'T'},
        // a two-column BOM
        VariantCase{"two.csv", "Reference,Value\n\"R1 R2\",10k\n", "R2", "10k", "", "", 'T'},
        // Altium BOM with its report preamble and a Populate column
        VariantCase{"bom.csv", "Bill of Materials For Project [Amp.PrjPcb]\nReport Date: 12/03/21\n\n"
                               "Comment,Description,Designator,Footprint,LibRef,Quantity,Populate\n"
                               "10k,Resistor,\"R1, R2\",0402,RES,2,\nBC-2001,Hardware,H1,BC2001,BC-2001,1,DNP\n",
                    "H1", "BC-2001", "", "", 'T'}));

// The mark for a part left out can stand in either of two columns: "1 (DNF)" in the quantity of
// U1, "Do not fit" in the notes of R6. R5 has neither and must stay fitted, which shows that an
// ordinary quantity and an empty note do not set the flag.
TEST(CadReader, KiBomMarksNotFittedPartsInItsQuantityOrNotes)
{
    const CadReadResult csv = ReadCadFile("Component,Description,Part,References,Value,Footprint,Quantity Per PCB,Rating,Notes\n"
                                          "7,Resistor,R,R5,100,R_0603,1,0.5W 0.5%,\n"
                                          "9,Driver,MAX232,U1,MAX232,DIP-16,1 (DNF),,\n"
                                          "10,Resistor,R,R6,1k,R_0603,1,,Do not fit\n",
                                          "bom.csv");
    ASSERT_TRUE(csv.ok) << csv.error.toStdString();
    ASSERT_EQ(csv.file.parts.size(), 3u);
    EXPECT_FALSE(csv.file.parts[0].notFitted);
    // Description and Rating both become descriptions, in the order of their columns, and the
    // empty Notes cell adds no entry.
    EXPECT_EQ(csv.file.parts[0].descriptions, (QStringList{"Resistor", "0.5W 0.5%"}));
    EXPECT_TRUE(csv.file.parts[1].notFitted);
    EXPECT_TRUE(csv.file.parts[2].notFitted);
    // The XML form has the same mark in an attribute of the group, and it must reach the part made
    // from that group.
    const CadReadResult xml = ReadCadFile("<KiCad_BOM><group Quantity=\"1 (DNF)\" References=\"R5\" Value=\"100\"/></KiCad_BOM>", "b.xml");
    ASSERT_TRUE(xml.ok) << xml.error.toStdString();
    EXPECT_TRUE(xml.file.parts.at(0).notFitted);
}

// Three oddities in one input: lines ended by a carriage return alone, no line end after the last
// row, and the minus sign U+2212 in place of a hyphen. C2 is the row that would be lost if the
// last line needed its line end.
TEST(CadReader, ReadsAMissingFinalNewlineAndLoneCarriageReturns)
{
    // The literal is split after \x92 because a hex escape takes all the hex digits that follow
    // it: unsplit, the 2 of 2.5 would become part of the escape.
    const CadReadResult r = ReadCadFile("Ref,Val,Package,PosX,PosY,Rot,Side\rC1,1n,C,1.5,\xe2\x88\x92" "2.5,-135,top\rC2,2n,C,3,4,0,bottom", "a-pos.csv");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.file.parts.size(), 2u);
    EXPECT_EQ(FormatInUnit(r.file.parts[0].y, 0), "-2.5");  // U+2212 inside a number
    // Angles are brought into one turn: -135 + 360 = 225.
    EXPECT_DOUBLE_EQ(r.file.parts[0].rotation, 225.0);
    EXPECT_EQ(r.file.parts[1].reference, "C2");
}

// A rotation of more digits than a double holds is no angle: never NaN, and a table's line says so.
TEST(CadReader, ARotationBeyondAnyNumberIsNoAngle)
{
    // This is 10 to the power of 400; the largest double is about 1.8 times 10 to the power of
    // 308, so the number has no finite value.
    const QByteArray huge = "1" + QByteArray(400, '0');
    const CadReadResult table = ReadCadFile("Ref,Val,Package,PosX,PosY,Rot,Side\nR1,10k,R_0603,1,2," + huge
                                                + ",top\nR2,10k,R_0603,3,4,90,top\n",
                                            "a-pos.csv");
    ASSERT_TRUE(table.ok) << table.error.toStdString();
    // R1 is kept. A rotation that cannot be used costs a warning, while a position that cannot be
    // used refuses the whole file, as the Broken cases show.
    ASSERT_EQ(table.file.parts.size(), 2u);
    EXPECT_EQ(table.file.parts[0].rotation, 0.0);
    EXPECT_EQ(table.file.parts[1].rotation, 90.0);
    // Exactly one warning, so R2 with its plain 90 must not cause one. The two checks below pin
    // the start and the end of the text and leave open how much of the long number is quoted.
    ASSERT_EQ(table.file.warnings.size(), 1);
    EXPECT_TRUE(table.file.warnings[0].startsWith("line 2: the rotation \"1000")) << table.file.warnings[0].toStdString();
    EXPECT_TRUE(table.file.warnings[0].endsWith("of R1 is not an angle; 0 is used")) << table.file.warnings[0].toStdString();
    // Mount lines have no header, so the same number is tried in that format too: the part must be
    // read, with 0 for its angle.
    const CadReadResult mount = ReadCadFile("C1 -32.00 42.47 " + huge + " 100nF 0402\n", "board.mnt");
    ASSERT_TRUE(mount.ok) << mount.error.toStdString();
    EXPECT_EQ(mount.file.parts.at(0).rotation, 0.0);
}

// Blanks that are not ASCII (a no-break space, an ideographic space) where an Eagle mount
// line has its blanks, or a line of them alone: each file is read whole or refused with a line
// number, never read past its fields.
TEST(CadReader, AMountFileWithOtherBlanksIsReadOrRefusedButNeverOverrun)
{
    const QString nbsp = QString(QChar(0x00A0));
    const QString ideographic = QString(QChar(0x3000));
    for (const QString &blank : {nbsp, ideographic}) {
        // The flag says whether the file is expected to be readable. A line made up of such blanks
        // only is skipped like an empty one. Between two fields they do not count as a blank that
        // separates, so "R2", the blank and "1.0" leave the line short of fields, and the file is
        // refused although its first line is good.
        const std::vector<std::pair<QString, bool>> cases = {
            {"C1 -32.00 42.47 0 100nF 0402\n" + blank + "\nR2 1.0 2.0 90 10k 0603\n", true},
            {"C1 -32.00 42.47 0 100nF 0402\n" + blank + blank + "\t\n", true},
            {"C1" + blank + "-32.00 42.47 0 100nF 0402\n", false}, // not taken for a mount file
            {"C1 -32.00 42.47 0 100nF 0402\nR2" + blank + "1.0\n", false},
            {"C1 -32.00 42.47 0 100nF 0402\nR2 1.0" + blank + "2.0\n", false},
        };
        for (const auto &[text, readable] : cases) {
            const CadReadResult r = ReadCadFile(text.toUtf8(), QStringLiteral("board.mnt"));
            EXPECT_EQ(r.ok, readable) << text.toStdString() << " " << r.error.toStdString();
            if (r.ok) {
                EXPECT_FALSE(r.file.parts.empty());
                EXPECT_EQ(r.file.parts.at(0).reference, "C1") << text.toStdString();
            } else {
                // A refusal must be complete: C1 from the good first line may not remain in the
                // list, and there must be a message.
                EXPECT_TRUE(r.file.parts.empty());
                EXPECT_FALSE(r.error.isEmpty());
            }
        }
    }
}

// The inputs the fuzz target found, kept among its regressions, read as it reads them: the first
// byte chooses the file's name.
TEST(CadReader, TheFuzzTargetsFindingsAreReadOrRefused)
{
    // The order is part of the stored inputs' meaning: a first byte of 65 gives 65 % 10 = 5,
    // "board.mnb". Moving, adding or removing a name makes old findings run under another name,
    // and perhaps through another format, so this list and the fuzz target's must be changed
    // together.
    static const char *const kNames[] = {"board.pos", "board-bottom.pos", "board-pos.csv", "Pick Place.txt",
                                         "board.mnt", "board.mnb", "bom.csv", "bom.xml", "parts.txt", ""};
    const QDir folder(QStringLiteral(KETRIN_FUZZ_REGRESSIONS "/fuzz_cad_file"));
    const QStringList files = folder.entryList(QDir::Files);
    // A missing folder gives an empty list, and the loop below would then pass without having read
    // anything.
    ASSERT_GE(files.size(), 2);
    for (const QString &f : files) {
        QFile found(folder.filePath(f));
        ASSERT_TRUE(found.open(QIODevice::ReadOnly));
        const QByteArray bytes = found.readAll();
        // Needed before bytes[0] is read for the choice of the name.
        ASSERT_FALSE(bytes.isEmpty());
        // The cast keeps bytes from 0x80 up from being negative where char is signed; their
        // remainder could be negative too and would index before the array.
        const QString name = QString::fromLatin1(kNames[static_cast<unsigned char>(bytes[0]) % 10]);
        const CadReadResult r = ReadCadFile(bytes.mid(1), name);
        // Either outcome is accepted, as the point is that the reader returns; but a refusal must
        // have a message and no parts.
        EXPECT_TRUE(r.ok || (!r.error.isEmpty() && r.file.parts.empty())) << f.toStdString();
    }
}

// These inputs have no side in their component lines, so it has to come from elsewhere: for mount
// files from the extension, .mnb or .mnt; for the KiCad .pos from its "## Side" line, as the name
// board.pos tells nothing; for the CSV from "bottom" in the name. With no hint at all, as in
// board-pos.csv, the part is on top.
TEST(CadReader, TakesTheSideOfAOneSidedFileFromItsName)
{
    const QByteArray mount("C1 -32.00 42.47   0 100nF 0402\n");
    EXPECT_EQ(ReadCadFile(mount, "board.mnb").file.parts.at(0).side, CadSide::Bottom);
    EXPECT_EQ(ReadCadFile(mount, "board.mnt").file.parts.at(0).side, CadSide::Top);
    const QByteArray kicad("### Footprint positions\n## Unit = mm, Angle = deg.\n## Side : bottom\n"
                           "# Ref Val Package PosX PosY Rot\nR1 1k R_0603 1.0 2.0 0\n## End\n");
    const CadReadResult k = ReadCadFile(kicad, "board.pos");
    ASSERT_TRUE(k.ok) << k.error.toStdString();
    EXPECT_EQ(k.file.parts.at(0).side, CadSide::Bottom);
    const QByteArray csv("Ref,Val,Package,PosX,PosY,Rot\nR1,1k,R,1,2,0\n");
    EXPECT_EQ(ReadCadFile(csv, "board-bottom-pos.csv").file.parts.at(0).side, CadSide::Bottom);
    EXPECT_EQ(ReadCadFile(csv, "board-pos.csv").file.parts.at(0).side, CadSide::Top);
}

// An inch is exactly 25.4 mm, and the product is kept as a decimal: 1.2345 times 25.4 is 31.35630,
// with four decimals plus one, and -0.5 times 25.4 is -12.70. Going through a double could change
// the last digits or lose these zeros.
TEST(CadReader, ConvertsInchesExactly)
{
    const QByteArray kicad("### Module positions\n## Unit = inches, Angle = deg.\n# Ref Val Package PosX PosY Rot Side\n"
                           "R1 1k R_0603 1.2345 -0.5 0 top\n");
    const CadReadResult r = ReadCadFile(kicad, "board.pos");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(FormatInUnit(r.file.parts.at(0).x, 0), "31.35630");
    EXPECT_EQ(FormatInUnit(r.file.parts.at(0).y, 0), "-12.70");
}

// Four wrong choices, each with its own message: a text of no known format, a BOM given as the
// placement, a placement given as the BOM, and a path that does not exist. The options are carried
// from one step to the next, so the placement must be made good before the BOM steps, or its error
// would be the one reported.
TEST(CadImportFiles, ANonPlacementFileNamesWhatWasExpected)
{
    ImportOptions options;
    options.placement = QStringLiteral(KETRIN_CAD_DATA "/notes.txt");
    PreparedImport p = PrepareImport(options, ImportSettings());
    ASSERT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains("is not a placement file")) << p.error.toStdString();
    EXPECT_TRUE(p.error.contains("KiCad .pos")) << p.error.toStdString();
    EXPECT_TRUE(p.error.contains("Altium Pick Place")) << p.error.toStdString();
    // The message must stay on one line, although it lists the formats that would have been
    // accepted.
    EXPECT_FALSE(p.error.contains(u'\n'));

    options.placement = QStringLiteral(KETRIN_CAD_DATA "/jlc-bom.csv");
    p = PrepareImport(options, ImportSettings());
    ASSERT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains("is a bill of materials (JLCPCB BOM), not a placement file")) << p.error.toStdString();

    options.placement = QStringLiteral(KETRIN_CAD_DATA "/jlc-cpl.csv");
    options.bom = QStringLiteral(KETRIN_CAD_DATA "/kicad4.pos");
    p = PrepareImport(options, ImportSettings());
    ASSERT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains("is a placement file (KiCad .pos), not a BOM")) << p.error.toStdString();

    options.bom = QStringLiteral(KETRIN_CAD_DATA "/no-such-file.csv");
    p = PrepareImport(options, ImportSettings());
    ASSERT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains("cannot be read")) << p.error.toStdString();
}

// The files are joined in the order they are given, and the first one to name a reference keeps
// it. R3 is in eagle.mnt and again in eagle-board.mnb, so it stays on top and the second one is
// only reported in the summary; C9 is new and is added as a bottom part.
TEST(CadImportFiles, TopAndBottomFilesAreJoinedAndAnEmptyOneAddsNothing)
{
    ImportOptions options;
    options.placement = QStringLiteral(KETRIN_CAD_DATA "/eagle.mnt");
    // The order matters to the checks below: index 0 is the file that repeats R3, index 1 the
    // empty one.
    options.otherPlacements = {QStringLiteral(KETRIN_CAD_DATA "/eagle-board.mnb"), QStringLiteral(KETRIN_CAD_DATA "/eagle.mnb")};
    const PreparedImport p = PrepareImport(options, ImportSettings());
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    QStringList refs;
    for (const ImportedComponent &c : p.result.components)
        refs << c.reference + (c.side == CadSide::Top ? "T" : "B");
    EXPECT_EQ(refs, (QStringList{"C1T", "R3T", "L2T", "C9B"}));
    EXPECT_TRUE(p.summary.startsWith("Placement file: " + options.placement + " + " + options.otherPlacements.join(" + ")))
        << p.summary.toStdString();
    EXPECT_TRUE(p.summary.contains("R3 of \"" + options.otherPlacements[0] + "\" is in an earlier placement file too"))
        << p.summary.toStdString();
    EXPECT_TRUE(p.summary.contains("\"" + options.otherPlacements[1] + "\" is empty")) << p.summary.toStdString();

    // Alone, the empty file is refused.
    ImportOptions alone;
    // The same empty file that adds nothing beside others is an error when it is the only
    // placement, since there would be nothing to import.
    alone.placement = options.otherPlacements[1];
    const PreparedImport q = PrepareImport(alone, ImportSettings());
    ASSERT_FALSE(q.ok);
    EXPECT_TRUE(q.error.contains("is not a placement file: it is empty")) << q.error.toStdString();
}

// The encoding is found from the bytes alone. A mark at the start decides and is not part of the
// text; without one, bytes that are valid UTF-8 are taken as such, and others as Windows-1252. So
// C2 B5 is a micro sign in UTF-8, while a lone B5, which UTF-8 does not allow, is the same sign in
// Windows-1252.
TEST(CadText, DecodesByContent)
{
    EXPECT_EQ(DecodeCadText("\xEF\xBB\xBFRef").text, "Ref");
    EXPECT_EQ(DecodeCadText("4.7\xB5" "F").text, QString::fromUtf8("4.7\u00B5F"));
    EXPECT_EQ(DecodeCadText("4.7\xB5" "F").encoding, "Windows-1252");
    EXPECT_EQ(DecodeCadText("4.7\xC2\xB5" "F").encoding, "UTF-8");
    // The length is given because UTF-16 text has zero bytes, and QByteArray would otherwise end
    // at the first of them: two bytes of mark and two for each of the two characters make 6.
    EXPECT_EQ(DecodeCadText(QByteArray("\xFF\xFER\x00" "1\x00", 6)).text, "R1");
    EXPECT_EQ(DecodeCadText(QByteArray("\xFE\xFF\x00R\x00" "1", 6)).text, "R1");
    // The bytes are U+200F and U+200E, invisible direction marks around the reference. Left in,
    // they would make it differ from a plain "R1" in any comparison.
    EXPECT_EQ(DecodeCadText("\xE2\x80\x8FR1\xE2\x80\x8E").text, "R1");
    EXPECT_EQ(DecodeCadText("\x80").text, QString(QChar(0x20AC)));
}

}  // namespace
