#include "cfx/cfxrunfeed.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

#include "board/boardtracker.h"
#include "cfx/cfxboard.h"
#include "cfx/cfxpublisher.h"
#include "journal/journal.h"
#include "run/inspectionrun.h"

namespace {
qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }
}

CfxRunFeed::CfxRunFeed(InspectionRun &run, CfxPublisher &publisher, QObject *parent)
    : QObject(parent), m_run(run), m_publisher(publisher)
{
    connect(&run, &InspectionRun::Opened, this, [this] {
        FollowJournal();
        Left();
    });
    connect(&run, &InspectionRun::Closed, this, &CfxRunFeed::Left);
    connect(&run, &InspectionRun::BoardStarted, this, &CfxRunFeed::BoardStarted);
    connect(&run, &InspectionRun::Recorded, this, &CfxRunFeed::ResultRecorded);
    connect(&run, &InspectionRun::BoardFinished, this, &CfxRunFeed::BoardFinished);
    // Faults: the office lost, the journal's trouble; the meter's come with the meter.
    connect(&run, &InspectionRun::OfficeRestarted, this, [this](const QString &text) {
        SetFault(CfxStation::kOfficeDied, true, text);
        SetFault(CfxStation::kOfficeFrozen, false);
        SetFault(CfxStation::kOfficeDied, false);
    });
    connect(&run, &InspectionRun::CellsFailed, this,
            [this](const QString &text) { SetFault(CfxStation::kOfficeFrozen, true, text); });
    connect(&run, &InspectionRun::Problem, this,
            [this](const QString &text) { SetFault(CfxStation::kJournalProblem, true, text); });
}

CfxRunFeed::~CfxRunFeed() = default;

bool CfxRunFeed::Ready()
{
    if (!m_publisher.Publishing())
        return false;
    if (!m_feed || m_handle != m_publisher.Settings().handle) {
        // Messages are made from the first time the settings name a broker.
        m_handle = m_publisher.Settings().handle;
        auto record = [this](OutboxMessage m) { Record(std::move(m)); };
        m_feed = std::make_unique<CfxFeed>(m_handle, record);
        m_station = std::make_unique<CfxStation>(m_handle, record, Now());
        if (m_run.m_bFileOpen)
            m_feed->SetWorkbook(QFileInfo(m_run.m_strFilePath).fileName(), m_run.WorkbookSha256());
    }
    return true;
}

void CfxRunFeed::Record(OutboxMessage message)
{
    // The station's messages before any workbook go into the journal all the same.
    if (Journal *journal = m_run.OpenJournal()) {
        journal->RecordMessage(std::move(message));
        FollowJournal();
    }
}

void CfxRunFeed::FollowJournal()
{
    Journal *journal = m_run.m_journal.get();
    if (!journal || !m_publisher.Publishing())
        return;
    // Every commit that stored messages wakes the worker; nothing waits for it.
    connect(journal, &Journal::MessagesCommitted, &m_publisher, &CfxPublisher::Wake, Qt::UniqueConnection);
    if (m_publisher.JournalPath() != journal->FilePath())
        m_publisher.Retarget(journal->FilePath());
    m_publisher.Wake();
}

void CfxRunFeed::SetFault(const char *code, bool active, const QString &description)
{
    if (!Ready())
        return;
    const bool changed = active ? m_station->Raise(QLatin1String(code), description, Now())
                                : m_station->Clear(QLatin1String(code), Now());
    if (changed)
        m_publisher.SetActiveFaults(m_station->ActiveFaults());
}

void CfxRunFeed::Corrected(double frequency, qint64 at)
{
    if (Ready())
        m_station->Corrected(frequency, at);
}

void CfxRunFeed::Closing()
{
    if (m_station)
        m_station->Closing(Now());
}

void CfxRunFeed::Left()
{
    // A board left without a save (Clear Data, another workbook) ends its work there.
    if (!Ready())
        return;
    m_feed->Left(Now());
    m_station->SetWorking(false, Now());
    m_feed->SetWorkbook(QFileInfo(m_run.m_strFilePath).fileName(), m_run.WorkbookSha256());
}

void CfxRunFeed::BoardStarted(const Board &board)
{
    if (!Ready())
        return;
    m_station->SetOperator(board.operatorName, Now());
    m_feed->Started(board);
    m_station->SetWorking(true, Now());
}

void CfxRunFeed::ResultRecorded(const RecordedResult &result)
{
    if (result.row < 0 || !m_run.Boards().HasBoard() || !Ready())
        return;
    const Board &board = m_run.Boards().Current();
    m_station->SetOperator(board.operatorName, Now());
    // The result's own time: a restored one keeps the time it was measured at in its first run.
    m_feed->Recorded(board, result.source == Measurement::Source::Restored, result.measuredAt);
    m_station->SetWorking(true, Now());
}

void CfxRunFeed::BoardFinished(const Board &board)
{
    // A board left unsaved ends its work when the next one starts or the workbook closes.
    if (board.result == kBoardAbandoned || !m_run.Boards().HasBoard() || !Ready())
        return;
    // A save the office took: it is answering.
    SetFault(CfxStation::kOfficeFrozen, false);
    CfxFeed::Rows rows;
    const int count = std::max(0, m_run.m_nRowCount - 1);
    const BoardTracker &boards = m_run.Boards();
    for (int i = 0; i < count; ++i) {
        const ComponentRow &row = m_run.m_table.Row(i);
        if (!row.loc.isEmpty())
            ++rows.total;
        if (std::optional<CfxRowResult> r = CfxRowFrom(row, boards.MarkOf(i).measuredAt))
            rows.rows.push_back(std::move(*r));
    }
    m_feed->Saved(board, rows, board.finishedAt ? board.finishedAt : Now());
    m_station->SetWorking(false, Now());
}
