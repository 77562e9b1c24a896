/*
 * Turns clicks, drags, wheel steps, shortcuts, the zoom trackbar and the origin dialog into one
 * view of the board map, and repaints the map from it. While m_bMapViewMoved is set, m_mapView
 * places the map; otherwise the zoom and offsets do. Handlers change this shared state first and
 * then call DrawBoardMap, which paints the image and hands it to the canvas. SetUpMap has to run
 * before them, because they use the overlay it creates. Loading or forgetting a drawing changes
 * the state without painting, so it shows at the next DrawBoardMap.
 */
#include "app/cinspectiondlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <cmath>

#include "map/mapcanvas.h"
#include "map/mapoverlay.h"

namespace {
// Each notch of the wheel zooms by this much.
constexpr double kWheelZoom = 1.25;
// How long the status line tells something.
constexpr int kStatusMs = 6000;
}

// The overlay copies the canvas's geometry once, here, so the canvas must already have its place.
void CInspectionDlg::SetUpMap()
{
    m_ctlMapOverlay = new MapOverlay(this);
    m_ctlMapOverlay->setGeometry(m_ctlMapCanvas->geometry());
    m_ctlMapOverlay->raise();
    connect(m_ctlMapOverlay, &MapOverlay::Clicked, this, [this](QPoint p) { RunHandler([=] { OnMapClicked(p); }); });
    connect(m_ctlMapOverlay, &MapOverlay::Dragged, this, [this](QPoint d) { RunHandler([=] { OnMapDragged(d); }); });
    connect(m_ctlMapOverlay, &MapOverlay::Wheeled, this,
            [this](QPoint p, double steps) { RunHandler([=] { OnMapWheeled(p, steps); }); });
    // QComboBox emits activated for the user's choice only, so the setCurrentIndex in SetMapSide
    // does not come back here. Both places must keep the same numbering: 1 top, 2 bottom, 0 both.
    connect(m_ctlMapOverlay->m_comboSide, &QComboBox::activated, this, [this](int index) {
        RunHandler([=] { SetMapSide(index == 1 ? DrawingSide::Top : index == 2 ? DrawingSide::Bottom : DrawingSide::Both); });
    });
    connect(m_ctlMapOverlay->m_btnFit, &QPushButton::clicked, this, [this] { RunHandler([this] { OnFitMap(); }); });
    auto *side = new QShortcut(QKeySequence(Qt::Key_F6), this);
    side->setObjectName(QStringLiteral("MapSideKey"));
    connect(side, &QShortcut::activated, this, [this] { RunHandler([this] { OnMapSide(); }); });
    auto *fit = new QShortcut(QKeySequence(Qt::Key_F7), this);
    fit->setObjectName(QStringLiteral("MapFitKey"));
    connect(fit, &QShortcut::activated, this, [this] { RunHandler([this] { OnFitMap(); }); });
}

// The mirroring is set on every call, whichever source gave the view, so a change of side needs no
// update of m_mapView.
MapView CInspectionDlg::CurrentMapView(QSize mapSize) const
{
    MapView v = m_bMapViewMoved ? m_mapView : ViewOfPlacement(MapPlacement{m_nZoom, m_nOffsetX, m_nOffsetY}, mapSize);
    v.mirrored = m_mapSide == DrawingSide::Bottom;
    v.mirrorAt = m_fMirrorAt;
    return v;
}

// Takes the size of the image last painted, not the canvas's present size, so that a clicked pixel
// is matched with the markers as drawn.
MarkerLayout CInspectionDlg::CurrentMapLayout() const
{
    const QSize size = m_mapPainter.Image().size();
    return MarkerLayout::View(CurrentMapView(size), size, m_mapSide);
}

