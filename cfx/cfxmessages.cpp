/*
 * Builds the JSON of a board's work, test and inspection messages from plain values, keeping no
 * state between calls. Each builder opens the envelope, which leaves two braces open, writes the
 * body's fields in a fixed order, closes both and takes the bytes. The unit identifier, recipe
 * revision and verdict come from the methods of CfxBoardResult, so the messages of one board agree
 * on them. Identifiers of tests, measurements, inspections and defects are derived from the
 * transaction and the row's index.
 */
#include "cfx/cfxmessages.h"

#include <QDateTime>
#include <charconv>
#include <cmath>

#include "cfx/cfxjson.h"

namespace {
const char *ResultName(bool passed) { return passed ? "Passed" : "Failed"; }

void Envelope(JsonOut &json, const char *name, const CfxEnvelope &e) { CfxOpenEnvelope(json, name, e); }

// Incomplete and abandoned both end up in the last return, as does a result text not known here.
const char *TestResultName(const QString &result)
{
    if (result == QLatin1String(kCfxBoardPass))
        return "Passed";
    if (result == QLatin1String(kCfxBoardFail))
        return "Failed";
    // Not every component was measured: the unit's test did not run to its end.
    return "Aborted";
}

// One board is one unit at position 1.
void Units(JsonOut &json, const CfxBoardResult &board, const char *status)
{
    // UnitCount must match the list below, which holds one unit. The status is the caller's,
    // because the start and the end of the work judge it differently.
    json.Int("UnitCount", 1)
        .BeginList("Units")
        .Begin()
        .Text("UnitIdentifier", board.UnitIdentifier())
        .Int("PositionNumber", 1)
        .Null("PositionName")
        .Number("X", 0.0)
        .Number("Y", 0.0)
        .Null("Z")
        .Number("Rotation", 0.0)
        .Bool("FlipX", false)
        .Bool("FlipY", false)
        .Latin("Status", status)
        .End()
        .EndList();
}

// Stable identifiers of a board's tests and measurements: the same board gives the same texts.
QUuid Derived(const CfxBoardResult &board, const char *kind, size_t index)
{
    // The hashed name is the kind and the index, such as "test:3" or "measurement:3", so the kinds
    // of one row do not collide. The index is the row's place in board.rows: reordering the rows
    // between two builds would change the identifiers.
    return QUuid::createUuidV5(board.transactionId, QByteArray(kind) + ':' + QByteArray::number(qulonglong(index)));
}
}

void CfxOpenEnvelope(JsonOut &json, const char *name, const CfxEnvelope &e)
{
    // Latin copies its text without escaping, which suits the constant names and version; the
    // source and the two fields after it go through the escaping writer. A timeStamp of 0 is
    // written as null, and so are Target and RequestID when the envelope leaves them empty.
    json.Begin()
        .Latin("MessageName", name)
        .Latin("Version", kCfxVersion)
        .Time("TimeStamp", e.timeStamp, e.utcOffsetSeconds)
        .Uuid("UniqueID", e.uniqueId)
        .Text("Source", e.source)
        .TextOrNull("Target", e.target)
        .TextOrNull("RequestID", e.requestId)
        .Begin("MessageBody");
}

QString CfxBoardResult::Result() const
{
    // A verdict set by the owner wins over the rows; this is how an abandoned board keeps its
    // result.
    if (!result.isEmpty())
        return result;
    // A failed row is looked for before missing ones, so 8 rows with one failure out of 10
    // components give fail, not incomplete.
    for (const CfxRowResult &row : rows) {
        if (!row.passed)
            return QLatin1String(kCfxBoardFail);
    }
    // With 8 passed rows and a total of 10 the board is incomplete. A total of 0 is not above the
    // row count, so then the rows alone decide. The cast keeps the comparison signed.
    if (total > static_cast<int>(rows.size()))
        return QLatin1String(kCfxBoardIncomplete);
    return QLatin1String(kCfxBoardPass);
}

QString CfxBoardResult::UnitIdentifier() const
{
    // The transaction stands in for a missing serial, so boards without one stay distinct and each
    // keeps the same name from its start to its end.
    return serial.isEmpty() ? transactionId.toString(QUuid::WithoutBraces) : serial;
}

// An empty hash stays empty here, and the builders then write the revision as null.
QString CfxBoardResult::RecipeRevision() const { return workbookSha256.left(12).toLower(); }

QString CfxTimeText(qint64 utcMs, int utcOffsetSeconds)
{
    // The clock time is shifted by the same offset that the suffix states, so both together still
    // name the instant utcMs.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, utcOffsetSeconds);
    // The sign is taken off first so that hours and minutes divide cleanly: -12600 seconds become
    // 210 minutes, then 3 and 30, written "-03:30". Seconds beyond a whole minute are dropped.
    const int offset = std::abs(utcOffsetSeconds) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(offset / 60, 2, 10, QLatin1Char('0'))
              .arg(offset % 60, 2, 10, QLatin1Char('0'));
}

