#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QMenu>
#include <QShortcut>
#include <QTableView>

#include "meter/metercontroller.h"
#include "meter/meterport.h"
#include "meter/metersettingsdlg.h"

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
}

void CInspectionDlg::SetUpMeter()
{
    m_meter = new MeterController(this);
    m_meter->setObjectName(QStringLiteral("MeterController"));
    m_meter->SetCurrentComponent([this]() -> std::optional<MeterController::Component> {
        if (!m_bFileOpen || m_nCurRow < 0 || m_nCurRow > m_nRowCount - 2)
            return std::nullopt;
        const ComponentRow &row = m_table.Row(m_nCurRow);
        return MeterController::Component{m_nCurRow, row.loc, row.unit};
    });
    m_meter->SetBlocked([this] { return BoxOpen(); });
    connect(m_meter, &MeterController::Take, this, [this](const Measurement &m) { RunHandler([&] { m_run->Record(m); }); });
    connect(m_run.get(), &InspectionRun::Recorded, m_meter,
            [this](int row, const QString &, Measurement::Source source) { m_meter->Recorded(row, source); });
    connect(m_meter, &MeterController::Advance, this, [this] { RunHandler([this] { AdvanceRow(); }); });
    // Queued: a message comes after the reading's work, never from inside it.
    connect(m_meter, &MeterController::Message, this, &CInspectionDlg::MeterMessage, Qt::QueuedConnection);
    connect(m_meter, &MeterController::BadSettings, this, &CInspectionDlg::MeterMessage);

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
}

const MeterSettings &CInspectionDlg::CurrentMeterSettings()
{
    return m_meter->Settings();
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
    ShowRow();
    SelectListRow();
    FocusActValue();
    DrawBoardMap();
}

void CInspectionDlg::MeterMessage(const QString &text)
{
    ShowNotice(text);
}

void CInspectionDlg::MeterWorkbookOpened(bool open)
{
    m_meter->WorkbookOpened(open);
}

void CInspectionDlg::OnMeterSettings()
{
    MeterSettings settings = CurrentMeterSettings();
    // The test in the dialog needs the port to itself.
    m_meter->Release();
    if (EditMeterSettings(settings)) {
        WriteMeterSettings(settings);
        m_meter->SetSettings(settings);
    }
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