void CInspectionDlg::DrawBoardMap()
{
    const QSize size = MapSizeFor(m_ctlMapCanvas->size());
    m_mapPainter.Resize(size);
    // A new current row outside the map: the map moves to show it.
    if (m_nCurRow != m_nFollowedRow) {
        // Noted before the tests below, so each change of row is followed at most once; otherwise
        // a drag that moves the row out of the window would be undone by its own repaint.
        m_nFollowedRow = m_nCurRow;
        // The last row is m_nRowCount - 2: a count of 5 means rows 0 to 3.
        const bool loaded = m_bFileOpen && m_nCurRow >= 0 && m_nCurRow <= m_nRowCount - 2 && m_nCurRow < m_table.Capacity();
        if (loaded && m_ctlMapOverlay->m_checkFollow->isChecked()) {
            const MarkerLayout layout = MarkerLayout::View(CurrentMapView(size), size, m_mapSide);
            const ComponentRow &row = m_table.Row(m_nCurRow);
            const double x = TextToNumber(row.x), y = TextToNumber(row.y);
            qint64 sx = 0, sy = 0;
            // Centre gives the pixel position even when it returns false for a marker outside the
            // window, and FollowView needs that position. A row on the hidden side or without
            // finite coordinates does not move the map, nor does one 100000000 pixels or more
            // away.
            if (std::isfinite(x) && std::isfinite(y) && layout.Shows(row) && !layout.Centre(row, &sx, &sy)
                && std::abs(sx) < 100000000 && std::abs(sy) < 100000000) {
                if (const auto moved = FollowView(CurrentMapView(size), sx, sy, size)) {
                    m_bMapFitted = false;
                    m_mapView = *moved;
                    m_bMapViewMoved = true;
                }
            }
        }
    }
    // The layout is built again because following the row may have replaced the view.
    m_mapPainter.Paint(m_table, m_nRowCount, m_nCurRow, MarkerLayout::View(CurrentMapView(size), size, m_mapSide));
    ++m_nMapDrawings;
    m_ctlMapCanvas->ShowImage(&m_mapPainter.Image());
    m_ctlConnectLcr->setEnabled(false);
}

void CInspectionDlg::OnHScroll()
{
    m_bMapFitted = false;
    m_nZoom = m_ctlZoom->value();
    // The trackbar places the map again.
    m_bMapViewMoved = false;
    DrawBoardMap();
}

int CInspectionDlg::RunOriginDialog() { return m_dlgOrigin.exec(); }

// On cancel the offsets and a moved view stay as they were.
void CInspectionDlg::OnOriginSetting()
{
    m_dlgOrigin.m_nX = m_nOffsetX;
    m_dlgOrigin.m_nY = m_nOffsetY;
    if (RunOriginDialog() == QDialog::Accepted) {
        UpdateData(true);
        m_nOffsetX = m_dlgOrigin.m_nX;
        m_nOffsetY = m_dlgOrigin.m_nY;
        m_bMapViewMoved = false;
        m_bMapFitted = false;
    }
    DrawBoardMap();
}

void CInspectionDlg::OnMapSide()
{
    SetMapSide(m_mapSide == DrawingSide::Both  ? DrawingSide::Top
               : m_mapSide == DrawingSide::Top ? DrawingSide::Bottom
                                               : DrawingSide::Both);
}

void CInspectionDlg::SetMapSide(DrawingSide side)
{
    m_mapSide = side;
    // Keeps the box in step when the side came from the F6 key.
    m_ctlMapOverlay->m_comboSide->setCurrentIndex(side == DrawingSide::Top ? 1 : side == DrawingSide::Bottom ? 2 : 0);
    // The bottom turns over about the board's middle, so it stays where the board was.
    m_fMirrorAt = MirrorAxis(m_table, m_bFileOpen ? m_nRowCount : 1, &m_drawing).value_or(0);
    DrawBoardMap();
}

// With no file open a row count of 1 gives the empty range 0 to -1, so the drawing alone sets the
// box.
void CInspectionDlg::OnFitMap()
{
    const QSize size = MapSizeFor(m_ctlMapCanvas->size());
    const auto box = BoardBox(m_table, m_bFileOpen ? m_nRowCount : 1, &m_drawing, m_mapSide);
    if (!box)
        return; // nothing to fit
    // Fits to the part the canvas shows, not the whole map, which can be larger.
    m_mapView = FitView(CurrentMapView(size), *box, VisibleMapSize());
    m_bMapViewMoved = true;
    m_bMapFitted = true;
    DrawBoardMap();
}

void CInspectionDlg::OnMapClicked(QPoint pixel)
{
    if (!m_bFileOpen)
        return;
    const int row = RowAtPixel(m_table, m_nRowCount, CurrentMapLayout(), pixel, &m_drawing);
    if (row < 0)
        return;
    // As a click in the list does, with the list's selection following.
    m_nCurRow = row;
    ShowCurrentRow();
}

