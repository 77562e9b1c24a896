#pragma once

#include <QString>

class QSqlError;

// Where the station's results go: settings group `results`, read in one place.
//   server   a libpq connection string; empty means no replication (the default)
//   station  the name this station's rows carry on the server (default: the host name)
//   idle_disconnect_s  how long the connection is kept once nothing waits to be sent (default
//            60; 0 closes it at once): many stations share a server's connections
// The environment overrides both: KETRIN_RESULTS_DB and KETRIN_STATION.
// A station name the server cannot take (a control character, NUL included, or longer than the
// server's 63 bytes of a name) is refused here: station is then empty (the journal keeps its
// results without a name; they go under the station's name once it is mended) and
// stationProblem says which setting to mend and why.
struct ResultsSettings {
    QString server;
    QString station;
    QString stationProblem;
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

// The longest name the results server takes (PostgreSQL's NAMEDATALEN - 1), in UTF-8 bytes.
inline constexpr int kMaxStationNameBytes = 63;
// Why a name cannot be a station's name on the server (empty: it can).
QString StationNameProblem(const QString &name);

// What the server said of a call that failed: its own words, else the driver's.
QString ServerErrorText(const QSqlError &e);
