// The reader against a fake meter on the far end of a socat pseudo-terminal pair.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "fakemeter.h"
#include "meter/meterreader.h"
#include "meterpackets.h"
#include "ptypair.h"

namespace {

using State = MeterReading::State;
using Fault = MeterReader::Fault;

// What came of one request. With done false no signal came at all; fault and message count only
// when failed is true, and reading only when done is true and failed is false. The NoAnswer in
// fault is just a starting value.
struct Outcome {
    bool done = false;
    bool failed = false;
    Fault fault = Fault::NoAnswer;
    QString message;
    MeterReading reading;
    qint64 elapsedMs = 0;
};

// Base of the tests below. Tests that need other settings change them before MeterReader::Create,
// which is given the settings as they stand then.
class MeterLine : public ::testing::Test {
protected:
    // Declared before meter and so destroyed after it: the fake meter goes while its line still
    // exists.
    PtyPair ptys;
    FakeMeter meter;
    MeterSettings settings;

    // The pair must be running before its two ends, peer for the meter and port for the reader,
    // can be used. A failed ASSERT here makes the test framework skip the test body, so no test
    // runs on half a line.
    void SetUp() override
    {
        // Cleared so that the outcome rests on the settings made here and not on the shell the
        // tests are started from.
        qunsetenv("KETRIN_METER_PORT");
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        settings.port = ptys.port;
        settings.timeoutMs = 1000;  // room for a busy machine; the silences wait this long
    }

