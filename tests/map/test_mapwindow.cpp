#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

#include "app/windowlayout.h"

#include "map/mapcanvas.h"
#include "map/mapoverlay.h"
#include "res/resource.h"
#include "testdlg.h"

namespace {

// A board of four parts: two on top, one on the bottom and one far off the map at the start;
// U1 has a footprint in the drawing and no marker near its pad's end.
const std::vector<std::vector<QString>> kRows = {
    {"R1", "-100", "50", "T", "4.7", "4.5", "5.5", "kohm"},
    {"C2", "-90", "40", "B", "100", "90", "110", "nF"},
    {"U1", "-60", "60", "T", "", "", "", ""},
    {"L9", "-400", "300", "T", "10", "8", "12", "uH"},
};

class MapWindow : public ::testing::Test {
protected:
    TestDlg dlg;

    void SetUp() override
    {
        // At the template's size, whatever room the test's screen has.
        dlg.resize(1281, 834);
        ASSERT_TRUE(ShowActive(dlg));
        FillRows(dlg, kRows);
        DrawingPrimitive pad;
        pad.kind = DrawingKind::Pad;
        pad.side = DrawingSide::Top;
        pad.reference = "U1";
        pad.x1 = -60;
        pad.y1 = 60;
        pad.x2 = 12;
        pad.y2 = 4;
        pad.text = "rect";
        dlg.m_drawing.Add(pad);
        dlg.m_mapPainter.SetDrawing(&dlg.m_drawing, ListedReferences(dlg.m_table, dlg.m_nRowCount));
        dlg.DrawBoardMap();
    }
    void TearDown() override { dlg.m_bFileOpen = false; }

    MarkerLayout Layout() const { return dlg.CurrentMapLayout(); }
    // Where a row's marker is now; false when it is not drawn.
    bool Marker(int row, QPoint *at = nullptr)
    {
        qint64 sx = 0, sy = 0;
        const bool shown = Layout().Shows(dlg.m_table.Row(row)) && Layout().Centre(dlg.m_table.Row(row), &sx, &sy);
        if (at)
            *at = QPoint(static_cast<int>(sx), static_cast<int>(sy));
        return shown;
    }
    QWidget *Overlay() { return dlg.m_ctlMapOverlay; }
    QRgb Pixel(QPoint p) { return dlg.m_mapPainter.Image().pixel(p); }
};

TEST_F(MapWindow, F6ShowsTopThenBottomMirroredThenBothAgain)
{
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F7); // the whole board on the map
    QPoint r1, c2;
    ASSERT_TRUE(Marker(0, &r1));
    ASSERT_TRUE(Marker(1, &c2));
    EXPECT_EQ(dlg.m_ctlMapOverlay->m_comboSide->currentText(), "Both");
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F6);
    EXPECT_EQ(dlg.m_mapSide, DrawingSide::Top);
    EXPECT_EQ(dlg.m_ctlMapOverlay->m_comboSide->currentText(), "Top");
    EXPECT_TRUE(Marker(0));
    EXPECT_FALSE(Marker(1));
    EXPECT_NE(Pixel(c2 + QPoint(-2, 0)), StyleOf(MarkerKind::NotMeasured).penColor.rgb());
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F6);
    EXPECT_EQ(dlg.m_mapSide, DrawingSide::Bottom);
    EXPECT_FALSE(Marker(0));
    QPoint mirrored;
    ASSERT_TRUE(Marker(1, &mirrored));
    // Seen from below, about the board's middle: C2 (X -90, right of R1) is drawn left of where
    // it was, as far left of the middle as it was right of it.
    const double middle = dlg.m_fMirrorAt;
    EXPECT_NEAR(middle, (-400 + -60) / 2.0, 1e-9); // no outline: L9 to U1, the positions' middle
    EXPECT_LT(mirrored.x(), c2.x());
    EXPECT_EQ(mirrored.y(), c2.y());
    EXPECT_EQ(Pixel(mirrored + QPoint(-2, 0)), StyleOf(MarkerKind::NotMeasured).penColor.rgb());
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F6);
    EXPECT_EQ(dlg.m_mapSide, DrawingSide::Both);
    ASSERT_TRUE(Marker(1, &mirrored));
    EXPECT_EQ(mirrored, c2);
}

