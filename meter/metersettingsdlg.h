#pragma once

#include <QDialog>
#include <memory>

#include "meter/metersettings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class MeterReader;

// Edits every meter setting. "Test" takes one reading with the values shown; OK hands them back
// only when all are allowed.
class MeterSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit MeterSettingsDlg(const MeterSettings &settings, QWidget *parent = nullptr);
    ~MeterSettingsDlg() override;

    // The values as the fields show them now.
    MeterSettings Settings() const;
    void SetSettings(const MeterSettings &settings);
    // The text under the fields: the result of Test, or why OK was refused.
    QString Status() const;

    void accept() override;
    void Test();

    QComboBox *m_protocol, *m_port, *m_baud, *m_dataBits, *m_parity, *m_stopBits, *m_terminator, *m_model;
    QLineEdit *m_setup, *m_query, *m_okStatus, *m_functionR, *m_functionC, *m_functionL;
    QLineEdit *m_functionCmd, *m_frequencyCmd, *m_levelCmd, *m_biasCmd, *m_triggerCmd;
    QSpinBox *m_valueField, *m_statusField, *m_timeoutMs, *m_settleCount, *m_pollMs, *m_settleMs, *m_secondaryField;
    QDoubleSpinBox *m_settleTolerance;
    QCheckBox *m_auto;
    QPushButton *m_test;
    QLabel *m_status;

private:
    void ShowStatus(const QString &text);
    std::unique_ptr<MeterReader> m_tester;
};
