#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>

#include "journal/journal.h"
#include "meter/metercontroller.h"
#include "meter/meterport.h"
#include "meter/metersettingsdlg.h"
#include "run/inspectionrun.h"
#include "station/station.h"

namespace {
// A row of the table as the meter takes it.
MeterController::Component MeterComponent(const ComponentTable &table, int row)
{
    const ComponentRow &r = table.Row(row);
    return {row, r.loc, r.unit, r.stdValue, r.conditions};
}
}

void CInspectionDlg::OnConnectLcr()
{
    MeterPort port;
    const bool open = port.Open(MeterPortName());
    MessageBox(open ? tr("打开comm!") : tr("打开COM1失败!"));
    port.Configure();
    port.Purge();
    port.ClearError();
    if (!port.Write(kMeterCommand))
        MessageBox(tr("写串口失败!"));
    port.Close();
    // A new connection may be another meter: it is asked who it is again.
    m_meter->Reconnect();
}

void CInspectionDlg::SetUpMeter()
{
    m_meter = &m_station->Meter();
    m_meter->SetCurrentComponent([this]() -> std::optional<MeterController::Component> {
        if (!m_bFileOpen || m_nCurRow < 0 || m_nCurRow > m_nRowCount - 2)
            return std::nullopt;
        return MeterComponent(m_table, m_nCurRow);
    });
    m_meter->SetBlocked([this] { return BoxOpen(); });
    // A reading is recorded as a handler of the window: a failed office call ends in its box.
    m_station->SetRecordGuard([this](const std::function<void()> &record) { RunHandler(record); });
    // Queued: Advance comes from inside the record; the next row is made current once it is done.
    connect(m_meter, &MeterController::Advance, this, [this] { RunHandler([this] { AdvanceRow(); }); },
            Qt::QueuedConnection);
    // Queued: a message comes after the reading's work, never from inside it.
    connect(m_meter, &MeterController::Message, this, &CInspectionDlg::ShowNotice, Qt::QueuedConnection);
    connect(m_meter, &MeterController::Health, this, [this](bool answering, MeterReader::Fault fault, const QString &why) {
        CfxMeterHealth(answering, static_cast<int>(fault), why);
    });
    connect(m_meter, &MeterController::BadSettings, this, &CInspectionDlg::ShowNotice);
    // Queued too: told in the banner, and the next F5 asks again at once.
    connect(m_meter, &MeterController::ReadingFailed, this, &CInspectionDlg::ShowMeterFailure, Qt::QueuedConnection);

    auto *read = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(read, &QShortcut::activated, this, [this] { RunHandler([this] { OnReadMeter(); }); });
    if (!m_sysMenu)
        return;
    auto *entry = new QAction(tr("Read meter  F5"), m_sysMenu);
    entry->setObjectName(QStringLiteral("ReadMeter"));
    connect(entry, &QAction::triggered, this, [this] { RunHandler([this] { OnReadMeter(); }); });
    AddMenuEntry(entry);
    entry = new QAction(tr("Meter settings..."), m_sysMenu);
    entry->setObjectName(QStringLiteral("MeterSettings"));
    connect(entry, &QAction::triggered, this, [this] { RunHandler([this] { OnMeterSettings(); }); });
    AddMenuEntry(entry);
    entry = new QAction(tr("Correction..."), m_sysMenu);
    entry->setObjectName(QStringLiteral("Correction"));
    connect(entry, &QAction::triggered, this, [this] { RunHandler([this] { OnCorrection(); }); });
    AddMenuEntry(entry);
}

void CInspectionDlg::OnReadMeter()
{
    if (!m_bFileOpen) {
        MessageBox(tr("Please Open the Data File!"));
        return;
    }
    m_meter->ReadOnce();
}

void CInspectionDlg::AdvanceRow()
{
    // On to the next component, as the Down key would take the operator there.
    if (m_nCurRow >= m_nRowCount - 2)
        return;
    ++m_nCurRow;
    m_strMeterFailure.clear();
    ShowCurrentRow();
    UpdateBanner();
}

void CInspectionDlg::MeterWorkbookOpened(bool open)
{
    m_meter->WorkbookOpened(open);
}

void CInspectionDlg::OnMeterSettings()
{
    // A copy, so that a cancelled dialog leaves the controller's settings as they were.
    MeterSettings settings = m_meter->Settings();
    // The test in the dialog needs the port to itself.
    m_meter->Release();
    // The release above also matters for the new settings: the controller builds its reader from
    // them on next use, and a reader still alive would keep the old ones.
    if (EditMeterSettings(settings)) {
        WriteMeterSettings(settings);
        m_meter->SetSettings(settings);
    }
    // Done after a cancel too, since the release has stopped hands-free reading either way.
    if (m_bFileOpen)
        MeterWorkbookOpened(true);
}

bool CInspectionDlg::EditMeterSettings(MeterSettings &settings)
{
    MeterSettingsDlg dlg(settings, this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    settings = dlg.Settings();
    return true;
}

bool CInspectionDlg::AskCorrectionStep(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("CorrectionStep"));
    box.setDefaultButton(QMessageBox::Ok);
    // Closing the box with Escape counts as Cancel and so stops the correction.
    return box.exec() == QMessageBox::Ok;
}

void CInspectionDlg::OnCorrection()
{
    if (!m_bFileOpen) {
        MessageBox(tr("Please Open the Data File!"));
        return;
    }
    const MeterSettings &settings = m_meter->Settings();
    std::set<double> frequencies;
    for (int i = 0; i <= m_nRowCount - 2; ++i) {
        QString why;
        if (const auto c = m_meter->ConditionsOf(MeterComponent(m_table, i), &why))
            frequencies.insert(c->frequency);
    }
    if (frequencies.empty()) {
        MessageBox(tr("No row of this workbook has test conditions: there is nothing to correct."));
        return;
    }
    // The correction needs the meter to itself.
    m_meter->Release();
    Journal *journal = m_run->OpenJournal();
    QStringList done;
    bool stopped = false;
    for (const CorrectionStep &step : CorrectionPlan(frequencies, settings.Templates(), settings.SendsConditions())) {
        QString why;
        if (!AskCorrectionStep(step.ask)) {
            stopped = true;
        } else if (!step.lines.isEmpty() && !m_meter->Reader().SendCommands(step.lines, &why)) {
            MessageBox(why);
            stopped = true;
        }
        if (stopped)
            break;
        if (!step.shortStep)
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_meter->Corrected(step.frequency, now);
        if (journal)
            journal->RecordCorrection(step.frequency, now);
        CfxCorrected(step.frequency, now);
        done << FrequencyText(step.frequency);
    }
    // The frequency was changed behind the conditions last sent: the next reading sends them all.
    m_meter->Reader().ForgetConditions();
    if (!done.isEmpty())
        InfoBox(tr("Open/short correction recorded at %1.").arg(done.join(QStringLiteral(", "))));
    if (stopped)
        MessageBox(tr("The correction was stopped; the frequencies not corrected are still due."));
    MeterWorkbookOpened(true);
}
