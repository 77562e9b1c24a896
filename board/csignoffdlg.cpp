/*
 * Builds a dialog in which one person signs a board, and turns its fields into a Signature when OK
 * is pressed. The constructor lays out the board's result, its earlier signatures and its NG and
 * unmeasured components, and offers the roles that RolesToSign returns. accept() collects the
 * fields, asks SignatureProblem and then the authority, and either shows the problem and stays
 * open or keeps the signature for Given(). Both work from the same board, needed roles and NG
 * count, held since construction. Storing the signature is left to the caller.
 */
#include "board/csignoffdlg.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/busycursor.h"
#include "board/signing.h"

namespace {
// Puts a space between the parts only when both are there: "4.7" and "V" give "4.7 V", while a
// missing unit leaves "4.7" with no trailing space.
QString Joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    return b.isEmpty() ? a : a + QLatin1Char(' ') + b;
}
}

// outcome and table are read during construction only, whereas board and needed are copied because
// accept() needs them later. The authority is neither copied nor deleted here, so it must outlive
// the dialog; it may be null, and accept() then refuses to sign.
CSignOffDlg::CSignOffDlg(const Board &board, const BoardOutcome &outcome, const ComponentTable &table,
                         const QStringList &needed, SignatureAuthority *authority, QWidget *parent)
    : QDialog(parent), m_board(board), m_needed(needed), m_ngCount(static_cast<int>(outcome.ngRows.size())),
      m_authority(authority)
{
    setObjectName(QStringLiteral("SignOffDialog"));
    setWindowTitle(tr("Sign off"));
    auto *layout = new QVBoxLayout(this);
    auto *what = new QLabel(tr("Board %1, attempt %2: %3 NG")
                                .arg(board.HasSerial() ? board.serial : tr("without a serial"))
                                .arg(board.attempt)
                                .arg(m_ngCount),
                            this);
    what->setObjectName(QStringLiteral("SignOffBoard"));
    layout->addWidget(what);
    auto *result = new QLabel(tr("Result: %1 (%2 of %3 measured)")
                                  .arg(ResultTitle(outcome.result))
                                  .arg(outcome.measured)
                                  .arg(outcome.total),
                              this);
    result->setObjectName(QStringLiteral("SignOffResult"));
    // font() is changed as a copy, so it has to be set back on the label; a 9 pt font becomes 13.5
    // pt.
    QFont big = result->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    result->setFont(big);
    // Exactly "pass" is green; whatever else the result may be is shown in red.
    result->setStyleSheet(outcome.result == QLatin1String("pass") ? QStringLiteral("color: #007000")
                                                                   : QStringLiteral("color: #c00000"));
    layout->addWidget(result);
    if (!board.signatures.isEmpty()) {
        QStringList lines;
        for (const Signature &s : board.signatures)
            lines << tr("%1: %2, %3, %4")
                         .arg(RoleTitle(s.role), s.account, DecisionText(s.decision),
                              QDateTime::fromMSecsSinceEpoch(s.at).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        auto *signedBy = new QLabel(tr("Signed: %1").arg(lines.join(QStringLiteral("; "))), this);
        signedBy->setObjectName(QStringLiteral("SignOffSignatures"));
        signedBy->setWordWrap(true);
        layout->addWidget(signedBy);
    }
    // What is signed: every NG component with its value, then every component without one.
    auto *parts = new QTreeWidget(this);
    parts->setObjectName(QStringLiteral("SignOffParts"));
    parts->setRootIsDecorated(false);
    parts->setHeaderLabels({tr("Location"), tr("Verdict"), tr("Measured"), tr("Standard"), tr("Limits")});
    // Creating the item with the tree as parent both appends it and gives the tree ownership. The
    // five texts follow the order of the header labels.
    auto add = [&](int i, const QString &verdict) {
        const ComponentRow &row = table.Row(i);
        // The limits stay blank only when both are empty. Limits 9.5 and 10.5 give "9.5 .. 10.5";
        // a lone maximum of 5 gives " .. 5", so it can be told from a minimum.
        auto *item = new QTreeWidgetItem(
            parts, {row.loc, verdict, Joined(row.actValue, row.actUnit), Joined(row.stdValue, row.unit),
                    row.minValue.isEmpty() && row.maxValue.isEmpty() ? QString()
                                                                      : row.minValue + QStringLiteral(" .. ") + row.maxValue});
        // Column 2, counted from 0, is "Measured".
        if (!row.note.isEmpty())
            item->setToolTip(2, row.note);
    };
    // The outcome holds row indexes, so table must be the one the outcome was worked out from.
    for (int i : outcome.ngRows)
        add(i, table.Row(i).note.isEmpty() ? QStringLiteral("NG") : QStringLiteral("NG: ") + table.Row(i).note);
    for (int i : outcome.unmeasuredRows)
        add(i, tr("not measured"));
    parts->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    parts->setVisible(parts->topLevelItemCount() > 0);
    layout->addWidget(parts);

    auto *form = new QFormLayout;
    m_ctlRole = new QComboBox(this);
    m_ctlRole->setObjectName(QStringLiteral("SignOffRole"));
    // The translated title is what is seen; the role itself travels as item data, which accept()
    // reads back. The same goes for the decisions below, stored as integers.
    for (const QString &role : RolesToSign(board, needed))
        m_ctlRole->addItem(RoleTitle(role), role);
    m_ctlAccount = new QLineEdit(this);
    m_ctlAccount->setObjectName(QStringLiteral("SignOffAccount"));
    m_ctlPassword = new QLineEdit(this);
    m_ctlPassword->setObjectName(QStringLiteral("SignOffPassword"));
    m_ctlPassword->setEchoMode(QLineEdit::Password);
    m_ctlDecision = new QComboBox(this);
    m_ctlDecision->setObjectName(QStringLiteral("SignOffDecision"));
    m_ctlDecision->addItem(tr("Accepted"), static_cast<int>(BoardDecision::Accepted));
    m_ctlDecision->addItem(tr("Rejected"), static_cast<int>(BoardDecision::Rejected));
    // Index 1 is Rejected by the order of the two addItem calls above, so reordering them would
    // change the preselection. With NG components the box starts at Rejected, otherwise at
    // Accepted; the signer can still change it.
    m_ctlDecision->setCurrentIndex(m_ngCount > 0 ? 1 : 0);
    m_ctlComment = new QPlainTextEdit(this);
    m_ctlComment->setObjectName(QStringLiteral("SignOffComment"));
    // Tab moves on to the next field instead of typing a tab into the comment.
    m_ctlComment->setTabChangesFocus(true);
    form->addRow(tr("Sign as:"), m_ctlRole);
    form->addRow(tr("Account:"), m_ctlAccount);
    form->addRow(tr("Password:"), m_ctlPassword);
    form->addRow(tr("Decision:"), m_ctlDecision);
    form->addRow(tr("Comment:"), m_ctlComment);
    layout->addLayout(form);
    m_ctlProblem = new QLabel(this);
    m_ctlProblem->setObjectName(QStringLiteral("SignOffProblem"));
    m_ctlProblem->setWordWrap(true);
    m_ctlProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    layout->addWidget(m_ctlProblem);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSignOffDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSignOffDlg::reject);
    layout->addWidget(buttons);
    // With no role left, currentData() in accept() would yield an empty role, so OK is disabled
    // and the reason shown at once.
    if (m_ctlRole->count() == 0) {
        m_ctlProblem->setText(tr("This board has every signature it needs."));
        buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    }
    m_ctlAccount->setFocus();
}

