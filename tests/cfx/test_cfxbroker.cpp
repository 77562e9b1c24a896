#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <sys/stat.h>

#include "cfx/cfxboard.h"
#include "cfx/cfxpublisher.h"
#include "cfxreceiver.h"
#include "cfxschema.h"
#include "journal/journal.h"
#include "rabbitserver.h"
#include "rejectingpeer.h"

namespace {
// The limit in milliseconds for things that should happen; a wait ends as soon as they do. Where a
// test expects nothing more to come, it uses a short limit, because that wait runs to its end.
constexpr int kWait = 60000;

// Short pauses between tries, from 50 ms up to 400 ms, so that several failures fit into a test.
CfxWorkerOptions Fast()
{
    CfxWorkerOptions o;
    o.backoffFirstMs = 50;
    o.backoffCapMs = 400;
    o.idlePollMs = 200;
    return o;
}

// One broker for the suite: it takes seconds to start.
RabbitServer &Broker()
{
    // Built at the first call and kept until the program ends, so a run that does not touch the
    // fixture does not start it.
    static std::unique_ptr<RabbitServer> server;
    if (!server)
        server = std::make_unique<RabbitServer>();
    return *server;
}

// The verdicts are set by hand: row 2 fails and the others pass, whatever was measured. The
// transaction id is new at every call, so two calls with the same n still make two different
// boards.
CfxBoardResult Board(int n)
{
    CfxBoardResult b;
    b.serial = QStringLiteral("PCB-%1").arg(n);
    b.operatorName = QStringLiteral("mei.lin");
    b.workbookName = QStringLiteral("panel.xls");
    b.workbookSha256 = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    b.transactionId = QUuid::createUuid();
    b.startedAt = QDateTime::currentMSecsSinceEpoch();
    for (int i = 1; i <= 3; ++i) {
        CfxRowResult r;
        r.location = QStringLiteral("R%1").arg(i);
        r.passed = i != 2;
        r.measured = 4.6 + 0.1 * i;
        r.expected = 4.7;
        r.minimum = 4.5;
        r.maximum = 4.8;
        r.unit = QStringLiteral("kohm");
        r.measuredAt = b.startedAt + i;
        b.rows.push_back(r);
    }
    return b;
}

// A station's journal and its publisher on a queue of the test's own.
class CfxOnBroker : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Journal> journal;
    std::unique_ptr<CfxPublisher> publisher;
    QString address;
    QStringList recorded;  // the UniqueIDs, in the order they went into the journal
    QList<QByteArray> bodies;

    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs and meets null
        // pointers, which reset accepts.
        if (!Broker().Available())
            GTEST_SKIP() << Broker().Problem().toStdString();
        // The queue is named after the test, so tests do not read each other's messages. The name
        // of a parameterized test holds a slash, as in ".../Stopped"; it becomes a dash to keep
        // the queue name in one piece.
        address = QStringLiteral("/queue/cfx-%1").arg(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()).replace(QLatin1Char('/'), QLatin1Char('-')));
        journal = std::make_unique<Journal>(dir.path());
        ASSERT_TRUE(journal->Open());
        publisher = std::make_unique<CfxPublisher>();
        // Zero lets TitleSuffix report waiting messages without time having to pass first.
        publisher->SetWaitThresholdMs(0);
        QObject::connect(journal.get(), &Journal::MessagesCommitted, publisher.get(), &CfxPublisher::Wake);
    }
    void TearDown() override
    {
        // The publisher works on the journal's file, so it goes before the journal. The password
        // is taken out of the environment so that the next test does not inherit it.
        publisher.reset();
        journal.reset();
        qunsetenv("KETRIN_CFX_PASSWORD");
    }
    CfxSettings Settings(const QString &url = QString()) const
    {
        CfxSettings s;
        s.broker = url.isEmpty() ? Broker().Url() : url;
        s.address = address;
        s.handle = QStringLiteral("ketrin.line-3");
        s.user = QStringLiteral("guest");
        return s;
    }
    // The password travels in the environment and so has to be set before the publisher starts.
    // Settings without a broker stand for the default ones.
    bool Start(const QString &password = QStringLiteral("guest"), CfxSettings settings = {})
    {
        qputenv("KETRIN_CFX_PASSWORD", password.toUtf8());
        if (settings.broker.isEmpty())
            settings = Settings();
        return publisher->Start(settings, journal->FilePath(), Fast());
    }
    // A board's three messages, as the station keeps them.
    void RecordBoard(int n)
    {
        // One board for both calls, so that its start and save messages carry the same transaction
        // id.
        const CfxBoardResult b = Board(n);
        std::vector<OutboxMessage> all = CfxStartMessages(b, QStringLiteral("ketrin.line-3"), b.startedAt);
        for (OutboxMessage &m : CfxSaveMessages(b, QStringLiteral("ketrin.line-3"), b.startedAt + 10))
            all.push_back(std::move(m));
        for (OutboxMessage &m : all) {
            // The id and the body are noted before the message is moved into the journal, since m
            // can't be relied on afterwards.
            recorded << m.uniqueId;
            bodies << m.body;
            journal->RecordMessage(std::move(m));
        }
    }
    // A failed query gives -1, so a broken statement cannot pass for a count of 0.
    int Count(const QString &where)
    {
        QSqlQuery q(QSqlDatabase::database(journal->ConnectionName()));
        return q.exec(QStringLiteral("SELECT count(*) FROM cfx_message WHERE ") + where) && q.next() ? q.value(0).toInt() : -1;
    }
    // Takes the ids from the message bodies and not from the transport's own id, which the first
    // test compares separately.
    static QStringList Ids(const std::vector<ReceivedMessage> &messages)
    {
        QStringList ids;
        for (const ReceivedMessage &m : messages)
            ids << QJsonDocument::fromJson(m.body).object().value("UniqueID").toString();
        return ids;
    }
    // Runs the event loop while it waits, which lets queued signals through; a plain sleep would
    // hold them back.
    bool WaitPending(int n) { return QTest::qWaitFor([&] { return publisher->Pending() == n; }, kWait); }
};

