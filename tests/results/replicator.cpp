// A station of its own: sends one journal to one server in a process of its own, and ends
// once every row is on the server. Prints "sent <N>" then.
//   ketrin_replicator JOURNAL CONNINFO STATION
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "results/resultsreplication.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: ketrin_replicator JOURNAL CONNINFO STATION\n");
        return 2;
    }
    ResultsSettings settings;
    settings.server = QString::fromLocal8Bit(argv[2]);
    settings.station = QString::fromLocal8Bit(argv[3]);
    ReplicationOptions tuning;
    tuning.backoffFirstMs = 20;
    tuning.backoffCapMs = 200;
    tuning.idlePollMs = 50;
    ResultsReplication replication;
    if (!replication.Start(settings, QString::fromLocal8Bit(argv[1]), tuning)) {
        std::fprintf(stderr, "%s\n", qPrintable(replication.LastError()));
        return 1;
    }
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (replication.Online() && replication.Pending() == 0) {
            std::printf("sent\n");
            std::fflush(stdout);
            app.exit(replication.Stop() ? 0 : 3);
        }
    });
    check.start(20);
    return app.exec();
}
