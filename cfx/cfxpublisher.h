#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "cfx/cfxsettings.h"
#include "cfx/cfxworker.h"
#include "journal/outboxhost.h"


// The UI thread's side of CFX publishing: starts the AMQP worker in a thread of its own, wakes
// it after each outbox commit, counts what waits on its own read connection and keeps the last
// status. None of its calls touches the network or waits on the worker, except Stop's bounded
// join.
class CfxPublisher : public QObject {
    Q_OBJECT
public:
    explicit CfxPublisher(QObject *parent = nullptr);
    ~CfxPublisher() override;

    // Starts sending the journal's waiting messages; false when the settings name no broker or
    // cannot be used (LastError() then says why, and Trouble has told it once).
    bool Start(const CfxSettings &settings, const QString &journalPath, CfxWorkerOptions tuning = {});
    bool Retarget(const QString &journalPath) { return Start(m_settings, journalPath, m_tuning); }
    bool Running() const { return m_host.Running(); }
    // The settings name a broker: messages are made and kept, even while it cannot be reached.
    bool Publishing() const { return m_settings.Enabled(); }
    const CfxSettings &Settings() const { return m_settings; }
    void Wake();
    bool Stop(int waitMs = 2000);

    int Pending();  // messages in the journal not yet accepted; -1 when the journal cannot be read
    bool Online() const { return m_online; }
    QString LastError() const { return m_error; }
    int Failures() const { return Worker() ? Worker()->Failures() : 0; }
    // Messages the broker has accepted since Start; readable while the worker runs.
    qint64 Delivered() const { return Worker() ? Worker()->DeliveredMessages() : 0; }
    QString JournalPath() const { return m_journalPath; }
    qint64 AnsweredRequests() const { return Worker() ? Worker()->AnsweredRequests() : 0; }
    qint64 Heartbeats() const { return Worker() ? Worker()->Heartbeats() : 0; }

    // What the endpoint says of itself (handle, request address, heartbeat) with these settings.
    static CfxEndpointInfo EndpointOf(const CfxSettings &settings, const QString &brokerUrl);
    // The faults the heartbeat lists from now on.
    void SetActiveFaults(const std::vector<CfxStationFault> &faults);
    // Asks the MES about a board's serial and waits for its answer, at most the settings'
    // timeout; the window's input waits meanwhile. Silent when it does not answer in time,
    // answers NotSupportedResponse, or cannot be reached.
    CfxValidation Validate(const QString &serial);

    // " - CFX: <N> waiting" while messages have waited longer than the threshold or the last
    // error is not cleared, else empty.
    QString TitleSuffix();
    void SetWaitThresholdMs(int ms) { m_waitThresholdMs = ms; }

signals:
    void StatusChanged();
    // Once per episode: the broker refuses this station (login, certificate, address) or the
    // settings cannot be used; once a run: the broker rejected a message.
    void Trouble(const QString &message);

private:
    void OnStatus(bool online, const QString &error, bool persistent);
    void OnDelivered(int accepted, int rejected);
    void Report(const QString &message);

    CfxSettings m_settings;
    CfxWorkerOptions m_tuning;
    CfxWorker *Worker() const { return m_host.Current<CfxWorker>(); }

    OutboxHost m_host;
    QString m_journalPath;
    QString m_display;
    bool m_online = false;
    QString m_error;
    QByteArray m_faults = "[]";
    bool m_troubleShown = false;
    bool m_rejectionShown = false;
    int m_waitThresholdMs = 2000;
};
