/*
 * Turns mouse events over the map into clicks, drag steps and wheel steps, and carries a bar of
 * controls and a timed status line. The map is not moved here: the signals give pixels of this
 * widget and leave the rest to whoever receives them. A left press starts the state that the move
 * and release handlers read, so a press ends either in drag steps or in a single click.
 */
#include "map/mapoverlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include "map/boardmap.h"

namespace {
// A press that moves less than this is a click, not a drag.
constexpr int kDragStart = 4;

// Both values go into one arg() call, so a percent sign in a translated text is not taken for a
// placeholder. Escaping keeps a "<" in it from being read as markup.
QString Swatch(const QColor &colour, const QString &text)
{
    return QStringLiteral("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
        .arg(colour.name(), text.toHtmlEscaped());
}
}

QString MapLegendHtml()
{
    return QStringList{Swatch(StyleOf(MarkerKind::Ok).penColor, MapOverlay::tr("OK")),
                       Swatch(StyleOf(MarkerKind::Ng).penColor, MapOverlay::tr("NG")),
                       Swatch(StyleOf(MarkerKind::NotMeasured).penColor, MapOverlay::tr("not measured")),
                       Swatch(StyleOf(MarkerKind::Current).penColor, MapOverlay::tr("current")),
                       Swatch(Dimmed(kPadColour), MapOverlay::tr("not in the list"))}
        .join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

MapOverlay::MapOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MapOverlay"));
    // Only its controls paint; the map shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("MapBar"));
    bar->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 6, 2);
    row->setSpacing(6);
    m_comboSide = new QComboBox(bar);
    m_comboSide->setObjectName(QStringLiteral("MapSide"));
    m_comboSide->addItems({tr("Both"), tr("Top"), tr("Bottom")});
    m_comboSide->setToolTip(tr("The side shown (F6); the bottom alone is drawn as seen from below"));
    m_btnFit = new QPushButton(tr("Fit"), bar);
    m_btnFit->setObjectName(QStringLiteral("MapFit"));
    m_btnFit->setToolTip(tr("Zoom and move the map so that the whole board fills it (F7)"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then press
    // Fit.
    m_btnFit->setAutoDefault(false);
    m_checkFollow = new QCheckBox(tr("Follow"), bar);
    m_checkFollow->setObjectName(QStringLiteral("MapFollow"));
    m_checkFollow->setToolTip(tr("Move the map to show the current component when it is outside"));
    m_checkFollow->setChecked(true);
    m_legend = new QLabel(MapLegendHtml(), bar);
    m_legend->setObjectName(QStringLiteral("MapLegend"));
    m_legend->setTextFormat(Qt::RichText);
    // The operator's keys stay with the fields: these are reached by mouse and by F6 and F7.
    for (QWidget *w : std::initializer_list<QWidget *>{m_comboSide, m_btnFit, m_checkFollow})
        w->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_comboSide);
    row->addWidget(m_btnFit);
    row->addWidget(m_checkFollow);
    row->addSpacing(8);
    row->addWidget(m_legend);
    // No layout holds the bar, so it gets its place and size by hand. Anchored at the top left, it
    // needs no move in resizeEvent.
    bar->move(2, 2);
    bar->adjustSize();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    m_status->setAutoFillBackground(true);
    m_status->setMargin(3);
    m_status->hide();
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    connect(m_statusTimer, &QTimer::timeout, m_status, &QLabel::hide);
}

void MapOverlay::ShowStatus(const QString &text, int ms)
{
    m_status->setText(text);
    m_status->adjustSize();
    // Needs the height adjustSize has just set: in an overlay 667 high, a label 20 high goes to y
    // = 645.
    m_status->move(2, height() - m_status->height() - 2);
    m_status->show();
    m_status->raise();
    // Starting a running timer restarts it, so a text that replaces another gets its own full
    // time.
    m_statusTimer->start(ms);
}

void MapOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_status->isVisible())
        m_status->move(2, height() - m_status->height() - 2);
}

void MapOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    m_pressAt = m_lastAt = event->position().toPoint();
}

void MapOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // Counts only until the drag begins: (2, 1) from the press is 3 and still a click, (2, 2) is 4
    // and a drag.
    if (!m_dragging && (at - m_pressAt).manhattanLength() < kDragStart)
        return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // At the first step m_lastAt is still the press point, so the pixels held back by the
    // threshold are not lost: pressed at (100, 100) and first past it at (103, 102), the step is
    // (3, 2).
    const QPoint delta = at - m_lastAt;
    m_lastAt = at;
    if (!delta.isNull())
        emit Dragged(delta);
}

void MapOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        return;
    }
    emit Clicked(event->position().toPoint());
}

void MapOverlay::wheelEvent(QWheelEvent *event)
{
    // One notch of a wheel is 120; touchpads send less at a time.
    const double steps = event->angleDelta().y() / 120.0;
    // Zero for a purely horizontal scroll, which is not reported; a delta of 60 gives half a step.
    if (steps != 0)
        emit Wheeled(event->position().toPoint(), steps);
    event->accept();
}