    // One request, waited for: its one answer, and how long it took.
    static Outcome Read(MeterReader &reader, std::optional<Quantity> quantity = std::nullopt)
    {
        // The two handlers write into these locals by reference, which is why both connections are
        // cut before the return: the reader lives on and emits again for later requests.
        Outcome o;
        int answers = 0;
        QElapsedTimer clock;
        // Both signals are connected before the request goes out, so an answer cannot be missed
        // however soon it comes. The count goes up for either signal, so a reading followed by a
        // failure shows as two.
        const auto c1 = QObject::connect(&reader, &MeterReader::reading, [&](const MeterReading &r) {
            o.reading = r;
            o.elapsedMs = clock.elapsed();
            ++answers;
        });
        const auto c2 = QObject::connect(&reader, &MeterReader::failed, [&](Fault f, const QString &m) {
            o.failed = true;
            o.fault = f;
            o.message = m;
            o.elapsedMs = clock.elapsed();
            ++answers;
        });
        // Started before the request, so elapsedMs also holds the time the reader takes to open
        // the port or to wait for an earlier reply.
        clock.start();
        EXPECT_TRUE(reader.Request(quantity));
        EXPECT_FALSE(reader.Request(quantity)) << "a second request while one is in flight is refused";
        // The 15 seconds only end a hung test; the reader's own deadline of about a second should
        // come long before. If they do run out, done stays false and the count below is 0 instead
        // of 1.
        o.done = QTest::qWaitFor([&] { return answers > 0; }, 15000);
        QTest::qWait(30);  // nothing more comes for the same request
        EXPECT_EQ(answers, 1);
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        return o;
    }
};

// --- polled line meters

struct ScpiCase {
    // One row of the table. A statusField of -1 means that the reply carries no status. When fails
    // is true, state, mantissa, exponent and quantity are not checked; when it is false, fault is
    // not. Mantissa and exponent are compared for State::Value alone.
    const char *name;
    // The answers to the queries in turn, each as the pieces written; the last one repeats.
    // No pieces: silence.
    QList<QList<QByteArray>> answers;
    // Positions in the comma-separated reply, counted from 0: in "+0,+4.70000E+03,+1.0E-3" the
    // value is field 1 and the status field 0.
    int valueField, statusField;
    bool fails;
    Fault fault;
    State state;
    // The value is mantissa times ten to the exponent, with the digits as sent: "+1.00000E-08"
    // gives 100000 and -13, while "10.05nF" gives 1005 and -11.
    qint64 mantissa;
    int exponent;
    std::optional<Quantity> quantity;
    // An exact count, or -1 where it depends on timing and at least two are expected.
    int queries;  // the queries the meter received
};

class ScpiMeter : public MeterLine, public ::testing::WithParamInterface<ScpiCase> {};

TEST_P(ScpiMeter, AnswersOneRequest)
{
    const ScpiCase &c = GetParam();
    settings.valueField = c.valueField;
    settings.statusField = c.statusField;
    int asked = 0;
    meter.answer = [&](const QByteArray &line) -> QList<QByteArray> {
        // Other lines must not move the index, or the first entry of answers would be used up
        // before the first query.
        if (line != "FETC?")
            return {};
        // With two answers, queries one to four take entries 0, 1, 1, 1. The list needs at least
        // one entry, since an empty one would give the index -1; silence is therefore one entry
        // without pieces.
        const int i = qMin(asked++, int(c.answers.size()) - 1);
        return c.answers[i];
    };
    auto reader = MeterReader::Create(settings);
    const Outcome o = Read(*reader);
    ASSERT_TRUE(o.done) << c.name;
    ASSERT_EQ(o.failed, c.fails) << c.name << ": " << o.message.toStdString();
    if (c.fails) {
        EXPECT_EQ(o.fault, c.fault) << c.name;
        EXPECT_TRUE(o.message.contains(ptys.port)) << o.message.toStdString();
    } else {
        EXPECT_EQ(o.reading.state, c.state) << c.name;
        EXPECT_EQ(o.reading.quantity, c.quantity) << c.name;
        if (c.state == State::Value) {
            EXPECT_EQ(o.reading.value.mantissa, c.mantissa) << c.name;
            EXPECT_EQ(o.reading.value.exponent, c.exponent) << c.name;
        }
    }
    // These two faults mean that time ran out, so they may not come early. Garbled is left out
    // because a second unreadable reply settles the matter before the deadline.
    if (c.fails && (c.fault == Fault::NoAnswer || c.fault == Fault::NotReady)) {
        EXPECT_GE(o.elapsedMs, settings.timeoutMs) << c.name << ": not before the deadline";
    }
    if (c.queries >= 0) {
        EXPECT_EQ(meter.Queries("FETC?"), c.queries) << c.name;
    } else {
        EXPECT_GE(meter.Queries("FETC?"), 2) << c.name << ": asked again while the meter has no data";
    }
    // Checked after failures too: a silent or garbled meter is no reason to close the port.
    EXPECT_TRUE(reader->IsOpen()) << "the port stays open for the next request";
}

const std::optional<Quantity> kNone;
const QByteArray kGood = "+1.00000E-08,+1.23000E-03,+0\n";

// Status +0 is a good value, +1 an overload, -1 asks again until the deadline, and +3 is a meter
// error; 9.9E37 is an overload even with status +0. An unreadable reply is asked for once more,
// hence two queries, while silence is not. CR, LF or both end a line, but a complete text without
// an end is no answer. The binary reply gives its length because it holds a zero byte, which would
// otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScpiMeter,
    ::testing::Values(
        ScpiCase{"normal", {{kGood}}, 0, 2, false, Fault::NoAnswer, State::Value, 100000, -13, kNone, 1},
        ScpiCase{"overload", {{"+9.90000E+37,+9.90000E+37,+1\n"}}, 0, 2, false, Fault::NoAnswer, State::Overload, 0, 0, kNone, 1},
        ScpiCase{"overload value", {{"+9.90000E+37,+0,+0\n"}}, 0, 2, false, Fault::NoAnswer, State::Overload, 0, 0, kNone, 1},
        ScpiCase{"no data, then a value", {{"+9.90000E+37,+9.90000E+37,-1\n"}, {kGood}}, 0, 2, false, Fault::NoAnswer,
                 State::Value, 100000, -13, kNone, 2},
        ScpiCase{"no data until the deadline", {{"+9.90000E+37,+9.90000E+37,-1\n"}}, 0, 2, true, Fault::NotReady,
                 State::Value, 0, 0, kNone, -1},
        ScpiCase{"status first", {{"+0,+4.70000E+03,+1.0E-3\n"}}, 1, 0, false, Fault::NoAnswer, State::Value, 470000, -2, kNone, 1},
        ScpiCase{"meter error status", {{"+1.0E-08,+1.0E-3,+3\n"}}, 0, 2, false, Fault::NoAnswer, State::MeterError, 0, 0, kNone, 1},
        ScpiCase{"unit suffix", {{"10.05nF\r\n"}}, 0, -1, false, Fault::NoAnswer, State::Value, 1005, -11, Quantity::Capacitance, 1},
        ScpiCase{"split across writes", {{"+1.000", "00E-08,+1.2", "3000E-03,+0", "\n"}}, 0, 2, false, Fault::NoAnswer,
                 State::Value, 100000, -13, kNone, 1},
        ScpiCase{"CR LF", {{"+1.00000E-08,+1.23000E-03,+0\r\n"}}, 0, 2, false, Fault::NoAnswer, State::Value, 100000, -13, kNone, 1},
        ScpiCase{"CR LF apart", {{"+1.00000E-08,+1.23000E-03,+0\r", "\n"}}, 0, 2, false, Fault::NoAnswer, State::Value, 100000, -13,
                 kNone, 1},
        ScpiCase{"CR", {{"+1.00000E-08,+1.23000E-03,+0\r"}}, 0, 2, false, Fault::NoAnswer, State::Value, 100000, -13, kNone, 1},
        ScpiCase{"silence", {{}}, 0, 2, true, Fault::NoAnswer, State::Value, 0, 0, kNone, 1},
        ScpiCase{"a line without its end", {{"+1.00000E-08,+1.23000E-03,+0"}}, 0, 2, true, Fault::NoAnswer, State::Value, 0, 0, kNone, 1},
        ScpiCase{"garbage, then a good reply", {{"garbage\n"}, {kGood}}, 0, 2, false, Fault::NoAnswer, State::Value, 100000, -13, kNone, 2},
        ScpiCase{"garbage after one retry", {{"garbage\n"}}, 0, 2, true, Fault::Garbled, State::Value, 0, 0, kNone, 2},
        ScpiCase{"binary garbage", {{QByteArray("\xff\xfe\x00\x01\n", 5)}}, 0, 2, true, Fault::Garbled, State::Value, 0, 0, kNone, 2}));

