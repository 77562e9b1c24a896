#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "supervisor/httpfront.h"
#include "supervisor/stats.h"

class QSettings;

// ketrin-supervisor [--db CONNSTR] [--listen ADDRESS:PORT] [--token T] [--rules we|nelson] [--images DIR]
//                   | --help | --version
struct SupervisorOptions {
    QString db;                        // a libpq connection string
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 8080;
    QString token;                     // empty: no token
    Stats::RuleSet rules = Stats::RuleSet::WesternElectric;  // the charts' rules unless a page asks others
    QByteArray cookieKey;              // empty: a random one at each start
    double cookieHours = 12;           // how long a cookie opens the pages
    HttpFront::Limits limits;          // the connections' caps and time limits
    QString images;                    // the folder the stations save into, canonical; empty: no pictures
};

// Group `supervisor` of the settings file: the cookie's key and lifetime, the connections' caps
// and the request time limit, into options. False with one line naming the setting when a
// value is not allowed.
bool ReadSupervisorSettings(QSettings &settings, SupervisorOptions *options, QString *error);

struct SupervisorCommandLine {
    Q_DECLARE_TR_FUNCTIONS(SupervisorCommandLine)
public:
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    SupervisorOptions options;
    QString text;                      // help, version or the error's one line
    static constexpr int kErrorExit = 2;
};

// environmentDb: KETRIN_RESULTS_DB (null when unset); settingsToken: supervisor/token of the
// settings file. --db and --token win over them.
SupervisorCommandLine ParseSupervisorCommandLine(const QStringList &arguments, const QString &environmentDb,
                                                 const QString &settingsToken);

// "host:port", "[v6]:port": the address and port; false when it is not one.
bool ParseListen(const QString &text, QString *address, quint16 *port);

QString SupervisorVersionText();
