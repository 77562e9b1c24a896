/*
 * Builds the JSON messages a station sends as a CFX endpoint, answers requests that reach it and
 * reads the reply to a unit validation. A builder opens the envelope, adds the body's fields in
 * order and lets Close end both levels. A request is parsed, its sender and request id are carried
 * into the reply's envelope, and its message name picks the answer. Requests that are malformed or
 * unknown are answered as not supported, while a discovery request whose filter does not match
 * gets an empty answer. Nothing is remembered between calls.
 */
#include "cfx/cfxendpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include "cfx/cfxjson.h"

namespace {
// Ends the message body and then the envelope around it, the two levels that CfxOpenEnvelope
// leaves open. A builder must first end every object and list it began itself, or the two ends
// would close the wrong levels.
QByteArray Close(JsonOut &json)
{
    json.End().End();
    return json.Take();
}

// The SDK's RequestResult.
void Result(JsonOut &json, const char *key, bool ok, const QString &message)
{
    // The word and the code both come from ok, so they cannot disagree: Success goes with 0 and
    // Failed with 1.
    json.Begin(key)
        .Latin("Result", ok ? "Success" : "Failed")
        .Int("ResultCode", ok ? 0 : 1)
        .TextOrNull("Message", message)
        .End();
}

// The topics this station takes part in, and the messages of each.
struct Topic {
    // The name is compared exactly, case included, when a request filters on topics. The pointers
    // are not owned, so they must point to text that outlives the Topic, as string literals do.
    const char *name;
    // The station's own role in the topic, written out as TopicSupportType.
    const char *support;
    std::vector<const char *> messages;
};

// Both the endpoint information and the filter in Matches take their topics from here, so what the
// station tells about itself and what it matches stay the same. A message added to the station
// belongs in this list too.
std::vector<Topic> Topics(const CfxEndpointInfo &info)
{
    std::vector<Topic> topics{
        {"CFX", "PublisherConsumer",
         {kCfxEndpointConnected, kCfxEndpointShuttingDown, kCfxHeartbeat, kCfxAreYouThereRequest,
          kCfxAreYouThereResponse, kCfxWhoIsThereRequest, kCfxWhoIsThereResponse,
          kCfxGetEndpointInformationRequest, kCfxGetEndpointInformationResponse, kCfxNotSupportedResponse}},
        {"CFX.Production", "Publisher",
         {kCfxWorkStarted, kCfxWorkCompleted, kCfxOperatorActivated, kCfxOperatorDeactivated}},
        {"CFX.Production.TestAndInspection", "Publisher", {kCfxUnitsTested, kCfxUnitsInspected}},
        {"CFX.ResourcePerformance", "Publisher",
         {kCfxStationStateChanged, kCfxFaultOccurred, kCfxFaultCleared, kCfxCalibrationPerformed}},
    };
    // Unit validation is listed only when the station is set to use it. Otherwise a request that
    // filters on this topic does not find the station.
    if (info.validates)
        topics.push_back({"CFX.InformationSystem.UnitValidation", "Consumer",
                          {kCfxValidateUnitsRequest, kCfxValidateUnitsResponse}});
    return topics;
}

// Adds a list to the object the caller has open and leaves that object open.
void SupportedTopics(JsonOut &json, const CfxEndpointInfo &info)
{
    json.BeginList("SupportedTopics");
    for (const Topic &t : Topics(info)) {
        json.Begin().Latin("TopicName", t.name).Latin("TopicSupportType", t.support).BeginList("SupportedMessages");
        // A null key writes the text as a plain list element, without a name.
        for (const char *m : t.messages)
            json.Text(nullptr, QString::fromLatin1(m));
        json.EndList().End();
    }
    json.EndList();
}

// Maps the distribution's id to the name used in the message. An id not listed here, such as
// "arch", becomes OtherLinux. String literals are returned, so the pointer stays valid after id is
// gone.
const char *OperatingSystem()
{
    const QString id = QSysInfo::productType();
    if (id == QLatin1String("debian"))
        return "DebianLinux";
    if (id == QLatin1String("ubuntu"))
        return "UbuntuLinux";
    if (id == QLatin1String("fedora"))
        return "FedoraLinux";
    return "OtherLinux";
}

// Goes by the processor the program runs on, in Qt's spelling, and not by the architecture it was
// built for. An architecture not listed gives Other.
const char *Platform()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return "Platform64bit";
    if (cpu == QLatin1String("i386"))
        return "Platform32bit";
    if (cpu == QLatin1String("arm64"))
        return "ARM64";
    if (cpu == QLatin1String("arm"))
        return "ARM32";
    return "Other";
}