// A reply that comes after its deadline answers its own query, not the next one: it is told as
// late, with the number of the request it answers, whether it comes before the next request or
// while the next request waits for it.
TEST_F(MeterLine, ALateReplyIsNotTakenAsTheAnswerToTheNextQuery)
{
    for (const bool beforeNext : {true, false}) {
        // The same fake meter serves both passes, so its record is emptied for the count of two
        // queries at the end to be this pass's own.
        meter.lines.clear();
        int asked = 0;
        meter.answer = [&](const QByteArray &) -> QList<QByteArray> {
            ++asked;
            if (asked == 1)
                return {};  // answered late, below
            // A different number from the late reply, so the mantissa tells which one was taken:
            // 200000 for this one, 100000 for the late one.
            return {"+2.00000E-08,+0,+0\n"};
        };
        auto reader = MeterReader::Create(settings);
        QSignalSpy late(reader.get(), &MeterReader::late);
        const Outcome first = Read(*reader);
        ASSERT_TRUE(first.failed);
        EXPECT_EQ(first.fault, Fault::NoAnswer);
        // Noted before the second request, which moves the serial on.
        const quint64 firstSerial = reader->RequestSerial();
        if (beforeNext) {
            meter.Send("+1.00000E-08,+0,+0\n");  // the first answer, after its deadline
            // Waiting for the signal here proves that the late reply is told while no request is
            // pending.
            ASSERT_TRUE(late.wait(10000));
        } else {
            // The 200 ms fall well within the 1000 ms that the second request may wait for the
            // reply still owed. The second query gets its answer only when it is sent, so the
            // reader has to take the late line first and ask afterwards.
            QTimer::singleShot(200, &meter, [&] { meter.Send("+1.00000E-08,+0,+0\n"); });
        }
        const Outcome second = Read(*reader);
        ASSERT_FALSE(second.failed) << second.message.toStdString();
        EXPECT_EQ(second.reading.value.mantissa, 200000) << beforeNext;
        ASSERT_EQ(late.size(), 1) << beforeNext;
        EXPECT_EQ(late[0][0].value<MeterReading>().value.mantissa, 100000);
        EXPECT_EQ(late[0][1].value<quint64>(), firstSerial);
        // Read() calls Request() twice and the second call is refused; the step of exactly one
        // shows that a refused request uses up no serial.
        EXPECT_EQ(reader->RequestSerial(), firstSerial + 1);
        EXPECT_EQ(meter.Queries(settings.query.toLatin1()), 2);
    }
}

