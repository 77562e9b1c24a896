#pragma once

#include <QDialog>

#include "cad/importcommand.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Asks for what an import needs: the placement file, an optional BOM, an optional board design
// (whose drawing the map shows), the side and the workbook to write. OK is enabled once a placement file and a workbook are named.
class CImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportDlg(QWidget *parent = nullptr);

    // The choices as the import takes them; force is set when an existing workbook is to be
    // replaced, which the dialog asks before it closes.
    ImportOptions Options() const;
    void SetOptions(const ImportOptions &options);

    QLineEdit *m_editPlacement = nullptr;
    QLineEdit *m_editBom = nullptr;
    QLineEdit *m_editBoard = nullptr;
    QComboBox *m_comboSide = nullptr;
    QComboBox *m_comboBottomMirror = nullptr;
    QLineEdit *m_editOutput = nullptr;
    QCheckBox *m_checkConditions = nullptr;
    QCheckBox *m_checkVisual = nullptr;
    QPushButton *m_btnOk = nullptr;

    void accept() override;

private:
    void BrowsePlacement();
    void BrowseBom();
    void BrowseBoard();
    void BrowseOutput();
    void UpdateOk();

    bool m_bReplace = false;
};
