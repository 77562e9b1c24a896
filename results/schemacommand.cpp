// ketrin-schema: makes or brings up to date the results server's tables, as the role it logs in
// with, which then owns them; run once by the database's administrator (and again after an
// update of Ketrin). With --station, also makes each named station's login role; with
// --partition, converts a measurement table made before partitioning, its rows kept; with
// --partitions-ahead, makes the monthly partitions up to N months ahead (run it from cron).
//   ketrin-schema [--station LOGIN]... [--partition] [--partitions-ahead N] CONNINFO
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <cstdio>

#include "results/resultssettings.h"
#include "results/serverschema.h"

namespace {
// Returns the exit code, so that main can leave with it directly. 2 means that the command line or
// the connection string cannot be used, 1 that the database refused something.
int Usage()
{
    std::fprintf(stderr,
                 "usage: ketrin-schema [--station LOGIN]... [--partition] [--partitions-ahead N] CONNINFO\n"
                 "  CONNINFO  a libpq connection string of the database's owner or administrator\n"
                 "  LOGIN     a station's login role to make (set its password with psql's \\password)\n"
                 "  --partition  partition the measurement table by month, its rows kept (stations wait meanwhile)\n"
                 "  N         months after the current one whose partitions are made now (0 to 120)\n");
    return 2;
}
}

// Reads the whole command line before it connects, so a usage error changes nothing in the
// database. The work then goes in a fixed order, whatever the order of the options: tables,
// conversion, partitions ahead, stations. The first failure sets rc and the later work is skipped,
// but what was finished before it stays, and a second run takes up from there.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList stations;
    QString conninfo;
    bool partition = false;
    // -1 means the option was not given; 0 is a real request, for no months beyond the current
    // one.
    int ahead = -1;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--station") && i + 1 < args.size()) {
            stations << args[++i];
        } else if (args[i] == QLatin1String("--partition")) {
            partition = true;
        } else if (args[i] == QLatin1String("--partitions-ahead") && i + 1 < args.size()) {
            bool ok = false;
            ahead = args[++i].toInt(&ok);
            if (!ok || ahead < 0 || ahead > 120)
                return Usage();
        } else if (args[i].startsWith(QLatin1String("-")) || !conninfo.isEmpty()) {
            // Reached by an unknown option, by an option whose value is missing at the end, and by
            // a second connection string. An unquoted host=db dbname=results arrives as two
            // arguments and ends here.
            return Usage();
        } else {
            conninfo = args[i];
        }
    }
    if (conninfo.isEmpty())
        return Usage();
    const ServerConnection connection = PrepareServerConnection(conninfo);
    if (!connection.error.isEmpty()) {
        std::fprintf(stderr, "ketrin-schema: %s\n", qPrintable(connection.error));
        return 2;
    }
    // Declared outside the block that follows because db must be gone before removeDatabase: Qt
    // warns, and the connection's queries stop working, when it is removed while still held.
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("ketrin-schema"));
        db.setConnectOptions(connection.options);
        if (!db.open()) {
            // Shows the display form, in which secret values are masked, and not the options given
            // to the driver.
            std::fprintf(stderr, "ketrin-schema: %s: %s\n", qPrintable(connection.display),
                         qPrintable(db.lastError().databaseText().trimmed()));
            return 1;
        }
        QString error;
        // Runs whatever options were given. On a database that is up to date it finds no step to
        // run and only commits.
        if (!ServerSchema::Apply(db, &error)) {
            std::fprintf(stderr, "ketrin-schema: the tables could not be made: %s\n", qPrintable(error));
            rc = 1;
        } else {
            std::printf("The results server's tables are at version %d.\n", ServerSchema::kVersion);
        }
        bool converted = false;
        // Comes before the partitions ahead, because MakePartitions refuses a table that is not
        // partitioned; both options together therefore work in one run.
        if (rc == 0 && partition) {
            if (!ServerSchema::Partition(db, &converted, &error)) {
                std::fprintf(stderr, "ketrin-schema: the measurement table could not be partitioned: %s\n",
                             qPrintable(error));
                rc = 1;
            } else {
                std::printf(converted ? "The measurement table is partitioned by month now, its rows kept.\n"
                                      : "The measurement table was partitioned already.\n");
            }
        }
        int made = 0;
        if (rc == 0 && ahead >= 0) {
            if (!ServerSchema::MakePartitions(db, ahead, &made, &error)) {
                std::fprintf(stderr, "ketrin-schema: the partitions could not be made: %s\n", qPrintable(error));
                rc = 1;
            } else {
                std::printf("Partitions made: %d (up to %d months ahead).\n", made, ahead);
            }
        }
        // Stations are made one by one: if the second of three fails, the first stays, the third
        // is not tried and the exit code is 1.
        for (const QString &login : stations) {
            if (rc != 0)
                break;
            if (!ServerSchema::AddStation(db, login, &error)) {
                std::fprintf(stderr, "ketrin-schema: the station %s could not be made: %s\n", qPrintable(login),
                             qPrintable(error));
                rc = 1;
            } else {
                std::printf("Station %s may add its own rows.\n", qPrintable(login));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ketrin-schema"));
    return rc;
}
