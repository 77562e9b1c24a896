/*
 * Reads KiCad and IPC-2581 board designs and checks the drawing made from them, then carries that
 * drawing through the import and through a spreadsheet's cells. Real design files are checked as a
 * whole by outline, footprints and pads, and single parts by positions worked out by hand. Small
 * boards built in the tests cover the choice of a part's outline and the errors for malformed
 * input. The checks find their primitives by reference and kind through two small helpers. In the
 * drawing Y points upwards and lengths are in millimetres, so KiCad's Y values change sign and
 * inches are converted.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>

#include "cad/boarddesign.h"
#include "cad/importcommand.h"
#include "designfiles.h"

namespace {

// Gives the nth primitive of this kind among those of a reference, counted from 0 in the drawing's
// order, or nullptr when there are fewer. The pointer leads into the drawing and holds only as
// long as the drawing lives unchanged.
const DrawingPrimitive *FindPrimitive(const BoardDrawing &d, const QString &reference, DrawingKind kind, int nth = 0)
{
    for (int i : d.OfReference(reference)) {
        const DrawingPrimitive &p = d.Primitives()[static_cast<size_t>(i)];
        // nth goes down only when the kind matches, since && stops before it otherwise. With nth =
        // 1 the first match lowers it to 0 and the second is returned.
        if (p.kind == kind && nth-- == 0)
            return &p;
    }
    return nullptr;
}

// Without a reference the primitives of the whole drawing are counted.
int Count(const BoardDrawing &d, DrawingKind kind, const QString &reference = QString())
{
    int n = 0;
    for (const DrawingPrimitive &p : d.Primitives())
        n += p.kind == kind && (reference.isEmpty() || p.reference == reference);
    return n;
}

// Every end of every piece of the outline meets an end of another piece: the outline is closed,
// which it is not when an arc runs the wrong way round.
void ExpectClosedOutline(const BoardDrawing &d, const char *name)
{
    // Both ends of a piece are stored next to each other, so piece k has the ends 2k and 2k + 1.
    // The search below relies on this pairing.
    std::vector<QPointF> ends;
    for (const DrawingPrimitive &p : d.Primitives())
        if (p.kind == DrawingKind::Edge) {
            ends.emplace_back(p.x1, p.y1);
            ends.emplace_back(p.x2, p.y2);
        }
    // Without any Edge the count of loose ends would be 0 and pass. In a helper like this one the
    // ASSERT leaves the helper, not the test that called it.
    ASSERT_FALSE(ends.empty()) << name;
    int open = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        bool met = false;
        // i ^ 1 is the other end of the same piece: 5 for 4 and 4 for 5. It is left out so that a
        // very short piece cannot close itself. Ends closer than 0.02 mm count as meeting.
        for (size_t j = 0; j < ends.size() && !met; ++j)
            met = j != i && (i ^ 1) != j && std::hypot(ends[i].x() - ends[j].x(), ends[i].y() - ends[j].y()) < 0.02;
        open += !met;
    }
    EXPECT_EQ(open, 0) << name << ": " << open << " loose ends of " << ends.size();
}

// One design file with what reading it has to give: the name of its format, the number of
// footprints with pads and the size of the outline.
struct FileCase {
    const char *file;
    const char *name;
    int footprints;
    QSizeF outline; // mm, the board's size by its outline
};
// GoogleTest finds this function by its name and argument and shows the file's name in place of
// the raw bytes of the struct.
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.file; }

class RealDesign : public ::testing::TestWithParam<FileCase> {};

TEST_P(RealDesign, ReadsTheOutlineAndEveryFootprintWithPads)
{
    const FileCase &c = GetParam();
    const QByteArray bytes = DesignFileBytes(c.file);
    ASSERT_FALSE(bytes.isEmpty()) << c.file;
    const BoardDesignResult r = ReadBoardDesign(bytes);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.error.toStdString();
    EXPECT_EQ(BoardDesignName(r.design), c.name);
    EXPECT_EQ(r.design.footprints, c.footprints);
    // The reader's own count and the number of Part primitives have to agree, so each counted
    // footprint has exactly one Part on average and none is lost on the way to the drawing.
    EXPECT_EQ(Count(r.design.drawing, DrawingKind::Part), c.footprints);
    ExpectClosedOutline(r.design.drawing, c.file);
    QRectF outline;
    // The first piece starts the rectangle. Uniting with an empty one instead could draw the point
    // 0,0 into the board's size.
    bool first = true;
    for (const DrawingPrimitive &p : r.design.drawing.Primitives()) {
        if (p.kind != DrawingKind::Edge)
            continue;
        // A piece may run in any direction, so its rectangle is normalized before it is united.
        // The ends alone are used; an arc's bulge between them adds nothing.
        const QRectF piece = QRectF(QPointF(p.x1, p.y1), QPointF(p.x2, p.y2)).normalized();
        outline = first ? piece : outline.united(piece);
        first = false;
    }
    EXPECT_NEAR(outline.width(), c.outline.width(), 0.05) << c.file;
    EXPECT_NEAR(outline.height(), c.outline.height(), 0.05) << c.file;
    // Every footprint has its pads (and one pin 1 at most), each inside the board's outline.
    for (const BoardDrawing::Footprint &f : r.design.drawing.Footprints()) {
        // Pin 1 is a kind of its own, so a part with a single pad may have a Pin1 and no Pad. Only
        // the sum tells that it has pads.
        EXPECT_GT(Count(r.design.drawing, DrawingKind::Pad, f.reference) + Count(r.design.drawing, DrawingKind::Pin1, f.reference), 0)
            << f.reference.toStdString();
    }
    for (const DrawingPrimitive &p : r.design.drawing.Primitives()) {
        if (!p.IsPad())
            continue;
        // The pad's centre is tested, with 1 mm to spare around the outline for pads that sit on
        // the edge.
        EXPECT_TRUE(outline.adjusted(-1, -1, 1, 1).contains(QPointF(p.x1, p.y1))) << p.reference.toStdString();
        // For a pad x2 and y2 are its width and height, not a second point, so both have to be
        // above zero.
        EXPECT_GT(p.x2, 0) << p.reference.toStdString();
        EXPECT_GT(p.y2, 0) << p.reference.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RealDesign,
    ::testing::Values(FileCase{"solo-C.kicad_pcb", "KiCad 5 board (20171130)", 40, {33.5, 15.0}},
                      FileCase{"castor-pollux-expander-v6.kicad_pcb.gz", "KiCad 6 board (20211014)", 7, {9.8, 108.0}},
                      FileCase{"ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz", "KiCad 7 board (20221018)", 53, {27.94, 38.10}},
                      FileCase{"castor-pollux-interposer.kicad_pcb", "KiCad 7 board (20221018)", 2, {9.6, 4.5}},
                      FileCase{"castor-pollux-expander-faceplate-v8.kicad_pcb.gz", "KiCad 8 board (20240108)", 0, {9.8, 128.5}},
                      FileCase{"castor-pollux-expander-v9.kicad_pcb.gz", "KiCad 9 board (20241229)", 7, {9.8, 108.0}},
                      FileCase{"DM0002-ipc2581-revC-kicad.xml.gz", "IPC-2581 revision C", 58, {15.0, 38.6}},
                      FileCase{"testcase3-RevC-Assembly.xml.gz", "IPC-2581 revision C", 42, {99.06, 110.49}}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in a test's name, so each other
        // character becomes an underscore: solo-C.kicad_pcb turns into solo_C_kicad_pcb. The
        // results have to stay different from each other.
        std::string s = info.param.file;
        for (char &ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(KicadBoard, AFootprintTurnedByNinetyDegreesPutsItsPadsAndSilkscreenWhereKiCadShowsThem)
{
    // C1 of the Olimex board: (at 146.05 103.759 90), pads 1 and 2 at (-0.889, 0) and (0.889, 0),
    // 1.016 mm square at 90 degrees; no courtyard, so its outline is its two silkscreen lines.
    const BoardDesignResult r = ReadBoardDesign(DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz"));
    ASSERT_TRUE(r.ok);
    const BoardDrawing &d = r.design.drawing;
    const DrawingPrimitive *part = FindPrimitive(d, "C1", DrawingKind::Part);
    ASSERT_NE(part, nullptr);
    EXPECT_DOUBLE_EQ(part->x1, 146.05);
    // KiCad's Y points down and the drawing's up, so 103.759 becomes -103.759 while X stays.
    EXPECT_DOUBLE_EQ(part->y1, -103.759);
    EXPECT_DOUBLE_EQ(part->rotation, 90);
    EXPECT_EQ(part->side, DrawingSide::Top);
    const DrawingPrimitive *pin1 = FindPrimitive(d, "C1", DrawingKind::Pin1);
    // Pad 1 is stored as Pin1, so the first primitive of kind Pad is pad 2.
    const DrawingPrimitive *pad2 = FindPrimitive(d, "C1", DrawingKind::Pad);
    ASSERT_TRUE(pin1 && pad2);
    EXPECT_NEAR(pin1->x1, 146.05, 1e-9);
    // Turned by 90 degrees, (-0.889, 0) becomes (0, -0.889): -103.759 - 0.889 = -104.648. Pad 2
    // lies as far on the other side, at -102.87.
    EXPECT_NEAR(pin1->y1, -104.648, 1e-9);
    EXPECT_NEAR(pad2->x1, 146.05, 1e-9);
    EXPECT_NEAR(pad2->y1, -102.87, 1e-9);
    EXPECT_DOUBLE_EQ(pin1->x2, 1.016);
    // The pad's angle in the file already includes the footprint's turn. It stays 90 and is not
    // added to the footprint's 90 again.
    EXPECT_DOUBLE_EQ(pin1->rotation, 90);
    EXPECT_EQ(pin1->Shape(), PadShape::Rect);
    ASSERT_EQ(Count(d, DrawingKind::Line, "C1"), 2);
    const DrawingPrimitive *silk = FindPrimitive(d, "C1", DrawingKind::Line);
    // The line stands upright beside the part after the turn: 0.762 left of the centre, from 0.508
    // below to 0.508 above it.
    EXPECT_NEAR(silk->x1, 145.288, 1e-9);
    EXPECT_NEAR(silk->y1, -104.267, 1e-9);
    EXPECT_NEAR(silk->x2, 145.288, 1e-9);
    EXPECT_NEAR(silk->y2, -103.251, 1e-9);
    EXPECT_DOUBLE_EQ(silk->width, 0.254);
    // R6 is on the bottom side.
    ASSERT_NE(FindPrimitive(d, "R6", DrawingKind::Part), nullptr);
    // The side is kept on the part and on its pads alike, so both are looked at.
    EXPECT_EQ(FindPrimitive(d, "R6", DrawingKind::Part)->side, DrawingSide::Bottom);
    EXPECT_EQ(FindPrimitive(d, "R6", DrawingKind::Pin1)->side, DrawingSide::Bottom);
    // Logos and signs carry no pads: they are no part.
    EXPECT_EQ(FindPrimitive(d, "Sign_CE", DrawingKind::Part), nullptr);
}

TEST(KicadBoard, TheSameBoardSavedByKiCad6AndKiCad9GivesTheSameDrawing)
{
    // KiCad 9 writes the reference as a property, widths as strokes and tabs for blanks.
    const BoardDesignResult v6 = ReadBoardDesign(DesignFileBytes("castor-pollux-expander-v6.kicad_pcb.gz"));
    // Both files are the same board, so one reading serves as the expected result of the other.
    const BoardDesignResult v9 = ReadBoardDesign(DesignFileBytes("castor-pollux-expander-v9.kicad_pcb.gz"));
    ASSERT_TRUE(v6.ok && v9.ok);
    ASSERT_EQ(v6.design.drawing.Footprints().size(), v9.design.drawing.Footprints().size());
    int pads = 0;
    for (const BoardDrawing::Footprint &f : v6.design.drawing.Footprints()) {
        const auto &a = v6.design.drawing.OfReference(f.reference);
        const auto &b = v9.design.drawing.OfReference(f.reference);
        ASSERT_FALSE(b.empty()) << f.reference.toStdString();
        for (DrawingKind kind : {DrawingKind::Part, DrawingKind::Pad, DrawingKind::Pin1}) {
            // The loop has no bound of its own and ends when both drawings run out of this kind.
            // The ASSERT stops it if one runs out sooner. Primitives are compared by their order,
            // so both files have to give the pads in the same order.
            for (int n = 0;; ++n) {
                const DrawingPrimitive *p = FindPrimitive(v6.design.drawing, f.reference, kind, n);
                const DrawingPrimitive *q = FindPrimitive(v9.design.drawing, f.reference, kind, n);
                ASSERT_EQ(p == nullptr, q == nullptr) << f.reference.toStdString();
                if (!p)
                    break;
                // Counts the pads and pins 1 compared, but not the parts.
                pads += kind != DrawingKind::Part;
                EXPECT_NEAR(p->x1, q->x1, 1e-6) << f.reference.toStdString();
                EXPECT_NEAR(p->y1, q->y1, 1e-6) << f.reference.toStdString();
                EXPECT_NEAR(p->x2, q->x2, 1e-6) << f.reference.toStdString();
                EXPECT_NEAR(p->rotation, q->rotation, 1e-6) << f.reference.toStdString();
                EXPECT_EQ(p->text, q->text);
            }
        }
        // Besides its Part each footprint has at least one more primitive.
        EXPECT_GT(a.size(), 1u);
    }
    // If the drawings had no footprints, the loops above would compare nothing and pass. This
    // makes sure that pads were really compared.
    EXPECT_GT(pads, 20);
}

TEST(KicadBoard, TheOutlineIsTheCourtyardElseTheSilkscreenElseTheFabricationLayer)
{
    // Builds a board with one footprint at (10, 20), turned by 30 degrees, around the graphics
    // given. It has no board outline; the footprint with its pads is enough for the reader.
    const auto board = [](const char *graphics) {
        return QByteArray("(kicad_pcb (version 20240108) (generator \"pcbnew\")\n"
                          "  (footprint \"R_0603\" (layer \"F.Cu\") (at 10 20 30)\n"
                          "    (property \"Reference\" \"R1\" (at 0 -1.5 0) (layer \"F.SilkS\"))\n")
            + graphics
            + "    (pad \"1\" smd roundrect (at -0.8 0 30) (size 0.8 0.9) (layers \"F.Cu\" \"F.Paste\") (roundrect_rratio 0.25))\n"
              "    (pad \"2\" smd roundrect (at 0.8 0 30) (size 0.8 0.9) (layers \"F.Cu\" \"F.Paste\") (roundrect_rratio 0.25))))\n";
    };
    const char *courtyard = "    (fp_rect (start -1.5 -0.7) (end 1.5 0.7) (stroke (width 0.05) (type solid)) (layer \"F.CrtYd\"))\n";
    const char *silk = "    (fp_line (start -0.2 -0.7) (end 0.2 -0.7) (stroke (width 0.12) (type solid)) (layer \"F.SilkS\"))\n";
    const char *fab = "    (fp_circle (center 0 0) (end 0.5 0) (stroke (width 0.1) (type solid)) (layer \"F.Fab\"))\n";
    // The number of lines and their width tell which layer was taken. The rectangle gives 4 lines,
    // the silkscreen 1, and the circle is drawn as 36 short lines. With all three present the
    // answer is 4 and not 41, so the layers are not mixed.
    struct {
        QByteArray graphics;
        int lines;
        double width;
    } cases[] = {{QByteArray(courtyard) + silk + fab, 4, 0.05},
                 {QByteArray(silk) + fab, 1, 0.12},
                 {QByteArray(fab), 36, 0.1},
                 {QByteArray(), 0, 0}};
    for (const auto &c : cases) {
        const BoardDesignResult r = ReadBoardDesign(board(c.graphics.constData()));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(Count(r.design.drawing, DrawingKind::Line, "R1"), c.lines) << c.graphics.constData();
        // Without graphics there is no line to look at, and FindPrimitive would give nullptr.
        if (c.lines > 0) {
            EXPECT_DOUBLE_EQ(FindPrimitive(r.design.drawing, "R1", DrawingKind::Line)->width, c.width);
        }
        // Pad 1 at (-0.8, 0) turned by 30 degrees about (10, 20), Y turned upwards.
        const DrawingPrimitive *pin1 = FindPrimitive(r.design.drawing, "R1", DrawingKind::Pin1);
        ASSERT_NE(pin1, nullptr);
        // With the cosine of 30 degrees, 0.866, the pad comes to x = 10 - 0.693 = 9.307; with the
        // sine, 0.5, to y = -20 - 0.4 = -20.4.
        EXPECT_NEAR(pin1->x1, 10 - 0.8 * std::cos(M_PI / 6), 1e-9);
        EXPECT_NEAR(pin1->y1, -20 - 0.8 * std::sin(M_PI / 6), 1e-9);
        EXPECT_EQ(pin1->Shape(), PadShape::RoundRect);
        // For a pad with round corners width holds the corner's radius: 0.25 of 0.8 is 0.2.
        EXPECT_NEAR(pin1->width, 0.2, 1e-9); // a quarter of the shorter side
        EXPECT_DOUBLE_EQ(pin1->rotation, 30);
    }
}

TEST(Ipc2581, KiCadsExportPlacesPinsThroughTheComponentsTransform)
{
    // C3: <Xform rotation="90.0"/> <Location x="144.750" y="-101.9350"/>, its package's pins at
    // (-0.48, 0) and (0.48, 0), ROUNDRECT_1 0.56 x 0.62 with a 0.14 radius.
    const BoardDesignResult r = ReadBoardDesign(DesignFileBytes("DM0002-ipc2581-revC-kicad.xml.gz"));
    ASSERT_TRUE(r.ok);
    const BoardDrawing &d = r.design.drawing;
    const DrawingPrimitive *pin1 = FindPrimitive(d, "C3", DrawingKind::Pin1);
    const DrawingPrimitive *pad2 = FindPrimitive(d, "C3", DrawingKind::Pad);
    ASSERT_TRUE(pin1 && pad2);
    EXPECT_NEAR(pin1->x1, 144.75, 1e-9);
    // The turn takes (-0.48, 0) to (0, -0.48), and -101.935 - 0.48 = -102.415. The Y of this
    // format already points upwards, so its sign is kept, unlike that of a KiCad board.
    EXPECT_NEAR(pin1->y1, -102.415, 1e-9);
    EXPECT_NEAR(pad2->y1, -101.455, 1e-9);
    // The size stays as in the file's dictionary, before the turn; the angle is kept beside it in
    // rotation.
    EXPECT_NEAR(pin1->x2, 0.56, 1e-12);
    EXPECT_NEAR(pin1->y2, 0.62, 1e-12);
    EXPECT_NEAR(pin1->width, 0.14, 1e-12);
    EXPECT_DOUBLE_EQ(pin1->rotation, 90);
    EXPECT_EQ(Count(d, DrawingKind::Line, "C3"), 4); // its outline polygon
    // TP5 is on B.Cu, its package mirrored.
    EXPECT_EQ(FindPrimitive(d, "TP5", DrawingKind::Part)->side, DrawingSide::Bottom);
}

TEST(Ipc2581, AllegrosExportInInchesWithMirroredBottomParts)
{
    const BoardDesignResult r = ReadBoardDesign(DesignFileBytes("testcase3-RevC-Assembly.xml.gz"));
    ASSERT_TRUE(r.ok);
    const BoardDrawing &d = r.design.drawing;
    // U11: layerRef="BOTTOM", <Xform rotation="82.601" mirror="true"/>, <Location x="1.750" y="1.350"/>.
    const DrawingPrimitive *u11 = FindPrimitive(d, "U11", DrawingKind::Part);
    ASSERT_NE(u11, nullptr);
    EXPECT_EQ(u11->side, DrawingSide::Bottom);
    // Inches become millimetres: 1.75 gives 44.45 and 1.35 gives 34.29.
    EXPECT_NEAR(u11->x1, 1.75 * 25.4, 1e-9);
    EXPECT_NEAR(u11->y1, 1.35 * 25.4, 1e-9);
    // The mirror shows in the side alone; the angle is kept as the file has it.
    EXPECT_NEAR(u11->rotation, 82.601, 1e-9);
    // A PLCC28: 28 pins, one of them pin 1, all within the package's reach of its place.
    EXPECT_EQ(Count(d, DrawingKind::Pad, "U11") + Count(d, DrawingKind::Pin1, "U11"), 28);
    for (int i : d.OfReference("U11")) {
        const DrawingPrimitive &p = d.Primitives()[static_cast<size_t>(i)];
        if (p.IsPad()) {
            // A turn or a mirror leaves a pin's distance from its part unchanged, so one bound,
            // 0.35 inch or 8.89 mm, fits all the pins.
            EXPECT_LT(std::hypot(p.x1 - u11->x1, p.y1 - u11->y1), 0.35 * 25.4);
        }
    }
}

TEST(Ipc2581, RevisionBIsReadAndOtherRevisionsAreRefused)
{
    // A small board in the revision asked for, 20 mm wide. Its top edge is a half circle about
    // (10, 10) with a radius of 10, drawn counterclockwise from (20, 10) to (0, 10), so it passes
    // through (10, 20). Run the other way it would dip to y = 0 and the drawing's height would
    // tell.
    const auto file = [](const char *revision) {
        return QByteArray("<?xml version=\"1.0\"?>\n<IPC-2581 revision=\"") + revision
            + "\" xmlns=\"http://webstds.ipc.org/2581\">\n"
              "<Content><DictionaryStandard units=\"MILLIMETER\"><EntryStandard id=\"R\"><RectCenter width=\"1\" height=\"0.5\"/>"
              "</EntryStandard></DictionaryStandard></Content>\n"
              "<Ecad><CadHeader units=\"MILLIMETER\"/><CadData>\n"
              "<Layer name=\"TOP\" layerFunction=\"CONDUCTOR\" side=\"TOP\"/>\n"
              "<Step name=\"b\"><Profile><Polygon><PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"20\" y=\"0\"/>"
              "<PolyStepSegment x=\"20\" y=\"10\"/><PolyStepCurve x=\"0\" y=\"10\" centerX=\"10\" centerY=\"10\" clockwise=\"false\"/>"
              "<PolyStepSegment x=\"0\" y=\"0\"/></Polygon></Profile>\n"
              "<Package name=\"P\" pinOne=\"1\"><Pin number=\"1\"><Location x=\"-1\" y=\"0\"/><StandardPrimitiveRef id=\"R\"/></Pin>"
              "<Pin number=\"2\"><Location x=\"1\" y=\"0\"/><StandardPrimitiveRef id=\"R\"/></Pin></Package>\n"
              "<Component refDes=\"R1\" packageRef=\"P\" layerRef=\"TOP\"><Xform rotation=\"180\"/><Location x=\"5\" y=\"5\"/></Component>\n"
              "</Step></CadData></Ecad></IPC-2581>\n";
    };
    // A revision with a number after its letter, such as B1, is taken like the letter alone, and
    // the version is kept as written.
    for (const char *revision : {"B", "B1", "C"}) {
        const BoardDesignResult r = ReadBoardDesign(file(revision));
        ASSERT_TRUE(r.ok) << revision << ": " << r.error.toStdString();
        EXPECT_EQ(r.design.version, revision);
        const DrawingPrimitive *pin1 = FindPrimitive(r.design.drawing, "R1", DrawingKind::Pin1);
        ASSERT_NE(pin1, nullptr);
        EXPECT_NEAR(pin1->x1, 6, 1e-9); // (-1, 0) turned half round, at (5, 5)
        EXPECT_NEAR(pin1->y1, 5, 1e-9);
        // The half circle of the profile's top bulges up to y = 10 + 10.
        EXPECT_NEAR(r.design.drawing.Extents().bottom(), 20.05, 0.01); // half the 0.1 mm line above
        // The arc has to end at (0, 10), where the last straight piece begins, or both ends would
        // hang loose.
        ExpectClosedOutline(r.design.drawing, revision);
    }
    // The same content under an earlier letter is refused, so the revision alone decides, and the
    // message quotes it.
    const BoardDesignResult a = ReadBoardDesign(file("A"));
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.error.contains("revision \"A\"")) << a.error.toStdString();
}

TEST(BoardDesign, WhatIsNoDesignGivesOneErrorNamingWhatWasWrong)
{
    // Each case pairs an input with a part of the message it has to give. The deeply nested one
    // has as many closing as opening brackets, so its depth is the only thing wrong. The one
    // before the last lacks its closing root tag, and the place where the XML breaks off is told
    // by its line.
    struct {
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"", "empty"},
        {"Ref,Val,Package,PosX,PosY,Rot,Side\n", "neither a KiCad board"},
        {"(kicad_pcb (version 20221018)\n (footprint \"x\" (at 1 2)", "line 2: the file ends inside a list"},
        {"(kicad_pcb (version 20221018) (gr_text \"open", "a quoted text does not end"},
        {"(kicad_pcb" + QByteArray(200, '(') + QByteArray(201, ')'), "nest deeper"},
        {"(kicad_sch (version 20231120))", "neither a KiCad board"},
        {"(kicad_pcb (version 20221018) (general (thickness 1.6)))", "neither an outline"},
        {"<IPC-2581 revision=\"C\"><Content/></IPC-2581>", "no Ecad/CadData"},
        {"<IPC-2581 revision=\"C\"><Ecad><CadData><Step name=\"s\"/></CadData></Ecad>", "line"},
        {"<IPC-2581 revision=\"C\"><Ecad><CadHeader units=\"FURLONG\"/><CadData/></Ecad></IPC-2581>", "units \"FURLONG\""},
    };
    for (const auto &c : cases) {
        const BoardDesignResult r = ReadBoardDesign(c.bytes);
        // The input is cut to 60 bytes in the message, since the nested case is several hundred
        // long.
        EXPECT_FALSE(r.ok) << c.bytes.left(60).constData();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.says))) << r.error.toStdString() << " / " << c.says;
        EXPECT_TRUE(r.design.drawing.IsEmpty() || !r.ok);
    }
}

// A number the readers take that is none ("nan", "inf", out of range, a word) is refused with
// its line, as any other malformed input: nothing is drawn at 0,0 in its place.
TEST(BoardDesign, ANumberThatIsNoFiniteNumberIsRefusedWithItsLine)
{
    const auto kicad = [](const char *footprintAt, const char *padAt = "(at -0.8 0)", const char *size = "(size 0.8 0.9)",
                          const char *edge = "(start 0 0) (end 10 0)", const char *width = "(width 0.1)") {
        return QByteArray("(kicad_pcb (version 20221018) (generator pcbnew)\n"
                          "  (gr_line ") + edge + " (layer \"Edge.Cuts\") " + width + ")\n"
            + "  (footprint \"R_0603\" (layer \"F.Cu\")\n"
            + "    " + footprintAt + "\n"
            + "    (property \"Reference\" \"R1\")\n"
            + "    (pad \"1\" smd rect " + padAt + " " + size + " (layers \"F.Cu\"))))\n";
    };
    const auto ipc = [](const char *location, const char *rotation = "0", const char *diameter = "0.5",
                        const char *units = "MILLIMETER") {
        return QByteArray("<?xml version=\"1.0\"?>\n<IPC-2581 revision=\"C\">\n"
                          "<Content><DictionaryStandard units=\"MILLIMETER\"><EntryStandard id=\"C\">\n"
                          "<Circle diameter=\"") + diameter + "\"/></EntryStandard></DictionaryStandard></Content>\n"
            + "<Ecad><CadHeader units=\"" + units + "\"/><CadData>\n"
            + "<Step name=\"b\">\n"
            + "<Package name=\"P\"><Pin number=\"1\"><Location x=\"0\" y=\"0\"/><StandardPrimitiveRef id=\"C\"/></Pin></Package>\n"
            + "<Component refDes=\"R1\" packageRef=\"P\">\n"
            + "<Xform rotation=\"" + rotation + "\"/>\n"
            + "<Location " + location + "/></Component>\n"
            + "</Step></CadData></Ecad></IPC-2581>\n";
    };
    // Both texts have to be read without error when their values are good. Only then does a
    // refusal below come from the one value that was changed.
    ASSERT_TRUE(ReadBoardDesign(kicad("(at 10 20 90)")).ok);
    ASSERT_TRUE(ReadBoardDesign(ipc("x=\"1\" y=\"2\"")).ok) << ReadBoardDesign(ipc("x=\"1\" y=\"2\"")).error.toStdString();
    // With two bad values in one place the first is told, as "nan" in the first case. 1e999 and
    // 1e400 look like numbers but exceed the range of a double, so they are refused as not finite.
    struct {
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {kicad("(at nan inf)"), "line 4: \"nan\" in (at ...) is not a finite number"},
        {kicad("(at 10 inf)"), "line 4: \"inf\" in (at ...)"},
        {kicad("(at -Infinity 2)"), "line 4: \"-Infinity\" in (at ...)"},
        {kicad("(at 1e999 2)"), "line 4: \"1e999\" in (at ...)"},
        {kicad("(at 10 20 NaN)"), "line 4: \"NaN\" in (at ...)"},
        {kicad("(at ten 20)"), "line 4: \"ten\" in (at ...)"},
        {kicad("(at 1 2)", "(at nan 0)"), "line 6: \"nan\" in (at ...)"},
        {kicad("(at 1 2)", "(at 0 0)", "(size inf 0.9)"), "line 6: \"inf\" in (size ...)"},
        {kicad("(at 1 2)", "(at 0 0)", "(size 1 1)", "(start 0 nan) (end 10 0)"), "line 2: \"nan\" in (start ...)"},
        {kicad("(at 1 2)", "(at 0 0)", "(size 1 1)", "(start 0 0) (end 10 0)", "(width inf)"), "line 2: \"inf\" in (width ...)"},
        {ipc("x=\"nan\" y=\"inf\""), "line 10: x=\"nan\" of <Location> is not a finite number"},
        {ipc("x=\"1\" y=\"-inf\""), "line 10: y=\"-inf\" of <Location>"},
        {ipc("x=\"1\" y=\"2\"", "NaN"), "line 9: rotation=\"NaN\" of <Xform>"},
        {ipc("x=\"1\" y=\"2\"", "0", "1e400"), "line 4: diameter=\"1e400\" of <Circle>"},
        // Finite, but beyond any board (and beyond any number once in mm and turned).
        {ipc("x=\"1e308\" y=\"2\"", "0", "0.5", "INCH"), "line 10: x=\"1e308\" of <Location> is too large for a board"},
        {kicad("(at 1 2 1e300)"), "line 4: \"1e300\" in (at ...) is too large for a board"},
    };
    for (const auto &c : cases) {
        const BoardDesignResult r = ReadBoardDesign(c.bytes);
        EXPECT_FALSE(r.ok) << c.says;
        // Only a part of the message is compared, so several cases leave out the words that follow
        // the place.
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << r.error.toStdString() << " / " << c.says;
    }
}

// The import with a board design: the drawing lands on the placement's positions, shifted as
// the placement is.
class ImportWithBoard : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ImportOptions options;
    // Prepares a KiCad board and the placement file that belongs to it. If an ASSERT fails here,
    // GoogleTest does not run the test's body, so the tests can rely on both files.
    void SetUp() override
    {
        options.placement = QStringLiteral(KETRIN_BOARD_DATA "/ESP32-C3-DevKit-Lipo_Rev_C-pos.csv");
        const QString board = dir.filePath("board.kicad_pcb");
        QFile f(board);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz"));
        // Closed before the import reads it, so that the bytes still buffered are on disk.
        f.close();
        options.board = board;
        // The tests look at what PrepareImport returns and do not open this file.
        options.output = dir.filePath("board.xlsx");
    }
};

TEST_F(ImportWithBoard, EveryPartOfTheWorkbookHasItsFootprintAtItsPlace)
{
    const PreparedImport p = PrepareImport(options, ImportSettings());
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    ASSERT_FALSE(p.drawing.IsEmpty());
    const std::vector<QStringList> rows = WorkbookRows(p.result);
    ASSERT_GT(rows.size(), 20u);
    // The first row holds the headings, so the parts start at 1. The columns used are reference,
    // X, Y and side.
    for (size_t i = 1; i < rows.size(); ++i) {
        const QString &ref = rows[i][0];
        const DrawingPrimitive *part = FindPrimitive(p.drawing, ref, DrawingKind::Part);
        ASSERT_NE(part, nullptr) << ref.toStdString();
        // The drawing has been shifted along with the placement, so both have to agree to about a
        // thousandth of a millimetre.
        EXPECT_NEAR(part->x1, rows[i][1].toDouble(), 0.0011) << ref.toStdString();
        EXPECT_NEAR(part->y1, rows[i][2].toDouble(), 0.0011) << ref.toStdString();
        EXPECT_EQ(part->side, rows[i][3] == "B" ? DrawingSide::Bottom : DrawingSide::Top) << ref.toStdString();
        // Its pads lie within a few mm of it.
        for (int k : p.drawing.OfReference(ref)) {
            // The reference's list also holds its Part and outline lines; only pads are measured.
            const DrawingPrimitive &pad = p.drawing.Primitives()[static_cast<size_t>(k)];
            if (pad.IsPad()) {
                EXPECT_LT(std::hypot(pad.x1 - part->x1, pad.y1 - part->y1), 3.0) << ref.toStdString();
            }
        }
    }
    // Footprints that are no measurable row are kept: the module, the fiducials, the holes.
    for (const char *kept : {"U1", "FID1", "MH1", "USB-C1"})
        EXPECT_NE(FindPrimitive(p.drawing, kept, DrawingKind::Part), nullptr) << kept;
    // The board, like the markers, lies left of the map's origin and above it.
    const QRectF box = p.drawing.Extents();
    // Y points upwards in the drawing while QRectF calls its smallest y the top. So top() is the
    // board's lower edge here, and the board lies at or above 0 and at or left of 0.
    EXPECT_LE(box.right(), 0.0);
    EXPECT_GE(box.top(), 0.0);
    EXPECT_TRUE(p.summary.contains("Board drawing: ")) << p.summary.toStdString();
    EXPECT_TRUE(p.summary.contains("(KiCad 7 board (20221018)), 53 footprints")) << p.summary.toStdString();
    // All 53 footprints of the design are matched, including those that have no row in the
    // workbook.
    EXPECT_TRUE(p.summary.contains("53 footprints found in the placement file")) << p.summary.toStdString();
}

TEST_F(ImportWithBoard, APartThePlacementPutsElsewhereIsToldAndDoesNotMoveTheDrawing)
{
    QFile in(options.placement);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The whole file is changed as text. If the line for R13 were not found, nothing would move
    // and the check on the summary below would fail.
    QString text = QString::fromUtf8(in.readAll());
    // R13 moved 2 mm to the right.
    text.replace("\"R13\",\"2.2k/R0402\",\"R_0402_5MIL_DWS\",24.130000", "\"R13\",\"2.2k/R0402\",\"R_0402_5MIL_DWS\",26.130000");
    // The changed copy goes into the temporary directory; the file all tests share stays as it is.
    options.placement = dir.filePath("moved-pos.csv");
    QFile out(options.placement);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    // PrepareImport opens the file by its path, so it has to be written out completely first.
    out.close();
    const PreparedImport p = PrepareImport(options, ImportSettings());
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    // 2 mm is beyond the 0.5 mm allowed, so R13 is named. The import still succeeds: this is told
    // in the summary and is no error.
    EXPECT_TRUE(p.summary.contains("1 of the 53 footprints found in the placement file are more than 0.5 mm from where "
                                   "it puts them: R13"))
        << p.summary.toStdString();
    // R15 beside it still sits on its place.
    const std::vector<QStringList> rows = WorkbookRows(p.result);
    // One part out of place must not pull the others along. If the shift were a plain mean over 53
    // footprints, R13's 2 mm would move it by about 0.04 mm, far more than the 0.0011 allowed
    // here.
    for (const QStringList &row : rows)
        if (row[0] == "R15") {
            const DrawingPrimitive *part = FindPrimitive(p.drawing, "R15", DrawingKind::Part);
            ASSERT_NE(part, nullptr);
            EXPECT_NEAR(part->x1, row[1].toDouble(), 0.0011);
        }
}

TEST_F(ImportWithBoard, ADesignThatCannotBeReadStopsTheImport)
{
    // The placement file takes the place of the design: it exists and can be read, but is no
    // design. The missing file after it gives another message. Both stop the import, although the
    // placement itself is good.
    options.board = QStringLiteral(KETRIN_BOARD_DATA "/ESP32-C3-DevKit-Lipo_Rev_C-pos.csv");
    PreparedImport p = PrepareImport(options, ImportSettings());
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains("is not a board design")) << p.error.toStdString();
    options.board = dir.filePath("missing.kicad_pcb");
    p = PrepareImport(options, ImportSettings());
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains("cannot be read")) << p.error.toStdString();
}

TEST(DrawingSheet, RowsReadBackAsTheSameDrawing)
{
    const BoardDesignResult r = ReadBoardDesign(DesignFileBytes("solo-C.kicad_pcb"));
    ASSERT_TRUE(r.ok);
    const std::vector<QStringList> rows = r.design.drawing.SheetRows();
    // One row for each primitive, after the row of headings.
    ASSERT_EQ(rows.size(), r.design.drawing.Primitives().size() + 1);
    EXPECT_EQ(rows[0], (QStringList{"kind", "side", "reference", "x1", "y1", "x2", "y2", "width", "rotation", "text"}));
    // The sheet as one flat list, row after row. Every row is filled up to the full number of
    // columns, since a cell is found by row * kDrawingColumnCount + column. Empty texts become
    // empty cells, as a spreadsheet would give them.
    std::vector<CellValue> cells;
    for (const QStringList &row : rows)
        for (int c = 0; c < kDrawingColumnCount; ++c)
            cells.push_back(c < row.size() && !row[c].isEmpty() ? CellValue::Text(row[c]) : CellValue());
    // A number the spreadsheet holds as a number reads the same; a row of no kind is left out.
    cells[kDrawingColumnCount * 1 + 3] = CellValue::Number(rows[1][3].toDouble());
    // Adds one more row whose kind is unknown. The call below therefore passes one row more than
    // SheetRows gave.
    for (int c = 0; c < kDrawingColumnCount; ++c)
        cells.push_back(CellValue::Text(c == 0 ? "arrow" : "1"));
    BoardDrawing back;
    int skipped = 0;
    ASSERT_TRUE(DrawingFromCells(cells, static_cast<int>(rows.size()) + 1, &back, &skipped));
    // Only the added row counts as skipped; the headings do not.
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(back.Primitives().size(), r.design.drawing.Primitives().size());
    // The order of the rows is kept, so primitives are compared by their index.
    for (size_t i = 0; i < back.Primitives().size(); ++i) {
        const DrawingPrimitive &a = r.design.drawing.Primitives()[i], &b = back.Primitives()[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.side, b.side);
        EXPECT_EQ(a.reference, b.reference);
        // Half a unit of the fourth decimal: the loss allowed for writing a number as text with
        // four decimals.
        EXPECT_NEAR(a.x1, b.x1, 5e-5);
        EXPECT_NEAR(a.y1, b.y1, 5e-5);
        // A Part has one point, its place, so x2 and y2 are compared for the other kinds alone.
        if (a.kind != DrawingKind::Part) {
            EXPECT_NEAR(a.x2, b.x2, 5e-5);
            EXPECT_NEAR(a.y2, b.y2, 5e-5);
        }
        if (a.IsPad()) {
            EXPECT_EQ(a.text, b.text);
        }
    }
    // A sheet whose header is another is no drawing.
    cells[0] = CellValue::Text("loc");
    // The headings decide whether a sheet is read as a drawing. One changed heading is enough for
    // false, although all rows below it are still good.
    EXPECT_FALSE(DrawingFromCells(cells, static_cast<int>(rows.size()) + 1, &back, &skipped));
}

}  // namespace
