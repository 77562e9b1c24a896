/*
 * Serialises a board's results and an envelope into the JSON bytes of the three CFX messages. Each
 * message function creates a JsonOut, lets Envelope open the outer object and its MessageBody,
 * appends its fields in order, closes both objects and takes the bytes. JsonOut only appends and
 * remembers whether a comma is due; it does not check nesting, so callers have to balance the
 * Begin, BeginList and End calls themselves. No clock or random source is read here: the same
 * board and envelope give the same bytes.
 */
#include "cfx/cfxmessages.h"

#include <QDateTime>
#include <charconv>
#include <cmath>

namespace {
// JSON written straight into bytes, in the order the SDK's classes declare their fields (a
// reader of the SDK's own examples finds them where it expects). Enumerations are their names.
class JsonOut {
public:
    explicit JsonOut(int reserve) { m_out.reserve(reserve); }

    // Without a key the object is a list element or the outermost value; inside an object it needs
    // one.
    JsonOut &Begin(const char *key = nullptr) { return Open(key, '{'); }
    JsonOut &BeginList(const char *key) { return Open(key, '['); }
    // The closed object was itself an element of whatever encloses it, so the next sibling needs a
    // comma even if this object was empty.
    JsonOut &End() { m_out.append('}'); m_first = false; return *this; }
    JsonOut &EndList() { m_out.append(']'); m_first = false; return *this; }

    JsonOut &Text(const char *key, const QString &value)
    {
        Key(key);
        String(value);
        return *this;
    }
    // The value is written without escaping, so it must be plain ASCII without quotes or
    // backslashes. Text from the board or the settings goes through Text.
    JsonOut &Latin(const char *key, const char *value)
    {
        Key(key);
        m_out.append('"').append(value).append('"');
        return *this;
    }
    // An empty or null text is written as null, as the SDK writes an unset string.
    JsonOut &TextOrNull(const char *key, const QString &value)
    {
        return value.isEmpty() ? Null(key) : Text(key, value);
    }
    JsonOut &Null(const char *key)
    {
        Key(key);
        m_out.append("null");
        return *this;
    }
    JsonOut &Bool(const char *key, bool value)
    {
        Key(key);
        m_out.append(value ? "true" : "false");
        return *this;
    }
    JsonOut &Int(const char *key, qint64 value)
    {
        Key(key);
        m_out.append(QByteArray::number(value));
        return *this;
    }
    JsonOut &Number(const char *key, double value)
    {
        Key(key);
        Double(value);
        return *this;
    }
    // JSON has no notation for NaN or infinity, so a limit that is missing and one that is not
    // finite are both written as null.
    JsonOut &Number(const char *key, const std::optional<double> &value)
    {
        if (!value || !std::isfinite(*value))
            return Null(key);
        return Number(key, *value);
    }
    // 0 stands for an unknown time and becomes null, not a date in 1970.
    JsonOut &Time(const char *key, qint64 utcMs, int offset)
    {
        if (utcMs == 0)
            return Null(key);
        return Text(key, CfxTimeText(utcMs, offset));
    }
    JsonOut &Uuid(const char *key, const QUuid &id)
    {
        Key(key);
        m_out.append('"').append(id.toByteArray(QUuid::WithoutBraces)).append('"');
        return *this;
    }
    JsonOut &EmptyList(const char *key)
    {
        Key(key);
        m_out.append("[]");
        return *this;
    }

    // Moves the buffer out, so this is the last call on a writer.
    QByteArray Take() { return std::move(m_out); }

private:
    // The comma belongs to the enclosing container and has to be settled before m_first is set for
    // the new one. Begin(), Int("a", 1), Int("b", 2), End() gives {"a":1,"b":2}: no comma after
    // the bracket, one before "b".
    JsonOut &Open(const char *key, char bracket)
    {
        if (key)
            Key(key);
        else
            Comma();
        m_out.append(bracket);
        m_first = true;
        return *this;
    }
    void Comma()
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }
    void Key(const char *key)
    {
        Comma();
        m_out.append('"').append(key).append("\":");
    }
    void String(const QString &value)
    {
        m_out.append('"');
        const QByteArray utf8 = value.toUtf8();
        for (const char c : utf8) {
            // Plain char may be signed, and the bytes of a multi-byte UTF-8 character would then
            // be negative and fall under the 0x20 test. As unsigned values they are copied
            // unchanged.
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': m_out.append("\\\""); break;
            case '\\': m_out.append("\\\\"); break;
            case '\n': m_out.append("\\n"); break;
            case '\r': m_out.append("\\r"); break;
            case '\t': m_out.append("\\t"); break;
            case '\b': m_out.append("\\b"); break;
            case '\f': m_out.append("\\f"); break;
            default:
                if (u < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    m_out.append("\\u00").append(hex[u >> 4]).append(hex[u & 15]);
                } else {
                    m_out.append(c);
                }
            }
        }
        m_out.append('"');
    }
    void Double(double value)
    {
        if (!std::isfinite(value)) {
            m_out.append("null");
            return;
        }
        // The shortest text that reads back as the same double; integral values keep ".0" as the
        // SDK's serializer writes them (28300.0).
        char buffer[64];
        // The shortest form of a double takes at most 24 characters, so the buffer cannot overflow
        // and the error code needs no check. Unlike printf, to_chars ignores the locale, so the
        // decimal sign stays a point.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        const int n = static_cast<int>(result.ptr - buffer);
        m_out.append(buffer, n);
        bool plain = true;
        // Only a text of bare digits, with or without a sign, gets the suffix: 5 becomes 5.0,
        // while 0.47 and 1e+22 stay as they are.
        for (int i = 0; i < n; ++i)
            plain = plain && buffer[i] != '.' && buffer[i] != 'e' && buffer[i] != 'E';
        if (plain)
            m_out.append(".0");
    }

    QByteArray m_out;
    bool m_first = true;
};