// Starts from the current view, so the first drag continues from the trackbar's placement instead
// of an old m_mapView.
void CInspectionDlg::OnMapDragged(QPoint delta)
{
    m_bMapFitted = false;
    const QSize size = m_mapPainter.Image().size();
    m_mapView = Panned(CurrentMapView(size), delta);
    m_bMapViewMoved = true;
    DrawBoardMap();
}

void CInspectionDlg::OnMapWheeled(QPoint pixel, double steps)
{
    m_bMapFitted = false;
    const QSize size = m_mapPainter.Image().size();
    // Two steps zoom by 1.25 * 1.25 = 1.5625 and minus one by 0.8, so a notch in and a notch out
    // cancel.
    m_mapView = ZoomedAbout(CurrentMapView(size), pixel, std::pow(kWheelZoom, steps));
    m_bMapViewMoved = true;
    DrawBoardMap();
}

// Needs the table and m_nRowCount already loaded, since the references, axis and box come from
// them.
void CInspectionDlg::LoadBoardDrawing()
{
    m_drawing.Clear();
    m_strDrawingProblem.clear();
    int rows = 0;
    std::optional<std::vector<CellValue>> cells;
    try {
        cells = m_link->SheetCells(kDrawingSheetName, kDrawingColumnCount, &rows);
    } catch (const SheetError &e) {
        // The components are loaded: the workbook opens without its drawing.
        m_strDrawingProblem = tr("The workbook's sheet \"%1\" could not be read: %2\nThe map shows the components alone.")
                                  .arg(kDrawingSheetName, e.Description());
    }
    int skipped = 0;
    // Without cells the problem text stays as it is: the read error's, or empty.
    if (cells && !DrawingFromCells(*cells, rows, &m_drawing, &skipped))
        m_strDrawingProblem = tr("The workbook's sheet \"%1\" is no board drawing: its first row is not \"%2\". The map "
                                 "shows the components alone.")
                                  .arg(kDrawingSheetName, QStringList(std::begin(kDrawingColumns), std::end(kDrawingColumns)).join(QStringLiteral(", ")));
    else if (skipped > 0)
        m_strDrawingProblem = tr("%1 rows of the workbook's sheet \"%2\" are no primitive of a board drawing; the map "
                                 "leaves them out.")
                                  .arg(skipped)
                                  .arg(kDrawingSheetName);
    // The painter keeps this pointer until it is set again, so m_drawing must outlive that use.
    m_mapPainter.SetDrawing(&m_drawing, ListedReferences(m_table, m_nRowCount));
    // The axis comes before the fit, because CurrentMapView copies it into the view given to
    // FitView.
    if (const auto axis = MirrorAxis(m_table, m_nRowCount, &m_drawing))
        m_fMirrorAt = *axis;
    if (!m_drawing.IsEmpty()) {
        // A board with its drawing opens fitted to the map.
        const QSize size = MapSizeFor(m_ctlMapCanvas->size());
        if (const auto box = BoardBox(m_table, m_nRowCount, &m_drawing, m_mapSide)) {
            m_mapView = FitView(CurrentMapView(size), *box, VisibleMapSize());
            m_bMapViewMoved = true;
            m_bMapFitted = true;
        }
    }
}

void CInspectionDlg::ForgetBoardDrawing()
{
    m_bMapFitted = false;
    m_drawing.Clear();
    m_mapPainter.SetDrawing(nullptr, {});
    m_bMapViewMoved = false;
    // No row has index -1, so the next workbook's first current row counts as new even if its
    // index is the same.
    m_nFollowedRow = -1;
}

void CInspectionDlg::ShowStatus(const QString &text) { m_ctlMapOverlay->ShowStatus(text, kStatusMs); }

QSize CInspectionDlg::VisibleMapSize() const
{
    // The part of the map the canvas shows: the whole map once the canvas is as large as it.
    const QSize canvas = m_ctlMapCanvas->size() - QSize(3, 2);
    // A canvas of 803 x 602 shows at most 800 x 600; the lower bound of 1 x 1 keeps a tiny canvas
    // from giving a zero or negative size.
    return MapSizeFor(m_ctlMapCanvas->size()).boundedTo(canvas.expandedTo(QSize(1, 1)));
}