// One name is all that is known of an operator, so it serves as both identifier and login name,
// and the split names stay null. Without a name the whole operator is null instead of an object
// with empty texts.
void Operator(JsonOut &json, const char *key, const QString &name)
{
    if (name.isEmpty()) {
        json.Null(key);
        return;
    }
    json.Begin(key)
        .Text("OperatorIdentifier", name)
        .Latin("ActorType", "Human")
        .Null("LastName")
        .Null("FirstName")
        .Text("LoginName", name)
        .End();
}

// A null key writes the fault as an object of its own, as CfxFaultJson needs; with a key it
// becomes a field of the open object. The offset only affects how OccurredAt is written.
void Fault(JsonOut &json, const char *key, const CfxStationFault &f, int offset)
{
    json.Begin(key)
        .Null("TransactionID")
        .Text("Cause", f.cause)
        .Text("Severity", f.severity)
        .Text("FaultCode", f.code)
        .Uuid("FaultOccurrenceId", f.occurrenceId)
        .Null("Lane")
        .Null("Stage")
        .Latin("SideLocation", "Unknown")
        .Latin("AccessType", "Unknown")
        .TextOrNull("Description", f.description)
        .Begin("DescriptionTranslations")
        .End()
        .Time("OccurredAt", f.occurredAt, offset)
        .Null("DueDateTime")
        .End();
}

// The endpoint's own request address, as the three messages that tell it write it.
QByteArray Whereabouts(const char *name, const CfxEndpointInfo &info, const CfxEnvelope &envelope, bool withResult)
{
    JsonOut json(512);
    CfxOpenEnvelope(json, name, envelope);
    // The two responses carry a result ahead of the address; the announcement of a new connection
    // answers nobody and goes without one.
    if (withResult)
        Result(json, "Result", true, QString());
    json.Text("CFXHandle", info.handle)
        .TextOrNull("RequestNetworkUri", info.requestUri)
        .TextOrNull("RequestTargetAddress", info.requestAddress);
    return Close(json);
}

// The result stands under RequestResult here, unlike the other responses, which call it Result. It
// is always a failure, and the message says why.
QByteArray NotSupported(const CfxEnvelope &envelope, const QString &message)
{
    JsonOut json(512);
    CfxOpenEnvelope(json, kCfxNotSupportedResponse, envelope);
    Result(json, "RequestResult", false, message);
    return Close(json);
}

QByteArray EndpointInformation(const CfxEndpointInfo &info, const CfxEnvelope &envelope)
{
    JsonOut json(4096);
    CfxOpenEnvelope(json, kCfxGetEndpointInformationResponse, envelope);
    Result(json, "Result", true, QString());
    // This object stays open through the topics below and is ended after SleepStates. The handle
    // doubles as the unique identifier, and the station's name as the serial number.
    json.Begin("EndpointInformation")
        .Text("CFXHandle", info.handle)
        .Latin("CFXVersion", kCfxVersion)
        .TextOrNull("RequestNetworkUri", info.requestUri)
        .TextOrNull("RequestTargetAddress", info.requestAddress)
        .Text("UniqueIdentifier", info.handle)
        .TextOrNull("FriendlyName", info.station)
        .Latin("Vendor", "Ketrin")
        .Latin("ModelNumber", "Ketrin LCR inspection station")
        .TextOrNull("SerialNumber", info.station)
        .TextOrNull("SoftwareVersion", info.softwareVersion)
        .Null("FirmwareVersion")
        .Latin("OperatingSystem", OperatingSystem())
        .Latin("OperatingSystemPlatform", Platform())
        .Text("OperatingSystemVersion", QSysInfo::prettyProductName())
        .EmptyList("Stages")
        .Int("NumberOfLanes", 1)
        .Null("HermesInformation")
        .Null("OperatingRequirements");
    SupportedTopics(json, info);
    json.Null("SupportedPCBDimensions").Null("SleepStates").End();
    return Close(json);
}

