#include "app/cinspectiondlg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include "app/busycursor.h"
#include "cfx/cfxboard.h"
#include "cfx/cfxpublisher.h"
#include "board/boardtracker.h"
#include "journal/journal.h"
#include "meter/metercontroller.h"
#include "results/resultsreplication.h"
#include "run/inspectionrun.h"

namespace {
qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }
}

void CInspectionDlg::StartCfx()
{
    m_cfx = new CfxPublisher(this);
    m_cfx->setObjectName(QStringLiteral("CfxPublisher"));
    connect(m_cfx, &CfxPublisher::StatusChanged, this, &CInspectionDlg::UpdateTitle);
    // Queued: the message comes once the dialog is up, never from inside a handler.
    connect(m_cfx, &CfxPublisher::Trouble, this, &CInspectionDlg::ShowNotice, Qt::QueuedConnection);
    BoardTracker &boards = m_run->Boards();
    // Every board the run starts, every result it records, whatever its source, and every save.
    connect(&boards, &BoardTracker::BoardStarted, this, [this](const Board &board) {
        if (!CfxReady())
            return;
        m_cfxStation->SetOperator(board.operatorName, Now());
        m_cfxFeed->Started(board);
        m_cfxStation->SetWorking(true, Now());
    });
    connect(m_run.get(), &InspectionRun::Recorded, this,
            [this](int row, const QString &, Measurement::Source source) { CfxResultRecorded(row, source); });
    connect(&boards, &BoardTracker::BoardSaved, this, [this](const Board &) { CfxBoardSaved(); });
    // Faults: the office lost, the journal's trouble; the meter's come with the meter.
    connect(m_run.get(), &InspectionRun::OfficeRestarted, this, [this](const QString &text) {
        CfxSetFault(CfxStation::kOfficeDied, true, text);
        CfxSetFault(CfxStation::kOfficeFrozen, false);
        CfxSetFault(CfxStation::kOfficeDied, false);
    });
    connect(m_run.get(), &InspectionRun::CellsFailed, this,
            [this](const QString &text) { CfxSetFault(CfxStation::kOfficeFrozen, true, text); });
    connect(m_run.get(), &InspectionRun::Problem, this,
            [this](const QString &text) { CfxSetFault(CfxStation::kJournalProblem, true, text); });
    // Messages wait and errors clear without any Enter: the title follows them, and the faults
    // that clear by themselves are looked at.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("CfxTitleTimer"));
    connect(timer, &QTimer::timeout, this, [this] {
        if (!m_cfx->Publishing())
            return;
        UpdateTitle();
        CfxWatch();
    });
    timer->start(1000);
    const CfxSettings settings = CfxSettings::Load();
    if (!settings.Enabled())
        return;
    if (!settings.problems.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this, problems = settings.problems] {
                MessageBox(tr("The settings file holds CFX settings that are not allowed; their defaults are "
                              "used instead: %1.")
                               .arg(problems.join(QStringLiteral(", "))));
            },
            Qt::QueuedConnection);
    m_cfx->Start(settings, JournalFilePath());
    CfxReady();
}

bool CInspectionDlg::CfxReady()
{
    if (!m_cfx || !m_cfx->Publishing())
        return false;
    if (!m_cfxFeed || m_cfxHandle != m_cfx->Settings().handle) {
        // Messages are made from the first time the settings name a broker.
        m_cfxHandle = m_cfx->Settings().handle;
        auto record = [this](OutboxMessage m) { CfxRecord(std::move(m)); };
        m_cfxFeed = std::make_unique<CfxFeed>(m_cfxHandle, record);
        m_cfxStation = std::make_unique<CfxStation>(m_cfxHandle, record, Now());
        if (m_bFileOpen)
            m_cfxFeed->SetWorkbook(QFileInfo(m_strFilePath).fileName(), m_run->WorkbookSha256());
    }
    return true;
}

void CInspectionDlg::CfxRecord(OutboxMessage message)
{
    // The station's messages before any workbook go into the journal all the same.
    if (Journal *journal = m_journal ? m_journal.get() : m_run->OpenJournal()) {
        journal->RecordMessage(std::move(message));
        CfxFollowJournal();
    }
}

void CInspectionDlg::CfxSetFault(const char *code, bool active, const QString &description)
{
    if (!CfxReady())
        return;
    const bool changed = active ? m_cfxStation->Raise(QLatin1String(code), description, Now())
                                : m_cfxStation->Clear(QLatin1String(code), Now());
    if (changed)
        m_cfx->SetActiveFaults(m_cfxStation->ActiveFaults());
}

void CInspectionDlg::CfxWatch()
{
    if (!CfxReady())
        return;
    const qint64 now = Now();
    if (m_journal && m_journal->IsWriting() && m_journal->PendingCount() == 0)
        CfxSetFault(CfxStation::kJournalProblem, false);
    if (m_replication && m_replication->Running()) {
        if (m_replication->Online()) {
            m_cfxResultsSince = 0;
            CfxSetFault(CfxStation::kResultsServerAway, false);
        } else {
            if (m_cfxResultsSince == 0)
                m_cfxResultsSince = std::max(now, m_replication->LastSuccessMs());
            if (now - m_cfxResultsSince >= qint64(m_cfx->Settings().resultsAwaySeconds) * 1000)
                CfxSetFault(CfxStation::kResultsServerAway, true,
                         tr("The results server %1 has not been reached for %2 s.")
                             .arg(m_replication->Server())
                             .arg((now - m_cfxResultsSince) / 1000));
        }
    }
}

