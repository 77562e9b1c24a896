#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "gage/gagestudy.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Gage study...": the operator names the study, its parts, operators and trials; the station
// draws the order; each value typed (in the row's unit) with Enter is journaled at once and the
// next step shown. The study and every value go to the results server with the measurements.
class CGageDlg : public QDialog {
    Q_OBJECT
public:
    // study: what the station knows of it (the current row: location, unit, limits, workbook);
    // record: journals the study (values.empty()) or one value.
    using Recorder = std::function<void(const GageStudyRecord *study, const GageValueRecord *value)>;
    CGageDlg(GageStudyRecord study, Recorder record, QWidget *parent = nullptr);

    // The order of a study begun; empty before Start.
    const std::vector<GageStep> &Order() const { return m_order; }
    int Done() const { return m_done; }
    void SetSeed(quint64 seed) { m_seed = seed; }

private:
    void OnStart();
    void OnValue();
    void ShowNext();

    GageStudyRecord m_study;
    Recorder m_record;
    QStringList m_operators;
    std::vector<GageStep> m_order;
    int m_done = 0;
    quint64 m_seed = 0;
    QLineEdit *m_name = nullptr;
    QSpinBox *m_parts = nullptr;
    QLineEdit *m_operatorNames = nullptr;
    QSpinBox *m_trials = nullptr;
    QPushButton *m_start = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_next = nullptr;
    QLineEdit *m_value = nullptr;
    QLabel *m_problem = nullptr;
};
