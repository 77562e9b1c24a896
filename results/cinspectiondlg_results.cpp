#include "app/cinspectiondlg.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "results/resultsreplication.h"
#include "station/station.h"

QString CInspectionDlg::JournalFilePath() const
{
    return m_run->JournalFilePath();
}

void CInspectionDlg::StartResults()
{
    m_replication = &m_station->Results();
    connect(m_replication, &ResultsReplication::StatusChanged, this, &CInspectionDlg::UpdateServerTitle);
    // Queued: the message comes once the dialog is up, never from inside a handler.
    connect(m_replication, &ResultsReplication::Trouble, this, [this](const QString &text) { MessageBox(text); },
            Qt::QueuedConnection);
    const ResultsSettings settings = m_station->StartResults();
    if (!settings.stationProblem.isEmpty()) {
        const QString text = settings.stationProblem;
        QTimer::singleShot(0, this, [this, text] { MessageBox(text); });
    }
    if (!settings.Enabled())
        return;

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