// A board with its outline, and U1's courtyard sticking out 20 mm past it on the right: seen
// from below, the outline lies where it lay, its left edge where its right edge was.
TEST_F(MapWindow, TheBottomTurnsOverAboutTheOutlinesMiddleWhateverSticksOutOfIt)
{
    const double left = -420, right = -40, bottom = 30, top = 320;
    const auto edge = [&](double x1, double y1, double x2, double y2) {
        DrawingPrimitive e;
        e.kind = DrawingKind::Edge;
        e.x1 = x1;
        e.y1 = y1;
        e.x2 = x2;
        e.y2 = y2;
        e.width = 0.2;
        dlg.m_drawing.Add(e);
    };
    edge(left, bottom, right, bottom);
    edge(right, bottom, right, top);
    edge(right, top, left, top);
    edge(left, top, left, bottom);
    DrawingPrimitive courtyard;
    courtyard.kind = DrawingKind::Line;
    courtyard.side = DrawingSide::Top;
    courtyard.reference = "U1";
    courtyard.x1 = -60;
    courtyard.y1 = 60;
    courtyard.x2 = right + 20;
    courtyard.y2 = 60;
    courtyard.width = 0.05;
    dlg.m_drawing.Add(courtyard);
    dlg.m_mapPainter.SetDrawing(&dlg.m_drawing, ListedReferences(dlg.m_table, dlg.m_nRowCount));
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F7);
    const MapView both = dlg.CurrentMapView(dlg.m_mapPainter.Image().size());
    ASSERT_FALSE(both.mirrored);
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F6);
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F6);
    ASSERT_EQ(dlg.m_mapSide, DrawingSide::Bottom);
    EXPECT_DOUBLE_EQ(dlg.m_fMirrorAt, (left + right) / 2);
    const MapView below = dlg.CurrentMapView(dlg.m_mapPainter.Image().size());
    ASSERT_TRUE(below.mirrored);
    EXPECT_NEAR(below.Pixel(QPointF(left, bottom)).x(), both.Pixel(QPointF(right, bottom)).x(), 1e-6);
    EXPECT_NEAR(below.Pixel(QPointF(right, bottom)).x(), both.Pixel(QPointF(left, bottom)).x(), 1e-6);
    // C2, on the bottom, is drawn as far left of the middle as it lies right of it.
    QPoint c2;
    ASSERT_TRUE(Marker(1, &c2));
    EXPECT_NEAR(c2.x(), both.X((left + right) - -90), 1);
}

TEST_F(MapWindow, F7FitsTheWholeBoardAndTheTrackbarPlacesTheMapAgain)
{
    EXPECT_FALSE(Marker(3)); // L9 is off the map at zoom 5
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F7);
    EXPECT_TRUE(dlg.m_bMapViewMoved);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(Marker(row)) << row;
    // The board (346 mm wide with U1's pad, 260 mm high) fills the fitted window's height.
    EXPECT_NEAR((300.0 - 40.0) * dlg.m_mapView.scale, kMapHeight - 43 - 18, 1);
    EXPECT_LT((-54.0 - -400.0) * dlg.m_mapView.scale, kMapWidth - 95 - 14);
    // The Fit button does the same; the trackbar goes back to its own placement.
    dlg.m_ctlZoom->setValue(4);
    EXPECT_FALSE(dlg.m_bMapViewMoved);
    EXPECT_FALSE(Marker(3));
    QTest::mouseClick(dlg.m_ctlMapOverlay->m_btnFit, Qt::LeftButton);
    EXPECT_TRUE(Marker(3));
    EXPECT_EQ(dlg.m_nZoom, 4);
}

