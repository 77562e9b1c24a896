// Visual checks: the Check column's words, the hint from a part's picture against the lot's first
// board, the camera's alignment to the board, the live picture through GStreamer and the frames
// kept beside the saved workbook.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QtMath>
#include <random>

#include "cad/boarddesign.h"
#include "designfiles.h"
#include "olimexboard.h"
#include "visual/camerapipeline.h"
#include "visual/checkkind.h"
#include "visual/framekeeper.h"
#include "visual/parthint.h"
#include "visual/partdrawing.h"

namespace {

TEST(CheckColumn, ReadsEachWordAndRefusesWhatNamesNoCheck)
{
    struct Case {
        const char *text;
        bool ok;
        bool value;
        VisualCheck visual;
    };
    const Case cases[] = {
        {"", true, true, VisualCheck::None},
        {"  value ", true, true, VisualCheck::None},
        {"Polarity", true, false, VisualCheck::Polarity},
        {"presence", true, false, VisualCheck::Presence},
        {"ABSENT", true, false, VisualCheck::Absent},
        {"marking", true, false, VisualCheck::Marking},
        {"value+polarity", true, true, VisualCheck::Polarity},
        {"polarity + value", true, true, VisualCheck::Polarity},
        // a part that must not be fitted has no value; two looks or two values are one too many
        {"value+absent", false, false, VisualCheck::None},
        {"value+presence", false, false, VisualCheck::None},
        {"polarity+marking", false, false, VisualCheck::None},
        {"value+value", false, false, VisualCheck::None},
        {"colour", false, false, VisualCheck::None},
        {"value+", false, false, VisualCheck::None},
    };
    for (const Case &c : cases) {
        CheckKind kind{false, VisualCheck::Marking};
        EXPECT_EQ(CheckKind::Parse(QString::fromLatin1(c.text), &kind), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(kind.value, c.value) << c.text;
            EXPECT_EQ(kind.visual, c.visual) << c.text;
            CheckKind again;
            ASSERT_TRUE(CheckKind::Parse(kind.Text(), &again)) << c.text;
            EXPECT_EQ(again, kind) << c.text;
        } else {
            EXPECT_EQ(kind, (CheckKind{false, VisualCheck::Marking})) << "untouched: " << c.text;
        }
    }
}

// A board's place as a camera sees it: pads on solder mask, and, when fitted, a polarised body
// with its band and pin-1 dot at one end; light and noise as a second board gets them.
QImage Place(bool fitted, bool turned, int seed, double light = 1.0)
{
    QImage img(96, 64, QImage::Format_RGB888);
    img.fill(QColor(20, 90, 40));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 190));
    p.drawRect(6, 20, 16, 24);
    p.drawRect(74, 20, 16, 24);
    if (fitted) {
        QTransform t;
        if (turned)
            t.translate(96, 64).rotate(180);
        p.setTransform(t);
        p.setBrush(QColor(40, 40, 45));
        p.drawRect(14, 14, 68, 36);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(18, 14, 10, 36);   // the band at the cathode
        p.drawEllipse(QPoint(66, 22), 4, 4);
    }
    p.end();
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < img.height(); ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < img.width() * 3; ++x)
            line[x] = uchar(qBound(0.0, line[x] * light + noise(gen), 255.0));
    }
    return img;
}