TEST_F(CfxOnBroker, MessagesGoInJournalOrderAsTheSdksTransportSendsThem)
{
    ASSERT_TRUE(Start());
    RecordBoard(1);
    RecordBoard(2);
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(6, kWait)) << receiver.Error().toStdString();
    ASSERT_TRUE(WaitPending(0));
    // Asks for a seventh message and expects the wait to run out after a second.
    EXPECT_FALSE(receiver.WaitFor(7, 1000));  // none twice
    const std::vector<ReceivedMessage> got = receiver.Messages();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(Ids(got), recorded);
    const CfxSchema schema;
    const QStringList names{kCfxWorkStarted, kCfxUnitsTested, kCfxWorkCompleted};
    for (size_t i = 0; i < got.size(); ++i) {
        const ReceivedMessage &m = got[i];
        EXPECT_EQ(m.body, bodies[int(i)]);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the faults.
        EXPECT_EQ(schema.Check(m.body), QStringList());
        EXPECT_TRUE(m.dataSection);
        EXPECT_TRUE(m.durable);
        EXPECT_EQ(m.id, recorded[int(i)]);
        EXPECT_EQ(m.contentType, "application/json; charset=\"utf-8\"");
        EXPECT_EQ(m.replyTo, "ketrin.line-3");
        // Each board gives three messages in this order, so index 4 is the second board's
        // kCfxUnitsTested.
        const QString name = names[int(i % 3)];
        EXPECT_EQ(m.subject, "ketrin.line-3." + name);
        EXPECT_EQ(m.properties.value("cfx-message"), name);
        EXPECT_EQ(m.properties.value("cfx-topic"), CfxTopic(name));
        EXPECT_EQ(m.properties.value("cfx-handle"), "ketrin.line-3");
    }
    EXPECT_EQ(Count("sent = 1 AND sent_at IS NOT NULL"), 6);
    // The statuses come queued; the receiver's wait let none of them in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return publisher->Online(); }, kWait)) << publisher->LastError().toStdString();
    EXPECT_EQ(publisher->TitleSuffix(), "");
}

// Kept while no publisher ran at all (the program closed, the settings without a broker): the
// next start sends them.
TEST_F(CfxOnBroker, WhatWaitedInTheJournalGoesWhenThePublisherStartsAgain)
{
    // The wrong password keeps the first board in the journal, and the failure awaited below shows
    // that sending was really tried.
    ASSERT_TRUE(Start(QStringLiteral("not-the-password")));
    RecordBoard(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Failures() >= 1; }, kWait));
    ASSERT_TRUE(publisher->Stop());
    RecordBoard(2);
    // The second board was recorded with the publisher stopped and still counts: 3 + 3.
    EXPECT_EQ(publisher->Pending(), 6);
    // The new publisher is not connected to the journal's signal. Both boards were recorded before
    // it starts, so it has to find them in the journal by itself.
    publisher = std::make_unique<CfxPublisher>();
    ASSERT_TRUE(Start());
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(6, kWait)) << receiver.Error().toStdString();
    EXPECT_FALSE(receiver.WaitFor(7, 1000));
    EXPECT_EQ(Ids(receiver.Messages()), recorded);
}

