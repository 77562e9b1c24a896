/*
 * Gathers the station's settings from the stored settings and the environment, and makes a libpq
 * connection string ready for the database driver. Load passes the name it settles on through
 * StationNameProblem, so an unusable one comes back empty with its reason beside it.
 * PrepareServerConnection lets libpq parse the string, then rebuilds it pair by pair into two
 * lists, one to connect with and one to show. Neither tells the operator anything: the caller has
 * to look at stationProblem or error before it uses the rest.
 */
#include "results/resultssettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlError>
#include <QSysInfo>
#include <libpq-fe.h>

#include "app/settingsfile.h"

namespace {
// The texts of the connection string's checks, in a translation context of their own.
class ServerConnectionText {
    Q_DECLARE_TR_FUNCTIONS(ServerConnectionText)
};
}

// Control characters are looked for first, then the length is taken in UTF-8 bytes, not
// characters: 63 plain letters pass, while 32 letters "é" make 64 bytes and are refused. A tab is
// reported as U+0009. An empty name passes, so callers deal with that themselves.
QString StationNameProblem(const QString &name)
{
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return ServerConnectionText::tr("it holds a control character (U+%1)")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    const qsizetype bytes = name.toUtf8().size();
    if (bytes > kMaxStationNameBytes)
        return ServerConnectionText::tr("it is %1 bytes long, and the results server takes names of at most %2 bytes")
            .arg(bytes)
            .arg(kMaxStationNameBytes);
    return QString();
}

ResultsSettings ResultsSettings::Load()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.beginGroup(QStringLiteral("results"));
    ResultsSettings s;
    s.server = settings.value(QStringLiteral("server")).toString().trimmed();
    s.station = settings.value(QStringLiteral("station")).toString().trimmed();
    bool ok = false;
    // A missing or non-numeric value leaves ok false, and a negative one is ignored too; both keep
    // the default. Zero is taken.
    const int idle = settings.value(QStringLiteral("idle_disconnect_s")).toInt(&ok);
    if (ok && idle >= 0)
        s.idleDisconnectS = idle;
    settings.endGroup();
    // Remembers which setting the name came from, for the message below; empty stands for the
    // computer's own name.
    QString from = s.station.isEmpty() ? QString() : QStringLiteral("results/station");

    // Set but empty, this variable still replaces the stored server and so turns replication off.
    // A blank KETRIN_STATION is ignored instead.
    if (qEnvironmentVariableIsSet("KETRIN_RESULTS_DB"))
        s.server = qEnvironmentVariable("KETRIN_RESULTS_DB").trimmed();
    if (qEnvironmentVariableIsSet("KETRIN_STATION") && !qEnvironmentVariable("KETRIN_STATION").trimmed().isEmpty()) {
        s.station = qEnvironmentVariable("KETRIN_STATION").trimmed();
        from = QStringLiteral("KETRIN_STATION");
    }
    if (s.station.isEmpty())
        s.station = QSysInfo::machineHostName();
    if (s.station.isEmpty())
        s.station = QStringLiteral("station");
    // Refused now, once, naming what to mend: sent, it would hold every row of the station.
    const QString problem = StationNameProblem(s.station);
    if (!problem.isEmpty()) {
        const QString where = from.isEmpty()
            ? ServerConnectionText::tr("This computer's name, the station name when neither results/station nor "
                                       "KETRIN_STATION sets one, cannot be used as the station name: %1. Set a "
                                       "station name in results/station.")
                  .arg(problem)
            : ServerConnectionText::tr("The station name in %1 cannot be used: %2. Mend %1.").arg(from, problem);
        s.stationProblem = where + ServerConnectionText::tr(" The results are kept on this station and sent under its "
                                                            "name once it can be used.");
        s.station.clear();
    }
    return s;
}

namespace {

// Backslashes must be doubled before quotes are escaped. For it's the result is 'it\'s'; the other
// way round the new backslash would be doubled too and the quote would end the value early.
QString Quoted(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Without these a query on a cut network waits for the kernel's retransmissions (minutes);
// with them it fails in about six seconds, and a new connection in two.
const std::pair<const char *, const char *> kDefaultOptions[] = {
    {"connect_timeout", "2"},  {"keepalives", "1"},         {"keepalives_idle", "5"},
    {"keepalives_interval", "2"}, {"keepalives_count", "2"}, {"tcp_user_timeout", "5000"},
    {"application_name", "ketrin"},
};
}

ServerConnection PrepareServerConnection(const QString &conninfo)
{
    ServerConnection c;
    char *message = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    if (!parsed) {
        const QString why = message ? QString::fromUtf8(message).trimmed() : ServerConnectionText::tr("out of memory");
        c.error = ServerConnectionText::tr("The results server's connection string cannot be read: %1").arg(why);
        PQfreemem(message);
        return c;
    }
    QStringList options;
    QStringList display;
    QStringList given;
    // The array ends at a null keyword. An option the string does not set has a null value and is
    // passed over, so it can still get a default below.
    for (PQconninfoOption *o = parsed; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        // Dropped before the semicolon check, so a password holding one gives the warning and not
        // an error.
        if (key == QLatin1String("password")) {
            if (!value.isEmpty())
                c.warning = ServerConnectionText::tr("The password in the results server's connection string is not "
                                                     "used: put it in libpq's password file (~/.pgpass) or PGPASSWORD.");
            continue;
        }
        // The driver turns every ';' into a space before libpq reads the string.
        if (value.contains(QLatin1Char(';'))) {
            // Names the key alone, since the value may be secret. The parsed array has to be freed
            // on this way out as well.
            c.error = ServerConnectionText::tr("The results server's connection string cannot be used: "
                                               "the value of %1 contains a semicolon.")
                          .arg(key);
            PQconninfoFree(parsed);
            return c;
        }
        given << key;
        options << key + QLatin1Char('=') + Quoted(value);
        // Options that libpq marks with '*' are shown as ***, while the driver's list above keeps
        // their real value.
        display << key + QLatin1Char('=') + Quoted(o->dispchar && o->dispchar[0] == '*' ? QStringLiteral("***") : value);
    }
    PQconninfoFree(parsed);
    // With "host=db connect_timeout=10" the 10 stays and the six other defaults are added. Being
    // written into the string, they also win over libpq's environment variables such as PGAPPNAME.
    for (const auto &[key, value] : kDefaultOptions) {
        if (given.contains(QLatin1String(key)))
            continue;
        options << QLatin1String(key) + QLatin1Char('=') + Quoted(QLatin1String(value));
        display << QLatin1String(key) + QLatin1Char('=') + Quoted(QLatin1String(value));
    }
    c.options = options.join(QLatin1Char(' '));
    c.display = display.join(QLatin1Char(' '));
    return c;
}

QString ServerErrorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}