// A meter that lost a question (switched off when it was asked): the next reading waits one
// timeout more for the lost answer, then asks.
TEST_F(MeterLine, AQuestionTheMeterLostCostsOneTimeoutMore)
{
    int asked = 0;
    meter.answer = [&](const QByteArray &) -> QList<QByteArray> {
        ++asked;
        if (asked == 1)
            return {};  // lost
        // The reply carries the number of the query it answers: the second gives "+2.00000E-08", a
        // mantissa of 200000.
        return {"+" + QByteArray::number(asked) + ".00000E-08,+0,+0\n"};
    };
    auto reader = MeterReader::Create(settings);
    QSignalSpy late(reader.get(), &MeterReader::late);
    ASSERT_TRUE(Read(*reader).failed);
    const Outcome second = Read(*reader);
    ASSERT_FALSE(second.failed) << second.message.toStdString();
    EXPECT_EQ(second.reading.value.mantissa, 200000);
    // The second reading first sits out the wait for the lost answer, at least 980 ms with the 20
    // ms of slack, and then asks and is answered.
    EXPECT_GE(second.elapsedMs, settings.timeoutMs - 20);
    // Nothing ever came for the first question, so there is nothing to tell as late.
    EXPECT_EQ(late.size(), 0);
    EXPECT_EQ(meter.Queries(settings.query.toLatin1()), 2);
}

TEST_F(MeterLine, AStaleLineWaitingBeforeTheQueryIsDropped)
{
    meter.answer = [&](const QByteArray &) -> QList<QByteArray> { return {"+2.00000E-08,+0,+0\n"}; };
    auto reader = MeterReader::Create(settings);
    // This answered reading opens the port and leaves no reply owed. The next line is therefore
    // dropped as unasked and not told as the late answer to a query.
    ASSERT_FALSE(Read(*reader).failed);
    // A line the meter sent unasked lies in the input when the next query goes out.
    meter.Send("+1.00000E-08,+0,+0\n");
    // Makes sure the stale line has been read and dropped before the next request; otherwise it
    // could arrive after the query and pass for its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->DiscardedBytes() > 0; }, 10000));
    const Outcome o = Read(*reader);
    ASSERT_FALSE(o.failed);
    EXPECT_EQ(o.reading.value.mantissa, 200000);
}

TEST_F(MeterLine, SetUpOnceFunctionOnChangeQueryWithTheTerminator)
{
    // Split at the semicolon into two commands, sent one by one without the blanks around them.
    settings.setup = ":FORM ASC; :FUNC:IMP CSRS";
    settings.functionR = "FUNC:IMP RX";
    settings.functionC = "FUNC:IMP CSRS";
    settings.terminator = "\r\n";
    // The reply below has two fields, so there is no status at the usual position 2.
    settings.statusField = -1;
    meter.answer = [&](const QByteArray &line) -> QList<QByteArray> {
        if (line == "FETC?")
            return {"+1.0E+03,+0\n"};
        return {};
    };
    auto reader = MeterReader::Create(settings);
    Outcome o = Read(*reader, Quantity::Capacitance);
    ASSERT_FALSE(o.failed) << o.message.toStdString();
    EXPECT_EQ(o.reading.quantity, Quantity::Capacitance);  // the function sent says what it measures
    o = Read(*reader, Quantity::Capacitance);
    o = Read(*reader, Quantity::Resistance);
    EXPECT_EQ(o.reading.quantity, Quantity::Resistance);
    o = Read(*reader, Quantity::Inductance);  // no command for it: the meter keeps its function
    EXPECT_EQ(o.reading.quantity, Quantity::Resistance);
    // The set-up lines and *IDN? go out once. The first capacitance reading sends its function
    // although the set-up named the same one; the second sends just the query. Resistance changes
    // the function, and inductance, having no command, adds only a query. The requests that Read()
    // sees refused leave no trace here.
    EXPECT_EQ(meter.lines, (QList<QByteArray>{":FORM ASC", ":FUNC:IMP CSRS", "*IDN?", "FUNC:IMP CSRS", "FETC?", "FETC?",
                                              "FUNC:IMP RX", "FETC?", "FETC?"}));
    EXPECT_EQ(meter.lastTerminator, "\r\n");
}

