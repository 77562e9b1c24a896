// The endpoint's own messages and answers, built as plain functions, then spoken on a real broker
// with a Proton peer: requests and their correlation, heartbeats and their faults, the connect
// and shut-down pair, durable publishing across a broker's kill, and the MES asked of a board.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

#include "cfx/cfxboard.h"
#include "cfx/cfxendpoint.h"
#include "cfx/cfxfeed.h"
#include "cfx/cfxpublisher.h"
#include "cfx/cfxstation.h"
#include "cfxpeer.h"
#include "cfxreceiver.h"
#include "cfxschema.h"
#include "journal/journal.h"
#include "rabbitserver.h"

namespace {
// Milliseconds, for what must happen. Waits that are expected to run out use short limits of their
// own, since they cost their full length in each good run.
constexpr int kWait = 60000;

// Broken JSON, or JSON that is no object, comes back as an empty object. Body() and Name() build
// on this and then give an empty object or an empty string.
QJsonObject Json(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }
QJsonObject Body(const QByteArray &body) { return Json(body).value("MessageBody").toObject(); }
QString Name(const QByteArray &body) { return Json(body).value("MessageName").toString(); }

// The default time is 2026-01-01 00:00 UTC. With the offset of 3600 seconds it is written as
// 2026-01-01T01:00:00.000+01:00, the text the checks below expect. The id is new on each call, so
// no two messages share one.
CfxEnvelope Envelope(qint64 at = 1767225600000)
{
    CfxEnvelope e;
    e.source = QStringLiteral("ketrin.line-3");
    e.uniqueId = QUuid::createUuid();
    e.timeStamp = at;
    e.utcOffsetSeconds = 3600;
    return e;
}

// The handle is the name this endpoint answers to. Requests below carry the same text as Target
// and CFXHandle, so a change here has to be made there too.
CfxEndpointInfo Info()
{
    CfxEndpointInfo i;
    i.handle = QStringLiteral("ketrin.line-3");
    i.requestUri = QStringLiteral("amqp://127.0.0.1:5672");
    i.requestAddress = QStringLiteral("/queue/ketrin.line-3");
    i.station = QStringLiteral("line-3");
    i.softwareVersion = QStringLiteral("1.0");
    return i;
}

// Each call makes a new occurrence id. A test that compares ids must keep one fault and use it
// throughout.
CfxStationFault AFault()
{
    CfxStationFault f;
    f.code = QStringLiteral("METER-UNPLUGGED");
    f.cause = QStringLiteral("ElectricalFailure");
    f.severity = QStringLiteral("Error");
    f.description = QStringLiteral("/dev/ttyUSB0 is gone");
    f.occurrenceId = QUuid::createUuid();
    f.occurredAt = 1767225600000;
    return f;
}

// Wraps a body in an envelope by joining text, so the body must itself be valid JSON. It serves
// for requests and for the MES's responses alike. The source mes.plant-1 and the default id
// REQUEST-7 are what an answer has to give back as its Target and RequestID.
QByteArray Request(const char *name, const QByteArray &body = "{}", const char *requestId = "REQUEST-7")
{
    return QByteArray("{\"MessageName\":\"") + name + "\",\"Version\":\"2.1\",\"TimeStamp\":\"2026-12-31T10:00:00+01:00\","
           "\"UniqueID\":\"" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "\",\"Source\":\"mes.plant-1\","
           "\"Target\":\"ketrin.line-3\",\"RequestID\":\"" + requestId + "\",\"MessageBody\":" + body + "}";
}

TEST(CfxEndpointMessages, EveryMessageHasTheSdksFieldsAndNoOther)
{
    const CfxSchema schema;
    // Asserted first, because the checks below rest on the schema having been read.
    ASSERT_TRUE(schema.Loaded());
    const CfxStationFault fault = AFault();
    // Built with the same offset of 3600 seconds as Envelope(), so the fault's time inside a
    // heartbeat reads like the times around it.
    const QByteArray faults = CfxFaultListJson({fault}, 3600);
    // The checks after the loop pick messages by position: 2 and 3 are heartbeats, 4 and 5 state
    // changes, 7 a cleared fault, 9 the calibration and 12 the unit request. Add new messages at
    // the end, or those numbers shift.
    const std::vector<QByteArray> messages{
        CfxEndpointConnectedMessage(Info(), Envelope()),
        CfxEndpointShuttingDownMessage(Info(), Envelope()),
        CfxHeartbeatMessage(Info(), "[]", Envelope()),
        CfxHeartbeatMessage(Info(), faults, Envelope()),
        CfxStationStateChangedMessage(CfxState::Idle, 85000, CfxState::Working, nullptr, Envelope()),
        CfxStationStateChangedMessage(CfxState::Working, 25000, CfxState::Down, &fault, Envelope()),
        CfxFaultOccurredMessage(fault, Envelope()),
        CfxFaultClearedMessage(fault, QStringLiteral("mei.lin"), Envelope()),
        CfxFaultClearedMessage(fault, QString(), Envelope()),
        CfxCalibrationPerformedMessage(1000, 1767225600000, Envelope()),
        CfxOperatorMessage(true, QStringLiteral("mei.lin"), Envelope()),
        CfxOperatorMessage(false, QStringLiteral("mei.lin"), Envelope()),
        CfxValidateUnitsRequestMessage(QStringLiteral("SN-1"), Envelope()),
        CfxAnswerRequest(Request(kCfxAreYouThereRequest, "{\"CFXHandle\":\"ketrin.line-3\"}"), Info(), Envelope()).body,
        CfxAnswerRequest(Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"Ignore\"}"), Info(), Envelope()).body,
        CfxAnswerRequest(Request(kCfxGetEndpointInformationRequest, "{\"CFXHandle\":null}"), Info(), Envelope()).body,
        CfxAnswerRequest(Request("CFX.Production.GetActiveRecipeRequest"), Info(), Envelope()).body,
        CfxAnswerRequest("{not json", Info(), Envelope()).body,
    };
    // An empty list from Check() means no complaint. The message itself is printed when there is
    // one.
    for (const QByteArray &m : messages)
        EXPECT_EQ(schema.Check(m), QStringList()) << m.toStdString();
    // A time span as the SDK writes it; the heartbeat's list of faults as given.
    EXPECT_EQ(Body(messages[2])["HeartbeatFrequency"].toString(), "00:01:00");
    EXPECT_EQ(Body(messages[2])["ActiveFaults"].toArray().size(), 0);
    // The heartbeat takes its faults as ready JSON text, so this shows that the list arrives as an
    // array and not as a quoted string.
    const QJsonArray listed = Body(messages[3])["ActiveFaults"].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].toObject()["FaultOccurrenceId"].toString(), fault.occurrenceId.toString(QUuid::WithoutBraces));
    EXPECT_EQ(listed[0].toObject()["OccurredAt"].toString(), "2026-01-01T01:00:00.000+01:00");
    EXPECT_EQ(Body(messages[4])["OldState"].toString(), "2200");
    // 85000 ms are 85 seconds, one minute and 25 seconds.
    EXPECT_EQ(Body(messages[4])["OldStateDuration"].toString(), "00:01:25");
    EXPECT_EQ(Body(messages[4])["NewState"].toString(), "1100");
    // isNull() is false for a missing key, so the field has to be present and null when no fault
    // goes with the change.
    EXPECT_TRUE(Body(messages[4])["RelatedFault"].isNull());
    EXPECT_EQ(Body(messages[5])["RelatedFault"].toObject()["FaultCode"].toString(), "METER-UNPLUGGED");
    EXPECT_EQ(Body(messages[7])["Operator"].toObject()["LoginName"].toString(), "mei.lin");
    const QJsonObject calibration = Body(messages[9])["Calibration"].toObject();
    EXPECT_EQ(calibration["Measurements"].toArray()[0].toObject()["MeasurementValue"].toObject()["Value"].toDouble(), 1000);
    EXPECT_EQ(calibration["CalibrationTime"].toString(), "2026-01-01T01:00:00.000+01:00");
    EXPECT_EQ(Body(messages[12])["PrimaryIdentifier"].toString(), "SN-1");
    EXPECT_EQ(CfxTimeSpan(300000), "00:05:00");
    // 90061 seconds are one day of 86400 and 3661 more, which is 1:01:01. The day is set before
    // the hours with a dot, and left out when it is zero, as in the line above.
    EXPECT_EQ(CfxTimeSpan(90061000), "1.01:01:01");
}