TEST(PartHint, FlagsExactlyTheTurnedTheMissingAndTheFittedPart)
{
    const QImage firstBoard = Place(true, false, 1);
    const QImage emptyPlace = Place(false, false, 2);
    struct Case {
        const char *name;
        VisualCheck check;
        QImage reference;
        QImage crop;
        PartHint hint;
    };
    const Case cases[] = {
        {"as the first board, darker", VisualCheck::Polarity, firstBoard, Place(true, false, 3, 0.7), PartHint::None},
        {"turned 180 degrees", VisualCheck::Polarity, firstBoard, Place(true, true, 4), PartHint::Reversed},
        {"not there", VisualCheck::Polarity, firstBoard, Place(false, false, 5), PartHint::Missing},
        {"present", VisualCheck::Presence, firstBoard, Place(true, false, 6), PartHint::None},
        {"absent where it should be", VisualCheck::Presence, firstBoard, Place(false, false, 7), PartHint::Missing},
        {"do-not-place left empty", VisualCheck::Absent, emptyPlace, Place(false, false, 8), PartHint::None},
        {"do-not-place fitted", VisualCheck::Absent, emptyPlace, Place(true, false, 9), PartHint::Fitted},
    };
    for (const Case &c : cases) {
        const PartScores s = ComparePart(c.crop, c.reference);
        EXPECT_EQ(HintFor(c.check, s), c.hint) << c.name << ": upright " << s.upright << " turned " << s.turned;
    }
    EXPECT_EQ(HintText(PartHint::Reversed), "reversed?");
    EXPECT_EQ(HintText(PartHint::Missing), "missing?");
    EXPECT_EQ(HintText(PartHint::Fitted), "fitted?");
    EXPECT_TRUE(HintText(PartHint::None).isEmpty());
}

TEST(PartHint, CorrelationIsOneForTheSamePatternAndZeroForAFlatPicture)
{
    const QImage a = Place(true, false, 1);
    QImage brighter = a;
    for (int y = 0; y < brighter.height(); ++y) {
        uchar *line = brighter.scanLine(y);
        for (int x = 0; x < brighter.width() * 3; ++x)
            line[x] = uchar(line[x] / 2 + 60);
    }
    EXPECT_GT(Correlation(a, brighter), 0.99);
    QImage flat(a.size(), QImage::Format_RGB888);
    flat.fill(Qt::gray);
    EXPECT_EQ(Correlation(a, flat), 0.0);
    EXPECT_EQ(Correlation(a, a.scaled(10, 10)), 0.0) << "pictures of two sizes are not compared";
}

TEST(CameraAlignment, TwoClickedPartsGiveTheBoardsScaleTurnAndShift)
{
    // The truth: 12 px a millimetre, turned 30 degrees, shifted; seen from the top the board's Y,
    // upwards, is the picture's downwards.
    const double s = 12, a = qDegreesToRadians(30.0);
    for (const bool mirrored : {true, false}) {
        auto truth = [&](QPointF p) {
            const double y = mirrored ? -p.y() : p.y();
            return QPointF(s * (p.x() * std::cos(a) - y * std::sin(a)) + 400, s * (p.x() * std::sin(a) + y * std::cos(a)) + 250);
        };
        const QPointF r1(10, 5), c7(42.5, 31);
        const CameraAlignment t = CameraAlignment::FromPairs(r1, truth(r1), c7, truth(c7), mirrored);
        ASSERT_TRUE(t.IsValid());
        EXPECT_NEAR(t.PixelsPerMm(), 12, 1e-9);
        for (const QPointF p : {QPointF(0, 0), QPointF(-3, 70), QPointF(100, 100)}) {
            EXPECT_NEAR(t.ToPixel(p).x(), truth(p).x(), 1e-9) << mirrored;
            EXPECT_NEAR(t.ToPixel(p).y(), truth(p).y(), 1e-9) << mirrored;
        }
        const QRect crop = t.CropAround(QPointF(0, 0), 2);
        EXPECT_TRUE(crop.contains(QPoint(400, 250)));
        EXPECT_NEAR(crop.width(), 2 * 2 * 12 * (std::cos(a) + std::sin(a)), 2);
        EXPECT_FALSE(CameraAlignment::FromPairs(r1, QPointF(1, 1), r1, QPointF(5, 5), mirrored).IsValid()) << "one part twice";
        EXPECT_FALSE(CameraAlignment::FromPairs(r1, QPointF(1, 1), c7, QPointF(1, 1), mirrored).IsValid()) << "one point twice";
    }
}

// The faults of the second board of the Olimex lot below, and the hint each gets.
struct BoardFault {
    const char *location;
    Fit fit;
    const char *hint;
};
const BoardFault kSecondBoard[] = {{"D1", Fit::Turned, "reversed?"}, {"BUT1", Fit::Empty, "missing?"}, {"R13", Fit::Fitted, "fitted?"}};

