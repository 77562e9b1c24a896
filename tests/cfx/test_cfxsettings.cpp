#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/settingsfile.h"
#include "cfx/cfxsettings.h"
#include "cfx/cfxworker.h"

namespace {
struct BrokerCase {
    const char *text;
    const char *url;  // empty: refused
    bool tls;
    bool warned;
};
class CfxBrokers : public ::testing::TestWithParam<BrokerCase> {};

TEST_P(CfxBrokers, AreReadAsTheClientWantsThem)
{
    const CfxBrokerAddress a = ParseCfxBroker(QLatin1String(GetParam().text));
    if (!*GetParam().url) {
        EXPECT_FALSE(a.error.isEmpty()) << a.url.toStdString();
        EXPECT_TRUE(a.error.startsWith("The CFX broker")) << a.error.toStdString();
        EXPECT_FALSE(a.error.contains("secret")) << a.error.toStdString();
        return;
    }
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.url, GetParam().url);
    EXPECT_EQ(a.tls, GetParam().tls);
    EXPECT_EQ(!a.warning.isEmpty(), GetParam().warned) << a.warning.toStdString();
    EXPECT_FALSE(a.url.contains("secret"));
}
INSTANTIATE_TEST_SUITE_P(
    Texts, CfxBrokers,
    ::testing::Values(BrokerCase{"amqp://mes.factory", "amqp://mes.factory:5672", false, false},
                      BrokerCase{"amqps://mes.factory", "amqps://mes.factory:5671", true, false},
                      BrokerCase{" AMQP://10.0.0.7:5673/ ", "amqp://10.0.0.7:5673", false, false},
                      BrokerCase{"amqps://[::1]:5671", "amqps://[::1]:5671", true, false},
                      BrokerCase{"amqp://line:secret@mes:5672", "amqp://mes:5672", false, true},
                      BrokerCase{"http://mes:5672", "", false, false}, BrokerCase{"mes:5672", "", false, false},
                      BrokerCase{"amqp://:5672", "", false, false}, BrokerCase{"amqp://mes/queue/cfx", "", false, false},
                      BrokerCase{"amqp://mes:5672?x=1", "", false, false},
                      BrokerCase{"amqp://u:secret@mes:99999", "", false, false}));

TEST(CfxSettings, DefaultsAndTheSettingsGroup)
{
    qputenv("KETRIN_STATION", "line-3");
    {
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.remove(QStringLiteral("cfx"));
    }
    CfxSettings d = CfxSettings::Load();
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.address, "/queue/cfx");
    EXPECT_EQ(d.handle, "ketrin.line-3");
    {
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.setValue(QStringLiteral("cfx/broker"), QStringLiteral("amqp://mes:5672"));
        s.setValue(QStringLiteral("cfx/address"), QStringLiteral("/exchange/cfx/line3"));
        s.setValue(QStringLiteral("cfx/handle"), QStringLiteral("acme.smt3.ketrin"));
        s.setValue(QStringLiteral("cfx/user"), QStringLiteral("line3"));
        s.setValue(QStringLiteral("cfx/password_file"), QStringLiteral("/etc/ketrin/cfx.pw"));
        // Never read: the password does not belong in the settings file.
        s.setValue(QStringLiteral("cfx/password"), QStringLiteral("hunter2"));
    }
    qunsetenv("KETRIN_CFX_PASSWORD");
    const CfxSettings c = CfxSettings::Load();
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(c.broker, "amqp://mes:5672");
    EXPECT_EQ(c.address, "/exchange/cfx/line3");
    EXPECT_EQ(c.handle, "acme.smt3.ketrin");
    EXPECT_EQ(c.user, "line3");
    EXPECT_EQ(c.passwordFile, "/etc/ketrin/cfx.pw");
    CfxSettings noFile = c;
    noFile.passwordFile.clear();
    EXPECT_EQ(ReadCfxPassword(noFile).password, "");
    {
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.remove(QStringLiteral("cfx"));
    }
    qunsetenv("KETRIN_STATION");
}

