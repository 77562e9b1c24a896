#include "app/cinspectiondlg.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "judge/judgement.h"
#include "judge/textnumber.h"
#include "map/mapcanvas.h"
#include "visual/camerasettings.h"
#include "visual/checkkind.h"
#include "visual/cvisualpanel.h"
#include "visual/parthint.h"
#include "visual/partdrawing.h"

namespace {
QImage Grey(const QImage &image) { return image.convertToFormat(QImage::Format_Grayscale8); }
}  // namespace

QString CInspectionDlg::ReasonCaption(VisualReason reason)
{
    switch (reason) {
    case VisualReason::Reversed: return tr("reversed");
    case VisualReason::Missing: return tr("missing");
    case VisualReason::FittedButShouldNot: return tr("fitted but should not be");
    case VisualReason::WrongMarking: return tr("wrong marking");
    case VisualReason::Damaged: return tr("damaged");
    case VisualReason::Other: return tr("other: text");
    }
    return QString();
}

QString CInspectionDlg::CheckCaption(const CheckKind &kind)
{
    switch (kind.visual) {
    case VisualCheck::Polarity: return kind.value ? tr("value and polarity") : tr("polarity");
    case VisualCheck::Presence: return tr("presence");
    case VisualCheck::Absent: return tr("must not be fitted");
    case VisualCheck::Marking: return tr("marking");
    case VisualCheck::None: break;
    }
    return QString();
}

bool CInspectionDlg::ChooseReason(VisualCheck check, QString *reason)
{
    const QList<VisualReason> reasons = ReasonsFor(check);
    QStringList captions;
    for (VisualReason r : reasons)
        captions << ReasonCaption(r);
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("visualReason"));
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setLabelText(tr("Why is %1 NG?").arg(m_table.Row(m_nCurRow).loc));
    box.setComboBoxItems(captions);
    box.setComboBoxEditable(false);
    ++m_nBoxesOpen;
    const bool ok = box.exec() == QDialog::Accepted;
    --m_nBoxesOpen;
    if (!ok)
        return false;
    const VisualReason chosen = reasons.value(static_cast<int>(captions.indexOf(box.textValue())), VisualReason::Other);
    QString words;
    if (chosen == VisualReason::Other) {
        QInputDialog text(this);
        text.setObjectName(QStringLiteral("visualReasonText"));
        text.setWindowTitle(QCoreApplication::applicationName());
        text.setLabelText(tr("What is wrong with %1?").arg(m_table.Row(m_nCurRow).loc));
        ++m_nBoxesOpen;
        const bool given = text.exec() == QDialog::Accepted;
        --m_nBoxesOpen;
        if (!given)
            return false;
        words = text.textValue();
    }
    *reason = VisualReasonText(chosen, words);
    return true;
}

void CInspectionDlg::ShowVisualRow()
{
    if (!m_bFileOpen || m_table.columns.check == 0) {
        if (m_visualPanel)
            m_visualPanel->hide();
        return;
    }
    if (!m_visualPanel) {
        m_visualPanel = new CVisualPanel(this);
        const CameraSettings camera = CameraSettings::Load();
        QString error;
        if (camera.HasCamera() && !m_visualPanel->StartCamera(camera.pipeline, &error))
            m_strCameraProblem = tr("The camera could not be started (%1): %2").arg(camera.pipeline, error);
        m_visualPanel->SetHintSource([this](const QImage &frame) { return VisualHint(frame); });
        connect(m_visualPanel, &CVisualPanel::AlignRequested, this, &CInspectionDlg::OnAlignCamera);
        connect(m_visualPanel, &CVisualPanel::Clicked, this, &CInspectionDlg::OnCameraClicked);
        m_run->SetFrameSource([this] { return m_visualPanel ? m_visualPanel->Frame() : QImage(); });
    }
    const ComponentRow &row = m_table.Row(m_nCurRow);
    const CheckKind kind = RowCheckKind(row.check);
    QString caption = CheckCaption(kind);
    // The text the body must carry, for the operator to read it against.
    if (kind.visual == VisualCheck::Marking && !row.marking.isEmpty())
        caption = tr("marking \"%1\"").arg(row.marking);
    m_visualPanel->ShowPart(row.loc, caption, DrawPart(m_drawing, row.loc, QSize(160, 160)));
    // Over the map's upper right corner, where the board's picture is least often needed.
    const QSize size = m_visualPanel->sizeHint();
    const QRect map = m_ctlMapCanvas ? m_ctlMapCanvas->geometry() : rect();
    m_visualPanel->setGeometry(QRect(QPoint(std::max(0, map.right() - size.width()), map.top()), size));
    m_visualPanel->raise();
    m_visualPanel->show();
}