// A broker that stops answering (its process frozen: the kernel still takes the bytes) is
// noticed by the AMQP heartbeat; nothing waits for it, and what it had not accepted goes again.
TEST_F(CfxOnBroker, AFrozenBrokerIsNoticedAndNothingWaitsForIt)
{
    qputenv("KETRIN_CFX_PASSWORD", "guest");
    CfxWorkerOptions tuning = Fast();
    tuning.idleTimeoutMs = 2000;
    ASSERT_TRUE(publisher->Start(Settings(), journal->FilePath(), tuning));
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Online(); }, kWait));
    QFile pidFile(Broker().Dir() + QStringLiteral("/rabbit.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pidFile.readAll().trimmed().toInt();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    RecordBoard(1);
    EXPECT_LT(t.elapsed(), 2000);  // the journal's commits only
    const bool noticed = QTest::qWaitFor([&] { return !publisher->Online(); }, kWait);
    EXPECT_EQ(publisher->Pending(), 3);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(noticed);
    ASSERT_TRUE(WaitPending(0));
    CfxReceiver receiver(Broker().Url(), address);
    // One the broker took before it froze may come twice: each of the three, however many come.
    QStringList ids;
    const bool all = QTest::qWaitFor(
        [&] {
            ids = Ids(receiver.Messages());
            ids.removeDuplicates();
            return ids.size() >= recorded.size();
        },
        kWait);
    EXPECT_TRUE(all) << receiver.Error().toStdString();
    EXPECT_EQ(ids, recorded);
}

// Stopped shuts the server down in an orderly way; Killed gives it no chance to close connections
// or finish its work.
enum class Outage { Stopped, Killed };
class CfxOutage : public CfxOnBroker, public ::testing::WithParamInterface<Outage> {};

// Down, then back: what waited goes once, in order, each with the UniqueID it was made with.
TEST_P(CfxOutage, EveryMessageArrivesOnceInOrderWhenTheBrokerIsBack)
{
    ASSERT_TRUE(Start());
    RecordBoard(1);
    {
        CfxReceiver receiver(Broker().Url(), address);
        ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    }
    ASSERT_TRUE(WaitPending(0));
    if (GetParam() == Outage::Stopped) {
        ASSERT_TRUE(Broker().Stop()) << Broker().Log().toStdString();
    } else {
        QFile pid(Broker().Dir() + QStringLiteral("/rabbit.pid"));
        ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
        ASSERT_EQ(::kill(pid.readAll().trimmed().toInt(), SIGKILL), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !publisher->Online(); }, kWait));
    RecordBoard(2);
    RecordBoard(3);
    EXPECT_EQ(publisher->Pending(), 6);
    EXPECT_EQ(publisher->TitleSuffix(), " - CFX: 6 waiting");
    QTest::qWait(1000);  // several tries against a broker that is away
    EXPECT_EQ(publisher->Pending(), 6);
    ASSERT_TRUE(Broker().Start()) << Broker().Log().toStdString();
    ASSERT_TRUE(WaitPending(0));
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(6, kWait)) << receiver.Error().toStdString();
    QTest::qWait(1500);
    QStringList ids = Ids(receiver.Messages());
    // The queue is durable: a broker killed may not have written down yet that the first board's
    // messages were taken, and one stopped may not have had the first receiver's acceptances
    // (it closes right after its third message); either gives them again after its restart (a
    // consumer drops a repeat by its UniqueID). The station sent each once: nine marked sent.
    ids.removeIf([&](const QString &id) { return recorded.mid(0, 3).contains(id); });
    EXPECT_EQ(ids, recorded.mid(3));
    EXPECT_EQ(Count("sent = 1"), 9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return publisher->TitleSuffix().isEmpty(); }, kWait));
}
INSTANTIATE_TEST_SUITE_P(Ways, CfxOutage, ::testing::Values(Outage::Stopped, Outage::Killed),
                         [](const ::testing::TestParamInfo<Outage> &i) {
                             return std::string(i.param == Outage::Stopped ? "Stopped" : "Killed");
                         });

