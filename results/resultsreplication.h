#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "journal/outboxhost.h"
#include "results/replicationworker.h"
#include "results/resultssettings.h"

// The UI thread's side of replication: starts the worker in a thread of its own, wakes it
// after each journal commit, counts what waits on its own read connection and keeps the last
// status. None of its calls touches the network or waits on the worker, except Stop's bounded
// join.
class ResultsReplication : public QObject {
    Q_OBJECT
public:
    explicit ResultsReplication(QObject *parent = nullptr);
    ~ResultsReplication() override;

    // Starts sending the journal's rows; false when the settings name no server, or the
    // connection string or the station name cannot be used (LastError() then says why).
    bool Start(const ResultsSettings &settings, const QString &journalPath, ReplicationOptions tuning = {});
    // The same server and pacing on another journal file.
    bool Retarget(const QString &journalPath) { return Start(m_settings, journalPath, m_tuning); }
    bool Running() const { return m_host.Running(); }
    void Wake();
    // Waits at most waitMs for the worker to end; a worker held up by a frozen server is left to
    // end by itself (its thread is never deleted while it runs). Unsent rows go on the next run.
    bool Stop(int waitMs = 2000);

    int Pending();  // journal rows not yet on the server; -1 when the journal cannot be read
    // Connected, and not held up: rows that wait longer than the threshold while nothing has
    // succeeded for as long mean a server that does not answer (frozen, or a cut network).
    bool Online();
    QString LastError() const { return m_error; }
    qint64 LastSuccessMs() const;
    int Failures() const { return Worker() ? Worker()->Failures() : 0; }
    qint64 WorkerBusySinceMs() const { return Worker() ? Worker()->BusySinceMs() : 0; }
    QString Station() const { return m_station; }
    QString JournalPath() const { return m_journalPath; }
    QString Server() const { return m_display; }

    // " - server: <N> waiting" while rows have waited longer than the threshold or the last error
    // is not cleared; " - server back after <N> s away" for a minute once it answers again after
    // an outage (it had answered before); else empty.
    QString TitleSuffix();
    QString StatusReport();
    void SetWaitThresholdMs(int ms) { m_waitThresholdMs = ms; }

signals:
    void StatusChanged();
    // Once per episode: the server refuses this station (password, database, privilege...) or
    // the settings cannot be used. Another try will not help; the operator should know.
    void Trouble(const QString &message);

private:
    void OnStatus(bool online, const QString &error, bool persistent);
    void Report(const QString &message);

    ResultsSettings m_settings;
    ReplicationOptions m_tuning;
    ReplicationWorker *Worker() const { return m_host.Current<ReplicationWorker>(); }

    OutboxHost m_host;
    QString m_journalPath;
    QString m_station;
    QString m_display;
    bool m_online = false;
    QString m_error;
    bool m_troubleShown = false;
    qint64 m_stoppedLastSuccess = 0;
    int m_waitThresholdMs = 10000;
    bool m_reached = false;    // it answered once since Start
    qint64 m_awaySinceMs = 0;  // 0: not away
    qint64 m_backAtMs = 0;     // when it answered again after an outage; 0: no outage to tell
    qint64 m_awayForMs = 0;
    static constexpr qint64 kBackShownMs = 60000;
};
