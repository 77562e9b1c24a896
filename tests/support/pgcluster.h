#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <memory>

#include "results/resultssettings.h"

// A throwaway PostgreSQL server on 127.0.0.1 and a port of its own, run by pgcluster.sh: a
// primary (durable commits, max_connections 100) or a hot standby streaming from one, which
// can be promoted. Available() is false when this machine cannot run one (exit 77).
class PgNode {
public:
    // A primary; with sync, commits wait until the standby has them.
    static std::unique_ptr<PgNode> Primary(bool sync = false)
    {
        auto n = std::unique_ptr<PgNode>(new PgNode);
        n->Begin({QStringLiteral("primary"), n->Dir(), QString::number(n->m_port),
                  QString::number(QCoreApplication::applicationPid()), sync ? QStringLiteral("sync") : QString()});
        return n;
    }
    static std::unique_ptr<PgNode> StandbyOf(const PgNode &primary)
    {
        auto n = std::unique_ptr<PgNode>(new PgNode);
        n->Begin({QStringLiteral("standby"), n->Dir(), QString::number(n->m_port), QString::number(primary.Port()),
                  QString::number(QCoreApplication::applicationPid())});
        return n;
    }
    ~PgNode()
    {
        for (const QString &name : m_connections) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        Run({QStringLiteral("destroy"), Dir()});
        QDir(Dir()).removeRecursively();
    }
    PgNode(const PgNode &) = delete;
    PgNode &operator=(const PgNode &) = delete;

    bool Available() const { return m_available; }
    QString Problem() const { return m_problem; }
    QString Dir() const { return m_dir.path(); }
    int Port() const { return m_port; }
    QString ConnInfo(const QString &user = QStringLiteral("ketrin")) const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=postgres").arg(m_port).arg(user);
    }
    // Both servers in one string: libpq tries them in turn and takes the first that fits.
    static QString Both(const PgNode &a, const PgNode &b, const QString &attrs,
                        const QString &user = QStringLiteral("ketrin"))
    {
        return QStringLiteral("host=127.0.0.1,127.0.0.1 port=%1,%2 target_session_attrs=%3 user=%4 dbname=postgres")
            .arg(a.Port())
            .arg(b.Port())
            .arg(attrs, user);
    }

    bool Kill() { return Run({QStringLiteral("kill"), Dir()}) == 0; }
    bool Promote() { return Run({QStringLiteral("promote"), Dir()}) == 0; }

    // The first value of a query, on a connection of the test's own (opened again when lost).
    QVariant Value(const QString &sql)
    {
        const QString name = QStringLiteral("pgnode-") + QString::number(m_port);
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(PrepareServerConnection(ConnInfo()).options);
            m_connections << name;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (!db.isOpen() && !db.open())
                return QVariant();
            QSqlQuery q(db);
            if (q.exec(sql))
                return q.next() ? q.value(0) : QVariant(QStringLiteral("(no row)"));
            m_lastError = q.lastError().text();
            db.close();
        }
        return QVariant();
    }
    QString LastError() const { return m_lastError; }

    QString Log() const
    {
        QString text;
        for (const char *f : {"/initdb.log", "/basebackup.log", "/server.log"}) {
            QFile file(Dir() + QLatin1String(f));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll().right(2000));
        }
        return text;
    }

    static QString Script() { return QStringLiteral(KETRIN_PGCLUSTER_SCRIPT); }

private:
    PgNode() : m_dir(QStringLiteral("/tmp/ketrin-pgc.XXXXXX"))
    {
        m_dir.setAutoRemove(false);  // the script removes it, whoever owns the files
        QDir(m_dir.path()).removeRecursively();  // the script makes it, for the server's account
        QTcpServer probe;  // a port nobody listens on now
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    void Begin(const QStringList &args)
    {
        const int rc = Run(args);
        m_available = rc == 0;
        if (rc == 77)
            m_problem = QStringLiteral("no PostgreSQL server can be run on this machine (pgcluster.sh exit 77)");
        else if (rc != 0)
            m_problem = QStringLiteral("pgcluster.sh %1 failed (exit %2): %3").arg(args[0]).arg(rc).arg(Log());
    }
    int Run(const QStringList &args) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{Script()} + args);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_available = false;
    QString m_problem;
    QString m_lastError;
    QStringList m_connections;
};
