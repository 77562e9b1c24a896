#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <QUuid>
#include <sys/types.h>

#include "results/resultssettings.h"
#include "results/serverschema.h"

// A throwaway PostgreSQL server on a Unix socket in a private folder under /tmp, run by
// pgserver.sh: parallel suites never compete for a port. Available() is false when this machine
// cannot run one (the script's exit 77); Problem() then says so. Its database "postgres" has the
// results tables, made as the server's administrator makes them (ketrin-schema); the test's
// account, the administrator, owns them.
class PgServer {
public:
    PgServer() : m_dir(QStringLiteral("/tmp/ketrin-pg.XXXXXX"))
    {
        m_dir.setAutoRemove(false);  // the script removes it, whoever owns the files
        // Gone with this process even when it is killed: no server outlives its test.
        const int rc = Run({QStringLiteral("start"), m_dir.path(), QString::number(QCoreApplication::applicationPid())});
        m_available = rc == 0;
        if (rc == 77)
            m_problem = QStringLiteral("no PostgreSQL server can be run on this machine (pgserver.sh exit 77)");
        else if (rc != 0)
            m_problem = QStringLiteral("pgserver.sh start failed (exit %1): %2").arg(rc).arg(Log());
        QString error;
        if (m_available && !MakeSchema(QStringLiteral("postgres"), {}, &error)) {
            m_available = false;
            m_problem = QStringLiteral("the results tables could not be made: %1").arg(error);
        }
    }
    // ketrin-schema's work in a database, as the administrator; with the station logins named.
    bool MakeSchema(const QString &database, const QStringList &stations = {}, QString *error = nullptr) const
    {
        const QString name = QStringLiteral("pgserver-admin-") + QUuid::createUuid().toString();
        QString problem;
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(PrepareServerConnection(ConnInfo(database)).options);
            ok = db.open();
            if (!ok)
                problem = db.lastError().text();
            ok = ok && ServerSchema::Apply(db, &problem);
            for (const QString &s : stations)
                ok = ok && ServerSchema::AddStation(db, s, &problem);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (error)
            *error = problem;
        return ok;
    }
    ~PgServer()
    {
        Thaw();
        Run({QStringLiteral("destroy"), m_dir.path()});
        if (!m_available)
            QDir(m_dir.path()).removeRecursively();  // a server that never started leaves an empty folder
    }
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    bool Available() const { return m_available; }
    QString Problem() const { return m_problem; }
    QString Dir() const { return m_dir.path(); }
    // A libpq connection string to the server's one database.
    QString ConnInfo(const QString &database = QStringLiteral("postgres")) const
    {
        return QStringLiteral("host=%1 port=5432 user=ketrin dbname=%2").arg(Dir(), database);
    }

    bool Stop(const QString &mode = QStringLiteral("fast")) { return Run({QStringLiteral("stop"), Dir(), mode}) == 0; }
    bool Restart() { return Run({QStringLiteral("restart"), Dir()}) == 0; }

    // The postmaster and every child stopped: the kernel still answers, nobody reads.
    bool Freeze() { return Signal(SIGSTOP); }
    bool Thaw() { return Signal(SIGCONT); }

    QString Log() const
    {
        QFile f(Dir() + QStringLiteral("/server.log"));
        QFile i(Dir() + QStringLiteral("/initdb.log"));
        QString text;
        if (i.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(i.readAll().right(2000));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll().right(2000));
        return text;
    }

    static QString Script() { return QStringLiteral(KETRIN_PGSERVER_SCRIPT); }

private:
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

    QList<pid_t> Processes() const
    {
        QFile pidFile(Dir() + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return {};
        const pid_t master = QString::fromLatin1(pidFile.readLine()).trimmed().toInt();
        if (master <= 0)
            return {};
        QList<pid_t> pids{master};
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &e : entries) {
            bool numeric = false;
            const pid_t pid = e.toInt(&numeric);
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toInt() == master)
                pids << pid;
        }
        return pids;
    }

    bool Signal(int sig) const
    {
        const QList<pid_t> pids = Processes();
        for (pid_t pid : pids)
            ::kill(pid, sig);
        return !pids.isEmpty();
    }

    QTemporaryDir m_dir;
    bool m_available = false;
    QString m_problem;
};
