#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTableView>

#include "meter/meterentry.h"
#include "meter/meterport.h"
#include "meter/metersettingsdlg.h"
#include "meter/meterstate.h"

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
    m_meter = new MeterState(this);
    connect(&m_meter->poll, &QTimer::timeout, this, [this] { MeterPoll(); });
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
    if (!m_meter->settingsRead) {
        QStringList problems;
        m_meter->settings = ReadMeterSettings(&problems);
        m_meter->settingsRead = true;
        if (!problems.isEmpty())
            MeterMessage(tr("The settings file holds meter settings that are not allowed; their defaults are used "
                            "instead: %1.")
                             .arg(problems.join(QStringLiteral(", "))));
    }
    return m_meter->settings;
}

MeterReader &CInspectionDlg::Meter()
{
    if (!m_meter->reader) {
        m_meter->reader = MeterReader::Create(CurrentMeterSettings());
        MeterReader *reader = m_meter->reader.get();
        connect(reader, &MeterReader::reading, this, [this](const MeterReading &r) { OnMeterReading(r); });
        connect(reader, &MeterReader::sample, this, [this](const MeterReading &r) { OnMeterSample(r); });
        connect(reader, &MeterReader::failed, this,
                [this](MeterReader::Fault, const QString &message) { OnMeterFailed(message); });
    }
    return *m_meter->reader;
}

namespace {
std::optional<Quantity> RowQuantity(const ComponentRow &row)
{
    const auto unit = ParseUnit(row.unit);
    return unit ? std::optional<Quantity>(unit->quantity) : std::nullopt;
}
}

void CInspectionDlg::OnReadMeter()
{
    if (!m_bFileOpen) {
        MessageBox(tr("Please Open the Data File!"));
        return;
    }
    CurrentMeterSettings();
    if (m_meter->asked || Meter().Busy())
        return;  // one reading at a time
    m_meter->asked = true;
    m_meter->askedRow = m_nCurRow;
    Meter().Request(RowQuantity(m_table.Row(m_nCurRow)));
}

void CInspectionDlg::OnMeterReading(const MeterReading &reading)
{
    if (m_meter->asked) {
        m_meter->asked = false;
        m_meter->faultTold = false;
        if (!m_bFileOpen)
            return;
        if (m_meter->askedRow != m_nCurRow) {
            MeterMessage(tr("Another row became current while the meter was read: no value is entered."));
            return;
        }
        RunHandler([&] { EnterMeterReading(reading); });
        return;
    }
    OnMeterSample(reading);  // a hands-free poll
}

void CInspectionDlg::OnMeterSample(const MeterReading &reading)
{
    if (!m_meter->handsFree || m_meter->asked || m_meter->inMessage || !m_bFileOpen)
        return;
    if (reading.state == MeterReading::State::Value)
        m_meter->faultTold = false;
    const std::optional<MeterReading> taken = m_meter->settle.Feed(reading);
    if (!taken)
        return;
    RunHandler([&] {
        if (!EnterMeterReading(*taken))
            return;
        // On to the next component, as the Down key would take the operator there.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        m_ctlComponentList->setFocus();
        QCoreApplication::sendEvent(m_ctlComponentList, &press);
        QCoreApplication::sendEvent(m_ctlComponentList, &release);
    });
}

void CInspectionDlg::OnMeterFailed(const QString &message)
{
    if (m_meter->asked) {
        m_meter->asked = false;
        MeterMessage(message);
        return;
    }
    // Hands-free, or a port lost while idle: told once, not at every poll.
    if (m_meter->faultTold)
        return;
    m_meter->faultTold = true;
    MeterMessage(message);
}

void CInspectionDlg::MeterPoll()
{
    if (!m_meter->handsFree || m_meter->asked || m_meter->inMessage || !m_bFileOpen || Meter().Busy())
        return;
    if (!Meter().Settings().IsScpi()) {
        // A stream is watched, not polled; a port that failed is opened again here.
        if (!Meter().IsOpen())
            Meter().SetWatching(true);
        return;
    }
    Meter().Request(RowQuantity(m_table.Row(m_nCurRow)));
}

bool CInspectionDlg::EnterMeterReading(const MeterReading &reading)
{
    const MeterEntry entry = MeterEntryFor(reading, m_table.Row(m_nCurRow).unit);
    if (!entry.ok) {
        MeterMessage(entry.message);
        return false;
    }
    if (!BoardAllowsRecord())
        return false;
    // What the operator may have typed in the other fields stays; the value is the meter's, and
    // the empty unit field records the row's unit.
    UpdateData(true);
    m_strActValue = entry.text;
    m_strActUnit.clear();
    const bool outer = !m_meter->inMessage;
    m_meter->inMessage = true;
    m_entrySource = ValueSource::Meter;
    try {
        EnterActValue();
    } catch (...) {
        m_entrySource = ValueSource::Typed;
        if (outer)
            m_meter->inMessage = false;
        throw;
    }
    m_entrySource = ValueSource::Typed;
    if (outer)
        m_meter->inMessage = false;
    ++m_meter->entered;
    return true;
}

void CInspectionDlg::MeterMessage(const QString &text)
{
    // The box runs an event loop of its own: readings that come meanwhile are not taken.
    const bool outer = !m_meter->inMessage;
    m_meter->inMessage = true;
    MessageBox(text);
    if (outer)
        m_meter->inMessage = false;
}

void CInspectionDlg::MeterWorkbookOpened(bool open)
{
    if (!open) {
        StopHandsFree();
        return;
    }
    const MeterSettings &settings = CurrentMeterSettings();
    if (!settings.autoAccept || m_meter->handsFree)
        return;
    m_meter->handsFree = true;
    m_meter->faultTold = false;
    m_meter->settle = SettleRule(settings.settleCount, settings.settleTolerance);
    m_meter->poll.start(settings.IsScpi() ? settings.pollMs : qMax(settings.pollMs, 1000));
    if (!settings.IsScpi())
        Meter().SetWatching(true);
}

void CInspectionDlg::StopHandsFree()
{
    m_meter->handsFree = false;
    m_meter->poll.stop();
    if (m_meter->reader)
        m_meter->reader->SetWatching(false);
}

void CInspectionDlg::OnMeterSettings()
{
    MeterSettings settings = CurrentMeterSettings();
    // The test in the dialog needs the port to itself.
    StopHandsFree();
    m_meter->asked = false;
    m_meter->reader.reset();
    if (EditMeterSettings(settings)) {
        WriteMeterSettings(settings);
        m_meter->settings = settings;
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