// Photographs of a real board made from its drawing, the camera turned and seen from the top: the
// parts' crops of the first board, aligned by a click on the middle of two parts, are what the
// second's are compared with; exactly its three faults are flagged.
TEST(PartHint, OnARealBoardFlagsTheTurnedTheMissingAndTheFittedPartAndNoOther)
{
    QTemporaryDir dir;
    const OlimexTop board(dir.path());
    ASSERT_TRUE(board.prepared.ok) << board.prepared.error.toStdString();
    const BoardDrawing &drawing = board.prepared.drawing;
    const BoardCamera camera(drawing, QSize(960, 720), 8);
    QHash<QString, Fit> second = board.Fitted();
    for (const BoardFault &f : kSecondBoard) {
        ASSERT_TRUE(board.checks.contains(f.location)) << f.location;
        second.insert(f.location, f.fit);
    }
    const QImage first = camera.Photo(board.Fitted(), board.Polarised(), 1, 1, 1.0);
    const QImage next = camera.Photo(second, board.Polarised(), 2, 2, 0.85);
    // The two parts farthest apart along X, as the station asks for them.
    QString a = board.rows.value(0), b = a;
    for (const QString &loc : board.rows) {
        if (camera.Middle(loc).x() < camera.Middle(a).x())
            a = loc;
        if (camera.Middle(loc).x() > camera.Middle(b).x())
            b = loc;
    }
    // Clicked a pixel off, as a hand does.
    const CameraAlignment t = CameraAlignment::FromPairs(PartMiddle(drawing, a, {}), camera.ToPixel(camera.Middle(a)) + QPointF(1, -1),
                                                         PartMiddle(drawing, b, {}), camera.ToPixel(camera.Middle(b)) + QPointF(-1, 1), true);
    ASSERT_TRUE(t.IsValid());
    int looked = 0;
    for (const QString &loc : board.rows) {
        const CheckKind kind = board.checks.value(loc);
        if (!kind.IsVisual())
            continue;
        ++looked;
        const QRect crop = HintCrop(drawing, loc, {}, t);
        const PartScores s = ComparePart(next.copy(crop), first.copy(crop));
        QString want;
        for (const BoardFault &f : kSecondBoard)
            if (loc == f.location)
                want = f.hint;
        EXPECT_EQ(HintText(HintFor(kind.visual, s)), want) << loc.toStdString() << ": upright " << s.upright << " turned " << s.turned;
    }
    EXPECT_GE(looked, 10);
}

TEST(Camera, TheTestSourceGivesFramesOfItsSizeAsRgb)
{
    CameraPipeline camera;
    QString error;
    ASSERT_TRUE(camera.Start(QStringLiteral("videotestsrc pattern=white ! video/x-raw,width=320,height=240 ! videoconvert ! appsink"),
                             &error))
        << error.toStdString();
    QImage frame;
    ASSERT_TRUE(camera.Frame(&frame, 5000, &error)) << error.toStdString();
    EXPECT_EQ(frame.size(), QSize(320, 240));
    EXPECT_EQ(frame.pixelColor(160, 120), QColor(255, 255, 255));
    ASSERT_TRUE(camera.Frame(&frame, 5000, &error)) << "the live picture goes on: " << error.toStdString();
    camera.Stop();
    EXPECT_FALSE(camera.IsRunning());
}

