#include "app/cinspectiondlg.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTimer>

#include "journal/journal.h"
#include "journal/resultsreplication.h"

QString CInspectionDlg::JournalFilePath() const
{
    return m_journal ? m_journal->FilePath() : QDir(m_journalFolder).filePath(QStringLiteral("journal.db"));
}

void CInspectionDlg::StartResults()
{
    m_replication = new ResultsReplication(this);
    m_replication->setObjectName(QStringLiteral("ResultsReplication"));
    connect(m_replication, &ResultsReplication::StatusChanged, this, &CInspectionDlg::UpdateServerTitle);
    // Queued: the message comes once the dialog is up, never from inside a handler.
    connect(m_replication, &ResultsReplication::Trouble, this, [this](const QString &text) { MessageBox(text); },
            Qt::QueuedConnection);
    const ResultsSettings settings = ResultsSettings::Load();
    if (!settings.Enabled())
        return;
    m_replication->Start(settings, JournalFilePath());

    // Rows wait and errors clear without any Enter: the title follows them.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("ServerTitleTimer"));
    connect(timer, &QTimer::timeout, this, &CInspectionDlg::UpdateServerTitle);
    timer->start(1000);

    auto *status = new QAction(tr("Server status..."), this);
    status->setObjectName(QStringLiteral("ServerStatusAction"));
    connect(status, &QAction::triggered, this, [this] { OnServerStatus(); });
    AddMenuEntry(status);
}

void CInspectionDlg::ResultsFollowJournal()
{
    if (!m_journal || !m_replication)
        return;
    // Every commit that stored measurements wakes the worker (queued: nothing waits for it).
    connect(m_journal.get(), &Journal::Committed, this, &CInspectionDlg::WakeResults);
    // The journal may live in another folder than the one the worker was started on.
    if (m_replication->Running() && m_replication->JournalPath() != m_journal->FilePath())
        m_replication->Retarget(m_journal->FilePath());
    WakeResults();
}

void CInspectionDlg::WakeResults()
{
    if (m_replication)
        m_replication->Wake();
}

QString CInspectionDlg::ServerTitleSuffix() const
{
    return m_replication ? m_replication->TitleSuffix() : QString();
}

void CInspectionDlg::UpdateServerTitle()
{
    // The one title, its server part included, comes from one place.
    UpdateTitle();
}

void CInspectionDlg::OnServerStatus()
{
    if (m_replication)
        InfoBox(m_replication->StatusReport());
}

void CInspectionDlg::EndResults()
{
    // At most two seconds; a worker held by a frozen server is left to end on its own.
    if (m_replication)
        m_replication->Stop(2000);
}