// One request and what is owed for it. The request is raw bytes, since some cases are not JSON at
// all. The result is not looked at when no answer is owed.
struct RequestCase {
    const char *label;
    QByteArray request;
    const char *answer;  // empty: none is owed
    const char *result;  // the answer's RequestResult
};

class CfxRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CfxRequests, AreAnsweredAsTheStandardSays)
{
    const RequestCase &c = GetParam();
    // Called as a plain function with no broker, so the rules of answering are tested apart from
    // sending. The same kinds of request go over a real connection further down.
    const CfxAnswer a = CfxAnswerRequest(c.request, Info(), Envelope());
    EXPECT_EQ(a.name, QLatin1String(c.answer));
    // An empty expected name means silence. The body must be empty as well, and there is nothing
    // more to check.
    if (!*c.answer) {
        EXPECT_TRUE(a.body.isEmpty());
        return;
    }
    EXPECT_EQ(CfxSchema().Check(a.body), QStringList()) << a.body.toStdString();
    const QJsonObject e = Json(a.body);
    EXPECT_EQ(e["MessageName"].toString(), c.answer);
    EXPECT_EQ(e["Source"].toString(), "ketrin.line-3");
    const QJsonObject body = e["MessageBody"].toObject();
    // Some responses hold their outcome under RequestResult and others under Result, so whichever
    // key is present is read.
    const QString result = (body.contains("RequestResult") ? body["RequestResult"] : body["Result"]).toObject()["Result"].toString();
    EXPECT_EQ(result, c.result);
    // The pairing can be checked only where the request's id was readable. NotJson begins with a
    // brace but parses to an empty object and is passed over, while NoBody has an id and must get
    // it back although its body is missing.
    if (c.request.startsWith('{') && Json(c.request).contains("RequestID")) {
        // The requester pairs the answer with its question.
        EXPECT_EQ(e["RequestID"].toString(), "REQUEST-7");
        EXPECT_EQ(e["Target"].toString(), "mes.plant-1");
    }
    if (a.name == QLatin1String(kCfxGetEndpointInformationResponse) && result == "Success") {
        const QJsonObject info = body["EndpointInformation"].toObject();
        EXPECT_EQ(info["CFXHandle"].toString(), "ketrin.line-3");
        EXPECT_EQ(info["RequestTargetAddress"].toString(), "/queue/ketrin.line-3");
        EXPECT_EQ(info["Vendor"].toString(), "Ketrin");
        QStringList topics;
        for (const QJsonValue &t : info["SupportedTopics"].toArray())
            topics << t.toObject()["TopicName"].toString();
        // Compared as a whole list, so an added, dropped or reordered topic fails here.
        EXPECT_EQ(topics, QStringList({"CFX", "CFX.Production", "CFX.Production.TestAndInspection", "CFX.ResourcePerformance"}));
    }
    if (a.name == QLatin1String(kCfxAreYouThereResponse) && result == "Success") {
        EXPECT_EQ(body["RequestNetworkUri"].toString(), "amqp://127.0.0.1:5672");
        EXPECT_EQ(body["RequestTargetAddress"].toString(), "/queue/ketrin.line-3");
    }
}

