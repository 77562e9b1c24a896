/*
 * Runs the sending worker in a thread of its own and stands between it and the UI thread. Start
 * checks the settings, copies them into the worker's options and hands thread and worker to
 * m_host. The worker's signals come back through OnStatus and OnDelivered, which keep the last
 * state and decide whether the user is told. Start clears both once-only flags, so a restart may
 * tell the same trouble again.
 */
#include "cfx/cfxpublisher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "cfx/cfxboard.h"

#include "journal/journaloutbox.h"

CfxPublisher::CfxPublisher(QObject *parent) : QObject(parent) {}

CfxPublisher::~CfxPublisher() { Stop(); }

bool CfxPublisher::Start(const CfxSettings &settings, const QString &journalPath, CfxWorkerOptions tuning)
{
    Stop();
    m_settings = settings;
    // Kept as the caller gave it, before the connection fields are filled in below, so that
    // Retarget starts again from the same options.
    m_tuning = tuning;
    m_journalPath = journalPath;
    m_online = false;
    m_error.clear();
    m_troubleShown = false;
    m_rejectionShown = false;
    if (!settings.Enabled())
        return false;
    const CfxBrokerAddress broker = ParseCfxBroker(settings.broker);
    m_display = broker.url;
    // Emitted directly, not through Report: a warning does not use up the one message of this
    // episode.
    if (!broker.warning.isEmpty())
        emit Trouble(broker.warning);
    const CfxPassword password = ReadCfxPassword(settings);
    const QString error = !broker.error.isEmpty() ? broker.error : password.error;
    if (!error.isEmpty()) {
        m_error = error;
        Report(tr("No CFX message can be sent: %1\nThe messages are kept on this station.").arg(error));
        emit StatusChanged();
        return false;
    }

    tuning.journalPath = journalPath;
    tuning.url = broker.url;
    tuning.tls = broker.tls;
    tuning.address = settings.address;
    tuning.user = settings.user;
    tuning.password = password.password;
    tuning.containerId = settings.handle;
    tuning.endpoint = EndpointOf(settings, broker.url);
    tuning.heartbeatMs = settings.heartbeatSeconds * 1000;
    tuning.validateAddress = settings.validateAddress;
    auto *worker = new CfxWorker(tuning);
    // m_faults outlives a restart, so the new worker has the active faults before its thread runs.
    worker->SetActiveFaults(m_faults);
    QThread *thread = QThread::create([worker] { worker->Run(); });
    thread->setObjectName(QStringLiteral("ketrin-cfx"));
    // Queued, so both slots run in this object's thread and need no lock for its members.
    connect(worker, &CfxWorker::Status, this, &CfxPublisher::OnStatus, Qt::QueuedConnection);
    connect(worker, &CfxWorker::Delivered, this, &CfxPublisher::OnDelivered, Qt::QueuedConnection);
    m_host.Start(thread, worker);
    return true;
}

CfxEndpointInfo CfxPublisher::EndpointOf(const CfxSettings &settings, const QString &brokerUrl)
{
    CfxEndpointInfo info;
    info.handle = settings.handle;
    info.requestUri = brokerUrl;
    info.requestAddress = settings.requestAddress;
    // The handle ketrin.line2 gives the station line2 (the prefix is 7 characters); a handle
    // without the prefix is used whole.
    info.station = settings.handle.startsWith(QLatin1String("ketrin.")) ? settings.handle.mid(7) : settings.handle;
    info.softwareVersion = QStringLiteral(KETRIN_VERSION);
    info.heartbeatSeconds = settings.heartbeatSeconds;
    info.validates = settings.Validates();
    return info;
}

void CfxPublisher::SetActiveFaults(const std::vector<CfxStationFault> &faults)
{
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    // Kept even with no worker running: the next Start hands it over.
    m_faults = CfxFaultListJson(faults, offset);
    if (CfxWorker *worker = Worker())
        worker->SetActiveFaults(m_faults);
}