const char *ResultName(bool passed) { return passed ? "Passed" : "Failed"; }

// Returns with two objects open, the envelope and its MessageBody, so every caller ends with two
// End() calls of its own.
void Envelope(JsonOut &json, const char *name, const CfxEnvelope &e)
{
    json.Begin()
        .Latin("MessageName", name)
        .Latin("Version", kCfxVersion)
        .Time("TimeStamp", e.timeStamp, e.utcOffsetSeconds)
        .Uuid("UniqueID", e.uniqueId)
        .Text("Source", e.source)
        .Null("Target")
        .Null("RequestID")
        .Begin("MessageBody");
}

// One board is one unit at position 1.
void Units(JsonOut &json, const CfxBoardResult &board, const char *status)
{
    // Expects an open object and leaves it open, with UnitCount and Units added as two of its
    // fields.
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
    // A version 5 UUID is a hash of namespace and name, here the transaction and a text such as
    // "test:0" or "measurement:0". The kind keeps a row's test and its measurement apart. The
    // index is the row's position, so a changed row order changes the identifiers.
    return QUuid::createUuidV5(board.transactionId, QByteArray(kind) + ':' + QByteArray::number(qulonglong(index)));
}
}

bool CfxBoardResult::Passed() const
{
    // One failed row fails the board; a board without rows passes.
    for (const CfxRowResult &row : rows) {
        if (!row.passed)
            return false;
    }
    return true;
}

QString CfxBoardResult::UnitIdentifier() const
{
    return serial.isEmpty() ? transactionId.toString(QUuid::WithoutBraces) : serial;
}

// An empty hash gives an empty revision, which the messages write as null.
QString CfxBoardResult::RecipeRevision() const { return workbookSha256.left(12).toLower(); }

QString CfxTimeText(qint64 utcMs, int utcOffsetSeconds)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, utcOffsetSeconds);
    // The sign is written separately, so hours and minutes come from the absolute value: -12600
    // seconds are 210 minutes, written as -03:30.
    const int offset = std::abs(utcOffsetSeconds) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(offset / 60, 2, 10, QLatin1Char('0'))
              .arg(offset % 60, 2, 10, QLatin1Char('0'));
}

// Section -2 is the last but one, so just the final part is dropped: "CFX.Production.WorkStarted"
// gives "CFX.Production".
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
    // An aborted board also gets its status from the rows measured so far; the abort itself shows
    // only in Result.
    Units(json, board, board.Passed() ? "Pass" : "Fail");
    json.Null("PerformanceImpacts").End().End();
    return json.Take();
}

QByteArray CfxUnitsTestedMessage(const CfxBoardResult &board, const CfxEnvelope &envelope)
{
    const int offset = envelope.utcOffsetSeconds;
    // A guess at the size that saves reallocations: 100 rows reserve 91,024 bytes. A longer
    // message still fits, because the buffer grows.
    JsonOut json(1024 + static_cast<int>(board.rows.size()) * 900);
    Envelope(json, kCfxUnitsTested, envelope);
    // JSON keys are case-sensitive: this message spells the key TransactionId, the other two
    // TransactionID.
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
        .Latin("OverallResult", ResultName(board.Passed()))
        .BeginList("Tests");
    for (size_t i = 0; i < board.rows.size(); ++i) {
        const CfxRowResult &row = board.rows[i];
        const char *result = ResultName(row.passed);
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
        // The test object is still open here; this End() closes it before the next row, as the
        // last End() of the loop does for a numeric row.
        if (!row.numeric || !std::isfinite(row.measured)) {
            json.EmptyList("Measurements").End();
            continue;
        }
        const QString unit = row.unit;
        // Uses the same condition as Number, so a limit written as null has a null unit too.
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
    // Closes, from the inside out, Tests, the tested unit, TestedUnits, MessageBody and the
    // envelope.
    json.EndList().End().EndList().End().End();
    return json.Take();
}