// The WhoIsThere cases show the query types apart. Any succeeds although Printing is not
// supported, since the other topic matches. All stays silent, since Printing is missing. An
// unknown type is answered with Failed and not passed over. The function at the end names each
// case by its label, which GoogleTest needs to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CfxRequests,
    ::testing::Values(
        RequestCase{"AreYouThere", Request(kCfxAreYouThereRequest, "{\"CFXHandle\":\"ketrin.line-3\"}"), kCfxAreYouThereResponse, "Success"},
        RequestCase{"AreYouThereOther", Request(kCfxAreYouThereRequest, "{\"CFXHandle\":\"other.7\"}"), kCfxAreYouThereResponse, "Failed"},
        RequestCase{"WhoIsThereIgnore", Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"Ignore\",\"SupportedTopics\":[]}"),
                    kCfxWhoIsThereResponse, "Success"},
        RequestCase{"WhoIsThereAnyMatch",
                    Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"Any\",\"SupportedTopics\":[{\"TopicName\":"
                                                   "\"CFX.Production.Printing\"},{\"TopicName\":\"CFX.Production.TestAndInspection\","
                                                   "\"SupportedMessages\":[\"CFX.Production.TestAndInspection.UnitsTested\"]}]}"),
                    kCfxWhoIsThereResponse, "Success"},
        RequestCase{"WhoIsThereAllMiss",
                    Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"All\",\"SupportedTopics\":[{\"TopicName\":"
                                                   "\"CFX.Production\"},{\"TopicName\":\"CFX.Production.Printing\"}]}"),
                    "", ""},
        RequestCase{"WhoIsThereBadQuery", Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"Some\"}"),
                    kCfxWhoIsThereResponse, "Failed"},
        RequestCase{"GetEndpointInformation", Request(kCfxGetEndpointInformationRequest, "{\"CFXHandle\":\"ketrin.line-3\"}"),
                    kCfxGetEndpointInformationResponse, "Success"},
        RequestCase{"Unknown", Request("CFX.Production.GetActiveRecipeRequest"), kCfxNotSupportedResponse, "Failed"},
        RequestCase{"NotJson", "{\"MessageName\": \"CFX.AreYouThereRequest\", ", kCfxNotSupportedResponse, "Failed"},
        RequestCase{"NotAnObject", "[1,2]", kCfxNotSupportedResponse, "Failed"},
        RequestCase{"NoBody", "{\"MessageName\":\"CFX.AreYouThereRequest\",\"RequestID\":\"REQUEST-7\",\"Source\":\"mes.plant-1\"}",
                    kCfxNotSupportedResponse, "Failed"},
        RequestCase{"Empty", "", kCfxNotSupportedResponse, "Failed"}),
    [](const ::testing::TestParamInfo<RequestCase> &i) { return std::string(i.param.label); });

TEST(CfxValidationAnswers, AreReadAsPassFailOrSilent)
{
    using O = CfxValidation::Outcome;
    // The answer holds two outcomes: whether the request as such was handled, and how the unit
    // did. The second is the first argument here. The failure code 12 goes into the Passed answers
    // too, so it must not decide anything.
    auto response = [](const char *primary, const char *message, const char *request = "Success") {
        return Request(kCfxValidateUnitsResponse,
                       QByteArray("{\"Result\":{\"Result\":\"") + request + "\",\"ResultCode\":0,\"Message\":null},"
                       "\"PrimaryResult\":{\"UniqueIdentifier\":\"SN-1\",\"PositionNumber\":0,\"Result\":\"" + primary
                           + "\",\"FailureCode\":12,\"Message\":\"" + message + "\"},\"ValidationResults\":[]}");
    };
    // A failed request outweighs a unit marked Passed, and Skipped counts as Passed. An answer
    // that says nothing about the unit, because the request is unsupported or the text unreadable,
    // is Silent and not Failed. The message then tells the reason.
    const struct {
        QByteArray answer;
        O outcome;
        const char *message;
    } cases[] = {
        {response("Passed", ""), O::Passed, ""},
        {response("Failed", "Unit SN-1 is on hold (rework)"), O::Failed, "Unit SN-1 is on hold (rework)"},
        {response("Passed", "", "Failed"), O::Failed, ""},
        {response("Skipped", ""), O::Passed, ""},
        {Request(kCfxNotSupportedResponse, "{\"RequestResult\":{\"Result\":\"Failed\",\"ResultCode\":0,\"Message\":null}}"),
         O::Silent, "the MES does not support unit validation"},
        {"garbage", O::Silent, "the MES's answer cannot be read"},
    };
    for (const auto &c : cases) {
        const CfxValidation v = CfxReadValidation(c.answer);
        EXPECT_EQ(v.outcome, c.outcome) << c.answer.toStdString();
        EXPECT_EQ(v.message, c.message) << c.answer.toStdString();
    }
}

// The station's state across a board and a fault: each change once, the fault with it.
TEST(CfxStationStates, ChangeAcrossABoardAndAFaultAndEndOff)
{
    std::vector<OutboxMessage> out;
    // The station hands each message to this function during the call, so out holds them in the
    // order they arose. Times are passed in as arguments, which makes the durations below exact.
    // It starts idle at 1000.
    CfxStation station(QStringLiteral("ketrin.line-3"), [&](OutboxMessage m) { out.push_back(std::move(m)); }, 1000);
    station.SetOperator(QStringLiteral("mei.lin"), 1000);
    station.SetWorking(true, 2000);
    station.SetWorking(true, 2500);  // no change, nothing said
    // True means the fault is new and was reported. Raising it again while it is active returns
    // false and adds no message.
    EXPECT_TRUE(station.Raise(CfxStation::kMeterUnplugged, QStringLiteral("gone"), 3000));
    EXPECT_FALSE(station.Raise(CfxStation::kMeterUnplugged, QStringLiteral("gone"), 3100));
    EXPECT_TRUE(station.Raise(CfxStation::kResultsServerAway, QStringLiteral("away"), 3200));
    EXPECT_EQ(station.ActiveFaults().size(), 2u);
    // The meter's fault was the one holding the station down. Work was never ended, so clearing it
    // leads back to working and not to idle.
    EXPECT_TRUE(station.Clear(CfxStation::kMeterUnplugged, 4000));
    EXPECT_FALSE(station.Clear(CfxStation::kMeterUnplugged, 4100));
    station.SetWorking(false, 5000);
    station.Corrected(1000, 5500);
    // Closing signs the operator off first and then sends the last change of state, so the off
    // state ends the list.
    station.Closing(6000);
    QStringList names;
    for (const OutboxMessage &m : out) {
        EXPECT_EQ(CfxSchema().Check(m.body), QStringList()) << m.body.toStdString();
        names << m.name.section('.', -1);
    }
    // Eleven messages from twelve calls. The repeated SetWorking, Raise and Clear add none, while
    // raising and clearing the meter's fault give two each, the fault and the change of state. The
    // positions in this list are the indexes used below.
    EXPECT_EQ(names, QStringList({"OperatorActivated", "StationStateChanged", "FaultOccurred", "StationStateChanged",
                                  "FaultOccurred", "FaultCleared", "StationStateChanged", "StationStateChanged",
                                  "CalibrationPerformed", "OperatorDeactivated", "StationStateChanged"}));
    // Gives the old and new state codes as one text, for example 2200>1100 for idle to working.
    auto state = [&](int i) {
        const QJsonObject b = Body(out[size_t(i)].body);
        return b["OldState"].toString() + ">" + b["NewState"].toString();
    };
    EXPECT_EQ(state(1), "2200>1100");
    EXPECT_EQ(state(3), "1100>5000");
    EXPECT_EQ(Body(out[3].body)["RelatedFault"].toObject()["FaultCode"].toString(), "METER-UNPLUGGED");
    // Working began at 2000 and the fault came at 3000, hence one second. Had the repeated
    // SetWorking at 2500 restarted the count, it would be half of that.
    EXPECT_EQ(Body(out[3].body)["OldStateDuration"].toString(), "00:00:01");
    EXPECT_EQ(state(6), "5000>1100");
    EXPECT_EQ(state(7), "1100>2200");
    EXPECT_EQ(state(10), "2200>6500");
    // The results server away stays listed; it never made the station go down.
    EXPECT_EQ(Body(out[5].body)["FaultOccurrenceId"], Body(out[2].body)["Fault"].toObject()["FaultOccurrenceId"]);
    // The size is asserted so that the index in the next line is valid.
    ASSERT_EQ(station.ActiveFaults().size(), 1u);
    EXPECT_EQ(station.ActiveFaults()[0].code, CfxStation::kResultsServerAway);
}