CfxValidation CfxPublisher::Validate(const QString &serial)
{
    CfxValidation v;
    CfxWorker *worker = Worker();
    if (!worker) {
        v.message = m_error.isEmpty() ? tr("no connection to the CFX broker") : m_error;
        return v;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    CfxEnvelope envelope = CfxNewEnvelope(m_settings.handle, now);
    envelope.requestId = QStringLiteral("REQUEST-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString requestId = envelope.requestId;
    const QByteArray request = CfxValidateUnitsRequestMessage(serial, envelope);
    QEventLoop loop;
    bool answered = false;
    QByteArray answer;
    QString why;
    // Connected before the question is sent, so an early answer is not missed; it stays queued
    // until the loop below runs. The lambda runs in this thread and may write the locals it holds
    // by reference.
    const QMetaObject::Connection c = connect(
        worker, &CfxWorker::ValidationAnswer, &loop,
        [&](const QString &id, const QByteArray &body, const QString &reason) {
            if (id != requestId)
                return;  // a question given up before
            answered = true;
            answer = body;
            why = reason;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(m_settings.validateTimeoutMs, &loop, &QEventLoop::quit);
    // Other events still run during the wait, status reports among them, so members may change
    // before it ends.
    worker->Validate(requestId, envelope.uniqueId.toString(QUuid::WithoutBraces), request);
    // The operator's keys wait until the MES has answered or the time is up.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(c);
    // The flag tells a timeout from an answer with an empty body, which brings only a reason.
    if (!answered) {
        v.message = tr("no answer within %1 ms").arg(m_settings.validateTimeoutMs);
        return v;
    }
    if (answer.isEmpty()) {
        v.message = why;
        return v;
    }
    return CfxReadValidation(answer);
}

void CfxPublisher::Wake()
{
    if (CfxWorker *worker = Worker())
        worker->Wake();
}

bool CfxPublisher::Stop(int waitMs)
{
    return m_host.Stop(waitMs, [this](QObject *worker) {
        // Cut off first, so that what the worker emits while stopping no longer reaches this
        // object.
        disconnect(worker, nullptr, this, nullptr);
        static_cast<CfxWorker *>(worker)->Stop();
    });
}

int CfxPublisher::Pending() { return m_host.Pending(m_journalPath, &JournalOutbox::WaitingMessageCount); }

QString CfxPublisher::TitleSuffix()
{
    if (!Running() && m_error.isEmpty())
        return QString();
    const int pending = std::max(0, Pending());
    // WaitedLong stands first in the test, so it is given the count even when an error alone would
    // show the suffix.
    if (!m_host.WaitedLong(pending, QDateTime::currentMSecsSinceEpoch(), m_waitThresholdMs) && m_error.isEmpty())
        return QString();
    return tr(" - CFX: %1 waiting").arg(pending);
}

void CfxPublisher::OnStatus(bool online, const QString &error, bool persistent)
{
    m_online = online;
    // An error that is not persistent raises no Trouble; it shows only through LastError and the
    // title.
    m_error = error;
    if (online)
        m_troubleShown = false;  // the next refusal is a new episode
    else if (persistent)
        Report(tr("The CFX broker %1 does not accept this station's messages: %2\n"
                  "They are kept on this station and sent when the broker accepts them.")
                   .arg(m_display, error));
    emit StatusChanged();
}

void CfxPublisher::OnDelivered(int, int rejected)
{
    // Once a run: a broker that refuses some messages (a full queue, a size limit) refuses more.
    if (rejected > 0 && !m_rejectionShown) {
        m_rejectionShown = true;
        emit Trouble(tr("The CFX broker %1 rejected a message. It stays in this station's journal, marked as "
                        "rejected, and is not sent again; the messages after it go on.")
                         .arg(m_display));
    }
    emit StatusChanged();
}

void CfxPublisher::Report(const QString &message)
{
    if (m_troubleShown)
        return;
    // Set before the signal goes out: if a slot opens a dialog, events run inside it, and a
    // further refusal then is not told twice.
    m_troubleShown = true;
    emit Trouble(message);
}