TEST_F(MapWindow, AFittedMapIsFittedAgainWhenTheWindowIsResizedAndAMovedOneIsNot)
{
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_F7);
    const double fitted = dlg.m_mapView.scale;
    // Larger: the board fills the larger map.
    dlg.resize(1281 + 300, 834 + 300);
    QApplication::processEvents();
    EXPECT_GT(dlg.m_mapView.scale, fitted * 1.2);
    EXPECT_NEAR((300.0 - 40.0) * dlg.m_mapView.scale, dlg.m_mapPainter.Image().height() - 43 - 18, 2);
    // As small as the window goes: the board stays whole in the part of the map on screen.
    dlg.resize(kLeastWindowSize);
    QApplication::processEvents();
    EXPECT_LT(dlg.m_mapView.scale, fitted);
    for (int row = 0; row < 4; ++row) {
        QPoint at;
        ASSERT_TRUE(Marker(row, &at)) << row;
        EXPECT_TRUE(QRect(QPoint(0, 0), dlg.m_ctlMapCanvas->size()).contains(at)) << row << " " << at.x() << "," << at.y();
    }
    // Once panned by the operator, a resize leaves the view alone.
    const double small = dlg.m_mapView.scale;
    dlg.OnMapDragged(QPoint(20, 0));
    dlg.resize(1281 + 300, 834 + 300);
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_mapView.scale, small);
}

TEST_F(MapWindow, TheMapFollowsTheCurrentRowOutOfIt)
{
    dlg.m_nCurRow = 2;
    dlg.ShowRow();
    dlg.DrawBoardMap();
    EXPECT_FALSE(Marker(3));
    // Down to L9, off the map: the map moves to show it in the middle.
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    QPoint l9;
    ASSERT_TRUE(Marker(3, &l9));
    EXPECT_NEAR(l9.x(), (kMapWidth - 30) / 2, 1);
    EXPECT_NEAR(l9.y(), (kMapHeight - 30) / 2, 1);
    EXPECT_EQ(dlg.m_mapView.scale, 5);
    // Up to U1, now off the map the other way: it follows again.
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Up);
    EXPECT_EQ(dlg.m_nCurRow, 2);
    QPoint u1;
    ASSERT_TRUE(Marker(2, &u1));
    EXPECT_NEAR(u1.x(), (kMapWidth - 30) / 2, 1);
    // A row on the map as it is: nothing moves.
    const MapView before = dlg.m_mapView;
    dlg.m_nCurRow = 3;
    dlg.m_strLocation = "U1";
    dlg.LookUpLocation();
    EXPECT_EQ(dlg.m_nCurRow, 2);
    EXPECT_EQ(dlg.m_mapView, before);
    // Without Follow the map stays where the trackbar puts it.
    dlg.m_ctlMapOverlay->m_checkFollow->setChecked(false);
    dlg.m_ctlZoom->setValue(6);
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    EXPECT_FALSE(Marker(3));
}

