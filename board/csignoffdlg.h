#pragma once

#include <QDialog>

#include "board/board.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Asks the inspector's name, Accepted or Rejected, and a comment for a saved board. OK is taken
// only when the sign-off rule allows it; the reason stands in the dialog otherwise.
class CSignOffDlg : public QDialog {
    Q_OBJECT
public:
    CSignOffDlg(const Board &board, int ngCount, QWidget *parent = nullptr);

    QString Inspector() const;
    BoardDecision Decision() const;
    QString Comment() const;

    void accept() override;

private:
    int m_ngCount;
    QLineEdit *m_ctlInspector = nullptr;
    QComboBox *m_ctlDecision = nullptr;
    QPlainTextEdit *m_ctlComment = nullptr;
    QLabel *m_ctlProblem = nullptr;
};
