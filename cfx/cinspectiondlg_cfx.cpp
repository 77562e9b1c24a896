#include "app/cinspectiondlg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include "cfx/cfxboard.h"
#include "cfx/cfxpublisher.h"
#include "board/boardtracker.h"
#include "journal/journal.h"
#include "run/inspectionrun.h"

namespace {
// A board without a named operator: the station's login stands for them.
QString LoginName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

// The serial and the operator of the run's current board go with its messages.
void TakeBoard(CfxBoardResult &cfx, BoardTracker &boards)
{
    if (!boards.HasBoard())
        return;
    const Board &board = boards.Current();
    if (!board.serial.isEmpty())
        cfx.serial = board.serial;
    if (!board.operatorName.isEmpty())
        cfx.operatorName = board.operatorName;
}
}

void CInspectionDlg::StartCfx()
{
    m_cfx = new CfxPublisher(this);
    m_cfx->setObjectName(QStringLiteral("CfxPublisher"));
    connect(m_cfx, &CfxPublisher::StatusChanged, this, &CInspectionDlg::UpdateTitle);
    // Queued: the message comes once the dialog is up, never from inside a handler.
    connect(m_cfx, &CfxPublisher::Trouble, this, &CInspectionDlg::ShowNotice, Qt::QueuedConnection);
    // Every result the run records, whatever its source.
    connect(m_run.get(), &InspectionRun::Recorded, this, [this](int row) { CfxResultRecorded(row); });
    const CfxSettings settings = CfxSettings::Load();
    if (!settings.Enabled())
        return;
    m_cfx->Start(settings, JournalFilePath());
    // Messages wait and errors clear without any Enter: the title follows them.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("CfxTitleTimer"));
    connect(timer, &QTimer::timeout, this, &CInspectionDlg::UpdateTitle);
    timer->start(1000);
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
    if (m_journal && m_cfx && m_cfx->Publishing() && !m_cfxBoard.transactionId.isNull()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (OutboxMessage &m : CfxAbortMessages(m_cfxBoard, m_cfx->Settings().handle, now))
            m_journal->RecordMessage(std::move(m));
    }
    m_cfxBoard = CfxBoardResult();
    m_cfxRowTimes.clear();
}

void CInspectionDlg::CfxResultRecorded(int row)
{
    if (!m_journal || !m_cfx || !m_cfx->Publishing() || row < 0)
        return;
    // Told right after the result's journal commit: its time is now.
    const qint64 measuredAt = QDateTime::currentMSecsSinceEpoch();
    if (m_cfxRowTimes.size() <= static_cast<size_t>(row))
        m_cfxRowTimes.resize(static_cast<size_t>(row) + 1, 0);
    m_cfxRowTimes[static_cast<size_t>(row)] = measuredAt;
    if (!m_cfxBoard.transactionId.isNull())
        return;
    // The board's first result starts its work.
    m_cfxBoard.transactionId = QUuid::createUuid();
    m_cfxBoard.operatorName = LoginName();
    TakeBoard(m_cfxBoard, m_run->Boards());
    m_cfxBoard.workbookName = QFileInfo(m_strFilePath).fileName();
    m_cfxBoard.workbookSha256 = m_run->WorkbookSha256();
    m_cfxBoard.startedAt = measuredAt;
    for (OutboxMessage &m : CfxStartMessages(m_cfxBoard, m_cfx->Settings().handle, measuredAt))
        m_journal->RecordMessage(std::move(m));
}

void CInspectionDlg::CfxBoardSaved()
{
    if (!m_journal || !m_cfx || !m_cfx->Publishing() || m_cfxBoard.transactionId.isNull())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_cfxBoard.endedAt = now;
    TakeBoard(m_cfxBoard, m_run->Boards());
    m_cfxBoard.rows.clear();
    const int count = m_listModel->ItemCount();
    for (int i = 0; i < count; ++i) {
        const qint64 at = static_cast<size_t>(i) < m_cfxRowTimes.size() ? m_cfxRowTimes[static_cast<size_t>(i)] : 0;
        if (std::optional<CfxRowResult> r = CfxRowFrom(m_table.Row(i), at))
            m_cfxBoard.rows.push_back(std::move(*r));
    }
    for (OutboxMessage &m : CfxSaveMessages(m_cfxBoard, m_cfx->Settings().handle, now))
        m_journal->RecordMessage(std::move(m));
    // The next result starts the next board.
    m_cfxBoard = CfxBoardResult();
    m_cfxRowTimes.clear();
}

QString CInspectionDlg::CfxTitleSuffix() const { return m_cfx ? m_cfx->TitleSuffix() : QString(); }

void CInspectionDlg::EndCfx()
{
    if (m_cfx)
        m_cfx->Stop(2000);
}