TEST_F(MapWindow, TheWheelZoomsAboutThePointerAndDraggingPans)
{
    QPoint r1;
    ASSERT_TRUE(Marker(0, &r1));
    const QPointF under = Layout().ViewOnScreen().Board(r1);
    QWheelEvent wheel(r1, Overlay()->mapToGlobal(r1), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Overlay(), &wheel);
    EXPECT_NEAR(dlg.m_mapView.scale, 5 * 1.25 * 1.25, 1e-9);
    const QPointF after = Layout().ViewOnScreen().Pixel(under);
    EXPECT_NEAR(after.x(), r1.x(), 1.0);
    EXPECT_NEAR(after.y(), r1.y(), 1.0);
    EXPECT_EQ(dlg.m_nZoom, 5); // the trackbar's zoom is its own

    const MapView before = dlg.m_mapView;
    QTest::mousePress(Overlay(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(Overlay(), QPoint(430, 310));
    QTest::mouseMove(Overlay(), QPoint(470, 280));
    QTest::mouseRelease(Overlay(), Qt::LeftButton, Qt::NoModifier, QPoint(470, 280));
    EXPECT_EQ(dlg.m_mapView.originX, before.originX + 70);
    EXPECT_EQ(dlg.m_mapView.originY, before.originY - 20);
    EXPECT_EQ(dlg.m_nCurRow, 0); // a drag picks nothing
}

TEST_F(MapWindow, AClickOnAMarkerOrAFootprintMakesItsRowCurrent)
{
    QPoint c2, u1;
    ASSERT_TRUE(Marker(1, &c2));
    ASSERT_TRUE(Marker(2, &u1));
    const int drawn = dlg.m_nMapDrawings;
    QTest::mouseClick(Overlay(), Qt::LeftButton, Qt::NoModifier, c2 + QPoint(1, -1));
    EXPECT_EQ(dlg.m_nCurRow, 1);
    EXPECT_EQ(dlg.m_ctlLocation->text(), "C2");
    EXPECT_EQ(dlg.m_ctlComponentList->currentIndex().row(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    EXPECT_GT(dlg.m_nMapDrawings, drawn);
    // U1's pad reaches 6 mm (30 pixels) right of its marker.
    QTest::mouseClick(Overlay(), Qt::LeftButton, Qt::NoModifier, u1 + QPoint(25, 0));
    EXPECT_EQ(dlg.m_nCurRow, 2);
    EXPECT_EQ(dlg.m_ctlLocation->text(), "U1");
    // Nothing there: nothing changes.
    QTest::mouseClick(Overlay(), Qt::LeftButton, Qt::NoModifier, u1 + QPoint(0, 100));
    EXPECT_EQ(dlg.m_nCurRow, 2);
    // No workbook: no row is picked.
    dlg.m_bFileOpen = false;
    QTest::mouseClick(Overlay(), Qt::LeftButton, Qt::NoModifier, c2);
    EXPECT_EQ(dlg.m_nCurRow, 2);
}

TEST_F(MapWindow, TheLegendTellsTheMarkerColoursAndTheCurrentLabelIsYellow)
{
    const QString legend = dlg.m_ctlMapOverlay->m_legend->text();
    for (const char *text : {"OK", "NG", "not measured", "current", "#00ff00", "#ff0000", "#fafa37", "#ffff00"})
        EXPECT_TRUE(legend.contains(text)) << text;
    EXPECT_EQ(StyleOf(MarkerKind::Current).textColor, QColor(255, 255, 0));
    EXPECT_NE(StyleOf(MarkerKind::Current).textColor, StyleOf(MarkerKind::Ng).textColor);
    // The map's controls take no focus from the operator's fields.
    for (QWidget *w : std::initializer_list<QWidget *>{dlg.m_ctlMapOverlay->m_comboSide, dlg.m_ctlMapOverlay->m_btnFit,
                                                         dlg.m_ctlMapOverlay->m_checkFollow})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
}

TEST_F(MapWindow, AResizedWindowGivesTheListAndTheMapTheRoom)
{
    const QRect list = dlg.m_ctlComponentList->geometry(), map = dlg.m_ctlMapCanvas->geometry();
    const QRect open = dlg.m_ctlOpenFile->geometry(), value = dlg.m_ctlActValue->geometry();
    const QRect zoom = dlg.m_ctlZoom->geometry();
    dlg.resize(1281 + 300, 834 + 150);
    QApplication::processEvents();
    ASSERT_EQ(dlg.size(), QSize(1581, 984));
    EXPECT_EQ(dlg.m_ctlComponentList->geometry(), list.adjusted(0, 0, 300, 50));
    EXPECT_EQ(dlg.m_ctlMapCanvas->geometry(), map.adjusted(0, 50, 300, 150));
    EXPECT_EQ(dlg.m_ctlMapOverlay->geometry(), dlg.m_ctlMapCanvas->geometry());
    EXPECT_EQ(dlg.m_ctlOpenFile->geometry(), open.translated(300, 0));
    EXPECT_EQ(dlg.m_ctlActValue->geometry(), value.translated(0, 150));
    EXPECT_EQ(dlg.m_ctlZoom->geometry(), zoom.translated(0, 150));
    // The map fills its larger canvas, the origin 30 pixels in from the corner.
    EXPECT_EQ(dlg.m_mapPainter.Image().size(), QSize(1545, 765));
    EXPECT_EQ(dlg.m_ctlMapCanvas->Image(), &dlg.m_mapPainter.Image());
    EXPECT_EQ(Layout().ViewOnScreen().originX, 1545 - 30);
    // More rows show in the list.
    EXPECT_GT(dlg.m_ctlComponentList->viewport()->height(), list.height());
    // Never smaller than what a 1280 x 800 screen takes; the map gives up the room.
    dlg.resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(dlg.size(), kLeastWindowSize);
    EXPECT_EQ(dlg.m_ctlComponentList->geometry(), list.adjusted(0, 0, kLeastWindowSize.width() - 1281, 0));
    EXPECT_EQ(dlg.m_mapPainter.Image().size(), QSize(kMapWidth, kMapHeight));
}

TEST_F(MapWindow, TheResultFieldShowsTheVerdictOnGreenOrRed)
{
    auto *result = static_cast<QLineEdit *>(dlg.GetDlgItem(IDC_RESULT));
    struct {
        const char *verdict;
        QRgb background;
    } cases[] = {{"OK", kVerdictOkBackground}, {"NG", kVerdictNgBackground},
                 // a secondary value outside its limits follows the verdict
                 {"NG  D 0.31 > 0.1", kVerdictNgBackground}};
    for (const auto &c : cases) {
        dlg.m_strResult = c.verdict;
        dlg.UpdateData(false);
        const QImage shot = result->grab().toImage();
        // A corner of the field, away from the letters.
        EXPECT_EQ(shot.pixel(3, 3), c.background) << c.verdict;
        EXPECT_EQ(shot.pixel(shot.width() - 4, shot.height() - 4), c.background) << c.verdict;
        EXPECT_TRUE(result->styleSheet().contains("bold")) << c.verdict;
    }
    dlg.m_strResult.clear();
    dlg.UpdateData(false);
    EXPECT_TRUE(result->styleSheet().isEmpty());
}

TEST_F(MapWindow, TheListShowsVerdictsInColourAndScrollsToALookedUpRow)
{
    std::vector<std::vector<QString>> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({QStringLiteral("R%1").arg(i + 1), "-10", "10", "T", "1", "0", "2", "ohm", "1", "ohm",
                        i % 3 == 0 ? "OK" : i % 3 == 1 ? "NG" : ""});
    FillRows(dlg, many);
    const QModelIndex ok = dlg.m_listModel->index(0, 11), ng = dlg.m_listModel->index(1, 11), none = dlg.m_listModel->index(2, 11);
    EXPECT_EQ(ok.data(Qt::BackgroundRole).value<QBrush>().color().rgb(), kVerdictOkBackground);
    EXPECT_EQ(ng.data(Qt::BackgroundRole).value<QBrush>().color().rgb(), kVerdictNgBackground);
    EXPECT_EQ(ok.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    EXPECT_FALSE(none.data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(dlg.m_listModel->index(0, 10).data(Qt::BackgroundRole).isValid());

    dlg.m_strLocation = "r250"; // in another letter case
    dlg.LookUpLocation();
    EXPECT_EQ(dlg.m_nCurRow, 249);
    const QRect item = dlg.m_ctlComponentList->visualRect(dlg.m_listModel->index(249, 1));
    EXPECT_TRUE(dlg.m_ctlComponentList->viewport()->rect().contains(item)) << item.y();
}

TEST_F(MapWindow, ReportIsDisabledWithNoWorkbookOpen)
{
    QAction *report = dlg.findChild<QAction *>("ReportAction");
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isEnabled());
    FillRows(dlg, {}, false);
    EXPECT_FALSE(report->isEnabled());
    TestDlg fresh;
    EXPECT_FALSE(fresh.findChild<QAction *>("ReportAction")->isEnabled());
}

}  // namespace