// The board feed: one transaction per board, kept through a restore, ended every way a board is
// left, and an incomplete board is no passed unit.
class CfxFeedTest : public ::testing::Test {
protected:
    // Declared before the feed, whose callback appends to it. Members are destroyed in reverse
    // order, so the list outlives the feed.
    std::vector<OutboxMessage> out;
    CfxFeed feed{QStringLiteral("ketrin.line-3"), [this](OutboxMessage m) { out.push_back(std::move(m)); }};

    // Each call gives a new uuid and leaves finishedAt unset. To stand for the same board later, a
    // test copies the board, which keeps the uuid.
    static Board MakeBoard(const char *serial, qint64 at)
    {
        Board b;
        b.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        b.serial = QLatin1String(serial);
        b.operatorName = QStringLiteral("mei.lin");
        b.startedAt = at;
        return b;
    }
    // Makes one row for each pair of verdict and time, named R1, R2 and so on, all measured as 1
    // ohm. The total is separate from the number of rows, so an incomplete board can be made: one
    // pair and a total of 4 is one component measured of four.
    static CfxFeed::Rows Rows(std::initializer_list<std::pair<bool, qint64>> results, int total)
    {
        CfxFeed::Rows rows;
        int n = 0;
        for (const auto &[passed, at] : results) {
            CfxRowResult r;
            r.location = QStringLiteral("R%1").arg(++n);
            r.passed = passed;
            r.measured = 1;
            r.unit = QStringLiteral("ohm");
            r.measuredAt = at;
            rows.rows.push_back(r);
        }
        rows.total = total;
        return rows;
    }
    QStringList Names() const
    {
        QStringList names;
        for (const OutboxMessage &m : out)
            names << m.name.section('.', -1);
        return names;
    }
    // Reads the id under either spelling of the key, since UnitsTested writes TransactionId and
    // the work messages TransactionID.
    QString Transaction(size_t i) const
    {
        const QJsonObject b = Body(out[i].body);
        return b.contains("TransactionId") ? b["TransactionId"].toString() : b["TransactionID"].toString();
    }
};

TEST_F(CfxFeedTest, ARestoredBoardContinuesItsTransactionWithEachResultsOwnTime)
{
    feed.SetWorkbook(QStringLiteral("panel.xls"), QString(64, QLatin1Char('a')));
    Board board = MakeBoard("SN-1", 1767225600000);
    // Started and the first Recorded together give one WorkStarted, not one each.
    feed.Started(board);
    feed.Recorded(board, false, 1767225601000);
    // The run dies; the next one restores the board from the journal: no second start.
    CfxFeed again(QStringLiteral("ketrin.line-3"), [this](OutboxMessage m) { out.push_back(std::move(m)); });
    // The second feed knows nothing of the first. It is given the workbook again, and its messages
    // go to the same list, so the names below cover both runs.
    again.SetWorkbook(QStringLiteral("panel.xls"), QString(64, QLatin1Char('a')));
    // With true as the second argument no WorkStarted is sent, although this feed never saw
    // Started for the board.
    again.Recorded(board, true, 1767225601000);
    again.Recorded(board, true, 1767225602000);
    board.finishedAt = 1767225700000;
    again.Saved(board, Rows({{true, 1767225601000}, {true, 1767225602000}}, 2), 1767225700000);
    EXPECT_EQ(Names(), QStringList({"WorkStarted", "UnitsTested", "WorkCompleted"}));
    // The second feed was handed only the board, so the id has to follow from the board's own
    // data. An id drawn at random in each run would differ here.
    EXPECT_EQ(Transaction(1), Transaction(0));
    EXPECT_EQ(Transaction(2), Transaction(0));
    const QJsonArray tests = Body(out[1].body)["TestedUnits"].toArray()[0].toObject()["Tests"].toArray();
    // The expected text is made with the local offset at that very moment, so the test holds in
    // any time zone and across a change to summer time.
    EXPECT_EQ(tests[0].toObject()["TestStartTime"].toString(),
              CfxTimeText(1767225601000, QDateTime::fromMSecsSinceEpoch(1767225601000).offsetFromUtc()));
    EXPECT_EQ(tests[1].toObject()["TestEndTime"].toString(),
              CfxTimeText(1767225602000, QDateTime::fromMSecsSinceEpoch(1767225602000).offsetFromUtc()));
    // Two of two components passed, one of them before the restore, so the unit counts as
    // complete.
    EXPECT_EQ(Body(out[1].body)["TestedUnits"].toArray()[0].toObject()["OverallResult"].toString(), "Passed");
}

