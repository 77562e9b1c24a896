#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;

// The origin dialog: the X and Y offsets of the board map, checked on OK.
class COriginDlg : public QDialog {
    Q_OBJECT
public:
    explicit COriginDlg(QWidget *parent = nullptr);

    int m_nX = 0;
    int m_nY = 0;

    // Shows the members in the edits (false) or reads and checks them (true); false when a
    // value was refused, with the focus on its edit and its text selected.
    bool UpdateData(bool saveAndValidate);

    // How a refused value is told; a message box unless a test answers it.
    std::function<void(const QString &)> m_showMessage;

    QLineEdit *m_ctlOffsetX = nullptr;
    QLineEdit *m_ctlOffsetY = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool ExchangeInt(QLineEdit *edit, int &value, int min, int max);
};
