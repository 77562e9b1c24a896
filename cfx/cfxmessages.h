#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

// What the CFX messages of one board are made from: plain values, filled by whoever owns the
// board. Building a message is a pure function of these and of its envelope.

// One measured component.
struct CfxRowResult {
    QString location;
    bool passed = false;
    // False: the row was compared as text; its test carries no measurement.
    bool numeric = true;
    double measured = 0;  // in the row's unit
    std::optional<double> expected, minimum, maximum;
    QString unit;         // the row's unit text, as the workbook writes it
    qint64 measuredAt = 0; // UTC ms; 0: not known
    // False: a row only looked at; it is no test, only an inspection.
    bool measuredRow = true;
    // What the operator looked at ("polarity", "presence", "absent", "marking"; empty: nothing),
    // whether it passed, and why not (the defect's code).
    QString inspection;
    bool inspectionPassed = true;
    QString defect;
};

// A board's result, as the journal's board table writes it.
inline constexpr const char *kCfxBoardPass = "pass";
inline constexpr const char *kCfxBoardFail = "fail";
inline constexpr const char *kCfxBoardIncomplete = "incomplete";
inline constexpr const char *kCfxBoardAbandoned = "abandoned";

struct CfxBoardResult {
    QString serial;       // empty: the unit identifier is made from the transaction
    QString operatorName;
    QString workbookName; // the workbook's file name
    QString workbookSha256;
    qint64 startedAt = 0; // UTC ms
    qint64 endedAt = 0;
    QUuid transactionId;  // one per board: WorkStarted, UnitsTested and WorkCompleted share it
    std::vector<CfxRowResult> rows;
    // The components of the board's list; 0: only the rows are known.
    int total = 0;
    // The board's result when whoever owns the board has judged it; empty: worked out by Result().
    QString result;

    // pass, fail (an NG among its results), incomplete (fewer results than components) or
    // abandoned (set by its owner: left without a save).
    QString Result() const;
    bool Passed() const { return Result() == QLatin1String(kCfxBoardPass); }
    // The board's serial, or the transaction's identifier when it has none.
    QString UnitIdentifier() const;
    // The first 12 hex digits of the workbook's SHA-256.
    QString RecipeRevision() const;
};

// The envelope's own values. TimeStamp is when the event happened, written in the station's
// offset from UTC.
struct CfxEnvelope {
    QString source;          // this station's CFX handle
    QUuid uniqueId;          // stays the message's for good, through every resend
    qint64 timeStamp = 0;    // UTC ms
    int utcOffsetSeconds = 0;
    QString target;          // a response: the requester's handle
    QString requestId;       // a response: the request's RequestID
};

inline constexpr const char *kCfxWorkStarted = "CFX.Production.WorkStarted";
inline constexpr const char *kCfxWorkCompleted = "CFX.Production.WorkCompleted";
inline constexpr const char *kCfxUnitsTested = "CFX.Production.TestAndInspection.UnitsTested";
inline constexpr const char *kCfxUnitsInspected = "CFX.Production.TestAndInspection.UnitsInspected";
inline constexpr const char *kCfxVersion = "2.1";

// The messages of a board, as the UTF-8 JSON of their envelope.
QByteArray CfxWorkStartedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope);
QByteArray CfxUnitsTestedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope);
// The rows the operator looked at, each an inspection; an NG one with its defect, the reason as
// its code. Whether a board has any: HasInspections.
QByteArray CfxUnitsInspectedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope);
bool HasInspections(const CfxBoardResult &board);
// Aborted: the board's work ended without a save (another workbook, Clear Data, the end of the run).
QByteArray CfxWorkCompletedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope, bool aborted = false);

// "2026-12-24T09:03:35.123+01:00": ISO 8601 with milliseconds and the offset.
QString CfxTimeText(qint64 utcMs, int utcOffsetSeconds);
// The namespace of a message name, which the SDK's transport sends as the message's topic:
// "CFX.Production.TestAndInspection" for UnitsTested.
QString CfxTopic(const QString &messageName);