TEST_F(CfxFeedTest, EveryWayABoardIsLeftEndsItsTransaction)
{
    // Times are plain milliseconds and only need to rise. The messages run so: 0 and 1 belong to
    // SN-1, 2 to 4 to SN-2 until it is saved, 5 and 6 to the work after that.
    const Board first = MakeBoard("SN-1", 1000);
    feed.Started(first);
    feed.Recorded(first, false, 1100);
    // A new serial, the first board's values given up: it is abandoned, the new one starts.
    const Board second = MakeBoard("SN-2", 2000);
    // No call ends the first board here. Starting another one does it, and the Aborted end comes
    // before the new start.
    feed.Started(second);
    feed.Recorded(second, false, 2100);
    Board saved = second;
    saved.finishedAt = 3000;
    // Saving sends the test results and the end together. Recorded below therefore finds no open
    // transaction and begins one.
    feed.Saved(saved, Rows({{true, 2100}}, 4), 3000);
    // A result on the saved board starts its next transaction; the workbook closed ends it.
    feed.Recorded(saved, false, 3100);
    // Left ends what is open without results: only a save sends UnitsTested.
    feed.Left(4000);
    EXPECT_EQ(Names(), QStringList({"WorkStarted", "WorkCompleted", "WorkStarted", "UnitsTested", "WorkCompleted",
                                    "WorkStarted", "WorkCompleted"}));
    EXPECT_EQ(Body(out[1].body)["Result"].toString(), "Aborted");
    EXPECT_EQ(Transaction(1), Transaction(0));
    EXPECT_NE(Transaction(2), Transaction(0));
    EXPECT_EQ(Body(out[2].body)["PrimaryIdentifier"].toString(), "SN-2");
    EXPECT_EQ(Transaction(3), Transaction(2));
    EXPECT_EQ(Transaction(4), Transaction(2));
    // One result of four components: the unit did not pass.
    EXPECT_EQ(Body(out[3].body)["TestedUnits"].toArray()[0].toObject()["OverallResult"].toString(), "Aborted");
    // The unit fails because it is incomplete, yet the work was saved and so is Completed, unlike
    // the board given up in message 1.
    EXPECT_EQ(Body(out[4].body)["Units"].toArray()[0].toObject()["Status"].toString(), "Fail");
    EXPECT_EQ(Body(out[4].body)["Result"].toString(), "Completed");
    // The saved board still has the same uuid, so the uuid alone cannot be what the transaction id
    // is made from.
    EXPECT_NE(Transaction(5), Transaction(2));
    EXPECT_EQ(Transaction(6), Transaction(5));
    EXPECT_EQ(Body(out[6].body)["Result"].toString(), "Aborted");
    for (const OutboxMessage &m : out)
        EXPECT_EQ(CfxSchema().Check(m.body), QStringList()) << m.body.toStdString();
}

// --- on a broker

RabbitServer &Broker()
{
    // Started at first use, so the plain-function tests above need no broker. The tests below
    // share it, and those that kill it start it again before they end.
    static std::unique_ptr<RabbitServer> server;
    if (!server)
        server = std::make_unique<RabbitServer>();
    return *server;
}

// Joins a journal in a temporary folder to a publisher on the real broker, without the dialog.
// Messages recorded in the journal are picked up by the publisher, which is told of them by a
// signal.
class CfxEndpointOnBroker : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the journal whose files lie in it.
    QTemporaryDir dir;
    std::unique_ptr<Journal> journal;
    std::unique_ptr<CfxPublisher> publisher;
    QString name;

    void SetUp() override
    {
        // Skipping leaves both pointers null. TearDown still runs then, and resetting a null
        // unique_ptr does nothing.
        if (!Broker().Available())
            GTEST_SKIP() << Broker().Problem().toStdString();
        // A parameterised test's name holds a slash, such as TheAnswerOrItsAbsenceDecides/Pass. It
        // goes into queue addresses, where the slash separates parts, so it becomes a hyphen.
        name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .replace(QLatin1Char('/'), QLatin1Char('-'));
        journal = std::make_unique<Journal>(dir.path());
        ASSERT_TRUE(journal->Open());
        publisher = std::make_unique<CfxPublisher>();
        // A commit wakes the publisher, so a new message need not wait for the next idle poll.
        QObject::connect(journal.get(), &Journal::MessagesCommitted, publisher.get(), &CfxPublisher::Wake);
        qputenv("KETRIN_CFX_PASSWORD", "guest");
    }
    void TearDown() override
    {
        // The publisher goes first, as it works on the journal's file and listens to the journal's
        // signal.
        publisher.reset();
        journal.reset();
        qunsetenv("KETRIN_CFX_PASSWORD");
    }
    QString Address() const { return QStringLiteral("/queue/cfx-ep-") + name; }
    QString Handle() const { return QStringLiteral("ketrin.") + name; }
    // Returns a fresh copy for each call, which a test can alter before Start. The request address
    // is built from the handle, so other endpoints reach this one under its own name. The password
    // is not part of it and comes from the environment.
    CfxSettings Settings() const
    {
        CfxSettings s;
        s.broker = Broker().Url();
        s.address = Address();
        s.handle = Handle();
        s.requestAddress = QStringLiteral("/queue/") + Handle();
        s.user = QStringLiteral("guest");
        return s;
    }
    bool Start(const CfxSettings &s)
    {
        // Short pauses, so reconnecting after a broker restart takes fractions of a second.
        CfxWorkerOptions o;
        o.backoffFirstMs = 50;
        o.backoffCapMs = 400;
        o.idlePollMs = 200;
        return publisher->Start(s, journal->FilePath(), o);
    }
    static QStringList Names(const std::vector<ReceivedMessage> &got)
    {
        QStringList names;
        for (const ReceivedMessage &m : got)
            names << Name(m.body);
        return names;
    }
};

