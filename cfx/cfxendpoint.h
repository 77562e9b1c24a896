#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "cfx/cfxmessages.h"

// The messages every CFX endpoint speaks (the root topic), the station's state, faults,
// corrections and operator, and the asking of the MES before a board: plain values in, the
// UTF-8 JSON of an envelope out, as for a board's messages.

inline constexpr const char *kCfxEndpointConnected = "CFX.EndpointConnected";
inline constexpr const char *kCfxEndpointShuttingDown = "CFX.EndpointShuttingDown";
inline constexpr const char *kCfxHeartbeat = "CFX.Heartbeat";
inline constexpr const char *kCfxAreYouThereRequest = "CFX.AreYouThereRequest";
inline constexpr const char *kCfxAreYouThereResponse = "CFX.AreYouThereResponse";
inline constexpr const char *kCfxWhoIsThereRequest = "CFX.WhoIsThereRequest";
inline constexpr const char *kCfxWhoIsThereResponse = "CFX.WhoIsThereResponse";
inline constexpr const char *kCfxGetEndpointInformationRequest = "CFX.GetEndpointInformationRequest";
inline constexpr const char *kCfxGetEndpointInformationResponse = "CFX.GetEndpointInformationResponse";
inline constexpr const char *kCfxNotSupportedResponse = "CFX.NotSupportedResponse";
inline constexpr const char *kCfxStationStateChanged = "CFX.ResourcePerformance.StationStateChanged";
inline constexpr const char *kCfxFaultOccurred = "CFX.ResourcePerformance.FaultOccurred";
inline constexpr const char *kCfxFaultCleared = "CFX.ResourcePerformance.FaultCleared";
inline constexpr const char *kCfxCalibrationPerformed = "CFX.ResourcePerformance.CalibrationPerformed";
inline constexpr const char *kCfxOperatorActivated = "CFX.Production.OperatorActivated";
inline constexpr const char *kCfxOperatorDeactivated = "CFX.Production.OperatorDeactivated";
inline constexpr const char *kCfxValidateUnitsRequest = "CFX.InformationSystem.UnitValidation.ValidateUnitsRequest";
inline constexpr const char *kCfxValidateUnitsResponse = "CFX.InformationSystem.UnitValidation.ValidateUnitsResponse";

// What this station says of itself.
struct CfxEndpointInfo {
    QString handle;
    QString requestUri;      // the broker where it takes requests: amqp://host:port
    QString requestAddress;  // the address there: /queue/<handle>
    QString station;         // its name, as the results carry it
    QString softwareVersion;
    int heartbeatSeconds = 60;
    bool validates = false;  // it asks the MES before a board
};

// The standard's state codes this station passes through.
enum class CfxState {
    Working = 1100,          // PRD_RegularWork: a board is being measured
    Idle = 2200,             // SBY_NoProduct: no workbook, or waiting for the next board
    Down = 5000,             // USD: the meter or the office is lost
    Off = 6500,              // NST_ShutdownAndStartup: Ketrin closes
};

// One fault of the station, from its occurrence until it clears.
struct CfxStationFault {
    QString code;         // "METER-NOT-ANSWERING", ...
    QString cause;        // the SDK's FaultCause name
    QString severity;     // the SDK's FaultSeverity name
    QString description;
    QUuid occurrenceId;
    qint64 occurredAt = 0; // UTC ms
};

// "00:01:00": a time span as the SDK writes one.
QString CfxTimeSpan(qint64 ms);
// The fault as the SDK's Fault structure (the items of a heartbeat's ActiveFaults).
QByteArray CfxFaultJson(const CfxStationFault &fault, int utcOffsetSeconds);
// The list of active faults, "[]" when there is none.
QByteArray CfxFaultListJson(const std::vector<CfxStationFault> &faults, int utcOffsetSeconds);

QByteArray CfxEndpointConnectedMessage(const CfxEndpointInfo &info, const CfxEnvelope &envelope);
QByteArray CfxEndpointShuttingDownMessage(const CfxEndpointInfo &info, const CfxEnvelope &envelope);
// activeFaults: the JSON of the list (CfxFaultListJson).
QByteArray CfxHeartbeatMessage(const CfxEndpointInfo &info, const QByteArray &activeFaults, const CfxEnvelope &envelope);
QByteArray CfxStationStateChangedMessage(CfxState from, qint64 fromDurationMs, CfxState to, const CfxStationFault *related,
                                         const CfxEnvelope &envelope);
QByteArray CfxFaultOccurredMessage(const CfxStationFault &fault, const CfxEnvelope &envelope);
QByteArray CfxFaultClearedMessage(const CfxStationFault &fault, const QString &operatorName, const CfxEnvelope &envelope);
// An open/short correction of the meter at the frequency (Hz), done at `at`.
QByteArray CfxCalibrationPerformedMessage(double frequency, qint64 at, const CfxEnvelope &envelope);
QByteArray CfxOperatorMessage(bool activated, const QString &operatorName, const CfxEnvelope &envelope);
QByteArray CfxValidateUnitsRequestMessage(const QString &serial, const CfxEnvelope &envelope);

// The answer to a request taken from the request address: its message name and JSON; no name
// when none is owed (a WhoIsThereRequest whose filter this station does not match). A request
// that cannot be read is answered NotSupportedResponse with a failed result saying why.
struct CfxAnswer {
    QString name;
    QByteArray body;
    QString requestName;  // what was asked, as the request named it
};
CfxAnswer CfxAnswerRequest(const QByteArray &request, const CfxEndpointInfo &info, const CfxEnvelope &envelope);

// What the MES said of a unit.
struct CfxValidation {
    enum class Outcome { Passed, Failed, Silent } outcome = Outcome::Silent;
    QString message;       // the MES's own text (Failed), or why it counts as silent
};
// Reads a ValidateUnitsResponse; NotSupportedResponse and anything unreadable count as silent.
CfxValidation CfxReadValidation(const QByteArray &response);
// The RequestID of an envelope, empty when it has none or cannot be read.
QString CfxRequestIdOf(const QByteArray &envelope);