// Runs on OK in place of QDialog::accept(), which is reached only when no problem was found;
// otherwise the dialog stays open with its other fields as typed.
void CSignOffDlg::accept()
{
    Signature s;
    s.role = m_ctlRole->currentData().toString();
    s.account = m_ctlAccount->text().trimmed();
    s.decision = static_cast<BoardDecision>(m_ctlDecision->currentData().toInt());
    s.comment = m_ctlComment->toPlainText().trimmed();
    s.at = QDateTime::currentMSecsSinceEpoch();
    // The password is read once and the field emptied, whatever comes of it.
    const QString password = m_ctlPassword->text();
    m_ctlPassword->clear();
    // The sign-off rule comes before the password check, so a signature the rule forbids does not
    // use up one of the tries the authority counts.
    QString problem = SignatureProblem(m_board, s, m_needed, m_ngCount);
    if (problem.isEmpty()) {
        // Without an authority the signature is refused rather than taken unchecked.
        if (!m_authority) {
            problem = tr("No account can be checked here.");
        } else {
            BusyCursor busy;
            problem = m_authority->Authenticate(s.role, s.account, password);
        }
    }
    if (!problem.isEmpty()) {
        m_ctlProblem->setText(problem);
        m_ctlPassword->setFocus();
        return;
    }
    // Set before QDialog::accept(), which emits accepted() and ends exec(), so whoever reacts to
    // either finds the signature in Given().
    m_given = s;
    QDialog::accept();
}
