/*
 * Measures the UnitsTested message of a large board in two stages: building the JSON alone, and
 * building it, recording it in the journal and waiting for the broker to accept it. Both use
 * BigBoard and Envelope, so the difference between them is the cost of storing and delivering. The
 * second needs a running broker and is skipped with an error when there is none.
 */
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>
#include <thread>

#include "cfx/cfxboard.h"
#include "cfx/cfxmessages.h"
#include "cfx/cfxpublisher.h"
#include "journal/journal.h"
#include "rabbitserver.h"

namespace {
// One throwaway broker for the whole program, gone when the application ends.
RabbitServer &Broker()
{
    // Started on first use, so a run that leaves out the publishing benchmark starts no broker.
    // The post routine stops it while the application object is being destroyed, earlier than the
    // static's own destructor would.
    static std::unique_ptr<RabbitServer> server;
    if (!server) {
        server = std::make_unique<RabbitServer>();
        qAddPostRoutine([] { server.reset(); });
    }
    return *server;
}

// A board of `rows` measured components, every one with its value, limits and unit.
CfxBoardResult BigBoard(int rows)
{
    CfxBoardResult b;
    b.serial = QStringLiteral("PCB-000123");
    b.operatorName = QStringLiteral("mei.lin");
    b.workbookName = QStringLiteral("mainboard-rev-c.xls");
    b.workbookSha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    b.transactionId = QUuid::createUuid();
    b.startedAt = 1798102800000LL;
    b.endedAt = b.startedAt + 3600000;
    b.rows.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        CfxRowResult r;
        r.location = QStringLiteral("R%1").arg(i + 1);
        // Rows 0, 37, 74 and so on fail. The flag follows the index alone; the measured values run
        // from 4.70 to 4.80 and stay inside the limits.
        r.passed = i % 37 != 0;
        r.measured = 4.7 + (i % 11) * 0.01;
        r.expected = 4.7;
        r.minimum = 4.465;
        r.maximum = 4.935;
        r.unit = QStringLiteral("kohm");
        // At 700 ms a row, the last of 5002 rows falls 3,500,700 ms after the start, within the
        // board's hour. Beyond 5143 rows the times would pass endedAt.
        r.measuredAt = b.startedAt + i * 700;
        b.rows.push_back(r);
    }
    return b;
}

CfxEnvelope Envelope()
{
    CfxEnvelope e;
    e.source = QStringLiteral("ketrin.line-3");
    // A fresh id on every call; the time stamp is fixed and equals BigBoard's endedAt.
    e.uniqueId = QUuid::createUuid();
    e.timeStamp = 1798106400000LL;
    e.utcOffsetSeconds = 3600;
    return e;
}

// The UnitsTested message of a board, only built.
void BM_SerializeBoard(benchmark::State &state)
{
    const CfxBoardResult board = BigBoard(static_cast<int>(state.range(0)));
    const CfxEnvelope envelope = Envelope();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray json = CfxUnitsTestedMessage(board, envelope);
        bytes = static_cast<size_t>(json.size());
        // Keeps the compiler from dropping a result that is otherwise used for its size only.
        benchmark::DoNotOptimize(json.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeBoard)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same message built, kept in the station's journal (committed) and sent to the throwaway
// broker, until the broker has accepted it. The connection is open before the clock starts.
void BM_PublishBoard(benchmark::State &state)
{
    if (!Broker().Available()) {
        state.SkipWithError(Broker().Problem().toStdString().c_str());
        return;
    }
    const CfxBoardResult board = BigBoard(static_cast<int>(state.range(0)));
    // Declared before the journal and the publisher, so the folder is removed after both are
    // destroyed.
    QTemporaryDir dir;
    Journal journal(dir.path());
    journal.Open();
    CfxPublisher publisher;
    QObject::connect(&journal, &Journal::MessagesCommitted, &publisher, &CfxPublisher::Wake);
    CfxSettings settings;
    settings.broker = Broker().Url();
    settings.address = QStringLiteral("/queue/cfx-bench");
    settings.handle = QStringLiteral("ketrin.line-3");
    settings.user = QStringLiteral("guest");
    // Set before Start, so that it is in the environment when the publisher connects.
    qputenv("KETRIN_CFX_PASSWORD", "guest");
    CfxWorkerOptions tuning;
    // A poll once a minute is far too slow to move messages in the loop, so the measured time
    // depends on Wake and not on the polling interval.
    tuning.idlePollMs = 60000;
    publisher.Start(settings, journal.FilePath(), tuning);
    // qWaitFor keeps the event loop running while it waits, unlike the sleep in the timed loop.
    if (!QTest::qWaitFor([&] { return publisher.Online(); }, 60000)) {
        state.SkipWithError("the broker did not take the connection");
        return;
    }
    // Counting starts from what is delivered already, and each pass raises the target by one.
    qint64 accepted = publisher.Delivered();
    for (auto _ : state) {
        OutboxMessage m;
        // A new envelope for each pass gives each message its own id, which the outbox entry
        // repeats without braces.
        CfxEnvelope envelope = Envelope();
        m.body = CfxUnitsTestedMessage(board, envelope);
        m.uniqueId = envelope.uniqueId.toString(QUuid::WithoutBraces);
        m.name = QLatin1String(kCfxUnitsTested);
        m.createdAt = envelope.timeStamp;
        journal.RecordMessage(std::move(m));
        ++accepted;
        while (publisher.Delivered() < accepted)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    qunsetenv("KETRIN_CFX_PASSWORD");
    state.counters["waiting"] = publisher.Pending();
}
// Real time matters here: the loop sleeps while the broker works, and CPU time would leave that
// wait out.
BENCHMARK(BM_PublishBoard)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