TEST(Camera, NoneIsNoCameraAndABrokenPipelineSaysWhy)
{
    CameraPipeline camera;
    QString error;
    EXPECT_FALSE(camera.Start(QStringLiteral("none"), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(camera.Start(QStringLiteral("videotestsrc ! nosuchelement ! appsink"), &error));
    EXPECT_TRUE(error.contains("nosuchelement")) << error.toStdString();
    EXPECT_FALSE(camera.Start(QStringLiteral("videotestsrc ! fakesink"), &error));
    EXPECT_TRUE(error.contains("appsink")) << error.toStdString();

    // A sequence of pictures whose first is missing gives no frame: the pipeline's own error is told,
    // never a silent wait.
    QTemporaryDir dir;
    const QString pipeline =
        QStringLiteral("multifilesrc location=%1/img%03d.png ! pngdec ! videoconvert ! appsink").arg(dir.path());
    if (camera.Start(pipeline, &error)) {
        QImage frame;
        EXPECT_FALSE(camera.Frame(&frame, 3000, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("in time")) << "the missing file is named as the cause: " << error.toStdString();
}

TEST(FrameKeeper, WritesEachFrameBesideTheWorkbookWithTheHashOfItsBytes)
{
    QTemporaryDir dir;
    const QString folder = ImagesFolderFor(dir.filePath("panel20261231-1200-SN7.xlsx"));
    EXPECT_EQ(folder, dir.filePath("panel20261231-1200-SN7.images"));
    EXPECT_EQ(ImageFileName("R12"), "R12.jpg");
    EXPECT_EQ(ImageFileName("../U1"), ".._U1.jpg");
    EXPECT_EQ(ImageFileName(".."), "_...jpg");

    FrameKeeper keeper;
    QSignalSpy kept(&keeper, &FrameKeeper::Kept);
    QSignalSpy failed(&keeper, &FrameKeeper::Failed);
    keeper.Keep(7, Place(true, false, 1), folder, "D1");
    keeper.Keep(8, Place(true, true, 2), folder, "../D2");
    keeper.Keep(9, QImage(), folder, "D3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.count() + failed.count() == 3; }, 10000));
    ASSERT_EQ(kept.count(), 2);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toLongLong(), 9);
    for (const QList<QVariant> &k : kept) {
        QFile f(k.at(1).toString());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << k.at(1).toString().toStdString();
        EXPECT_TRUE(f.fileName().startsWith(folder + "/"));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), k.at(2).toString());
        EXPECT_EQ(QImage::fromData(bytes, "JPEG").size(), QSize(96, 64));
    }
    EXPECT_EQ(kept.at(0).at(0).toLongLong(), 7) << "in the order they were kept";
}

}  // namespace

// The part's reference drawing from a real board's design: its footprint as placed, pin 1 red
// and outlined, the other pads gold; nothing for a part the drawing lacks.
TEST(PartDrawing, ShowsTheFootprintAsPlacedWithPinOneMarked)
{
    const BoardDesignResult r = ReadBoardDesign(DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto count = [](const QImage &image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
        return n;
    };
    for (const char *part : {"D1", "U1", "LED1"}) {
        const QImage image = DrawPart(r.design.drawing, part, QSize(160, 160));
        ASSERT_FALSE(image.isNull()) << part;
        EXPECT_EQ(image.size(), QSize(160, 160));
        EXPECT_GT(count(image, qRgb(230, 40, 40)), 20) << part << ": pin 1";
        EXPECT_GT(count(image, qRgb(212, 175, 55)), 20) << part << ": the other pads";
        // Pin 1 is where the drawing has it: the red lies on the side of the pin-1 pad.
        const DrawingPrimitive *pin1 = nullptr, *other = nullptr;
        for (int i : r.design.drawing.OfReference(part)) {
            const DrawingPrimitive &p = r.design.drawing.Primitives()[static_cast<size_t>(i)];
            if (p.kind == DrawingKind::Pin1)
                pin1 = &p;
            else if (p.kind == DrawingKind::Pad && !other)
                other = &p;
        }
        ASSERT_TRUE(pin1 && other) << part;
        // Pin 1 is where the drawing has it, Y upwards: red beside gold as pin 1 is beside another pad.
        QPointF red, gold;
        int reds = 0, golds = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y) & 0xffffff;
                if (c == (qRgb(230, 40, 40) & 0xffffff)) {
                    red += QPointF(x, y);
                    ++reds;
                } else if (c == (qRgb(212, 175, 55) & 0xffffff)) {
                    gold += QPointF(x, y);
                    ++golds;
                }
            }
        const QPointF shown = red / reds - gold / golds;
        const QPointF board(pin1->x1 - other->x1, -(pin1->y1 - other->y1));
        EXPECT_GT(shown.x() * board.x() + shown.y() * board.y(), 0) << part;
    }
    EXPECT_TRUE(DrawPart(r.design.drawing, "NOPE9", QSize(160, 160)).isNull());
}
