/*
 * Turns the results settings into a running worker thread and folds the worker's reports into the
 * few words an operator sees. Start checks the settings, fills in the worker's options and hands
 * thread and worker to m_host; after that, orders to the worker and its reports cross between the
 * threads as queued calls. OnStatus brings the connection state in: it keeps m_online, m_error and
 * the outage times, which Online, TitleSuffix and StatusReport combine with the journal's count of
 * waiting rows. Start first stops the previous worker and clears that state, so a second call
 * replaces the run.
 */
#include "results/resultsreplication.h"

#include <QDateTime>
#include <QLocale>
#include <QThread>

ResultsReplication::ResultsReplication(QObject *parent) : QObject(parent)
{
}

ResultsReplication::~ResultsReplication()
{
    Stop();
}

bool ResultsReplication::Start(const ResultsSettings &settings, const QString &journalPath, ReplicationOptions tuning)
{
    Stop();
    m_settings = settings;
    // Kept as the caller gave it, before the journal, station and connection are filled in below,
    // so that Retarget can pass it to Start again.
    m_tuning = tuning;
    // Set before the settings are judged: Pending() then counts this journal's rows even when
    // Start returns false.
    m_journalPath = journalPath;
    m_online = false;
    m_error.clear();
    m_troubleShown = false;
    m_awaySinceMs = m_backAtMs = m_awayForMs = 0;
    m_reached = false;
    m_station = settings.station;
    if (!settings.Enabled())
        return false;
    // Its rows wait in the journal; whoever read the settings has told the operator.
    if (!settings.stationProblem.isEmpty()) {
        m_error = settings.stationProblem;
        emit StatusChanged();
        return false;
    }
    const ServerConnection connection = PrepareServerConnection(settings.server);
    m_display = connection.display;
    if (!connection.error.isEmpty()) {
        m_error = connection.error;
        Report(connection.error);
        emit StatusChanged();
        return false;
    }
    if (!connection.warning.isEmpty())
        emit Trouble(connection.warning);

    // From here the local copy is completed for the worker; the idle time goes from seconds to
    // milliseconds, so 60 becomes 60000.
    tuning.journalPath = journalPath;
    tuning.connectOptions = connection.options;
    tuning.station = settings.station;
    tuning.idleDisconnectMs = settings.idleDisconnectS * 1000;
    auto *thread = new QThread;  // no parent: it may outlive this object when a frozen server holds it
    thread->setObjectName(QStringLiteral("ketrin-replication"));
    auto *worker = new ReplicationWorker(tuning);
    worker->moveToThread(thread);
    // The worker lives in the new thread by now, so its Start runs there. The connections are made
    // before m_host starts the thread, so the first status is not missed.
    connect(thread, &QThread::started, worker, &ReplicationWorker::Start);
    connect(worker, &ReplicationWorker::Status, this, &ResultsReplication::OnStatus, Qt::QueuedConnection);
    connect(worker, &ReplicationWorker::Delivered, this, &ResultsReplication::StatusChanged, Qt::QueuedConnection);
    m_host.Start(thread, worker);
    return true;
}

void ResultsReplication::Wake()
{
    // Without a worker there is nothing to wake. The method is looked up by its name at run time,
    // so renaming it in the worker compiles here and fails only when called.
    if (ReplicationWorker *worker = Worker())
        QMetaObject::invokeMethod(worker, "Wake", Qt::QueuedConnection);
}

bool ResultsReplication::Stop(int waitMs)
{
    // Taken while the worker can still be asked; LastSuccessMs() falls back on it once there is
    // none.
    if (ReplicationWorker *worker = Worker())
        m_stoppedLastSuccess = worker->LastSuccessMs();
    // Still inside a server call, Stop runs when it returns; the thread then ends and goes.
    return m_host.Stop(waitMs, [this](QObject *worker) {
        disconnect(worker, nullptr, this, nullptr);
        QMetaObject::invokeMethod(worker, "Stop", Qt::QueuedConnection);
    });
}

qint64 ResultsReplication::LastSuccessMs() const
{
    return Worker() ? Worker()->LastSuccessMs() : m_stoppedLastSuccess;
}

int ResultsReplication::Pending() { return m_host.Pending(m_journalPath, &JournalOutbox::WaitingCount); }

bool ResultsReplication::Online()
{
    if (!m_online)
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // An unreadable journal counts as -1 and so as nothing waiting. With no success yet
    // LastSuccessMs() is 0, the difference is huge, and a single waiting row makes this false.
    return !(Pending() > 0 && now - LastSuccessMs() >= m_waitThresholdMs);
}

QString ResultsReplication::TitleSuffix()
{
    if (!Running() && m_error.isEmpty())
        return QString();
    const int pending = std::max(0, Pending());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // This test comes first, so waiting rows or an error hide the "server back" text even within
    // its minute.
    if (m_host.WaitedLong(pending, now, m_waitThresholdMs) || !m_error.isEmpty())
        return tr(" - server: %1 waiting").arg(pending);
    // A while after an outage the operator still sees that the server was away and is back.
    if (m_backAtMs && now - m_backAtMs < kBackShownMs)
        return tr(" - server back after %1 s away").arg(std::max<qint64>(1, (m_awayForMs + 500) / 1000));
    return QString();
}

QString ResultsReplication::StatusReport()
{
    const qint64 last = LastSuccessMs();
    const QString when = last ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(last), QLocale::LongFormat)
                              : tr("never, since Ketrin started");
    QString text = tr("Results server: %1\nStation: %2\n").arg(m_display.isEmpty() ? tr("none") : m_display, m_station);
    const qint64 silent = last ? (QDateTime::currentMSecsSinceEpoch() - last) / 1000 : 0;
    // The order decides: m_online with Online() false means connected but silent, and "connecting"
    // needs a running worker with no error.
    const QString state = Online()           ? tr("connected")
        : m_online                           ? tr("no answer from the server for %1 s").arg(silent)
        : m_error.isEmpty() && Running()     ? tr("connecting")
                                             : tr("not connected");
    text += tr("Status: %1\n").arg(state);
    text += tr("Results waiting: %1\n").arg(std::max(0, Pending()));
    text += tr("Last success: %1\n").arg(when);
    text += tr("Last error: %1").arg(m_error.isEmpty() ? tr("none") : m_error);
    return text;
}

void ResultsReplication::OnStatus(bool online, const QString &error, bool persistent)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Away: it had answered before in this run (a server not there at the start is only waited for).
    if (!online && !m_awaySinceMs && m_reached) {
        m_awaySinceMs = now;
        m_backAtMs = 0;
    } else if (online && m_awaySinceMs) {
        m_backAtMs = now;
        m_awayForMs = now - m_awaySinceMs;
        m_awaySinceMs = 0;
    }
    m_reached = m_reached || online;
    m_online = online;
    m_error = error;
    // Only an online report ends the episode: refused, unreachable, then refused again shows the
    // operator one message.
    if (online)
        m_troubleShown = false;  // the next refusal is a new episode
    else if (persistent)
        Report(tr("The results server does not accept this station's results: %1\n"
                  "They are kept on this station and sent when the server accepts them.").arg(error));
    emit StatusChanged();
}

void ResultsReplication::Report(const QString &message)
{
    if (m_troubleShown)
        return;
    m_troubleShown = true;
    emit Trouble(message);
}