// Whether this station matches a WhoIsThereRequest's filter on topics.
bool Matches(const QJsonObject &body, const CfxEndpointInfo &info, QString *error)
{
    // A query type that is missing or is not a text counts as Ignore, so a request without a
    // filter matches.
    const QString query = body.value(QStringLiteral("SupportedTopicQueryType")).toString(QStringLiteral("Ignore"));
    if (query == QLatin1String("Ignore"))
        return true;
    // A false return with error set means that the filter cannot be understood, a false return
    // without it that the station does not match. The caller has to look at error first to tell
    // them apart.
    if (query != QLatin1String("All") && query != QLatin1String("Any")) {
        *error = QStringLiteral("SupportedTopicQueryType \"%1\" is not All, Any or Ignore").arg(query);
        return false;
    }
    const QJsonValue listed = body.value(QStringLiteral("SupportedTopics"));
    // A missing or null list is accepted and treated below as an empty one; any other value that
    // is not a list is an error.
    if (!listed.isArray() && !listed.isNull() && !listed.isUndefined()) {
        *error = QStringLiteral("SupportedTopics is not a list");
        return false;
    }
    const std::vector<Topic> ours = Topics(info);
    // Tells whether one wanted topic is covered. The topic names are all different, so the first
    // that fits decides, and a topic wanted without messages is covered by its name alone.
    auto supported = [&](const QJsonObject &wanted) {
        const QString name = wanted.value(QStringLiteral("TopicName")).toString();
        for (const Topic &t : ours) {
            if (name != QLatin1String(t.name))
                continue;
            // The messages asked for, when any are named, must all be among the topic's.
            for (const QJsonValue &m : wanted.value(QStringLiteral("SupportedMessages")).toArray()) {
                bool found = false;
                for (const char *own : t.messages)
                    found = found || m.toString() == QLatin1String(own);
                if (!found)
                    return false;
            }
            return true;
        }
        return false;
    };
    const QJsonArray topics = listed.toArray();
    // With no topic listed, All holds because nothing is left unmet, and Any fails because nothing
    // can be met.
    if (topics.isEmpty())
        return query == QLatin1String("All");
    // all starts true and any false, so each topic can only lower the one or raise the other. If
    // one of two wanted topics is supported, All gives false and Any gives true.
    bool all = true, any = false;
    for (const QJsonValue &t : topics) {
        const bool s = supported(t.toObject());
        all = all && s;
        any = any || s;
    }
    return query == QLatin1String("All") ? all : any;
}

// A request naming another endpoint's handle is answered as failed: it reached the wrong one.
QString WrongHandle(const QJsonObject &body, const CfxEndpointInfo &info)
{
    // A request without a handle is taken as meant for this station. An empty return means that
    // the handle is right; otherwise the text is the message for the failed result.
    const QString handle = body.value(QStringLiteral("CFXHandle")).toString();
    if (handle.isEmpty() || handle == info.handle)
        return QString();
    return QStringLiteral("This endpoint is %1, not %2.").arg(info.handle, handle);
}
}

// Writes a duration as [days.]hh:mm:ss. Parts of a second are cut off, and a negative duration, as
// after the clock was set back, counts as zero. For example, 93,784,999 ms are 93,784 s, which is
// 1 day, 2 hours, 3 minutes and 4 seconds: "1.02:03:04".
QString CfxTimeSpan(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const qint64 days = s / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((s / 3600) % 24, 2, 10, QLatin1Char('0'))
                              .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(s % 60, 2, 10, QLatin1Char('0'));
    // The days appear only from 24 hours on: 59,999 ms give "00:00:59".
    return days > 0 ? QStringLiteral("%1.%2").arg(days).arg(clock) : clock;
}

// The fault alone, without an envelope around it, so it can be placed in other JSON.
QByteArray CfxFaultJson(const CfxStationFault &fault, int utcOffsetSeconds)
{
    JsonOut json(512);
    Fault(json, nullptr, fault, utcOffsetSeconds);
    return json.Take();
}

// Joins the faults into a JSON list in the form that CfxHeartbeatMessage takes for its active
// faults. No faults give "[]", which is still a valid list.
QByteArray CfxFaultListJson(const std::vector<CfxStationFault> &faults, int utcOffsetSeconds)
{
    QByteArray list("[");
    for (size_t i = 0; i < faults.size(); ++i) {
        if (i)
            list.append(',');
        list.append(CfxFaultJson(faults[i], utcOffsetSeconds));
    }
    return list.append(']');
}

// Sent without a result, since it announces the station and answers no request.
QByteArray CfxEndpointConnectedMessage(const CfxEndpointInfo &info, const CfxEnvelope &envelope)
{
    return Whereabouts(kCfxEndpointConnected, info, envelope, false);
}

