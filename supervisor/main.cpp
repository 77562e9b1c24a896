/*
 * Runs the supervisor as a console program. The command line and settings are turned into options,
 * the connection to the results server is prepared from them, and only then does the server start
 * and the event loop run. A problem with the options or the connection goes to stderr and ends
 * with kErrorExit, a failed start ends with 1. A signal travels through a socket pair into the
 * event loop, so that exec returns and Stop runs in ordinary code.
 */
#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app/settingsfile.h"
#include "results/resultssettings.h"
#include "supervisor/access.h"
#include "supervisor/options.h"
#include "supervisor/supervisorserver.h"

namespace {
class SupervisorMain {
    Q_DECLARE_TR_FUNCTIONS(SupervisorMain)
};

// Flushes each time: stdout is buffered when it goes to a file or a pipe, and the line with the
// address would otherwise stay in the buffer while the event loop runs.
void Print(FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// SIGTERM and SIGINT end the event loop (through a pipe: a signal handler may do no more than
// write), so that the program closes its connections and exits 0.
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool EndOnSignals(QCoreApplication *app)
{
    // The handler writes to end 1 and the notifier watches end 0. The pair must exist before
    // sigaction is called, or a signal could make the handler write to descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier] {
        // The byte is never read, so the socket stays readable; left enabled, the notifier would
        // fire again on each pass of the loop.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, instead of
    // failing with EINTR in code that does not expect it.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ketrin-supervisor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KETRIN_VERSION));

    QSettings settings(kSettingsOrganization, kSettingsApplication);
    const QString settingsToken = settings.value(QStringLiteral("supervisor/token")).toString().trimmed();
    const QString environmentDb =
        qEnvironmentVariableIsSet("KETRIN_RESULTS_DB") ? qEnvironmentVariable("KETRIN_RESULTS_DB") : QString();
    SupervisorCommandLine line = ParseSupervisorCommandLine(app.arguments(), environmentDb, settingsToken);
    switch (line.action) {
    // These return before ReadSupervisorSettings and PrepareServerConnection, so help and version
    // do not depend on either succeeding.
    case SupervisorCommandLine::Action::Help:
    case SupervisorCommandLine::Action::Version:
        Print(stdout, line.text);
        return 0;
    case SupervisorCommandLine::Action::Error:
        Print(stderr, line.text + QLatin1Char('\n'));
        return SupervisorCommandLine::kErrorExit;
    case SupervisorCommandLine::Action::Run:
        break;
    }

    QString settingsError;
    if (!ReadSupervisorSettings(settings, &line.options, &settingsError)) {
        Print(stderr, QStringLiteral("ketrin-supervisor: %1\n").arg(settingsError));
        return SupervisorCommandLine::kErrorExit;
    }

    const ServerConnection connection = PrepareServerConnection(line.options.db);
    if (!connection.error.isEmpty()) {
        Print(stderr, QStringLiteral("ketrin-supervisor: %1\n").arg(connection.error));
        return SupervisorCommandLine::kErrorExit;
    }
    if (!connection.warning.isEmpty())
        Print(stderr, QStringLiteral("ketrin-supervisor: %1\n").arg(connection.warning));
    if (line.options.token.isEmpty() && !Access::IsLoopback(line.options.address))
        Print(stderr, QStringLiteral("ketrin-supervisor: %1\n")
                          .arg(SupervisorMain::tr("Listening on %1 without a token: anyone who reaches this port reads "
                                                  "every result. Set supervisor/token in the settings file or give --token.")
                                   .arg(line.options.address)));

    // Done before Start: a signal that comes meanwhile leaves its byte in the pair, where the
    // notifier finds it once events are processed.
    EndOnSignals(&app);
    SupervisorServer server(line.options, connection.options);
    QString error;
    if (!server.Start(&error)) {
        Print(stderr, QStringLiteral("ketrin-supervisor: %1\n").arg(error));
        return 1;
    }
    // An IPv6 address needs brackets in a URL, to keep its colons apart from the port's: "::1"
    // becomes "[::1]".
    const QString host = line.options.address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(line.options.address)
                                                                          : line.options.address;
    Print(stdout, SupervisorMain::tr("Serving http://%1:%2/ from the results server %3")
                      .arg(host, QString::number(server.Port()), connection.display)
                      + QLatin1Char('\n'));
    const int code = app.exec();
    server.Stop();
    return code;
}