bool CInspectionDlg::VisualKey(QWidget *target, QKeyEvent *key)
{
    if (!m_bFileOpen || m_nCurRow < 0 || m_nCurRow > m_nRowCount - 2)
        return false;
    const CheckKind kind = RowCheckKind(m_table.Row(m_nCurRow).check);
    if (!kind.IsVisual())
        return false;
    // In the value field while it is empty, or in the list: what is typed is no value.
    const bool where = (target == m_ctlActValue && m_ctlActValue->text().isEmpty()) || target == static_cast<QWidget *>(m_ctlComponentList)
        || target == m_ctlComponentList->viewport();
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // A row measured too takes Enter for its value.
    if (!where || !plain || (enter && kind.value))
        return false;
    // The Enter that judged a look ends here too: it counts as no value's Enter.
    if (key->type() != QEvent::KeyPress)
        return enter;
    if (key->key() == Qt::Key_Y || enter) {
        RunHandler([this] { EnterLook(true); });
        return true;
    }
    if (key->key() == Qt::Key_N) {
        RunHandler([this] { EnterLook(false); });
        return true;
    }
    return false;
}

void CInspectionDlg::EnterLook(bool ok)
{
    const int row = m_nCurRow;
    const ComponentRow &r = m_table.Row(row);
    Measurement m;
    m.row = row;
    m.location = r.loc;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    m.source = Measurement::Source::Typed;
    // The frame shown when the key came, before any box: the one the verdict was made on.
    m.frame = m_visualPanel ? m_visualPanel->Frame() : QImage();
    QString reason;
    if (!ok && !ChooseReason(RowCheckKind(r.check).visual, &reason))
        return;
    m.look = Measurement::Look{ok, reason};
    m_run->Record(m);
    // The first board on which a part is accepted is what the parts of the next ones are compared with.
    if (ok && m_cameraAlignment.IsValid() && !m.frame.isNull() && !m_lotCrops.contains(m.location))
        m_lotCrops.insert(m.location,
                          Grey(m.frame.copy(HintCrop(m_drawing, m.location, RowPosition(row), m_cameraAlignment))));
}

QPointF CInspectionDlg::RowPosition(int row) const
{
    const ComponentRow &r = m_table.Row(row);
    return QPointF(TextToNumber(r.x), TextToNumber(r.y));
}

QString CInspectionDlg::VisualHint(const QImage &frame) const
{
    if (!m_cameraAlignment.IsValid() || m_nCurRow < 0 || frame.isNull())
        return QString();
    const ComponentRow &r = m_table.Row(m_nCurRow);
    const CheckKind kind = RowCheckKind(r.check);
    const auto it = m_lotCrops.constFind(r.loc);
    if (!kind.IsVisual() || it == m_lotCrops.constEnd())
        return QString();
    const QImage crop = Grey(frame.copy(HintCrop(m_drawing, r.loc, RowPosition(m_nCurRow), m_cameraAlignment)));
    if (crop.size() != it->size())
        return QString();
    return HintText(HintFor(kind.visual, ComparePart(crop, *it)));
}

void CInspectionDlg::OnAlignCamera()
{
    if (!m_visualPanel || !m_bFileOpen || m_nRowCount < 3)
        return;
    // The two parts farthest apart along X: the transform is the surest between them.
    int a = 0, b = 0;
    for (int i = 0; i <= m_nRowCount - 2; ++i) {
        if (RowPosition(i).x() < RowPosition(a).x())
            a = i;
        if (RowPosition(i).x() > RowPosition(b).x())
            b = i;
    }
    m_alignRows = {a, b};
    m_alignClicks.clear();
    m_visualPanel->AskClick(tr("Click the middle of %1 in the picture").arg(m_table.Row(a).loc));
}

void CInspectionDlg::OnCameraClicked(QPointF pixel)
{
    if (m_alignRows.size() != 2)
        return;
    m_alignClicks << pixel;
    if (m_alignClicks.size() == 1) {
        m_visualPanel->AskClick(tr("Click the middle of %1 in the picture").arg(m_table.Row(m_alignRows[1]).loc));
        return;
    }
    // The camera sees the side the map shows: the top as the drawing mirrored by the picture's
    // downward Y, the bottom (the map's mirror of it) as it is.
    // Each click is on a part's middle: that of its pads, where the drawing has them.
    const auto middle = [this](int row) { return PartMiddle(m_drawing, m_table.Row(row).loc, RowPosition(row)); };
    m_cameraAlignment = CameraAlignment::FromPairs(middle(m_alignRows[0]), m_alignClicks[0], middle(m_alignRows[1]),
                                                   m_alignClicks[1], m_mapSide != DrawingSide::Bottom);
    m_lotCrops.clear();
    m_alignRows.clear();
    ShowVisualRow();
}