void CInspectionDlg::CfxFollowJournal()
{
    if (!m_journal || !m_cfx || !m_cfx->Publishing())
        return;
    // Every commit that stored messages wakes the worker; nothing waits for it.
    connect(m_journal.get(), &Journal::MessagesCommitted, m_cfx, &CfxPublisher::Wake, Qt::UniqueConnection);
    if (m_cfx->JournalPath() != m_journal->FilePath())
        m_cfx->Retarget(m_journal->FilePath());
    m_cfx->Wake();
}

void CInspectionDlg::CfxBoardLeft()
{
    // A board left without a save (Clear Data, another workbook) ends its work there.
    if (!CfxReady())
        return;
    m_cfxFeed->Left(Now());
    m_cfxStation->SetWorking(false, Now());
    m_cfxFeed->SetWorkbook(QFileInfo(m_strFilePath).fileName(), m_run->WorkbookSha256());
}

void CInspectionDlg::CfxResultRecorded(int row, Measurement::Source source)
{
    if (row < 0 || !m_run->Boards().HasBoard() || !CfxReady())
        return;
    // The result's own time, as the journal has it (a restored one keeps its first time).
    const qint64 at = m_run->Boards().MarkOf(row).measuredAt;
    const Board &board = m_run->Boards().Current();
    m_cfxStation->SetOperator(board.operatorName, Now());
    m_cfxFeed->Recorded(board, source == Measurement::Source::Restored, at ? at : Now());
    m_cfxStation->SetWorking(true, Now());
}

void CInspectionDlg::CfxBoardSaved()
{
    if (!m_run->Boards().HasBoard() || !CfxReady())
        return;
    // A save the office took: it is answering.
    CfxSetFault(CfxStation::kOfficeFrozen, false);
    CfxFeed::Rows rows;
    const int count = m_listModel->ItemCount();
    for (int i = 0; i < count; ++i) {
        if (!m_table.Row(i).loc.isEmpty())
            ++rows.total;
        if (std::optional<CfxRowResult> r = CfxRowFrom(m_table.Row(i), m_run->Boards().MarkOf(i).measuredAt))
            rows.rows.push_back(std::move(*r));
    }
    const Board &board = m_run->Boards().Current();
    m_cfxFeed->Saved(board, rows, board.finishedAt ? board.finishedAt : Now());
    m_cfxStation->SetWorking(false, Now());
}

bool CInspectionDlg::CfxValidateBoard(const QString &serial)
{
    if (!m_cfx || !m_cfx->Settings().Validates())
        return true;
    const CfxSettings &settings = m_cfx->Settings();
    // While the MES is asked, hands-free takes nothing, as while a box is shown.
    ++m_nBoxesOpen;
    const CfxValidation v = [&] {
        BusyCursor busy;
        return m_cfx->Validate(serial);
    }();
    --m_nBoxesOpen;
    switch (v.outcome) {
    case CfxValidation::Outcome::Passed:
        return true;
    case CfxValidation::Outcome::Failed:
        MessageBox(tr("The MES refuses board %1: %2\nNothing is recorded on it.").arg(serial, v.message));
        return false;
    case CfxValidation::Outcome::Silent:
        break;
    }
    if (!settings.allowWhenSilent) {
        MessageBox(tr("The MES did not validate board %1 (%2). The board is not started: cfx/validate_when_silent "
                      "is refuse.")
                       .arg(serial, v.message));
        return false;
    }
    m_cfxUnvalidated.insert(serial, v.message);
    if (Journal *journal = m_journal ? m_journal.get() : m_run->OpenJournal())
        journal->RecordValidation(serial, QStringLiteral("silent-allowed"), v.message, Now());
    ShowStatus(tr("Board %1 was started without the MES's answer (%2).").arg(serial, v.message));
    return true;
}

void CInspectionDlg::CfxMeterHealth(bool answering, int fault, const QString &why)
{
    if (answering) {
        CfxSetFault(CfxStation::kMeterUnplugged, false);
        CfxSetFault(CfxStation::kMeterNotAnswering, false);
        return;
    }
    switch (static_cast<MeterReader::Fault>(fault)) {
    case MeterReader::Fault::PortUnavailable:
    case MeterReader::Fault::PortGone:
        CfxSetFault(CfxStation::kMeterUnplugged, true, why);
        break;
    case MeterReader::Fault::NoAnswer:
    case MeterReader::Fault::WriteFailed:
        CfxSetFault(CfxStation::kMeterNotAnswering, true, why);
        break;
    default:
        break;  // it answered, with something that is no value: it is there
    }
}

void CInspectionDlg::CfxCorrected(double frequency, qint64 at)
{
    if (CfxReady())
        m_cfxStation->Corrected(frequency, at);
}

QString CInspectionDlg::CfxReportNote(const QString &serial) const
{
    const auto it = m_cfxUnvalidated.constFind(serial);
    if (serial.isEmpty() || it == m_cfxUnvalidated.constEnd())
        return QString();
    return tr("MES: not validated (%1); started as cfx/validate_when_silent allows").arg(it.value());
}

QString CInspectionDlg::CfxTitleSuffix() const { return m_cfx ? m_cfx->TitleSuffix() : QString(); }

void CInspectionDlg::EndCfx()
{
    if (!m_cfx)
        return;
    // The last state goes before the endpoint's notice that it shuts down.
    if (m_cfxStation)
        m_cfxStation->Closing(Now());
    m_cfx->Stop(3000);
}
