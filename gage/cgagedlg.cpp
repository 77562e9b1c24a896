/*
 * Runs one gage study in a dialog, from its settings to the last measured value. OnStart checks
 * the name and the operators, fixes m_order, hands the study to m_record and locks the settings;
 * from then on OnValue takes one number per Enter and ShowNext asks for the following one. m_done
 * counts the values taken and is also the index of the current step in m_order and of its row in
 * the table, so the three must advance together. The dialog stores nothing itself: m_record gets
 * either a study or a value, the study first.
 */
#include "gage/cgagedlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

// m_seed is read in OnStart, so SetSeed has an effect until Start succeeds; a fixed seed then
// gives a repeatable order.
CGageDlg::CGageDlg(GageStudyRecord study, Recorder record, QWidget *parent)
    : QDialog(parent), m_study(std::move(study)), m_record(std::move(record)), m_seed(QRandomGenerator::global()->generate64())
{
    setWindowTitle(tr("Gage study"));
    setObjectName(QStringLiteral("GageStudyDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *what = new QLabel(m_study.loc.isEmpty()
                                ? tr("A study of the measuring system; its values in no row's unit.")
                                : tr("A study of the measuring system on %1 (%2)").arg(m_study.loc, m_study.unit),
                            this);
    what->setObjectName(QStringLiteral("gageWhat"));
    layout->addWidget(what);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("gageName"));
    m_name->setText(tr("%1 %2").arg(m_study.loc.isEmpty() ? tr("Study") : m_study.loc,
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    m_parts = new QSpinBox(this);
    m_parts->setObjectName(QStringLiteral("gageParts"));
    m_parts->setRange(2, kGageMaxParts);
    m_parts->setValue(10);
    m_operatorNames = new QLineEdit(this);
    m_operatorNames->setObjectName(QStringLiteral("gageOperators"));
    m_operatorNames->setPlaceholderText(tr("names apart by commas, e.g. Ann, Bob, Carl"));
    m_trials = new QSpinBox(this);
    m_trials->setObjectName(QStringLiteral("gageTrials"));
    m_trials->setRange(2, kGageMaxTrials);
    m_trials->setValue(3);
    form->addRow(tr("Name"), m_name);
    form->addRow(tr("Parts"), m_parts);
    form->addRow(tr("Operators"), m_operatorNames);
    form->addRow(tr("Trials"), m_trials);
    layout->addLayout(form);
    m_start = new QPushButton(tr("Start: draw the order"), this);
    m_start->setObjectName(QStringLiteral("gageStart"));
    // A QPushButton in a dialog is an auto-default button otherwise, and Enter in a line edit
    // would press it.
    m_start->setAutoDefault(false);
    layout->addWidget(m_start);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("gageProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00"));
    layout->addWidget(m_problem);
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("gageOrder"));
    m_table->setHorizontalHeaderLabels({tr("Step"), tr("Operator"), tr("Trial"), tr("Part"), tr("Value")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
    m_next = new QLabel(this);
    m_next->setObjectName(QStringLiteral("gageNext"));
    layout->addWidget(m_next);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("gageValue"));
    m_value->setEnabled(false);
    layout->addWidget(m_value);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Enter records a value: it never closes the dialog.
    for (QAbstractButton *b : buttons->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(b)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, &CGageDlg::OnStart);
    connect(m_value, &QLineEdit::returnPressed, this, &CGageDlg::OnValue);
    resize(560, 520);
}

// Can fail and be pressed again: nothing of the study is changed until both checks have passed.
// After that the settings are disabled, so one dialog holds one study.
void CGageDlg::OnStart()
{
    QString error;
    const QStringList operators = GageOperators(m_operatorNames->text(), &error);
    if (operators.isEmpty()) {
        m_problem->setText(error);
        return;
    }
    if (m_name->text().trimmed().isEmpty()) {
        m_problem->setText(tr("The study needs a name."));
        return;
    }
    m_problem->clear();
    m_operators = operators;
    // With 10 parts, 3 operators and 3 trials this gives 90 steps. The names are kept in
    // m_operators because a step holds an index into that list, not a name.
    m_order = GageOrder(m_parts->value(), static_cast<int>(operators.size()), m_trials->value(), m_seed);
    m_study.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_study.name = m_name->text().trimmed();
    m_study.parts = m_parts->value();
    m_study.operators = static_cast<int>(operators.size());
    m_study.trials = m_trials->value();
    m_study.started = QDateTime::currentMSecsSinceEpoch();
    m_study.runOrder = GageOrderText(m_order);
    m_record(&m_study, nullptr);
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_parts),
                       static_cast<QWidget *>(m_operatorNames), static_cast<QWidget *>(m_trials),
                       static_cast<QWidget *>(m_start)})
        w->setEnabled(false);
    m_table->setRowCount(static_cast<int>(m_order.size()));
    for (int i = 0; i < static_cast<int>(m_order.size()); ++i) {
        const GageStep &s = m_order[static_cast<size_t>(i)];
        // The step number is counted from 1 for the reader and operatorIndex counts from 0; trial
        // and part already count from 1. The fifth cell is left empty for OnValue to fill.
        const QString cells[] = {QString::number(i + 1), operators[s.operatorIndex], QString::number(s.trial),
                                 QString::number(s.part), QString()};
        for (int c = 0; c < 5; ++c)
            m_table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    m_value->setEnabled(true);
    ShowNext();
}

void CGageDlg::ShowNext()
{
    // With 90 steps the indexes run from 0 to 89, so m_done = 90 means the end; the field is
    // disabled so that no further value is taken.
    if (m_done >= static_cast<int>(m_order.size())) {
        m_next->setText(tr("The study is complete: %1 values. The supervisor's page /gage shows its figures.").arg(m_done));
        m_value->setEnabled(false);
        return;
    }
    const GageStep &s = m_order[static_cast<size_t>(m_done)];
    m_next->setText(tr("Step %1 of %2: %3 measures part %4 (trial %5)")
                        .arg(m_done + 1)
                        .arg(m_order.size())
                        .arg(m_operators[s.operatorIndex])
                        .arg(s.part)
                        .arg(s.trial));
    m_table->selectRow(m_done);
    m_table->scrollToItem(m_table->item(m_done, 0));
    m_value->setFocus();
}

void CGageDlg::OnValue()
{
    if (m_done >= static_cast<int>(m_order.size()))
        return;
    bool ok = false;
    const double value = m_value->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        m_problem->setText(tr("'%1' is not a number: type the value in %2.")
                               .arg(m_value->text(), m_study.unit.isEmpty() ? tr("the study's unit") : m_study.unit));
        m_value->selectAll();
        return;
    }
    m_problem->clear();
    const GageStep &s = m_order[static_cast<size_t>(m_done)];
    // v lives until this method returns, so the recorder must copy what it wants to keep.
    GageValueRecord v{m_study.uuid, s.part, m_operators[s.operatorIndex], s.trial, value, QDateTime::currentMSecsSinceEpoch()};
    m_record(nullptr, &v);
    // Shown with 12 significant digits; the recorder got the full double.
    m_table->item(m_done, 4)->setText(QString::number(value, 'g', 12));
    // Moved on last: the step, the recorded value and the table row above were chosen by the old
    // m_done.
    ++m_done;
    m_value->clear();
    ShowNext();
}
