/*
 * Turns the command line and the settings group `supervisor` into SupervisorOptions, and answers a
 * bad value with a one-line reason instead of a silent default. Parsing neither prints nor exits:
 * its answer carries an action and a text, and its options count when the action is Run. The
 * environment's connection string and the settings' token come in as arguments, so the caller
 * reads those first. The settings reader works apart from that and writes into options the caller
 * holds. A parse starts from fresh options, so the limits and cookie values have to be read into
 * its result to take effect.
 */
#include "supervisor/options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <cmath>

#include "ketrin_gitdescribe.h"

namespace {
SupervisorCommandLine Failure(const QString &reason)
{
    // The options in this answer are the defaults and not meant for use. The program's name goes
    // in front, so the text can be printed as it is.
    SupervisorCommandLine line;
    line.action = SupervisorCommandLine::Action::Error;
    line.text = QStringLiteral("%1: %2").arg(QCoreApplication::applicationName(), reason);
    return line;
}
}

bool ParseListen(const QString &text, QString *address, quint16 *port)
{
    // The last colon splits host from port, because a v6 address has colons of its own: [::1]:8080
    // gives [::1] and 8080. A colon at position 0 means an empty host and is refused like a
    // missing one.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return false;  // a v6 address goes in brackets
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    // localhost is the one name allowed; any other host has to be an address QHostAddress can
    // read. The outputs are written after all the checks, so on failure the caller's values stay
    // as they were.
    if (!ok || p > 65535 || (host != QLatin1String("localhost") && QHostAddress(host).isNull()))
        return false;
    *address = host;
    *port = static_cast<quint16>(p);
    return true;
}

QString SupervisorVersionText()
{
    QString text = QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QStringLiteral(KETRIN_VERSION));
    const QString describe = QString::fromUtf8(kGitDescribe);
    if (!describe.isEmpty())
        text += QStringLiteral(" (%1)").arg(describe);
    return text;
}