TEST_F(CfxEndpointOnBroker, EachRequestIsAnsweredWithItsCorrelationIdAndABadOneStopsNothing)
{
    ASSERT_TRUE(Start(Settings()));
    // The publisher is online before anything is asked, so a request meets an endpoint that is
    // already listening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Online(); }, kWait));
    // The peer has a queue of its own for the answers, apart from the one the endpoint publishes
    // to.
    CfxPeer peer(Broker().Url(), QStringLiteral("/queue/peer-") + name);
    ASSERT_TRUE(peer.Linked(kWait));
    const QString to = Settings().requestAddress;
    // The correlation ids belong to the transport and not to the JSON. That is how even the
    // unreadable request c-2 can get an answer that finds its way back.
    const struct {
        QByteArray request;
        const char *correlation;
        const char *answer;  // empty: none owed
    } asked[] = {
        {Request(kCfxAreYouThereRequest, "{\"CFXHandle\":null}", "REQUEST-1"), "c-1", kCfxAreYouThereResponse},
        {"{\"MessageName\": broken", "c-2", kCfxNotSupportedResponse},
        {Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"All\",\"SupportedTopics\":[{\"TopicName\":\"CFX.Production.Printing\"}]}",
                 "REQUEST-3"),
         "c-3", ""},
        {Request(kCfxGetEndpointInformationRequest, "{\"CFXHandle\":null}", "REQUEST-4"), "c-4", kCfxGetEndpointInformationResponse},
        {Request("CFX.Production.GetActiveRecipeRequest", "{}", "REQUEST-5"), "c-5", kCfxNotSupportedResponse},
        {Request(kCfxWhoIsThereRequest, "{\"SupportedTopicQueryType\":\"Ignore\"}", "REQUEST-6"), "c-6", kCfxWhoIsThereResponse},
        // A response sent here is never answered (no two endpoints answer each other for ever).
        {Request(kCfxNotSupportedResponse, "{\"RequestResult\":{\"Result\":\"Failed\",\"ResultCode\":0,\"Message\":null}}", "REQUEST-7"),
         "c-7", ""},
        // After the bad ones, the worker still answers.
        {Request(kCfxAreYouThereRequest, "{}", "REQUEST-8"), "c-8", kCfxAreYouThereResponse},
    };
    // All eight go out without waiting for answers, so they queue up at the endpoint and have to
    // be answered in the order they came.
    for (const auto &a : asked)
        peer.Send(to, a.request, QLatin1String(a.correlation));
    ASSERT_TRUE(peer.WaitFor(6, kWait));
    // Eight were sent and two are owed nothing, c-3 and c-7. The extra 1.5 seconds give a wrong
    // seventh answer time to show up.
    EXPECT_FALSE(peer.WaitFor(7, 1500));
    const std::vector<CfxPeer::Got> got = peer.Messages();
    QStringList correlations, names;
    for (const CfxPeer::Got &g : got) {
        correlations << g.correlationId;
        names << Name(g.body);
        EXPECT_EQ(CfxSchema().Check(g.body), QStringList()) << g.body.toStdString();
        EXPECT_EQ(Json(g.body)["Source"].toString(), Handle());
    }
    // The gaps at c-3 and c-7 show which ones were passed over. A count of six alone would not.
    EXPECT_EQ(correlations, QStringList({"c-1", "c-2", "c-4", "c-5", "c-6", "c-8"}));
    EXPECT_EQ(names, QStringList({kCfxAreYouThereResponse, kCfxNotSupportedResponse, kCfxGetEndpointInformationResponse,
                                  kCfxNotSupportedResponse, kCfxWhoIsThereResponse, kCfxAreYouThereResponse}));
    EXPECT_EQ(Json(got[0].body)["RequestID"].toString(), "REQUEST-1");
    EXPECT_EQ(Json(got[0].body)["Target"].toString(), "mes.plant-1");
    EXPECT_EQ(Body(got[0].body)["RequestTargetAddress"].toString(), to);
    EXPECT_EQ(Body(got[0].body)["RequestNetworkUri"].toString(), Broker().Url());
    EXPECT_EQ(Body(got[1].body)["RequestResult"].toObject()["Result"].toString(), "Failed");
    // The counter takes in the refusals, c-2 and c-5, but not the two messages left unanswered.
    EXPECT_EQ(publisher->AnsweredRequests(), 6);
    EXPECT_TRUE(publisher->Online());
}

// Connected first, a heartbeat each period with the faults active then, shutting down last.
TEST_F(CfxEndpointOnBroker, HeartbeatsComeEachPeriodListingTheActiveFaults)
{
    // Keep::All is needed because the default leaves out the endpoint's own messages, which are
    // the subject here. The receiver is linked before the start, so the first message it sees
    // should be the connect message.
    CfxReceiver receiver(Broker().Url(), Address(), "guest", "guest", CfxReceiver::Keep::All);
    ASSERT_TRUE(receiver.Linked(kWait));
    CfxSettings s = Settings();
    s.heartbeatSeconds = 1;
    ASSERT_TRUE(Start(s));
    // Three messages are the connect message and two heartbeats, so the empty list of faults has
    // been seen before the fault is set.
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    const CfxStationFault fault = AFault();
    publisher->SetActiveFaults({fault});
    // With a period of one second, 2.5 seconds hold at least two heartbeats. The same pause after
    // the fault is removed gives two more without it.
    QTest::qWait(2500);
    publisher->SetActiveFaults({});
    QTest::qWait(2500);
    // Stop has to let the shut-down message out before it ends. The 5000 ms bound how long it may
    // take over that.
    ASSERT_TRUE(publisher->Stop(5000));
    // Eight is the least there can be: one connect message, two heartbeats before the fault, two
    // with it, two after it, and the shut-down message.
    ASSERT_TRUE(receiver.WaitFor(8, kWait));
    QTest::qWait(300);
    const std::vector<ReceivedMessage> got = receiver.Messages();
    const QStringList names = Names(got);
    EXPECT_EQ(names.first(), kCfxEndpointConnected);
    EXPECT_EQ(names.last(), kCfxEndpointShuttingDown);
    EXPECT_EQ(names.count(kCfxEndpointConnected), 1);
    EXPECT_EQ(names.count(kCfxEndpointShuttingDown), 1);
    EXPECT_EQ(Body(got.front().body)["RequestTargetAddress"].toString(), s.requestAddress);
    std::vector<qint64> times;
    QStringList listed;  // each heartbeat's faults, by code
    for (const ReceivedMessage &m : got) {
        EXPECT_EQ(CfxSchema().Check(m.body), QStringList()) << m.body.toStdString();
        // The topic is sent as a property next to the body, so a subscriber can select by it
        // without reading the JSON.
        EXPECT_EQ(m.properties.value("cfx-topic"), "CFX");
        if (Name(m.body) != QLatin1String(kCfxHeartbeat))
            continue;
        times.push_back(QDateTime::fromString(Json(m.body)["TimeStamp"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch());
        EXPECT_EQ(Body(m.body)["HeartbeatFrequency"].toString(), "00:00:01");
        QStringList codes;
        for (const QJsonValue &f : Body(m.body)["ActiveFaults"].toArray())
            codes << f.toObject()["FaultCode"].toString();
        // A heartbeat without faults adds an empty string, which keeps one entry for each
        // heartbeat.
        listed << codes.join(',');
    }
    ASSERT_GE(times.size(), 4u);
    // The period is 1000 ms. A gap may be 100 ms short or 500 ms long, which allows for a busy
    // machine but would show a missed beat, as that makes about 2000.
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 900);
        EXPECT_LE(times[i] - times[i - 1], 1500);
    }
    // None at first, then the fault while it was active, then none again.
    EXPECT_EQ(listed.first(), "");
    EXPECT_TRUE(listed.contains("METER-UNPLUGGED")) << listed.join('|').toStdString();
    EXPECT_EQ(listed.last(), "");
    // Listed in every heartbeat while it was active, in none before or after.
    const int from = int(listed.indexOf("METER-UNPLUGGED")), to = int(listed.lastIndexOf("METER-UNPLUGGED"));
    // The heartbeats with the fault must form one unbroken run. For the entries none, none, fault,
    // fault, none, none, from is 2 and to is 3, and each entry outside that range has to be empty.
    for (int i = 0; i < int(listed.size()); ++i)
        EXPECT_EQ(listed[i], i >= from && i <= to ? "METER-UNPLUGGED" : "") << i;
    EXPECT_GE(to - from, 1);
}

