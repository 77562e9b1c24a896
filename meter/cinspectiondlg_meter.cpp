#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <set>
#include <QShortcut>
#include <QTableView>

#include "meter/meterentry.h"
#include "meter/meterport.h"
#include "meter/metersettingsdlg.h"
#include "journal/journal.h"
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
    entry = new QAction(tr("Correction..."), m_sysMenu);
    entry->setObjectName(QStringLiteral("Correction"));
    connect(entry, &QAction::triggered, this, [this] { RunHandler([this] { OnCorrection(); }); });
    AddMenuEntry(entry);
}

const MeterSettings &CInspectionDlg::CurrentMeterSettings()
{
    if (!m_meter->settingsRead) {
        QStringList problems;
        m_meter->settings = ReadMeterSettings(&problems);
        QStringList conditionProblems;
        m_meter->defaults = ReadConditionDefaults(&conditionProblems);
        for (const QString &p : conditionProblems)
            problems << QStringLiteral("conditions/") + p;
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

const CorrectionTimes &CInspectionDlg::Corrections()
{
    if (!m_meter->correctionsRead && m_journal) {
        for (const auto &[hz, at] : m_journal->Corrections())
            m_meter->corrections[hz] = std::max(m_meter->corrections[hz], at);
        m_meter->correctionsRead = true;
    }
    return m_meter->corrections;
}

std::optional<TestConditions> CInspectionDlg::RowTestConditions(int rowIndex, QString *why)
{
    const ComponentRow &row = m_table.Row(rowIndex);
    const RowConditions own = ParseRowConditions(row.conditions);
    if (!own.problems.isEmpty()) {
        *why = tr("The test conditions of %1 cannot be read: %2. No value is taken.")
                   .arg(row.loc, own.problems.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const auto unit = ParseUnit(row.unit.trimmed());
    if (!unit)
        return std::nullopt;
    const auto conditions = ResolveRowConditions(row.stdValue, row.unit, own, m_meter->defaults);
    if (!conditions) {
        if (own.function && FunctionQuantity(*own.function) != unit->quantity)
            *why = tr("The Function %1 of %2 does not measure %3. No value is taken.")
                       .arg(FunctionName(*own.function), row.loc, QuantityName(unit->quantity));
        else
            *why = tr("No test conditions are known for %1: give its Function, Frequency and Level, or a line of the "
                      "conditions defaults that covers it. No value is taken.")
                       .arg(row.loc);
    }
    return conditions;
}

QString CInspectionDlg::MeterRefusal(int row, std::optional<TestConditions> *conditions)
{
    QString why;
    *conditions = RowTestConditions(row, &why);
    if (!why.isEmpty())
        return why;
    if (*conditions && CurrentMeterSettings().SendsConditions())
        return CorrectionRefusal(Corrections(), (*conditions)->frequency, m_meter->defaults.correctionHours,
                                 QDateTime::currentMSecsSinceEpoch());
    return QString();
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
    std::optional<TestConditions> conditions;
    const QString refusal = MeterRefusal(m_nCurRow, &conditions);
    if (!refusal.isEmpty()) {
        MeterMessage(refusal);
        return;
    }
    m_meter->asked = true;
    m_meter->askedRow = m_nCurRow;
    Meter().Request(RowQuantity(m_table.Row(m_nCurRow)), conditions);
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
    std::optional<TestConditions> conditions;
    const QString refusal = MeterRefusal(m_nCurRow, &conditions);
    if (!refusal.isEmpty()) {
        // Told once, as a fault of the meter is, until a value is taken again.
        if (!m_meter->faultTold) {
            m_meter->faultTold = true;
            MeterMessage(refusal);
        }
        return;
    }
    Meter().Request(RowQuantity(m_table.Row(m_nCurRow)), conditions);
}

bool CInspectionDlg::EnterMeterReading(const MeterReading &reading)
{
    const ComponentRow &row = m_table.Row(m_nCurRow);
    const MeterEntry entry = MeterEntryFor(reading, row.unit);
    if (!entry.ok) {
        MeterMessage(entry.message);
        return false;
    }
    QString why;
    const std::optional<TestConditions> conditions = RowTestConditions(m_nCurRow, &why);
    if (!why.isEmpty()) {
        MeterMessage(why);
        return false;
    }
    MeasuredConditions measured;
    if (conditions) {
        const QString other = FrequencyRefusal(reading.frequency, reading.dc, FunctionQuantity(conditions->function),
                                               conditions->frequency);
        if (!other.isEmpty()) {
            MeterMessage(other);
            return false;
        }
        // Recorded only when they are known to hold: sent to the meter, or seen in its packet.
        if (CurrentMeterSettings().SendsConditions() || reading.frequency)
            measured.conditions = conditions;
    }
    const RowConditions own = ParseRowConditions(row.conditions);
    measured.secondary = reading.secondary;
    measured.secondaryName = !reading.secondaryName.isEmpty() ? reading.secondaryName
        : conditions                                          ? SecondaryName(conditions->function)
                                                              : QString();
    if (own.secondaryMin || own.secondaryMax) {
        if (!reading.secondary) {
            MeterMessage(tr("The meter gave no second value to judge against the secondary limits of %1: no value is "
                            "entered.")
                             .arg(row.loc));
            return false;
        }
        measured.note = SecondaryOutside(measured.secondaryName, *reading.secondary, own);
    }
    // What the operator may have typed in the other fields stays; the value is the meter's, and
    // the empty unit field records the row's unit.
    UpdateData(true);
    m_strActValue = entry.text;
    m_strActUnit.clear();
    const bool outer = !m_meter->inMessage;
    m_meter->inMessage = true;
    m_measured = measured;
    try {
        EnterActValue();
    } catch (...) {
        m_measured.reset();
        if (outer)
            m_meter->inMessage = false;
        throw;
    }
    m_measured.reset();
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

bool CInspectionDlg::AskCorrectionStep(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("CorrectionStep"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void CInspectionDlg::OnCorrection()
{
    if (!m_bFileOpen) {
        MessageBox(tr("Please Open the Data File!"));
        return;
    }
    const MeterSettings &settings = CurrentMeterSettings();
    std::set<double> frequencies;
    for (int i = 0; i <= m_nRowCount - 2; ++i) {
        QString why;
        if (const auto c = RowTestConditions(i, &why))
            frequencies.insert(c->frequency);
    }
    if (frequencies.empty()) {
        MessageBox(tr("No row of this workbook has test conditions: there is nothing to correct."));
        return;
    }
    // The correction needs the meter to itself.
    StopHandsFree();
    m_meter->asked = false;
    const MeterTemplates templates = settings.Templates();
    const bool drive = settings.SendsConditions();
    QStringList done;
    bool stopped = false;
    for (const double hz : frequencies) {
        const QString at = FrequencyText(hz);
        TestConditions c;
        c.frequency = hz;
        const QStringList tune = drive ? ConditionCommands(ConditionKind::Frequency, c, templates) : QStringList();
        const struct {
            QString ask;
            QStringList lines;
        } steps[] = {
            {tr("Open correction at %1: hold the probe open, as when measuring, then press Enter.").arg(at),
             tune + (drive ? templates.openCorrection : QStringList())},
            {tr("Short correction at %1: short the probe, then press Enter.").arg(at),
             drive ? templates.shortCorrection : QStringList()},
        };
        for (const auto &step : steps) {
            if (!AskCorrectionStep(step.ask)) {
                stopped = true;
                break;
            }
            QString why;
            if (!step.lines.isEmpty() && !Meter().SendCommands(step.lines, &why)) {
                MeterMessage(why);
                stopped = true;
                break;
            }
        }
        if (stopped)
            break;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Corrections();
        m_meter->corrections[hz] = now;
        if (m_journal)
            m_journal->RecordCorrection(hz, now);
        done << at;
    }
    // The frequency was changed behind the conditions last sent: the next reading sends them all.
    if (m_meter->reader)
        m_meter->reader->ForgetConditions();
    if (!done.isEmpty())
        InfoBox(tr("Open/short correction recorded at %1.").arg(done.join(QStringLiteral(", "))));
    if (stopped)
        MessageBox(tr("The correction was stopped; the frequencies not corrected are still due."));
    MeterWorkbookOpened(true);
}