SupervisorCommandLine ParseSupervisorCommandLine(const QStringList &arguments, const QString &environmentDb,
                                                 const QString &settingsToken)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(SupervisorCommandLine::tr(
        "Shows the results server to supervisors in a browser: every station live, every board, and the statistics "
        "of every component."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("db"),
         SupervisorCommandLine::tr("The results server's libpq connection string (default: KETRIN_RESULTS_DB)."),
         QStringLiteral("CONNSTR")},
        {QStringLiteral("listen"), SupervisorCommandLine::tr("Where the pages are served (default: 127.0.0.1:8080)."),
         QStringLiteral("ADDRESS:PORT")},
        {QStringLiteral("token"),
         SupervisorCommandLine::tr("Every request needs this token (default: supervisor/token of the settings file)."),
         QStringLiteral("T")},
        {QStringLiteral("rules"),
         SupervisorCommandLine::tr("The rules the charts are read by: we (Western Electric, the default) or nelson."),
         QStringLiteral("we|nelson")},
        {QStringLiteral("images"),
         SupervisorCommandLine::tr("The folder the stations save their workbooks into, with their pictures: each board's "
                                   "page shows the pictures kept with its results."),
         QStringLiteral("DIR")},
    });
    // parse() rather than process(), which would print and end the program itself on an error,
    // help or version.
    if (!parser.parse(arguments))
        return Failure(parser.errorText());
    SupervisorCommandLine line;
    // Help and version are answered before the checks below, so they work without a results
    // server.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = SupervisorCommandLine::Action::Help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = SupervisorCommandLine::Action::Version;
        line.text = SupervisorVersionText() + QLatin1Char('\n');
        return line;
    }
    if (!parser.positionalArguments().isEmpty())
        return Failure(SupervisorCommandLine::tr("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    // A given --db wins even when it is blank: it then fails below and does not fall back to the
    // environment.
    line.options.db = parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db")) : environmentDb;
    line.options.db = line.options.db.trimmed();
    if (line.options.db.isEmpty())
        return Failure(SupervisorCommandLine::tr("No results server: give --db CONNSTR or set KETRIN_RESULTS_DB."));
    if (parser.isSet(QStringLiteral("listen"))
        && !ParseListen(parser.value(QStringLiteral("listen")), &line.options.address, &line.options.port))
        return Failure(SupervisorCommandLine::tr("--listen needs ADDRESS:PORT, e.g. 127.0.0.1:8080 or [::1]:8080; "
                                                 "'%1' is not one.")
                           .arg(parser.value(QStringLiteral("listen"))));
    if (parser.isSet(QStringLiteral("rules")) && !Stats::ParseRuleSet(parser.value(QStringLiteral("rules")), &line.options.rules))
        return Failure(SupervisorCommandLine::tr("--rules needs we or nelson; '%1' is neither.").arg(parser.value(QStringLiteral("rules"))));
    if (parser.isSet(QStringLiteral("images"))) {
        const QFileInfo images(parser.value(QStringLiteral("images")));
        // canonicalFilePath() resolves links and gives an empty text for a path that does not
        // exist. Empty means no pictures, so an unusable folder has to end as an error here or the
        // option would be ignored without a word.
        line.options.images = images.isDir() && images.isReadable() ? images.canonicalFilePath() : QString();
        if (line.options.images.isEmpty())
            return Failure(SupervisorCommandLine::tr("--images needs a folder that can be read; '%1' is not one.")
                               .arg(parser.value(QStringLiteral("images"))));
    }
    line.options.token = parser.isSet(QStringLiteral("token")) ? parser.value(QStringLiteral("token")) : settingsToken;
    return line;
}

bool ReadSupervisorSettings(QSettings &settings, SupervisorOptions *options, QString *error)
{
    settings.beginGroup(QStringLiteral("supervisor"));
    // Reads one whole number between low and high. A missing or blank setting leaves *out at its
    // default and counts as fine. The setting's own text goes last into the message, so nothing in
    // it is taken for a place marker.
    auto whole = [&](const char *key, int low, int high, int *out) {
        const QVariant v = settings.value(QLatin1String(key));
        if (!v.isValid() || v.toString().trimmed().isEmpty())
            return true;
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok || n < low || n > high) {
            *error = SupervisorCommandLine::tr("The setting supervisor/%1 must be a whole number from %2 to %3; it is '%4'.")
                         .arg(QLatin1String(key))
                         .arg(low)
                         .arg(high)
                         .arg(v.toString());
            return false;
        }
        *out = n;
        return true;
    };
    HttpFront::Limits &l = options->limits;
    // The setting is in seconds, the limit in milliseconds. Starting from the default keeps it
    // when the setting is missing; 30 becomes 30000.
    int seconds = l.requestMs / 1000;
    // The chain stops at the first bad value, so the error names that one. Values read before it
    // are already in options, which are therefore partly changed when the result is false.
    bool ok = whole("max_connections", 1, 100000, &l.connections)
        && whole("max_connections_per_address", 1, 100000, &l.connectionsPerAddress)
        && whole("max_streams", 0, 100000, &l.streams) && whole("max_streams_per_address", 0, 100000, &l.streamsPerAddress)
        && whole("request_seconds", 1, 3600, &seconds);
    l.requestMs = seconds * 1000;
    if (ok) {
        const QVariant hours = settings.value(QStringLiteral("cookie_hours"));
        if (hours.isValid() && !hours.toString().trimmed().isEmpty()) {
            bool number = false;
            const double h = hours.toString().trimmed().toDouble(&number);
            // At least a second, at most a year.
            if (!number || !std::isfinite(h) || h * 3600 < 1 || h > 24 * 366) {
                *error = SupervisorCommandLine::tr("The setting supervisor/cookie_hours must be a number of hours above 0 "
                                                   "(12 by default); it is '%1'.")
                             .arg(hours.toString());
                ok = false;
            } else {
                options->cookieHours = h;
            }
        }
    }
    options->cookieKey = settings.value(QStringLiteral("cookie_key")).toString().toUtf8();
    // Reached after a bad value too, so that the caller's settings object is not left inside the
    // group.
    settings.endGroup();
    return ok;
}
