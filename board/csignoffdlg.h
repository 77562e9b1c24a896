#pragma once

#include <QDialog>

#include "board/board.h"
#include "board/boardoutcome.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class SignatureAuthority;

// A signature for a saved board: shows the board's result and its NG and unmeasured components
// with their values, asks the role (of those the board still needs), the signer's account and
// password, Accepted or Rejected, and a comment. OK is taken only when the sign-off rule allows
// the signature and the account's password and group are right (through the authority); the
// reason stands in the dialog otherwise. The password field is emptied after every try.
class CSignOffDlg : public QDialog {
    Q_OBJECT
public:
    CSignOffDlg(const Board &board, const BoardOutcome &outcome, const ComponentTable &table,
                const QStringList &needed, SignatureAuthority *authority, QWidget *parent = nullptr);

    // The signature given, once accepted.
    const Signature &Given() const { return m_given; }

    void accept() override;

private:
    Board m_board;
    QStringList m_needed;
    int m_ngCount;
    SignatureAuthority *m_authority;
    Signature m_given;
    QComboBox *m_ctlRole = nullptr;
    QLineEdit *m_ctlAccount = nullptr;
    QLineEdit *m_ctlPassword = nullptr;
    QComboBox *m_ctlDecision = nullptr;
    QPlainTextEdit *m_ctlComment = nullptr;
    QLabel *m_ctlProblem = nullptr;
};