QByteArray CfxEndpointShuttingDownMessage(const CfxEndpointInfo &info, const CfxEnvelope &envelope)
{
    JsonOut json(256);
    CfxOpenEnvelope(json, kCfxEndpointShuttingDown, envelope);
    json.Text("CFXHandle", info.handle);
    return Close(json);
}

// activeFaults must already be a JSON list, such as CfxFaultListJson makes, because it goes into
// the message as it is. Empty bytes would leave the field without a value, so they are replaced by
// an empty list. The interval is widened to 64 bits before it is turned into milliseconds, and 60
// seconds are written as "00:01:00".
QByteArray CfxHeartbeatMessage(const CfxEndpointInfo &info, const QByteArray &activeFaults, const CfxEnvelope &envelope)
{
    JsonOut json(512 + static_cast<int>(activeFaults.size()));
    CfxOpenEnvelope(json, kCfxHeartbeat, envelope);
    json.Text("CFXHandle", info.handle)
        .Text("HeartbeatFrequency", CfxTimeSpan(qint64(info.heartbeatSeconds) * 1000))
        .Raw("ActiveFaults", activeFaults.isEmpty() ? QByteArray("[]") : activeFaults)
        .Null("ActiveRecipes");
    return Close(json);
}

// fromDurationMs is the time spent in the old state and is written in whole seconds. related may
// be null when no fault belongs to the change; the field is then written as null and not left out.
QByteArray CfxStationStateChangedMessage(CfxState from, qint64 fromDurationMs, CfxState to, const CfxStationFault *related,
                                         const CfxEnvelope &envelope)
{
    JsonOut json(1024);
    CfxOpenEnvelope(json, kCfxStationStateChanged, envelope);
    // The SDK writes a state as the text of its code.
    json.Text("OldState", QString::number(static_cast<int>(from)))
        .Text("OldStateDuration", CfxTimeSpan(fromDurationMs))
        .Text("NewState", QString::number(static_cast<int>(to)));
    if (related)
        Fault(json, "RelatedFault", *related, envelope.utcOffsetSeconds);
    else
        json.Null("RelatedFault");
    return Close(json);
}

// Carries the whole fault, including the occurrence id by which CfxFaultClearedMessage later
// refers to it.
QByteArray CfxFaultOccurredMessage(const CfxStationFault &fault, const CfxEnvelope &envelope)
{
    JsonOut json(1024);
    CfxOpenEnvelope(json, kCfxFaultOccurred, envelope);
    Fault(json, "Fault", fault, envelope.utcOffsetSeconds);
    return Close(json);
}

// Only the occurrence id of the fault is sent, so it must be the same one that was reported when
// the fault occurred. An empty operator name gives a null operator.
QByteArray CfxFaultClearedMessage(const CfxStationFault &fault, const QString &operatorName, const CfxEnvelope &envelope)
{
    JsonOut json(512);
    CfxOpenEnvelope(json, kCfxFaultCleared, envelope);
    json.Uuid("FaultOccurrenceId", fault.occurrenceId);
    Operator(json, "Operator", operatorName);
    return Close(json);
}

// at is the time of the correction, which may differ from the time in the envelope. The frequency
// goes out twice, in the comment for people and as a measurement in Hz. The expected value and the
// limits of that measurement stay null, as the frequency is recorded here and not judged.
QByteArray CfxCalibrationPerformedMessage(double frequency, qint64 at, const CfxEnvelope &envelope)
{
    JsonOut json(1024);
    CfxOpenEnvelope(json, kCfxCalibrationPerformed, envelope);
    // An open/short correction zeroes the meter's fixture at one frequency.
    json.Begin("Calibration")
        .Text("CalibrationCode", QStringLiteral("OPEN-SHORT"))
        .Latin("CalibrationType", "ZeroPointOffset")
        .Text("Comments", QStringLiteral("Open/short correction at %1 Hz").arg(frequency))
        .Latin("Status", "Ok")
        .Time("CalibrationTime", at, envelope.utcOffsetSeconds)
        .BeginList("Measurements")
        .Begin()
        .Latin("MeasurementName", "Frequency")
        .Begin("MeasurementValue")
        .Number("Value", frequency)
        .Latin("ValueUnits", "Hz")
        .Null("ExpectedValue")
        .Null("ExpectedValueUnits")
        .Null("MinimumAcceptableValue")
        .Null("MinimumAcceptableValueUnits")
        .Null("MaximumAcceptableValue")
        .Null("MaximumAcceptableValueUnits")
        .End()
        .End()
        .EndList()
        .End()
        .Null("TransactionID");
    // The calibration object is already ended above, with TransactionID beside it in the body, so
    // only the two outer levels are left to end.
    return Close(json);
}

