/*
 * Builds the sign-off form and holds it open until the answer passes SignOffProblem. The getters
 * read straight from the widgets, so the check in accept and the caller after exec() see the same
 * trimmed values. The NG count is fixed when the dialog is built and serves the heading, the
 * suggested decision and the check.
 */
#include "board/csignoffdlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CSignOffDlg::CSignOffDlg(const Board &board, int ngCount, QWidget *parent) : QDialog(parent), m_ngCount(ngCount)
{
    setObjectName(QStringLiteral("SignOffDialog"));
    setWindowTitle(tr("Sign off"));
    auto *layout = new QVBoxLayout(this);
    auto *what = new QLabel(tr("Board %1, attempt %2: %3 NG")
                                .arg(board.HasSerial() ? board.serial : tr("without a serial"))
                                .arg(board.attempt)
                                .arg(ngCount),
                            this);
    what->setObjectName(QStringLiteral("SignOffBoard"));
    layout->addWidget(what);
    auto *form = new QFormLayout;
    m_ctlInspector = new QLineEdit(this);
    m_ctlInspector->setObjectName(QStringLiteral("SignOffInspector"));
    m_ctlDecision = new QComboBox(this);
    m_ctlDecision->setObjectName(QStringLiteral("SignOffDecision"));
    // The enum value travels as item data, so Decision() depends neither on the translated text
    // nor on the position in the list.
    m_ctlDecision->addItem(tr("Accepted"), static_cast<int>(BoardDecision::Accepted));
    m_ctlDecision->addItem(tr("Rejected"), static_cast<int>(BoardDecision::Rejected));
    // The index follows the order of the two addItem calls: with 3 NG results Rejected is
    // preselected, with 0 Accepted. The inspector can still change it.
    m_ctlDecision->setCurrentIndex(ngCount > 0 ? 1 : 0);
    m_ctlComment = new QPlainTextEdit(this);
    m_ctlComment->setObjectName(QStringLiteral("SignOffComment"));
    // Tab leaves the comment for the next widget instead of typing a tab character.
    m_ctlComment->setTabChangesFocus(true);
    form->addRow(tr("Inspector:"), m_ctlInspector);
    form->addRow(tr("Decision:"), m_ctlDecision);
    form->addRow(tr("Comment:"), m_ctlComment);
    layout->addLayout(form);
    m_ctlProblem = new QLabel(this);
    m_ctlProblem->setObjectName(QStringLiteral("SignOffProblem"));
    m_ctlProblem->setWordWrap(true);
    m_ctlProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    layout->addWidget(m_ctlProblem);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK runs the override below, which may refuse to close; Cancel closes without a check.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSignOffDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSignOffDlg::reject);
    layout->addWidget(buttons);
}

QString CSignOffDlg::Inspector() const { return m_ctlInspector->text().trimmed(); }

BoardDecision CSignOffDlg::Decision() const
{
    return static_cast<BoardDecision>(m_ctlDecision->currentData().toInt());
}

QString CSignOffDlg::Comment() const { return m_ctlComment->toPlainText().trimmed(); }

void CSignOffDlg::accept()
{
    // BoardTracker::SignOff applies the same rule again with its own saved count, so this check
    // serves to show the reason while the input can still be corrected.
    const QString problem = SignOffProblem(Inspector(), Decision(), Comment(), m_ngCount);
    if (!problem.isEmpty()) {
        m_ctlProblem->setText(problem);
        // Returning without QDialog::accept() keeps the dialog open with everything typed so far.
        return;
    }
    QDialog::accept();
}
