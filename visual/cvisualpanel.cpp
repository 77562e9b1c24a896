/*
 * Shows a part's drawing beside the live camera picture, polling the camera from a timer. Tick
 * keeps the latest frame in m_frame and refreshes picture and hint from it; ShowPart changes the
 * part and works out the hint again from that same frame. AskClick arms a single click, which
 * eventFilter converts from label to frame coordinates and emits as Clicked.
 */
#include "visual/cvisualpanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr int kDrawingSize = 160;
}

CVisualPanel::CVisualPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("visualPanel"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    m_ctlDrawing = new QLabel(this);
    m_ctlDrawing->setObjectName(QStringLiteral("visualDrawing"));
    m_ctlDrawing->setFixedSize(kDrawingSize, kDrawingSize);
    m_ctlDrawing->setAlignment(Qt::AlignCenter);
    m_ctlPicture = new QLabel(this);
    m_ctlPicture->setObjectName(QStringLiteral("visualPicture"));
    m_ctlPicture->setFixedSize(kPictureWidth, kPictureHeight);
    m_ctlPicture->setAlignment(Qt::AlignCenter);
    m_ctlPicture->setText(tr("No camera"));
    // QLabel has no click signal, so presses on the picture are caught in eventFilter.
    m_ctlPicture->installEventFilter(this);
    m_ctlCheck = new QLabel(this);
    m_ctlCheck->setObjectName(QStringLiteral("visualCheck"));
    m_ctlHint = new QLabel(this);
    m_ctlHint->setObjectName(QStringLiteral("visualHint"));
    QFont big = m_ctlHint->font();
    // The point size is -1 for a font set in pixels; then the pixel size is doubled instead.
    if (big.pointSize() > 0)
        big.setPointSize(big.pointSize() * 2);
    else
        big.setPixelSize(std::max(1, big.pixelSize()) * 2);
    big.setBold(true);
    m_ctlHint->setFont(big);
    m_ctlHint->setStyleSheet(QStringLiteral("color: #c00000"));
    m_btnAlign = new QPushButton(tr("Line up the camera"), this);
    m_btnAlign->setObjectName(QStringLiteral("visualAlign"));
    m_btnAlign->setFocusPolicy(Qt::NoFocus);
    connect(m_btnAlign, &QPushButton::clicked, this, &CVisualPanel::AlignRequested);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_ctlDrawing, 0, 0, Qt::AlignTop);
    grid->addWidget(m_ctlPicture, 0, 1);
    grid->addWidget(m_ctlHint, 0, 2, Qt::AlignTop);
    grid->addWidget(m_ctlCheck, 1, 0, 1, 2);
    grid->addWidget(m_btnAlign, 1, 2);
    connect(&m_timer, &QTimer::timeout, this, &CVisualPanel::Tick);
}

CVisualPanel::~CVisualPanel()
{
    m_timer.stop();
    m_camera.Stop();
}

bool CVisualPanel::StartCamera(const QString &pipeline, QString *error)
{
    m_camera.Stop();
    // An empty error means the text asked for no camera, so no reason is shown.
    if (!m_camera.Start(pipeline, error)) {
        m_ctlPicture->setText(error->isEmpty() ? tr("No camera") : tr("No camera: %1").arg(*error));
        return false;
    }
    // 66 ms gives about 15 polls a second.
    m_timer.start(66);
    return true;
}

void CVisualPanel::ShowPart(const QString &location, const QString &checkText, const QImage &drawing)
{
    // The pixmap goes first because setting either pixmap or text replaces the label's other
    // content.
    m_ctlDrawing->setPixmap(drawing.isNull() ? QPixmap() : QPixmap::fromImage(drawing));
    if (drawing.isNull())
        m_ctlDrawing->setText(tr("No drawing of %1").arg(location));
    m_ctlCheck->setText(checkText.isEmpty() ? location
                                            : tr("%1: %2. Y or Enter: OK, N: NG").arg(location, checkText));
    // The old part's hint must not stand beside the new part. The hint function gets only the
    // frame, so the caller has to switch its current row before calling ShowPart.
    m_ctlHint->clear();
    if (m_hintFor && !m_frame.isNull())
        m_ctlHint->setText(m_hintFor(m_frame));
}

void CVisualPanel::AskClick(const QString &prompt)
{
    m_bClicking = true;
    m_ctlCheck->setText(prompt);
}

void CVisualPanel::Tick()
{
    QImage frame;
    QString error;
    // A timeout of 0 keeps the poll from blocking the interface. The text compared below must
    // match the one in CameraPipeline::Frame word for word, or the first poll without a new frame
    // would stop the timer.
    if (!m_camera.Frame(&frame, 0, &error)) {
        // No new frame yet is no fault; a stream that ended or failed is.
        if (!error.isEmpty() && error != QLatin1String("no picture came in time")) {
            m_timer.stop();
            m_ctlPicture->setText(tr("No camera: %1").arg(error));
        }
        return;
    }
    if (frame.isNull() || frame.cacheKey() == m_frame.cacheKey())
        return;
    m_frame = frame;
    ++m_frames;
    m_ctlPicture->setPixmap(QPixmap::fromImage(
        frame.scaled(m_ctlPicture->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
    if (m_hintFor)
        m_ctlHint->setText(m_hintFor(frame));
}

bool CVisualPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ctlPicture && event->type() == QEvent::MouseButtonPress && m_bClicking && !m_frame.isNull()) {
        // The label shows the frame scaled into its middle: back to the frame's pixels.
        const QPointF at = static_cast<QMouseEvent *>(event)->position();
        // A 640x360 frame in the 320x240 label is shown at 320x180 with its origin at (0, 30) and
        // k = 2, so a press at (100, 50) becomes pixel (200, 40).
        const QSizeF shown = QSizeF(m_frame.size()).scaled(m_ctlPicture->size(), Qt::KeepAspectRatio);
        const QPointF origin((m_ctlPicture->width() - shown.width()) / 2, (m_ctlPicture->height() - shown.height()) / 2);
        const double k = m_frame.width() / shown.width();
        // Disarmed before the signal because a directly connected slot may call AskClick for the
        // next part; clearing the flag afterwards would cancel that request.
        m_bClicking = false;
        emit Clicked((at - origin) * k);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