// The two messages differ only in their name, so one builder serves both.
QByteArray CfxOperatorMessage(bool activated, const QString &operatorName, const CfxEnvelope &envelope)
{
    JsonOut json(512);
    CfxOpenEnvelope(json, activated ? kCfxOperatorActivated : kCfxOperatorDeactivated, envelope);
    Operator(json, "Operator", operatorName);
    return Close(json);
}

// Asks for the route and the status of a single board. The serial number stands both as the
// primary identifier and as the only unit, at position 1 with no offset or rotation.
// CfxReadValidation reads the reply.
QByteArray CfxValidateUnitsRequestMessage(const QString &serial, const CfxEnvelope &envelope)
{
    JsonOut json(1024);
    CfxOpenEnvelope(json, kCfxValidateUnitsRequest, envelope);
    json.BeginList("Validations")
        .Latin(nullptr, "UnitRouteValidation")
        .Latin(nullptr, "UnitStatusValidation")
        .EndList()
        .Text("PrimaryIdentifier", serial)
        .Null("HermesIdentifier")
        .BeginList("Units")
        .Begin()
        .Text("UnitIdentifier", serial)
        .Int("PositionNumber", 1)
        .Null("PositionName")
        .Number("X", 0.0)
        .Number("Y", 0.0)
        .Null("Z")
        .Number("Rotation", 0.0)
        .Bool("FlipX", false)
        .Bool("FlipY", false)
        .Latin("Status", "Pass")
        .End()
        .EndList()
        .Null("Lane");
    return Close(json);
}

// Gives the reply to one request. For a WhoIsThereRequest that does not match, name and body stay
// empty and only requestName is set, so the caller must check for an empty answer before sending.
CfxAnswer CfxAnswerRequest(const QByteArray &request, const CfxEndpointInfo &info, const CfxEnvelope &envelope)
{
    CfxAnswer answer;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request, &error);
    // A copy, so that the target and the request id can be filled in. What the caller has already
    // set is kept, and the request's own envelope only fills the gaps.
    CfxEnvelope reply = envelope;
    // After a parse error this object is empty, so the lookups below give empty texts and the
    // error is reported further down.
    const QJsonObject e = doc.object();
    // Who asked and which request this answers, whenever the envelope gives them.
    if (reply.target.isEmpty())
        reply.target = e.value(QStringLiteral("Source")).toString();
    if (reply.requestId.isEmpty())
        reply.requestId = e.value(QStringLiteral("RequestID")).toString();
    answer.requestName = e.value(QStringLiteral("MessageName")).toString();
    QString problem;
    // The order matters, since text that is not JSON would also fail every later test. Each test
    // relies on the ones before it, and the first failure gives the message.
    if (error.error != QJsonParseError::NoError)
        problem = QStringLiteral("The request is not JSON: %1 at byte %2.").arg(error.errorString()).arg(error.offset);
    else if (!doc.isObject())
        problem = QStringLiteral("The request is not a CFX envelope.");
    else if (answer.requestName.isEmpty())
        problem = QStringLiteral("The request names no MessageName.");
    else if (!e.value(QStringLiteral("MessageBody")).isObject())
        problem = QStringLiteral("The request %1 has no MessageBody object.").arg(answer.requestName);
    if (!problem.isEmpty()) {
        answer.name = QLatin1String(kCfxNotSupportedResponse);
        answer.body = NotSupported(reply, problem);
        return answer;
    }
    const QJsonObject body = e.value(QStringLiteral("MessageBody")).toObject();
    const QString &name = answer.requestName;
    if (name == QLatin1String(kCfxAreYouThereRequest)) {
        answer.name = QLatin1String(kCfxAreYouThereResponse);
        const QString wrong = WrongHandle(body, info);
        if (wrong.isEmpty()) {
            answer.body = Whereabouts(kCfxAreYouThereResponse, info, reply, true);
        } else {
            // The result is a failure, but the station still gives its own handle and address, so
            // the sender learns whom it reached.
            JsonOut json(512);
            CfxOpenEnvelope(json, kCfxAreYouThereResponse, reply);
            Result(json, "Result", false, wrong);
            json.Text("CFXHandle", info.handle)
                .TextOrNull("RequestNetworkUri", info.requestUri)
                .TextOrNull("RequestTargetAddress", info.requestAddress);
            answer.body = Close(json);
        }
    } else if (name == QLatin1String(kCfxWhoIsThereRequest)) {
        QString bad;
        const bool match = Matches(body, info, &bad);
        // Tested before match, which is false in this case too: a filter that cannot be understood
        // gets a failed response, while one that merely does not match gets none.
        if (!bad.isEmpty()) {
            answer.name = QLatin1String(kCfxWhoIsThereResponse);
            JsonOut json(512);
            CfxOpenEnvelope(json, kCfxWhoIsThereResponse, reply);
            Result(json, "Result", false, bad);
            json.Text("CFXHandle", info.handle)
                .TextOrNull("RequestNetworkUri", info.requestUri)
                .TextOrNull("RequestTargetAddress", info.requestAddress);
            answer.body = Close(json);
        } else if (match) {
            answer.name = QLatin1String(kCfxWhoIsThereResponse);
            answer.body = Whereabouts(kCfxWhoIsThereResponse, info, reply, true);
        }
    } else if (name == QLatin1String(kCfxGetEndpointInformationRequest)) {
        answer.name = QLatin1String(kCfxGetEndpointInformationResponse);
        const QString wrong = WrongHandle(body, info);
        if (wrong.isEmpty()) {
            answer.body = EndpointInformation(info, reply);
        } else {
            JsonOut json(512);
            CfxOpenEnvelope(json, kCfxGetEndpointInformationResponse, reply);
            Result(json, "Result", false, wrong);
            // A sender that named another handle gets a null in place of this station's details.
            json.Null("EndpointInformation");
            answer.body = Close(json);
        }
    } else {
        // Any other name ends here, including messages this station itself sends, so a well-formed
        // request of an unknown kind still gets a reply.
        answer.name = QLatin1String(kCfxNotSupportedResponse);
        answer.body = NotSupported(reply, QStringLiteral("%1 is not supported by %2.").arg(name, info.handle));
    }
    return answer;
}