TEST_F(MeterLine, TheMeterIsAskedWhoItIsOnceEachTimeThePortOpens)
{
    // The identity loses the blanks and the CR at its ends but keeps those inside. Four fields are
    // spelled out as maker, type, serial and firmware; other text is shown as it came, and an
    // empty identity falls back to the model in the settings.
    struct Case {
        const char *name;
        std::optional<QByteArray> answer;  // none: silent to *IDN?
        QString identity;
        QString instrument;
    };
    meter.answer = [&](const QByteArray &line) -> QList<QByteArray> {
        if (line == "FETC?")
            return {"+4.70000E+03,+0,+0\n"};
        return {};
    };
    // This model brings its own commands: TRIG:SOUR BUS once on opening and TRIG:IMM before each
    // query, as the list of lines below expects.
    settings.model = "th2829";
    settings.timeoutMs = 500;
    for (const Case &c : {Case{"four fields", QByteArray(" KEYSIGHT TECHNOLOGIES,E4980A, MY46100123,A.02.10 \r"),
                               "KEYSIGHT TECHNOLOGIES,E4980A, MY46100123,A.02.10",
                               "KEYSIGHT TECHNOLOGIES E4980A, serial MY46100123, firmware A.02.10"},
                          Case{"not four fields", QByteArray("HAMEG,HM8118"), "HAMEG,HM8118", "HAMEG,HM8118"},
                          Case{"silent", std::nullopt, "", "th2829"}}) {
        meter.identity = c.answer;
        // Drops the lines left by the case before, so that the list compared below starts with
        // this reader's opening.
        meter.TakeLines();
        auto reader = MeterReader::Create(settings);
        QSignalSpy told(reader.get(), &MeterReader::identified);
        // Two readings on one opening, to show that the second does not ask for the identity
        // again.
        for (int i = 0; i < 2; ++i) {
            // The answer to *IDN? is never taken for a reading, nor a silence to it for a fault.
            const Outcome o = Read(*reader);
            ASSERT_FALSE(o.failed) << c.name << ": " << o.message.toStdString();
            EXPECT_EQ(o.reading.value.mantissa, 470000) << c.name;
        }
        EXPECT_EQ(reader->Identity(), c.identity) << c.name;
        // Told once, also when the meter said nothing in time.
        ASSERT_EQ(told.size(), 1) << c.name;
        EXPECT_EQ(told[0][0].toString(), c.identity) << c.name;
        EXPECT_EQ(InstrumentText(reader->Identity(), settings.model), c.instrument) << c.name;
        EXPECT_EQ(meter.TakeLines(), (QList<QByteArray>{"TRIG:SOUR BUS", "*IDN?", "TRIG:IMM", "FETC?", "TRIG:IMM", "FETC?"}))
            << c.name;
        // Opened again (a meter connected anew): asked again.
        reader->Close();
        // The request opens the closed port by itself. The lines were taken just above, so the one
        // *IDN? counted next belongs to this opening.
        ASSERT_FALSE(Read(*reader).failed) << c.name;
        EXPECT_EQ(meter.Queries("*IDN?"), 1) << c.name;
        EXPECT_EQ(reader->Identity(), c.identity) << c.name;
    }
}

