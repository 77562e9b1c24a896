#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A throwaway RabbitMQ node with its AMQP 1.0 plugin on the loopback, run by rabbitserver.sh in a
// private folder under /tmp, on ports no other node uses, with its own node name, cookie and
// epmd. Available() is false when this machine cannot run one (the script's exit 77); Problem()
// then says so. The node and its folder go with this process, even when it is killed.
class RabbitServer {
public:
    // tls: also amqps, on a port of its own, with a certificate no system trusts (CaFile()).
    explicit RabbitServer(bool tls = false) : m_dir(QStringLiteral("/tmp/ketrin-rmq.XXXXXX"))
    {
        m_dir.setAutoRemove(false);  // the script removes it
        m_port = FreePort();
        const int dist = FreePort();
        const int epmd = FreePort();
        QStringList args{QStringLiteral("start"), m_dir.path(), QString::number(m_port), QString::number(dist),
                         QString::number(epmd), QString::number(QCoreApplication::applicationPid())};
        if (tls) {
            m_tlsPort = FreePort();
            args << QString::number(m_tlsPort);
        }
        const int rc = Run(args);
        m_available = rc == 0;
        if (rc == 77)
            m_problem = QStringLiteral("no RabbitMQ broker with AMQP 1.0 can be run here (rabbitserver.sh exit 77)");
        else if (rc != 0)
            m_problem = QStringLiteral("rabbitserver.sh start failed (exit %1): %2").arg(rc).arg(Log());
    }
    ~RabbitServer()
    {
        Run({QStringLiteral("destroy"), m_dir.path()});
        QDir(m_dir.path()).removeRecursively();
    }
    RabbitServer(const RabbitServer &) = delete;
    RabbitServer &operator=(const RabbitServer &) = delete;

    bool Available() const { return m_available; }
    QString Problem() const { return m_problem; }
    int Port() const { return m_port; }
    QString Url() const { return QStringLiteral("amqp://127.0.0.1:%1").arg(m_port); }
    QString TlsUrl() const { return QStringLiteral("amqps://localhost:%1").arg(m_tlsPort); }
    QString CaFile() const { return Dir() + QStringLiteral("/ca.pem"); }
    QString Dir() const { return m_dir.path(); }

    bool Stop() { return Run({QStringLiteral("stop"), Dir()}) == 0; }
    bool Start() { return Run({QStringLiteral("again"), Dir()}) == 0; }
    bool AddUser(const QString &user, const QString &password)
    {
        return Run({QStringLiteral("adduser"), Dir(), user, password}) == 0;
    }

    // A policy on the queues whose names match pattern: definition is its JSON.
    bool SetPolicy(const QString &name, const QString &pattern, const QString &definition)
    {
        return Run({QStringLiteral("policy"), Dir(), name, pattern, definition}) == 0;
    }

    QString Log() const
    {
        QString text;
        for (const char *name : {"wait.log", "server.log"}) {
            QFile f(Dir() + QLatin1Char('/') + QLatin1String(name));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll().right(2000));
        }
        return text;
    }

    static QString Script() { return QStringLiteral(KETRIN_RABBITSERVER_SCRIPT); }

    // A port on the loopback that nothing listens on now.
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

private:
    int Run(const QStringList &args) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{Script()} + args);
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
    int m_tlsPort = 0;
    bool m_available = false;
    QString m_problem;
};
