#pragma once

#include <QString>

class QSqlError;

// Where the station's results go: settings group `results`, read in one place.
//   server   a libpq connection string; empty means no replication (the default)
//   station  the name this station's rows carry on the server (default: the host name)
//   idle_disconnect_s  how long the connection is kept once nothing waits to be sent (default
//            60; 0 closes it at once): many stations share a server's connections
// The environment overrides both: KETRIN_RESULTS_DB and KETRIN_STATION.
struct ResultsSettings {
    QString server;
    QString station;
    int idleDisconnectS = kDefaultIdleDisconnectS;
    static constexpr int kDefaultIdleDisconnectS = 60;

    bool Enabled() const { return !server.trimmed().isEmpty(); }

    static ResultsSettings Load();
};

// A connection string made ready for the QPSQL driver: the options that keep a lost network
// from blocking for minutes are added unless the string sets them, and a password is never
// taken from it (it belongs in libpq's password file or PGPASSWORD).
struct ServerConnection {
    QString options;   // keyword='value' pairs for QSqlDatabase::setConnectOptions
    QString display;   // the same without anything secret, for messages
    QString error;     // not empty: the string cannot be used; says why
    QString warning;   // not empty: usable, but something in it was ignored
};

ServerConnection PrepareServerConnection(const QString &conninfo);

// What the server said of a call that failed: its own words, else the driver's.
QString ServerErrorText(const QSqlError &e);