// Reduces the MES's reply to an outcome and a message. Where no verdict can be read, the outcome
// keeps its initial value and the message tells the reason.
CfxValidation CfxReadValidation(const QByteArray &response)
{
    CfxValidation v;
    // Text that is not JSON gives an empty object and so an empty name, which the second test
    // below reports as unreadable.
    const QJsonObject e = QJsonDocument::fromJson(response).object();
    const QString name = e.value(QStringLiteral("MessageName")).toString();
    const QJsonObject body = e.value(QStringLiteral("MessageBody")).toObject();
    if (name == QLatin1String(kCfxNotSupportedResponse)) {
        v.message = QStringLiteral("the MES does not support unit validation");
        return v;
    }
    if (name != QLatin1String(kCfxValidateUnitsResponse) || body.isEmpty()) {
        v.message = QStringLiteral("the MES's answer cannot be read");
        return v;
    }
    // Two results are read: the one for the unit under PrimaryResult, and the one for the request
    // as a whole under Result.
    const QJsonObject primary = body.value(QStringLiteral("PrimaryResult")).toObject();
    const QString result = primary.value(QStringLiteral("Result")).toString();
    const QString request = body.value(QStringLiteral("Result")).toObject().value(QStringLiteral("Result")).toString();
    v.message = primary.value(QStringLiteral("Message")).toString();
    // The unit's own message comes first, being the more specific; the request's message is used
    // only when that one is empty.
    if (v.message.isEmpty())
        v.message = body.value(QStringLiteral("Result")).toObject().value(QStringLiteral("Message")).toString();
    // A failed request outweighs the unit's result: Passed for the unit with Failed for the
    // request gives Failed. Skipped is tested last, so it counts as passed only when the request
    // did not fail.
    if (result == QLatin1String("Passed") && request != QLatin1String("Failed"))
        v.outcome = CfxValidation::Outcome::Passed;
    else if (result == QLatin1String("Failed") || request == QLatin1String("Failed"))
        v.outcome = CfxValidation::Outcome::Failed;
    else if (result == QLatin1String("Skipped"))
        v.outcome = CfxValidation::Outcome::Passed;  // the MES chose not to check it
    else
        v.message = QStringLiteral("the MES's answer gives no result");
    return v;
}

// Gives an empty text when the envelope is not JSON or holds no RequestID text. CfxAnswerRequest
// copies this id into its reply, which is what lets a response be paired with its request.
QString CfxRequestIdOf(const QByteArray &envelope)
{
    return QJsonDocument::fromJson(envelope).object().value(QStringLiteral("RequestID")).toString();
}