TEST_F(CfxOnBroker, AWrongPasswordIsToldOnceAndNothingIsLost)
{
    // Attached before the start, so the first report is not missed.
    QSignalSpy trouble(publisher.get(), &CfxPublisher::Trouble);
    ASSERT_TRUE(Start(QStringLiteral("not-the-password")));
    RecordBoard(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Failures() >= 5; }, kWait));
    QTest::qWait(200);  // the queued statuses of those tries
    // Five or more failed tries, but a single report: it is not repeated with every try.
    ASSERT_EQ(trouble.size(), 1);
    const QString text = trouble.at(0).at(0).toString();
    EXPECT_TRUE(text.startsWith("The CFX broker " + Broker().Url() + " does not accept this station's messages:"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("not-the-password"));
    EXPECT_EQ(publisher->Pending(), 3);
    EXPECT_EQ(publisher->TitleSuffix(), " - CFX: 3 waiting");

    // The right password: every message goes, in order.
    ASSERT_TRUE(Start());
    // Start was called just now without a Stop before it, so a running publisher has to take over
    // the new password.
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    EXPECT_EQ(Ids(receiver.Messages()), recorded);
    ASSERT_TRUE(WaitPending(0));
    EXPECT_EQ(trouble.size(), 1);
}

TEST_F(CfxOnBroker, APasswordFileOthersCanReadIsRefusedAndTheMessagesWait)
{
    const QString path = dir.filePath(QStringLiteral("cfx.pw"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line end has to be dropped on reading, or the login further down would fail.
    f.write("guest\n");
    f.close();
    // Set explicitly, because the mode of a new file depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    QSignalSpy trouble(publisher.get(), &CfxPublisher::Trouble);
    CfxSettings s = Settings();
    s.passwordFile = path;
    // The environment holds the right password here, yet the start fails: a refused file is not
    // passed over in favour of the variable.
    EXPECT_FALSE(Start(QStringLiteral("guest"), s));
    RecordBoard(1);
    ASSERT_EQ(trouble.size(), 1);
    EXPECT_TRUE(trouble.at(0).at(0).toString().contains("chmod 600")) << trouble.at(0).at(0).toString().toStdString();
    EXPECT_EQ(publisher->TitleSuffix(), " - CFX: 3 waiting");
    // Made private, it is taken.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    // Now the variable is wrong and the file right, so the messages arriving show that the file
    // was used.
    ASSERT_TRUE(Start(QStringLiteral("not-used"), s));
    ASSERT_TRUE(WaitPending(0));
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(3, kWait));
    EXPECT_EQ(Ids(receiver.Messages()), recorded);
}

// RabbitMQ 3.10's AMQP 1.0 plugin answers a publish its queue refuses by ending the session: the
// station keeps what was refused and sends it, in order, once the queue takes messages again.
TEST_F(CfxOnBroker, AQueueThatRefusesKeepsTheMessagesWaitingUntilItTakesThemAgain)
{
    // A queue that holds one message and refuses the ones after it while it is full.
    ASSERT_TRUE(Broker().SetPolicy(QStringLiteral("cfx-one"), QStringLiteral("^") + address.mid(7) + QStringLiteral("$"),
                                   QStringLiteral("{\"max-length\":1,\"overflow\":\"reject-publish\"}")))
        << Broker().Log().toStdString();
    // The journal's messages alone: the endpoint's own would take the one place.
    qputenv("KETRIN_CFX_PASSWORD", "guest");
    CfxWorkerOptions quiet = Fast();
    quiet.announce = false;
    ASSERT_TRUE(publisher->Start(Settings(), journal->FilePath(), quiet));
    RecordBoard(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Failures() >= 2; }, kWait)) << publisher->Failures();
    // The first is in the queue, though the broker may not have said so: a durable queue takes a
    // message once it is written, and the refusal of the second ends the session before that.
    EXPECT_LE(Count("sent = 1"), 1);
    EXPECT_GE(publisher->Pending(), 2);
    EXPECT_EQ(Count("sent = -1"), 0);
    EXPECT_EQ(publisher->TitleSuffix(), QStringLiteral(" - CFX: %1 waiting").arg(publisher->Pending()));
    // A consumer empties the queue: the rest go, in order.
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    ASSERT_TRUE(WaitPending(0));
    QStringList ids = Ids(receiver.Messages());
    ids.removeDuplicates();  // a consumer drops a repeat by its UniqueID
    EXPECT_EQ(ids, recorded);
    EXPECT_EQ(Count("sent = 1"), 3);
}