// Cuts the last dotted part: "CFX.Heartbeat" gives "CFX".
QString CfxTopic(const QString &messageName) { return messageName.section(QLatin1Char('.'), 0, -2); }

QByteArray CfxWorkStartedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope)
{
    JsonOut json(1024);
    Envelope(json, kCfxWorkStarted, envelope);
    json.TextOrNull("PrimaryIdentifier", board.UnitIdentifier())
        .Null("HermesIdentifier")
        .Uuid("TransactionID", board.transactionId)
        .Null("Lane");
    // Nothing is known of the board's result yet: the SDK's default status.
    Units(json, board, "Pass");
    // The two End calls close the message body and then the envelope that Envelope opened.
    json.TextOrNull("RecipeName", board.workbookName)
        .TextOrNull("Revision", board.RecipeRevision())
        .Null("WorkOrderIdentifier")
        .End()
        .End();
    return json.Take();
}

QByteArray CfxWorkCompletedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope, bool aborted)
{
    JsonOut json(1024);
    Envelope(json, kCfxWorkCompleted, envelope);
    json.Uuid("TransactionID", board.transactionId)
        // The work was done, whatever the board's verdict: that is in the unit's status.
        .Latin("Result", aborted ? "Aborted" : "Completed")
        .TextOrNull("PrimaryIdentifier", board.UnitIdentifier())
        .Null("HermesIdentifier");
    // Passed() holds for the pass verdict alone, so an incomplete or abandoned board is reported
    // as "Fail" here, separately from the Completed or Aborted of the work.
    Units(json, board, board.Passed() ? "Pass" : "Fail");
    json.Null("PerformanceImpacts").End().End();
    return json.Take();
}

QByteArray CfxUnitsTestedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope)
{
    const int offset = envelope.utcOffsetSeconds;
    // Only a reservation that grows with the rows to spare reallocations; longer text still fits,
    // as the byte array expands.
    JsonOut json(1024 + static_cast<int>(board.rows.size()) * 900);
    Envelope(json, kCfxUnitsTested, envelope);
    // The key is spelled TransactionId here but TransactionID in the work messages. JSON keys are
    // case-sensitive, so keep each spelling.
    json.Uuid("TransactionId", board.transactionId)
        .Latin("TestMethod", "Human")
        .Begin("Tester")
        .TextOrNull("OperatorIdentifier", board.operatorName)
        .Latin("ActorType", "Human")
        .Null("LastName")
        .Null("FirstName")
        .TextOrNull("LoginName", board.operatorName)
        .End()
        .TextOrNull("RecipeName", board.workbookName)
        .TextOrNull("RecipeRevision", board.RecipeRevision())
        .Begin("SamplingInformation")
        .Latin("SamplingMethod", "NoSampling")
        .Null("LotSize")
        .Null("SampleSize")
        .End()
        .BeginList("TestedUnits")
        .Begin()
        .Text("UnitIdentifier", board.UnitIdentifier())
        .Int("UnitPositionNumber", 1)
        .Latin("OverallResult", TestResultName(board.Result()))
        .BeginList("Tests");
    // The index also counts skipped rows, so a test's identifier depends on the row's place in the
    // board and not on how many tests came before it.
    for (size_t i = 0; i < board.rows.size(); ++i) {
        const CfxRowResult &row = board.rows[i];
        // A row only looked at goes out as an inspection.
        if (!row.measuredRow)
            continue;
        const char *result = ResultName(row.passed);
        // Only one time is known per row, so start and end are equal; a measuredAt of 0 makes both
        // null.
        json.Begin()
            .Uuid("UniqueIdentifier", Derived(board, "test", i))
            .Text("TestName", row.location)
            .Time("TestStartTime", row.measuredAt, offset)
            .Time("TestEndTime", row.measuredAt, offset)
            .EmptyList("TestConditions")
            .Null("TestProcedure")
            .Null("Comments")
            .Latin("Result", result)
            .Null("Error")
            .EmptyList("SymptomsFound")
            .EmptyList("DefectsFound");
        // A row compared as text, or one whose value is infinite or NaN, remains a test with its
        // verdict but has no measurement. The End here closes the test, so the loop must continue
        // at once.
        if (!row.numeric || !std::isfinite(row.measured)) {
            json.EmptyList("Measurements").End();
            continue;
        }
        const QString unit = row.unit;
        // Gives a limit its unit only when the limit itself is written as a number, by the same
        // check as JsonOut::Number. With an expected value but no maximum, the maximum and its
        // units are both null.
        auto unitOf = [&](const std::optional<double> &v) { return v && std::isfinite(*v) ? unit : QString(); };
        json.BeginList("Measurements")
            .Begin()
            // The list holds the SDK's abstract measurement: its readers need the concrete type.
            .Latin("$type", "CFX.Structures.NumericMeasurement, CFX")
            .Begin("MeasuredValue")
            .Number("Value", row.measured)
            .TextOrNull("ValueUnits", unit)
            .Number("ExpectedValue", row.expected)
            .TextOrNull("ExpectedValueUnits", unitOf(row.expected))
            .Number("MinimumAcceptableValue", row.minimum)
            .TextOrNull("MinimumAcceptableValueUnits", unitOf(row.minimum))
            .Number("MaximumAcceptableValue", row.maximum)
            .TextOrNull("MaximumAcceptableValueUnits", unitOf(row.maximum))
            .End()
            .Uuid("UniqueIdentifier", Derived(board, "measurement", i))
            .Text("MeasurementName", row.location)
            .Time("TimeRecorded", row.measuredAt, offset)
            .Int("Sequence", 0)
            .Latin("Result", result)
            .Text("CRDs", row.location)
            .End()
            .EndList()
            .End();
    }
    // Closes, in this order, the Tests list, the unit, the TestedUnits list, the body and the
    // envelope.
    json.EndList().End().EndList().End().End();
    return json.Take();
}