// Accepted means kept: the queue is durable and outlives a SIGKILL of the broker with its messages.
TEST_F(CfxEndpointOnBroker, MessagesTheBrokerAcceptedSurviveItsKill)
{
    ASSERT_TRUE(Start(Settings()));
    QStringList recorded;
    for (int n = 1; n <= 3; ++n) {
        CfxBoardResult b;
        b.serial = QStringLiteral("SN-%1").arg(n);
        b.transactionId = QUuid::createUuid();
        // The id is noted before the move, since the message may be emptied by it.
        for (OutboxMessage &m : CfxStartMessages(b, Handle(), QDateTime::currentMSecsSinceEpoch())) {
            recorded << m.uniqueId;
            journal->RecordMessage(std::move(m));
        }
    }
    // Zero pending means the broker has accepted them all, which is the promise this test puts to
    // the proof.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Pending() == 0; }, kWait));
    // With the publisher stopped nothing can be sent a second time, so what the receiver gets
    // after the restart must have been kept by the broker.
    ASSERT_TRUE(publisher->Stop());
    QFile pid(Broker().Dir() + QStringLiteral("/rabbit.pid"));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    // SIGKILL cannot be caught, so the broker gets no chance to write anything out on its way
    // down.
    ASSERT_EQ(::kill(pid.readAll().trimmed().toInt(), SIGKILL), 0);
    // Gives the killed process time to go before a new one is started in its place.
    QTest::qWait(500);
    ASSERT_TRUE(Broker().Start()) << Broker().Log().toStdString();
    CfxReceiver receiver(Broker().Url(), Address());
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    QStringList ids;
    for (const ReceivedMessage &m : receiver.Messages())
        ids << Json(m.body)["UniqueID"].toString();
    // Equal lists mean nothing lost, nothing doubled and the order kept.
    EXPECT_EQ(ids, recorded);
}

// The MES, a Proton peer on its request address, answers as each case says.
enum class Mes { Pass, Fail, Late, Silent, NotSupported };
// Pairs what the MES does with what the publisher must make of it. The message is the text that
// goes with the outcome.
struct MesCase {
    const char *label;
    Mes mes;
    CfxValidation::Outcome outcome;
    const char *message;
};
// WithParamInterface adds the parameter to the existing fixture. TestWithParam would not do, as it
// brings in a second Test base class.
class CfxMesOnBroker : public CfxEndpointOnBroker, public ::testing::WithParamInterface<MesCase> {};

