#pragma once

#include <QDialog>
#include <vector>

#include "board/fairecord.h"

class QComboBox;
class QLabel;
class QLineEdit;

// "First article...": what the first article inspection is of (part number, name, revisions,
// customer, lot or work order, full or partial and why). OK is taken only when the record may
// be kept (FaiProblem); the reason stands in the dialog otherwise.
class CFirstArticleDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFirstArticleDlg(const FaiRecord &record, QWidget *parent = nullptr);

    FaiRecord Record() const;
    void accept() override;

private:
    std::vector<QLineEdit *> m_edits; // in the order of FaiFields(), the kind's left out
    QComboBox *m_ctlKind = nullptr;
    QLabel *m_ctlProblem = nullptr;
};
