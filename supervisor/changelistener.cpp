#include "supervisor/changelistener.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <libpq-fe.h>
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