TEST_F(MeterLine, AVanishedPortFailsOnceAndOpensAgainWhenBack)
{
    meter.answer = [&](const QByteArray &) -> QList<QByteArray> { return {kGood}; };
    auto reader = MeterReader::Create(settings);
    ASSERT_FALSE(Read(*reader).failed);
    ASSERT_TRUE(reader->IsOpen());

    // No request is pending when the line goes, so this failure comes unasked, and Read() could
    // not catch it.
    QList<Fault> faults;
    QObject::connect(reader.get(), &MeterReader::failed, [&](Fault f, const QString &) { faults << f; });
    meter.Close();
    ptys.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !faults.isEmpty(); }, 10000));
    // Time for a second report of the same loss, which would make the list longer than one.
    QTest::qWait(50);
    EXPECT_EQ(faults, QList<Fault>{Fault::PortGone});
    EXPECT_FALSE(reader->IsOpen());

    // The reader tries to open the port anew for this request, so the fault is now PortUnavailable
    // and no longer PortGone.
    const Outcome missing = Read(*reader);
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(missing.fault, Fault::PortUnavailable);

    // The reader keeps the port it was created with, so the restarted pair has to come up under
    // the same path.
    ASSERT_TRUE(ptys.Start());
    ASSERT_TRUE(meter.Open(ptys.peer));
    const Outcome back = Read(*reader);
    ASSERT_FALSE(back.failed) << back.message.toStdString();
    EXPECT_EQ(back.reading.value.mantissa, 100000);
}

// --- streaming meters

struct StreamCase {
    // One row of the table, with fails, fault, state, mantissa and exponent read as in ScpiCase.
    const char *name;
    const char *protocol;
    QList<QByteArray> packets;  // sent in turn, again and again
    int piece;                  // written in pieces of this many bytes; 0: whole
    bool fails;
    Fault fault;
    State state;
    qint64 mantissa;
    int exponent;
};

class StreamMeter : public MeterLine, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamMeter, TakesTheNextSettledReading)
{
    const StreamCase &c = GetParam();
    settings.protocol = c.protocol;
    settings.dataBits = QByteArray(c.protocol) == "es51922" ? 7 : 8;  // a pty keeps 8N1 whatever is asked
    settings.parity = QByteArray(c.protocol) == "es51922" ? "odd" : "none";
    auto reader = MeterReader::Create(settings);
    // Its ticks need a running event loop, so the packets flow while Read() waits and the first
    // comes about 25 ms after the start.
    QTimer stream;
    int next = 0;
    QObject::connect(&stream, &QTimer::timeout, [&] {
        // A case without packets is the silent stream; going on would index an empty list.
        if (c.packets.isEmpty())
            return;
        meter.Send(c.packets[next], c.piece);
        next = (next + 1) % int(c.packets.size());
    });
    stream.start(25);
    const Outcome o = Read(*reader);
    stream.stop();
    ASSERT_TRUE(o.done) << c.name;
    ASSERT_EQ(o.failed, c.fails) << c.name << ": " << o.message.toStdString();
    if (c.fails) {
        EXPECT_EQ(o.fault, c.fault) << c.name;
        // A stream is not asked, so its silence is measured against the reader's own kSilenceMs
        // and not against settings.timeoutMs.
        if (c.fault == Fault::NoAnswer) {
            EXPECT_GE(o.elapsedMs, PacketStreamMeter::kSilenceMs);
        }
        return;
    }
    EXPECT_EQ(o.reading.state, c.state) << c.name;
    // Overload, Open and NotAbsolute carry no number to compare.
    if (c.state == State::Value) {
        EXPECT_EQ(o.reading.value.mantissa, c.mantissa) << c.name;
        EXPECT_EQ(o.reading.value.exponent, c.exponent) << c.name;
    }
}

// Ten nanofarads, which the table expects as mantissa 1000 and exponent -11.
const QByteArray kTenNf = Es51919Packet(2, 1000, 2, 10);