TEST_P(CfxMesOnBroker, TheAnswerOrItsAbsenceDecides)
{
    const MesCase &c = GetParam();
    const QString mesAddress = QStringLiteral("/queue/mes-") + name;
    // Runs for each request that reaches the MES. It returns the answer and a delay in
    // milliseconds, or nullopt to stay quiet.
    CfxPeer mes(Broker().Url(), mesAddress, [&](const CfxPeer::Got &g) -> std::optional<CfxPeer::Answer> {
        const QJsonObject request = Json(g.body);
        // The id of the request goes back in the answer, so that the answer can be matched to its
        // question.
        const QByteArray id = request["RequestID"].toString().toUtf8();
        const QByteArray unit = Body(g.body)["PrimaryIdentifier"].toString().toUtf8();
        auto validation = [&](const char *result, const char *message) {
            return Request(kCfxValidateUnitsResponse,
                           QByteArray("{\"Result\":{\"Result\":\"Success\",\"ResultCode\":0,\"Message\":null},"
                                      "\"PrimaryResult\":{\"UniqueIdentifier\":\"") + unit + "\",\"PositionNumber\":0,"
                               "\"Result\":\"" + result + "\",\"FailureCode\":0,\"Message\":\"" + message + "\"},"
                               "\"ValidationResults\":[]}",
                           id.constData());
        };
        switch (c.mes) {
        case Mes::Pass:
            return CfxPeer::Answer{validation("Passed", ""), 0};
        case Mes::Fail:
            return CfxPeer::Answer{validation("Failed", "On hold for rework"), 0};
        case Mes::Late:
            // The delay of 1500 ms is past the timeout of 1000 ms set below, so a good answer
            // comes too late to count.
            return CfxPeer::Answer{validation("Passed", ""), 1500};
        case Mes::Silent:
            return std::nullopt;
        case Mes::NotSupported:
            return CfxPeer::Answer{Request(kCfxNotSupportedResponse,
                                           "{\"RequestResult\":{\"Result\":\"Failed\",\"ResultCode\":0,\"Message\":null}}",
                                           id.constData()),
                                   0};
        }
        // Each of the five kinds returns above. This line gives the function a result on the path
        // the compiler still sees after the switch.
        return std::nullopt;
    });
    ASSERT_TRUE(mes.Linked(kWait));
    CfxSettings s = Settings();
    s.validateAddress = mesAddress;
    s.validateTimeoutMs = 1000;
    ASSERT_TRUE(Start(s));
    // Validate is timed below. Waiting here keeps the time needed to connect out of that
    // measurement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Online(); }, kWait));
    QElapsedTimer clock;
    clock.start();
    // Blocks until the answer is there or the time is up, and returns the outcome directly.
    const CfxValidation v = publisher->Validate(QStringLiteral("SN-77"));
    const qint64 took = clock.elapsed();
    EXPECT_EQ(v.outcome, c.outcome) << v.message.toStdString();
    EXPECT_EQ(v.message, c.message);
    // Waited for in the silent cases too: the request must have reached the MES, or the silence
    // would prove nothing.
    ASSERT_TRUE(mes.WaitFor(1, kWait));
    const CfxPeer::Got asked = mes.Messages()[0];
    EXPECT_EQ(CfxSchema().Check(asked.body), QStringList()) << asked.body.toStdString();
    EXPECT_EQ(Name(asked.body), kCfxValidateUnitsRequest);
    EXPECT_EQ(Body(asked.body)["PrimaryIdentifier"].toString(), "SN-77");
    // The answer is asked for at the endpoint's own request address, so requests and answers
    // arrive on the same queue and have to be told apart there.
    EXPECT_EQ(asked.replyTo, s.requestAddress);
    EXPECT_EQ(asked.correlationId, Json(asked.body)["RequestID"].toString());
    // Late and Silent use up the whole 1000 ms, checked with 50 ms to spare. NotSupported also
    // ends as Silent, but it is a real answer and has to return early.
    if (c.outcome == CfxValidation::Outcome::Silent && c.mes != Mes::NotSupported)
        EXPECT_GE(took, 950);
    else
        EXPECT_LT(took, 950);
    // A late answer is dropped, never answered; the endpoint goes on answering requests.
    QTest::qWait(c.mes == Mes::Late ? 1000 : 0);
    // In the Late case Validate gave up near 1000 ms and the pause above lasts until about 2000,
    // so the answer sent at 1500 has already come in when this question is asked.
    CfxPeer peer(Broker().Url(), QStringLiteral("/queue/peer-") + name);
    ASSERT_TRUE(peer.Linked(kWait));
    peer.Send(s.requestAddress, Request(kCfxAreYouThereRequest), QStringLiteral("after"));
    ASSERT_TRUE(peer.WaitFor(1, kWait));
    EXPECT_EQ(peer.Messages()[0].correlationId, "after");
    EXPECT_EQ(mes.Messages().size(), 1u);  // nothing went back to the MES
    // Counts the question just asked and nothing else: neither the MES's answer in time nor a late
    // one is taken for a request.
    EXPECT_EQ(publisher->AnsweredRequests(), 1);
}

// The 1000 ms in the expected texts are the timeout set in the test, so the two have to be changed
// together.
INSTANTIATE_TEST_SUITE_P(
    Answers, CfxMesOnBroker,
    ::testing::Values(MesCase{"Pass", Mes::Pass, CfxValidation::Outcome::Passed, ""},
                      MesCase{"Fail", Mes::Fail, CfxValidation::Outcome::Failed, "On hold for rework"},
                      MesCase{"Late", Mes::Late, CfxValidation::Outcome::Silent, "no answer within 1000 ms"},
                      MesCase{"Silent", Mes::Silent, CfxValidation::Outcome::Silent, "no answer within 1000 ms"},
                      MesCase{"NotSupported", Mes::NotSupported, CfxValidation::Outcome::Silent,
                              "the MES does not support unit validation"}),
    [](const ::testing::TestParamInfo<MesCase> &i) { return std::string(i.param.label); });

// The broker killed while the MES is asked: silent at once, and the endpoint comes back with it.
TEST_F(CfxEndpointOnBroker, ABrokerKilledWhileTheMesIsAskedCountsAsSilent)
{
    const QString mesAddress = QStringLiteral("/queue/mes-") + name;
    // The process id is read before the peer is made, because the peer's callback needs it.
    QFile pid(Broker().Dir() + QStringLiteral("/rabbit.pid"));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const int broker = pid.readAll().trimmed().toInt();
    // Killing the broker from inside the callback places the kill exactly between the question and
    // its answer, with Validate still waiting. The id is captured by value and needs nothing from
    // the test to stay alive.
    CfxPeer mes(Broker().Url(), mesAddress, [broker](const CfxPeer::Got &) -> std::optional<CfxPeer::Answer> {
        ::kill(broker, SIGKILL);
        return std::nullopt;
    });
    ASSERT_TRUE(mes.Linked(kWait));
    CfxSettings s = Settings();
    s.validateAddress = mesAddress;
    // Far longer than the 15 seconds allowed below, so a return within that limit can only come
    // from noticing the lost connection, not from the timeout.
    s.validateTimeoutMs = 20000;
    ASSERT_TRUE(Start(s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Online(); }, kWait));
    QElapsedTimer clock;
    clock.start();
    const CfxValidation v = publisher->Validate(QStringLiteral("SN-78"));
    EXPECT_EQ(v.outcome, CfxValidation::Outcome::Silent);
    // A reason of its own, different from the text for a timeout, so a reader can tell a lost
    // broker from a slow MES.
    EXPECT_EQ(v.message, "the connection to the broker ended");
    EXPECT_LT(clock.elapsed(), 15000);
    ASSERT_TRUE(Broker().Start()) << Broker().Log().toStdString();
    // Start is not called again: the publisher has to find its way back by itself, with the short
    // pauses set in the fixture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher->Online(); }, kWait));
    CfxPeer peer(Broker().Url(), QStringLiteral("/queue/peer-") + name);
    ASSERT_TRUE(peer.Linked(kWait));
    peer.Send(s.requestAddress, Request(kCfxAreYouThereRequest), QStringLiteral("back"));
    ASSERT_TRUE(peer.WaitFor(1, kWait));
    // Online alone would not show that requests are received again after the reconnect. An
    // answered one does.
    EXPECT_EQ(peer.Messages()[0].correlationId, "back");
}
}  // namespace