// A peer that settles a message as rejected: that message is marked so, with the reason, and
// told once; the ones after it go on.
TEST(CfxRejected, AMessageThePeerRejectsIsMarkedAndHoldsUpNothing)
{
    // With 2 the peer rejects every second message: of the four sent here it accepts the first and
    // the third.
    RejectingPeer peer(2, RabbitServer::FreePort());
    QTemporaryDir dir;
    Journal journal(dir.path());
    ASSERT_TRUE(journal.Open());
    CfxPublisher publisher;
    QObject::connect(&journal, &Journal::MessagesCommitted, &publisher, &CfxPublisher::Wake);
    QSignalSpy trouble(&publisher, &CfxPublisher::Trouble);
    CfxSettings s;
    s.broker = peer.Url();
    s.address = QStringLiteral("/queue/cfx");
    s.handle = QStringLiteral("ketrin.line-3");  // no user: the peer asks for no login
    ASSERT_TRUE(publisher.Start(s, journal.FilePath(), Fast()));
    // The save messages alone, two for each board, make four.
    for (int n = 1; n <= 2; ++n) {
        const CfxBoardResult b = Board(n);
        for (OutboxMessage &m : CfxSaveMessages(b, s.handle, b.startedAt))
            journal.RecordMessage(std::move(m));
    }
    // A rejected message no longer counts as pending, so 0 is reached although two were not
    // accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.Pending() == 0 && trouble.size() == 1; }, kWait))
        << publisher.Pending() << " " << publisher.LastError().toStdString();
    EXPECT_EQ(peer.Accepted(), (std::vector<int>{1, 3}));
    QSqlQuery q(QSqlDatabase::database(journal.ConnectionName()));
    ASSERT_TRUE(q.exec("SELECT sent, send_error IS NOT NULL FROM cfx_message ORDER BY id"));
    QStringList states;
    while (q.next())
        states << QStringLiteral("%1/%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    // Each entry reads as state and whether a reason is stored: 1/0 is accepted, -1/1 is rejected
    // with its reason.
    EXPECT_EQ(states, QStringList({"1/0", "-1/1", "1/0", "-1/1"}));
    EXPECT_TRUE(trouble.at(0).at(0).toString().contains("rejected a message")) << trouble.at(0).at(0).toString().toStdString();
    // Time for a second report to come in, as two messages were rejected and only one report is
    // expected.
    QTest::qWait(200);
    EXPECT_EQ(trouble.size(), 1);
    EXPECT_EQ(publisher.TitleSuffix(), "");
}

// amqps: a broker whose certificate the system does not trust is refused, told once; the same
// broker with its CA among the trusted ones takes every message.
TEST(CfxTls, ABrokerCertificateIsCheckedAgainstTheSystemsTrust)
{
    // A server of its own with TLS switched on, apart from the one the fixture shares.
    RabbitServer tls(true);
    if (!tls.Available())
        GTEST_SKIP() << tls.Problem().toStdString();
    QTemporaryDir dir;
    Journal journal(dir.path());
    ASSERT_TRUE(journal.Open());
    CfxPublisher publisher;
    publisher.SetWaitThresholdMs(0);
    QObject::connect(&journal, &Journal::MessagesCommitted, &publisher, &CfxPublisher::Wake);
    QSignalSpy trouble(&publisher, &CfxPublisher::Trouble);
    CfxSettings s;
    s.broker = tls.TlsUrl();
    s.address = QStringLiteral("/queue/cfx-tls");
    s.handle = QStringLiteral("ketrin.line-3");
    s.user = QStringLiteral("guest");
    qputenv("KETRIN_CFX_PASSWORD", "guest");
    // The start itself succeeds, because the certificate is not seen before a connection is made;
    // the refusal shows in the failures counted below.
    ASSERT_TRUE(publisher.Start(s, journal.FilePath(), Fast()));
    const CfxBoardResult b = Board(1);
    for (OutboxMessage &m : CfxStartMessages(b, s.handle, b.startedAt))
        journal.RecordMessage(std::move(m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.Failures() >= 3; }, kWait));
    QTest::qWait(200);
    ASSERT_EQ(trouble.size(), 1);
    EXPECT_TRUE(trouble.at(0).at(0).toString().contains("certificate", Qt::CaseInsensitive))
        << trouble.at(0).at(0).toString().toStdString();
    // The start of a board is a single message, and it is still waiting.
    EXPECT_EQ(publisher.Pending(), 1);

    // OpenSSL's default trust store, as the system's, with the broker's CA in it.
    qputenv("SSL_CERT_FILE", QFile::encodeName(tls.CaFile()));
    // Started anew after the variable is set, so that the trust store is loaded with the CA in it.
    ASSERT_TRUE(publisher.Start(s, journal.FilePath(), Fast()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.Pending() == 0; }, kWait)) << publisher.LastError().toStdString();
    // Removed only once the message is through, since a further try to connect could still need
    // it.
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("KETRIN_CFX_PASSWORD");
    // Reads over the plain address: both listeners lead to the same queue, and the encrypted way
    // has already been tested by the sending.
    CfxReceiver receiver(tls.Url(), s.address);
    ASSERT_TRUE(receiver.WaitFor(1, kWait));
}
}  // namespace