struct ModeCase {
    int mode;
    bool accepted;
};
// The endpoint's keys: defaults, values in range, and values that are not allowed, which take
// their default and are named.
TEST(CfxSettings, TheEndpointsKeysTakeTheirDefaultsWhenNotAllowed)
{
    qputenv("KETRIN_STATION", "line-3");
    auto load = [](const QList<QPair<const char *, const char *>> &values) {
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.remove(QStringLiteral("cfx"));
        for (const auto &[key, value] : values)
            s.setValue(QStringLiteral("cfx/") + QLatin1String(key), QLatin1String(value));
        s.sync();
        return CfxSettings::Load();
    };
    const CfxSettings d = load({{"broker", "amqp://mes"}});
    EXPECT_EQ(d.requestAddress, "/queue/ketrin.line-3");
    EXPECT_EQ(d.heartbeatSeconds, 60);
    EXPECT_EQ(d.validateAddress, "");
    EXPECT_FALSE(d.Validates());
    EXPECT_EQ(d.validateTimeoutMs, 3000);
    EXPECT_FALSE(d.allowWhenSilent);
    EXPECT_EQ(d.resultsAwaySeconds, 300);
    EXPECT_TRUE(d.problems.isEmpty());
    const CfxSettings c = load({{"broker", "amqp://mes"}, {"handle", "acme.t7"}, {"heartbeat_s", "300"},
                                {"validate_address", "/queue/mes"}, {"validate_timeout_ms", "100"},
                                {"validate_when_silent", "allow"}, {"results_away_s", "1"}});
    EXPECT_EQ(c.requestAddress, "/queue/acme.t7");
    EXPECT_EQ(c.heartbeatSeconds, 300);
    EXPECT_TRUE(c.Validates());
    EXPECT_EQ(c.validateTimeoutMs, 100);
    EXPECT_TRUE(c.allowWhenSilent);
    EXPECT_EQ(c.resultsAwaySeconds, 1);
    EXPECT_TRUE(c.problems.isEmpty()) << c.problems.join(", ").toStdString();
    const CfxSettings bad = load({{"broker", "amqp://mes"}, {"request_address", "/queue/station-7"}, {"heartbeat_s", "0"},
                                  {"validate_timeout_ms", "soon"}, {"validate_when_silent", "maybe"},
                                  {"results_away_s", "86401"}});
    EXPECT_EQ(bad.requestAddress, "/queue/station-7");
    EXPECT_EQ(bad.heartbeatSeconds, 60);
    EXPECT_EQ(bad.validateTimeoutMs, 3000);
    EXPECT_FALSE(bad.allowWhenSilent);
    EXPECT_EQ(bad.resultsAwaySeconds, 300);
    EXPECT_EQ(bad.problems, QStringList({"cfx/heartbeat_s", "cfx/validate_timeout_ms", "cfx/results_away_s",
                                         "cfx/validate_when_silent"}));
    EXPECT_EQ(load({{"broker", "amqp://mes"}, {"heartbeat_s", "301"}}).heartbeatSeconds, 60);
    QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("cfx"));
    qunsetenv("KETRIN_STATION");
}

class CfxPasswordFiles : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CfxPasswordFiles, AreReadOnlyWhenTheOwnerAloneCanReadThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfx.pw"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("s3cr\xC3\xA9t pass\r\nsecond line\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), GetParam().mode), 0);
    qputenv("KETRIN_CFX_PASSWORD", "from-environment");
    CfxSettings s;
    s.passwordFile = path;
    const CfxPassword p = ReadCfxPassword(s);
    qunsetenv("KETRIN_CFX_PASSWORD");
    if (GetParam().accepted) {
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.password, QString::fromUtf8("s3cr\xC3\xA9t pass"));
    } else {
        EXPECT_EQ(p.password, "");
        EXPECT_TRUE(p.error.contains("chmod 600")) << p.error.toStdString();
        EXPECT_TRUE(p.error.contains(path)) << p.error.toStdString();
        EXPECT_FALSE(p.error.contains("s3cr"));
    }
}
INSTANTIATE_TEST_SUITE_P(Modes, CfxPasswordFiles,
                         ::testing::Values(ModeCase{0600, true}, ModeCase{0400, true}, ModeCase{0640, false},
                                           ModeCase{0644, false}, ModeCase{0604, false}, ModeCase{0660, false}));

TEST(CfxSettings, APasswordFileThatCannotBeReadIsSaidAndTheEnvironmentServesOtherwise)
{
    CfxSettings s;
    s.passwordFile = QStringLiteral("/nonexistent/cfx.pw");
    qputenv("KETRIN_CFX_PASSWORD", "from-environment");
    const CfxPassword missing = ReadCfxPassword(s);
    EXPECT_EQ(missing.password, "");
    EXPECT_TRUE(missing.error.startsWith("The CFX password file /nonexistent/cfx.pw cannot be read"))
        << missing.error.toStdString();
    QTemporaryDir dir;
    s.passwordFile = dir.path();  // a folder
    EXPECT_FALSE(ReadCfxPassword(s).error.isEmpty());
    s.passwordFile.clear();
    EXPECT_EQ(ReadCfxPassword(s).password, "from-environment");
    EXPECT_EQ(ReadCfxPassword(s).error, "");
    qunsetenv("KETRIN_CFX_PASSWORD");
}

struct FaultCase {
    const char *condition;
    const char *description;
    CfxFault fault;
};
class CfxFaults : public ::testing::TestWithParam<FaultCase> {};
TEST_P(CfxFaults, TellARefusalFromABrokerAway)
{
    EXPECT_EQ(ClassifyCfxError(GetParam().condition, GetParam().description), GetParam().fault);
}
INSTANTIATE_TEST_SUITE_P(
    Conditions, CfxFaults,
    ::testing::Values(
        FaultCase{"amqp:unauthorized-access", "Authentication failed [mech=PLAIN]", CfxFault::Refused},
        FaultCase{"amqp:connection:framing-error", "SSL Failure: error:0A000086:SSL routines::certificate verify failed",
                  CfxFault::Refused},
        FaultCase{"amqp:not-found", "no queue", CfxFault::Refused},
        FaultCase{"proton:io", "connection refused - connect to 127.0.0.1:1", CfxFault::Connection},
        FaultCase{"amqp:resource-limit-exceeded", "local-idle-timeout expired", CfxFault::Connection},
        FaultCase{"amqp:connection:forced", "broker forced connection closure", CfxFault::Connection},
        FaultCase{"proton:io", "Connection reset by peer", CfxFault::Connection}));
}  // namespace
