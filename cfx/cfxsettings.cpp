/*
 * Reads the cfx settings group and makes the broker address and the password ready for use. Load
 * fills in defaults and lists bad keys in problems, but does not judge the broker or open the
 * password file. ParseCfxBroker and ReadCfxPassword do that when the publisher starts, and return
 * what is wrong as text for the user.
 */
#include "cfx/cfxsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include "app/settingsfile.h"
#include "results/resultssettings.h"

namespace {
// The texts of the settings' checks, in a translation context of their own.
class CfxSettingsText {
    Q_DECLARE_TR_FUNCTIONS(CfxSettingsText)
};
}

CfxSettings CfxSettings::Load()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.beginGroup(QStringLiteral("cfx"));
    CfxSettings s;
    s.broker = settings.value(QStringLiteral("broker")).toString().trimmed();
    // The default here covers an absent key; a key present but empty is caught after the group
    // ends.
    s.address = settings.value(QStringLiteral("address"), s.address).toString().trimmed();
    s.handle = settings.value(QStringLiteral("handle")).toString().trimmed();
    s.user = settings.value(QStringLiteral("user")).toString().trimmed();
    s.passwordFile = settings.value(QStringLiteral("password_file")).toString().trimmed();
    s.requestAddress = settings.value(QStringLiteral("request_address")).toString().trimmed();
    s.validateAddress = settings.value(QStringLiteral("validate_address")).toString().trimmed();
    // A number outside its range takes its default, and the key is named once.
    auto number = [&](const char *key, int &value, int low, int high) {
        const QVariant v = settings.value(QLatin1String(key));
        if (!v.isValid())
            return;
        // For heartbeat_s, 60s does not parse and 0 lies below 1: both keep the default 60 and add
        // cfx/heartbeat_s to problems.
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok && n >= low && n <= high)
            value = n;
        else
            s.problems << QStringLiteral("cfx/") + QLatin1String(key);
    };
    number("heartbeat_s", s.heartbeatSeconds, 1, 300);
    number("validate_timeout_ms", s.validateTimeoutMs, 100, 60000);
    number("results_away_s", s.resultsAwaySeconds, 1, 86400);
    const QString silent = settings.value(QStringLiteral("validate_when_silent"), QStringLiteral("refuse")).toString().trimmed();
    // The words are matched exactly: Allow with a capital is listed as a problem and the setting
    // stays at refuse.
    if (silent == QLatin1String("allow"))
        s.allowWhenSilent = true;
    else if (silent != QLatin1String("refuse"))
        s.problems << QStringLiteral("cfx/validate_when_silent");
    settings.endGroup();
    if (s.address.isEmpty())
        s.address = QStringLiteral("/queue/cfx");
    // Filled in before the request address, which is built from it: station line2 gives
    // ketrin.line2, then /queue/ketrin.line2.
    if (s.handle.isEmpty())
        s.handle = QStringLiteral("ketrin.") + ResultsSettings::Load().station;
    if (s.requestAddress.isEmpty())
        s.requestAddress = QStringLiteral("/queue/") + s.handle;
    return s;
}

CfxBrokerAddress ParseCfxBroker(const QString &broker)
{
    CfxBrokerAddress a;
    const QUrl url(broker.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // localhost:5672 is refused because it parses with localhost as its scheme; a lone / as the
    // path is accepted, /name is not.
    if (!url.isValid() || (scheme != QLatin1String("amqp") && scheme != QLatin1String("amqps")) || url.host().isEmpty()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment()) {
        a.error = CfxSettingsText::tr("The CFX broker \"%1\" cannot be used: give it as amqp://host:5672 or "
                                      "amqps://host:5671.")
                      .arg(url.toDisplayString(QUrl::RemovePassword));
        return a;
    }
    if (!url.password().isEmpty())
        a.warning = CfxSettingsText::tr("The password in the CFX broker setting is not used: put it in the file "
                                        "that cfx/password_file names, or in KETRIN_CFX_PASSWORD.");
    a.tls = scheme == QLatin1String("amqps");
    const int port = url.port(a.tls ? 5671 : 5672);
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets, so ::1 gets them back; otherwise its colons
    // would run into the port's.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Built from the parts, so no user or password from the setting gets into url, which the
    // publisher also shows in its messages.
    a.url = QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);
    return a;
}

CfxPassword ReadCfxPassword(const CfxSettings &settings)
{
    CfxPassword p;
    // The variable is read only when no file is named; a file that fails is an error, not a reason
    // to fall back. An unset variable gives an empty password and no error.
    if (settings.passwordFile.isEmpty()) {
        p.password = qEnvironmentVariable("KETRIN_CFX_PASSWORD");
        return p;
    }
    const QString path = QDir::toNativeSeparators(settings.passwordFile);
    QFile file(settings.passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        p.error = CfxSettingsText::tr("The CFX password file %1 cannot be read: %2").arg(path, file.errorString());
        return p;
    }
    // Checked on the open file: what is read is what was checked.
    struct stat st;
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        p.error = CfxSettingsText::tr("The CFX password file %1 is not a regular file.").arg(path);
        return p;
    }
    // 077 covers the group and other bits: mode 0640 leaves 040 and is refused, 0600 and 0400
    // leave 0.
    if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
        p.error = CfxSettingsText::tr("The CFX password file %1 is refused: it must belong to this user and be "
                                      "readable by its owner alone (chmod 600).")
                      .arg(path);
        return p;
    }
    const QByteArray text = file.read(4096);
    // The first line is the password; a line end after it is not part of it.
    const int end = text.indexOf('\n');
    QByteArray line = end < 0 ? text : text.left(end);
    // A file written with CR LF line ends gives the same password as one with LF. Spaces are kept,
    // unlike in the settings, which are trimmed.
    if (line.endsWith('\r'))
        line.chop(1);
    p.password = QString::fromUtf8(line);
    return p;
}