bool HasInspections(const CfxBoardResult &board)
{
    // Uses the same condition by which CfxUnitsInspectedMessage skips rows: when this is false,
    // that message would have an empty Inspections list.
    for (const CfxRowResult &row : board.rows)
        if (!row.inspection.isEmpty())
            return true;
    return false;
}

QByteArray CfxUnitsInspectedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope)
{
    const int offset = envelope.utcOffsetSeconds;
    // The overall verdict looks at inspections alone. A row that failed its measurement but passed
    // its inspection does not fail the unit here, and rows without an inspection are left out.
    bool passed = true;
    for (const CfxRowResult &row : board.rows)
        passed = passed && (row.inspection.isEmpty() || row.inspectionPassed);
    JsonOut json(1024 + static_cast<int>(board.rows.size()) * 700);
    Envelope(json, kCfxUnitsInspected, envelope);
    json.Uuid("TransactionId", board.transactionId)
        .Latin("InspectionMethod", "Human")
        .Begin("SamplingInformation")
        .Latin("SamplingMethod", "NoSampling")
        .Null("LotSize")
        .Null("SampleSize")
        .End()
        .Begin("Inspector")
        .TextOrNull("OperatorIdentifier", board.operatorName)
        .Latin("ActorType", "Human")
        .Null("LastName")
        .Null("FirstName")
        .TextOrNull("LoginName", board.operatorName)
        .End()
        .TextOrNull("RecipeName", board.workbookName)
        .TextOrNull("RecipeRevision", board.RecipeRevision())
        .BeginList("InspectedUnits")
        .Begin()
        .Text("UnitIdentifier", board.UnitIdentifier())
        .Int("UnitPositionNumber", 1)
        .Latin("OverallResult", ResultName(passed))
        .BeginList("Inspections");
    for (size_t i = 0; i < board.rows.size(); ++i) {
        const CfxRowResult &row = board.rows[i];
        // Being measured plays no part here: a row both measured and looked at appears in this
        // message and in UnitsTested.
        if (row.inspection.isEmpty())
            continue;
        // The name joins the place and what was looked at: location "R12" with inspection
        // "polarity" gives "R12 polarity".
        json.Begin()
            .Uuid("UniqueIdentifier", Derived(board, "inspection", i))
            .Text("InspectionName", row.location + QLatin1Char(' ') + row.inspection)
            .Time("InspectionStartTime", row.measuredAt, offset)
            .Time("InspectionEndTime", row.measuredAt, offset)
            .Null("TestProcedure")
            .Null("Comments")
            .Latin("Result", ResultName(row.inspectionPassed))
            .Null("Error");
        if (row.inspectionPassed) {
            json.EmptyList("DefectsFound");
        } else {
            // The reason's code ("reversed", "other"); the operator's own words of "other" in the
            // description.
            const QString code = row.defect.section(QLatin1Char(':'), 0, 0).trimmed();
            // A defect of "other: bent pin" gives the code "other" and keeps the whole text as
            // description; an empty defect gives the code "other" and a null description. One
            // failed row makes one defect, so the row's index is enough for its identifier.
            json.BeginList("DefectsFound")
                .Begin()
                .Uuid("UniqueIdentifier", Derived(board, "defect", i))
                .Text("DefectCode", code.isEmpty() ? QStringLiteral("other") : code)
                .Text("DefectCategory", row.inspection)
                .TextOrNull("Description", row.defect)
                .Null("Comments")
                .Begin("ComponentOfInterest")
                .Text("ReferenceDesignator", row.location)
                .Null("UnitPosition")
                .Null("PartNumber")
                .End()
                .Null("RegionOfInterest")
                .EmptyList("DefectImages")
                .Int("Priority", 1)
                .Number("ConfidenceLevel", 100.0)
                .EmptyList("RelatedMeasurements")
                .EmptyList("RelatedSymptoms")
                .End()
                .EndList();
        }
        // Shared by both branches: each leaves the inspection object open after DefectsFound, and
        // the End here closes it.
        json.Null("Symptoms").EmptyList("Measurements").End();
    }
    json.EndList().End().EndList().End().End();
    return json.Take();
}
