/*
 * Turns judged component rows into CFX test results, and a board's start, save or abort into
 * messages ready for the outbox. Each message gets an envelope of its own, its body is built from
 * that envelope at once, and the outbox entry repeats the envelope's identifier and time. The
 * caller supplies the time and the handle, and no state is kept between calls.
 */
#include "cfx/cfxboard.h"

#include <QDateTime>
#include <cmath>

#include "judge/judgement.h"
#include "judge/textnumber.h"
#include "judge/units.h"
#include "table/componenttable.h"
#include "visual/checkkind.h"

namespace {
// Blank text and text that gives no finite number both mean that there is no limit, so neither
// turns into a limit of zero.
std::optional<double> Limit(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const double v = TextToNumber(text);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// The typed value in the row's unit: as typed when the units agree or cannot be compared.
double InRowUnit(const ComponentRow &row)
{
    const double typed = TextToNumber(row.actValue);
    if (row.actUnit.isEmpty() || row.actUnit == row.unit)
        return typed;
    const std::optional<UnitInfo> from = ParseUnit(row.actUnit);
    const std::optional<ExactDecimal> value = ParseExactDecimal(row.actValue.trimmed());
    if (!from || !value || !ParseUnit(row.unit))
        return typed;
    // Adding the exponents scales the value without floating-point rounding: 4.7 as mantissa 47
    // and exponent -1, with a unit exponent of 3, becomes 47 and 2.
    const ExactDecimal si{value->mantissa, value->exponent + from->exponent};
    const UnitConversion converted = ConvertToUnit(si, from->quantity, row.unit);
    if (converted.fault != UnitConversion::Fault::None)
        return typed;
    return TextToNumber(converted.text);
}

// Completed and Aborted fix the last argument, so that both fit the two-parameter builder that
// Message takes.
QByteArray Completed(const CfxBoardResult &board, const CfxEnvelope &envelope)
{
    return CfxWorkCompletedMessage(board, envelope, false);
}

QByteArray Aborted(const CfxBoardResult &board, const CfxEnvelope &envelope)
{
    return CfxWorkCompletedMessage(board, envelope, true);
}

OutboxMessage Message(const char *name, QByteArray (*build)(const CfxBoardResult &, const CfxEnvelope &),
                      const CfxBoardResult &board, const QString &handle, qint64 at)
{
    // The lambda refers to board and build, which is enough because CfxOutboxMessage calls it
    // before returning.
    return CfxOutboxMessage(name, handle, at, [&](const CfxEnvelope &e) { return build(board, e); });
}
}

CfxEnvelope CfxNewEnvelope(const QString &handle, qint64 at)
{
    CfxEnvelope envelope;
    envelope.source = handle;
    envelope.uniqueId = QUuid::createUuid();
    envelope.timeStamp = at;
    // The offset in force at that moment, not now, so a time from before a clock change keeps its
    // own offset.
    envelope.utcOffsetSeconds = QDateTime::fromMSecsSinceEpoch(at).offsetFromUtc();
    return envelope;
}

OutboxMessage CfxOutboxMessage(const char *name, const QString &handle, qint64 at,
                               const std::function<QByteArray(const CfxEnvelope &)> &build)
{
    const CfxEnvelope envelope = CfxNewEnvelope(handle, at);
    OutboxMessage m;
    m.uniqueId = envelope.uniqueId.toString(QUuid::WithoutBraces);
    m.name = QLatin1String(name);
    m.body = build(envelope);
    m.createdAt = at;
    return m;
}

std::optional<CfxRowResult> CfxRowFrom(const ComponentRow &row, qint64 measuredAt)
{
    // A row without a final verdict yields no result, so it cannot be reported as failed.
    if (row.result != kVerdictOk && row.result != kVerdictNg)
        return std::nullopt;
    CfxRowResult r;
    r.location = row.loc;
    r.passed = row.result == kVerdictOk;
    r.measuredAt = measuredAt;
    r.unit = row.unit;
    const CheckKind kind = RowCheckKind(row.check);
    if (kind.IsVisual() && !row.looked.isEmpty()) {
        // Only the visual part of the check is named here; a measured part is reported through the
        // fields below.
        r.inspection = CheckKind{false, kind.visual}.Text();
        r.inspectionPassed = row.looked == kVerdictOk;
        r.defect = row.reason;
    }
    r.measuredRow = kind.value;
    if (!kind.value) {
        r.numeric = false;
        return r;
    }
    // The judgement compares a row without a unit by text.
    r.numeric = !(row.unit.isEmpty() && !row.actValue.isEmpty());
    // A row with neither unit nor value passes this test, so the finite check on the measured
    // value decides.
    if (r.numeric) {
        r.measured = InRowUnit(row);
        r.numeric = std::isfinite(r.measured);
        r.expected = Limit(row.stdValue);
        r.minimum = Limit(row.minValue);
        r.maximum = Limit(row.maxValue);
    }
    return r;
}

std::vector<OutboxMessage> CfxStartMessages(const CfxBoardResult &board, const QString &handle, qint64 at)
{
    return {Message(kCfxWorkStarted, CfxWorkStartedMessage, board, handle, at)};
}

std::vector<OutboxMessage> CfxSaveMessages(const CfxBoardResult &board, const QString &handle, qint64 at)
{
    // The test results (and what was looked at) before the end of the work they belong to.
    std::vector<OutboxMessage> messages{Message(kCfxUnitsTested, CfxUnitsTestedMessage, board, handle, at)};
    // A save therefore gives two or three messages, in sending order and all with the same time.
    if (HasInspections(board))
        messages.push_back(Message(kCfxUnitsInspected, CfxUnitsInspectedMessage, board, handle, at));
    messages.push_back(Message(kCfxWorkCompleted, Completed, board, handle, at));
    return messages;
}

std::vector<OutboxMessage> CfxAbortMessages(const CfxBoardResult &board, const QString &handle, qint64 at)
{
    return {Message(kCfxWorkCompleted, Aborted, board, handle, at)};
}
