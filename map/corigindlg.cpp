/*
 * Builds the origin dialog's controls from a template and moves two integers between its edits and
 * m_nX and m_nY. The caller sets the members before running the dialog; showing it copies them to
 * the edits, and OK reads them back through UpdateData, closing only if both pass. The caller
 * should take the members only after an accepted run.
 */
#include "map/corigindlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/dialogtemplate.h"
#include "res/resource.h"
#include "res/templates.h"

COriginDlg::COriginDlg(QWidget *parent) : QDialog(parent)
{
    const DialogTemplate &t = OriginTemplate();
    ApplyDialogTemplate(*this, t, "IDD_ORIGIN");
    // The origin template's own font is the system font at 10 points.
    setFont(QFont());
    int index = 0;
    // The template must hold OK and both edits, because showEvent and UpdateData use them without
    // a null check. An edit with any other id than IDC_OFFSET_X becomes the Y edit.
    for (const ControlTemplate &c : t.controls) {
        QWidget *w = nullptr;
        const QString text = TemplateText("IDD_ORIGIN", c.text);
        if (c.id == IDOK || c.id == IDCANCEL) {
            auto *button = new QPushButton(text, this);
            button->setObjectName(c.id == IDOK ? QStringLiteral("IDOK") : QStringLiteral("IDCANCEL"));
            button->setDefault(c.kind == ControlKind::DefPushButton);
            // Buttons in a dialog are auto-default unless told otherwise, and Enter would then
            // press a focused Cancel.
            button->setAutoDefault(c.kind == ControlKind::DefPushButton);
            // accept is virtual, so the pointer to QDialog's still runs the checking override
            // below.
            connect(button, &QPushButton::clicked, this, c.id == IDOK ? &QDialog::accept : &QDialog::reject);
            w = button;
        } else if (c.kind == ControlKind::Edit) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(c.id == IDC_OFFSET_X ? QStringLiteral("IDC_OFFSET_X") : QStringLiteral("IDC_OFFSET_Y"));
            (c.id == IDC_OFFSET_X ? m_ctlOffsetX : m_ctlOffsetY) = edit;
            w = edit;
        } else {
            w = new QLabel(text, this);
            w->setObjectName(QStringLiteral("static_%1").arg(index));
        }
        w->setGeometry(DialogRectToPixels(c.x, c.y, c.cx, c.cy));
        // Counts every control, so a label's name carries its position in the template.
        ++index;
    }
    m_showMessage = [this](const QString &text) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), text);
    };
}

void COriginDlg::showEvent(QShowEvent *event)
{
    UpdateData(false);
    QDialog::showEvent(event);
    // The OK button is the first tab stop and holds the focus when the dialog opens.
    findChild<QPushButton *>(QStringLiteral("IDOK"))->setFocus();
}

// Both bounds are allowed, and value is written only on success. Empty text, "12.5" or a number
// too large for int fails the conversion and gets the first message.
bool COriginDlg::ExchangeInt(QLineEdit *edit, int &value, int min, int max)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    QString refusal;
    if (!ok)
        refusal = tr("请输入一个整数。");
    else if (v < min || v > max)
        refusal = tr("请输入一个在 %1 和 %2 之间的整数。").arg(min).arg(max);
    if (!refusal.isEmpty()) {
        m_showMessage(refusal);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

bool COriginDlg::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_ctlOffsetX->setText(QString::number(m_nX));
        m_ctlOffsetY->setText(QString::number(m_nY));
        return true;
    }
    int x = m_nX, y = m_nY;
    if (!ExchangeInt(m_ctlOffsetX, x, 0, 1215))
        return false;
    // Stored before Y is checked: with 300 and 700 entered, m_nX is already 300 when Y is refused.
    m_nX = x;
    if (!ExchangeInt(m_ctlOffsetY, y, 0, 635))
        return false;
    m_nY = y;
    return true;
}

void COriginDlg::accept()
{
    // A refusal leaves the dialog open for correction.
    if (UpdateData(true))
        QDialog::accept();
}
