#include "supervisor/changelistener.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <libpq-fe.h>

#include "results/serverschema.h"
#include <poll.h>

ChangeListener::ChangeListener(QString connectOptions, QString channel)
    : m_connectOptions(std::move(connectOptions)),
      m_channel(std::move(channel)),
      m_name(QStringLiteral("ketrin-supervisor-listen-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
}

ChangeListener::~ChangeListener()
{
    Stop();
}

void ChangeListener::Start()
{
    if (m_look)
        return;
    m_look = new QTimer(this);
    m_look->setInterval(kLookMs);
    connect(m_look, &QTimer::timeout, this, &ChangeListener::Look);
    m_look->start();
    Connect();
}

void ChangeListener::Stop()
{
    delete m_look;
    m_look = nullptr;
    Close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void ChangeListener::Close()
{
    m_listening = false;
    m_standby = false;
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid()) {
            if (db.driver())
                db.driver()->disconnect(this);
            db.close();
        }
    }
}

bool ChangeListener::Lost()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen() || !db.driver())
        return true;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;  // not to be seen here: the check's query says
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    if (!connection || PQstatus(connection) == CONNECTION_BAD)
        return true;
    pollfd p{PQsocket(connection), POLLIN | POLLRDHUP, 0};
    if (p.fd < 0)
        return true;
    // The server that goes down closes its side: nothing is read for that, it is only looked at.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

void ChangeListener::Look()
{
    if (!m_listening) {
        Connect();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool lost = Lost();
    if (!lost && m_standby && now - m_lastPoll >= kPollMs) {
        m_lastPoll = now;
        lost = !Poll();
    }
    if (!lost && now - m_lastCheck >= kCheckMs) {
        m_lastCheck = now;
        lost = !QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("SELECT 1"));
    }
    if (lost) {
        Close();
        Connect();
    }
}

void ChangeListener::Connect()
{
    if (!QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setConnectOptions(m_connectOptions);
    }
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.open())
        return;  // tried again at the next look
    QSqlQuery(db).exec(QStringLiteral("SET default_transaction_read_only = on"));
    QSqlQuery(db).exec(QStringLiteral("SET application_name = 'ketrin-supervisor'"));
    QSqlQuery recovery(db);
    if (recovery.exec(QStringLiteral("SELECT pg_is_in_recovery()")) && recovery.next() && recovery.value(0).toBool()) {
        m_standby = true;
        m_listening = true;
        m_watermark.clear();
        m_seen.clear();
        m_lastCheck = m_lastPoll = QDateTime::currentMSecsSinceEpoch();
        if (Poll())
            emit Heard();
        return;
    }
    if (!db.driver()->subscribeToNotification(m_channel)) {
        db.close();
        return;
    }
    connect(db.driver(), qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(&QSqlDriver::notification),
            this, [this](const QString &name) {
                if (name == m_channel)
                    emit Heard();
            });
    m_listening = true;
    m_lastCheck = QDateTime::currentMSecsSinceEpoch();
    emit Heard();
}

// False when the look failed or the standby was promoted: the connection is made again (and
// listens on a primary).
bool ChangeListener::Poll()
{
    // Rows arrive with the time their transaction began, so one that commits late may carry a
    // time a little before the newest seen: the look reaches back kPollOverlap before it, and any
    // change of the count or of the newest time there is news.
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(QStringLiteral("SELECT pg_is_in_recovery()")) || !q.next() || !q.value(0).toBool())
        return false;
    if (m_watermark.isEmpty()) {
        if (!q.exec(QStringLiteral("SELECT coalesce(max(received_at), '-infinity')::text FROM measurement")) || !q.next())
            return false;
        m_watermark = q.value(0).toString();
    }
    if (!q.prepare(QLatin1String(ServerSchema::kNewestArrivals)))
        return false;
    q.addBindValue(m_watermark);
    q.addBindValue(QString::fromLatin1(kPollOverlap));
    if (!q.exec() || !q.next())
        return false;
    const QString seen = q.value(0).toString();
    if (!m_seen.isEmpty() && seen != m_seen)
        emit Heard();
    m_seen = seen;
    if (!q.value(1).toString().isEmpty())
        m_watermark = q.value(1).toString();
    return true;
}