// A packet must be found behind garbage and put together from pieces of 3 or 5 bytes. A held value
// still counts as a value, but a relative one is NotAbsolute. Readings that swing between 990 and
// 1010 without end give NotSettled; when 1000 follows five times, that is the one taken. The
// garbage gives its length because it starts with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamMeter,
    ::testing::Values(
        StreamCase{"es51919 with garbage", "es51919", {QByteArray("\x00\x0d\xff", 3) + kTenNf, kTenNf}, 0, false,
                   Fault::NoAnswer, State::Value, 1000, -11},
        StreamCase{"es51919 in pieces", "es51919", {kTenNf}, 5, false, Fault::NoAnswer, State::Value, 1000, -11},
        StreamCase{"es51919 HOLD", "es51919", {Es51919Packet(2, 1060, 2, 10, 0, 0x01)}, 0, false, Fault::NoAnswer,
                   State::Value, 1060, -11},
        StreamCase{"es51919 OL", "es51919", {Es51919Packet(2, 0, 0, 10, 3)}, 0, false, Fault::NoAnswer, State::Overload, 0, 0},
        StreamCase{"es51919 OPEn", "es51919", {Es51919Packet(2, 0, 0, 10, 9)}, 0, false, Fault::NoAnswer, State::Open, 0, 0},
        StreamCase{"es51919 relative", "es51919", {Es51919Packet(2, 1000, 2, 10, 0, 0x04)}, 0, false, Fault::NoAnswer,
                   State::NotAbsolute, 0, 0},
        StreamCase{"es51919 unsettled then settled", "es51919",
                   {Es51919Packet(2, 990, 2, 10), Es51919Packet(2, 1010, 2, 10), kTenNf, kTenNf, kTenNf, kTenNf, kTenNf},
                   0, false, Fault::NoAnswer, State::Value, 1000, -11},
        StreamCase{"es51919 never settles", "es51919", {Es51919Packet(2, 990, 2, 10), Es51919Packet(2, 1010, 2, 10)}, 0,
                   true, Fault::NotSettled, State::Value, 0, 0},
        StreamCase{"fs9721 in pieces", "fs9721", {Fs9721Packet("4.700", {kFsKilo, kFsOhm})}, 3, false, Fault::NoAnswer,
                   State::Value, 4700, 0},
        StreamCase{"es51922 at 7O1", "es51922", {QByteArray("\xb1\x30\xb4\x37\x30\x30\x33\x30\x30\x30\xb2\x30\x0d\x8a", 14)},
                   0, false, Fault::NoAnswer, State::Value, 4700, -1},
        StreamCase{"stream stops", "es51919", {}, 0, true, Fault::NoAnswer, State::Value, 0, 0}));

TEST_F(MeterLine, AWatchedStreamGivesEveryPacketAndTellsASilenceOnce)
{
    settings.protocol = "es51919";
    auto reader = MeterReader::Create(settings);
    QList<MeterReading> samples;
    QList<Fault> faults;
    QObject::connect(reader.get(), &MeterReader::sample, [&](const MeterReading &r) { samples << r; });
    QObject::connect(reader.get(), &MeterReader::failed, [&](Fault f, const QString &) { faults << f; });
    // Watching opens the port at once, without a request, and the packets then come through sample
    // instead of reading.
    reader->SetWatching(true);
    ASSERT_TRUE(reader->IsOpen());
    // Three packets in one go, cut into pieces of 4 bytes that run across their borders. Unlike a
    // requested reading, a sample need not settle: value, overload and value each come through, in
    // order.
    meter.Send(kTenNf + Es51919Packet(2, 0, 0, 10, 3) + kTenNf, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return samples.size() >= 3; }, 10000));
    EXPECT_EQ(samples[0].state, State::Value);
    EXPECT_EQ(samples[1].state, State::Overload);
    EXPECT_TRUE(SameReading(samples[0], samples[2]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !faults.isEmpty(); }, 15000));
    EXPECT_EQ(faults, QList<Fault>{Fault::NoAnswer});
    // The handlers write into samples and faults, which are destroyed before reader, so watching
    // ends while both still exist.
    reader->SetWatching(false);
}

}  // namespace
