/*
 * Builds small board results by hand, turns them into CFX messages and checks the JSON that comes
 * out. A board and an envelope go into a message builder, and the returned bytes are compared with
 * golden files, checked by CfxSchema, or parsed and read field by field. Further tests start one
 * step earlier, where table rows become row results, and one step later, where start, save and
 * abort yield outbox messages. The helpers fix the identifiers, times and offset, so the expected
 * texts are the same on every run. The tests index rows by position, so the order of rows in the
 * sample board matters.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <cmath>

#include "cfx/cfxboard.h"
#include "cfx/cfxmessages.h"
#include "cfxschema.h"
#include "table/componenttable.h"

namespace {
// Milliseconds since the epoch. Tests add small offsets to it: kStart + 1500 is 09:00:01.500 UTC,
// which an offset of 3600 seconds turns into 10:00:01.500+01:00.
constexpr qint64 kStart = 1798102800000LL;  // 2026-12-24 09:00:00 UTC

// A board of three results: a resistor in its limits, a capacitor out of them, a part compared
// as text.
CfxBoardResult SmallBoard()
{
    // R21 and C3 leave numeric unset and rely on its default to be sent with a measurement; J1 has
    // to switch it off.
    CfxBoardResult b;
    b.serial = QStringLiteral("PCB-0042");
    b.operatorName = QStringLiteral("mei.lin");
    b.workbookName = QStringLiteral("panel-a.xls");
    // Written in capitals on purpose for the checks: RecipeRevision is expected as the first
    // twelve digits in lower case, 9f86d081884c.
    b.workbookSha256 = QStringLiteral("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
    b.startedAt = kStart;
    b.endedAt = kStart + 60000;
    // Fixed instead of generated, because it appears in the messages and also stands in as the
    // unit's identifier when the serial is empty. A random one would never match the golden files.
    b.transactionId = QUuid::fromString(QStringLiteral("2c24590d-39c5-4039-96a5-91900cecedfa"));
    CfxRowResult r21;
    r21.location = QStringLiteral("R21");
    r21.passed = true;
    r21.measured = 28.3;
    r21.expected = 28.2;
    r21.minimum = 28.0;
    r21.maximum = 28.4;
    r21.unit = QStringLiteral("kohm");
    r21.measuredAt = kStart + 1500;
    CfxRowResult c3;
    c3.location = QStringLiteral("C3");
    c3.passed = false;
    c3.measured = 120;
    c3.expected = 100;
    c3.minimum = 90;
    c3.maximum = 110;
    c3.unit = QStringLiteral("nF");
    c3.measuredAt = kStart + 4000;
    CfxRowResult j1;
    j1.location = QStringLiteral("J1");
    j1.passed = true;
    j1.numeric = false;
    j1.measuredAt = kStart + 7000;
    // Tests reach these by index: 0 is R21, 1 is C3, the one failure, and 2 is J1. A new row
    // belongs at the end, and the golden files and the expected count of tests change with it.
    b.rows = {r21, c3, j1};
    return b;
}

// The id must be a well-formed UUID text, since QUuid::fromString turns anything else into the
// null UUID without an error. The offset is set to one hour here, so the expected stamps do not
// depend on the time zone of the machine.
CfxEnvelope Envelope(const char *id, qint64 at)
{
    CfxEnvelope e;
    e.source = QStringLiteral("ketrin.line-3");
    e.uniqueId = QUuid::fromString(QLatin1String(id));
    e.timeStamp = at;
    e.utcOffsetSeconds = 3600;
    return e;
}

// KETRIN_CFX_DATA has to be a string literal macro, as it is joined to the slash at compile time.
// The open is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value; after a failed open the result is an empty text.
QByteArray Golden(const char *name)
{
    QFile f(QStringLiteral(KETRIN_CFX_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    // The files are indented for reading; the messages are compact.
    return QJsonDocument::fromJson(f.readAll()).toJson(QJsonDocument::Compact);
}

// Passing both sides through QJsonDocument removes differences of key order, spacing and number
// style. Text that does not parse becomes empty, so a malformed message fails against a golden
// file that has content.
QByteArray Compact(const QByteArray &json) { return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact); }

// A message that does not parse, or has no body, gives an empty object. Lookups then return empty
// texts and zeros, so checks that expect something empty prove little unless a filled field is
// checked as well.
QJsonObject Body(const QByteArray &json) { return QJsonDocument::fromJson(json).object().value("MessageBody").toObject(); }

// The SDK's field order is kept: the compact golden text (QJsonDocument sorts keys) is compared
// for the content, and the raw text for the order of the envelope.
TEST(CfxMessages, TheBoardsThreeMessagesAreTheGoldenOnes)
{
    const CfxBoardResult board = SmallBoard();
    // WorkStarted is stamped at the first measurement, 1.5 seconds after the start, while the
    // other two carry the board's end at 60 seconds. The golden files hold these same identifiers
    // and times.
    const QByteArray started = CfxWorkStartedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart + 1500));
    const QByteArray tested = CfxUnitsTestedMessage(board, Envelope("0b0c2d47-8e26-4f6f-a1a8-6c3f2d9b1e01", kStart + 60000));
    const QByteArray completed = CfxWorkCompletedMessage(board, Envelope("5d1f0e3a-7b7c-4a3e-9f0b-3c1d2e4f5a6b", kStart + 60000));
    EXPECT_EQ(Compact(started), Golden("workstarted.json")) << started.toStdString();
    EXPECT_EQ(Compact(tested), Golden("unitstested.json")) << tested.toStdString();
    EXPECT_EQ(Compact(completed), Golden("workcompleted.json")) << completed.toStdString();
    // Compares the raw bytes, because Compact would sort the keys and hide a changed order. Target
    // and RequestID are not set by Envelope and must still be written, as null.
    EXPECT_TRUE(started.startsWith("{\"MessageName\":\"CFX.Production.WorkStarted\",\"Version\":\"2.1\",\"TimeStamp\":"
                                   "\"2026-12-24T10:00:01.500+01:00\",\"UniqueID\":\"f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f\","
                                   "\"Source\":\"ketrin.line-3\",\"Target\":null,\"RequestID\":null,\"MessageBody\":{"))
        << started.toStdString();
    // The same board gives the same identifiers of its tests and measurements.
    EXPECT_EQ(tested, CfxUnitsTestedMessage(board, Envelope("0b0c2d47-8e26-4f6f-a1a8-6c3f2d9b1e01", kStart + 60000)));
}

TEST(CfxMessages, EveryMessageHasTheSdksRequiredFieldsAndNoOther)
{
    const CfxSchema schema;
    ASSERT_TRUE(schema.Loaded());
    CfxBoardResult board = SmallBoard();
    // The variants build on each other: 0 is the full board, 1 loses serial, operator and hash,
    // and 2 loses its rows as well, so the last one is the barest board.
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 1) {
            board.serial.clear();        // a generated identifier
            board.operatorName.clear();  // no operator known
            board.workbookSha256.clear();
        }
        if (variant == 2)
            board.rows.clear();  // a board saved without a single measured row
        // One envelope serves all four messages, since the schema check looks at one message at a
        // time and does not compare identifiers between them.
        const CfxEnvelope e = Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart);
        for (const QByteArray &m : {CfxWorkStartedMessage(board, e), CfxUnitsTestedMessage(board, e),
                                    CfxWorkCompletedMessage(board, e), CfxWorkCompletedMessage(board, e, true)})
            EXPECT_EQ(schema.Check(m), QStringList()) << "variant " << variant << ": " << m.toStdString();
    }
    // The checker itself finds a misspelt field, a wrong enumeration text and a missing field.
    QByteArray bad = CfxUnitsTestedMessage(SmallBoard(), Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart));
    // The quotes are part of the patterns, so whole names and values are replaced, at each place
    // they occur. Renaming a key is expected to give two faults, the old name missing and the new
    // one unknown. R21 passed, so the wrong result text turns up at Tests[0].
    bad.replace("\"TransactionId\"", "\"TransactionID\"").replace("\"Passed\"", "\"Pass\"").replace("\"CRDs\":", "\"CRD\":");
    const QStringList faults = schema.Check(bad);
    EXPECT_TRUE(faults.contains("$.MessageBody.TransactionId: missing")) << faults.join("\n").toStdString();
    EXPECT_TRUE(faults.contains("$.MessageBody.TransactionID: not a field of CFX.Production.TestAndInspection.UnitsTested"));
    EXPECT_TRUE(faults.contains("$.MessageBody.TestedUnits[0].Tests[0].Result: not enum:Passed,Failed,Error,Aborted,Skipped: [\"Pass\"]"))
        << faults.join("\n").toStdString();
    EXPECT_TRUE(faults.contains("$.MessageBody.TestedUnits[0].Tests[0].Measurements[0].CRDs: missing"));
}

TEST(CfxMessages, UnitsTestedCarriesEveryRowAsATest)
{
    CfxBoardResult board = SmallBoard();
    const QJsonObject body = Body(CfxUnitsTestedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart)));
    EXPECT_EQ(body["TransactionId"].toString(), "2c24590d-39c5-4039-96a5-91900cecedfa");
    EXPECT_EQ(body["TestMethod"].toString(), "Human");
    EXPECT_EQ(body["Tester"].toObject()["OperatorIdentifier"].toString(), "mei.lin");
    EXPECT_EQ(body["RecipeName"].toString(), "panel-a.xls");
    // The first twelve digits of the workbook's hash in lower case, not the whole hash.
    EXPECT_EQ(body["RecipeRevision"].toString(), "9f86d081884c");
    const QJsonObject unit = body["TestedUnits"].toArray().at(0).toObject();
    EXPECT_EQ(body["TestedUnits"].toArray().size(), 1);
    EXPECT_EQ(unit["UnitIdentifier"].toString(), "PCB-0042");
    EXPECT_EQ(unit["UnitPositionNumber"].toInt(), 1);
    // One failed row is enough: R21 and J1 passed, C3 did not.
    EXPECT_EQ(unit["OverallResult"].toString(), "Failed");
    const QJsonArray tests = unit["Tests"].toArray();
    // Has to stop the test on a wrong count, because the lines below read the tests by index.
    ASSERT_EQ(tests.size(), 3);
    const QJsonObject m = tests.at(1).toObject()["Measurements"].toArray().at(0).toObject();
    EXPECT_EQ(tests.at(1).toObject()["TestName"].toString(), "C3");
    EXPECT_EQ(tests.at(1).toObject()["Result"].toString(), "Failed");
    EXPECT_EQ(m["CRDs"].toString(), "C3");
    EXPECT_EQ(m["Result"].toString(), "Failed");
    const QJsonObject v = m["MeasuredValue"].toObject();
    EXPECT_EQ(v["Value"].toDouble(), 120.0);
    EXPECT_EQ(v["ExpectedValue"].toDouble(), 100.0);
    EXPECT_EQ(v["MinimumAcceptableValue"].toDouble(), 90.0);
    EXPECT_EQ(v["MaximumAcceptableValue"].toDouble(), 110.0);
    // The row has a single unit, and it is repeated beside the measured value and each of the
    // three limits.
    for (const char *key : {"ValueUnits", "ExpectedValueUnits", "MinimumAcceptableValueUnits", "MaximumAcceptableValueUnits"})
        EXPECT_EQ(v[key].toString(), "nF") << key;
    // The row compared as text: a test, no measurement.
    EXPECT_EQ(tests.at(2).toObject()["TestName"].toString(), "J1");
    EXPECT_EQ(tests.at(2).toObject()["Result"].toString(), "Passed");
    EXPECT_TRUE(tests.at(2).toObject()["Measurements"].toArray().isEmpty());

    // Every row passed: the board passed; no serial: the transaction names the unit.
    board.rows.erase(board.rows.begin() + 1);
    // The row just erased was C3, which leaves R21 and J1, both passed. With the serial empty, the
    // transaction's UUID is expected as the unit's name in UnitsTested and in WorkCompleted alike,
    // so the two still refer to the same unit.
    board.serial.clear();
    const QJsonObject passed = Body(CfxUnitsTestedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart)));
    const QJsonObject unit2 = passed["TestedUnits"].toArray().at(0).toObject();
    EXPECT_EQ(unit2["OverallResult"].toString(), "Passed");
    EXPECT_EQ(unit2["UnitIdentifier"].toString(), "2c24590d-39c5-4039-96a5-91900cecedfa");
    const QJsonObject done = Body(CfxWorkCompletedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart)));
    EXPECT_EQ(done["PrimaryIdentifier"].toString(), "2c24590d-39c5-4039-96a5-91900cecedfa");
    // WorkCompleted writes the unit's status as Pass, whereas a test's result is written as
    // Passed; the two enumerations must not be mixed.
    EXPECT_EQ(done["Units"].toArray().at(0).toObject()["Status"].toString(), "Pass");
    EXPECT_EQ(done["Result"].toString(), "Completed");
    // Same board, same rows: the last argument alone turns Completed into Aborted, so the caller
    // decides how the work ended.
    const QJsonObject aborted = Body(CfxWorkCompletedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart), true));
    EXPECT_EQ(aborted["Result"].toString(), "Aborted");
}

TEST(CfxMessages, TextsOfAnyKindReadBackUnchanged)
{
    // Holds what JSON must escape (quote, backslash, newline, tab, a control character) together
    // with multi-byte UTF-8 and a character beyond 16 bits, which QString keeps as a surrogate
    // pair. The slash after \x01 also ends that escape, as a hex digit there would be read as part
    // of it.
    const QString awkward = QString::fromUtf8("R\"1\\2\n\t\x01/ Ω µF 电阻 \xF0\x9F\x94\xA7");
    CfxBoardResult board = SmallBoard();
    board.serial = awkward;
    board.operatorName = awkward;
    board.workbookName = awkward + QStringLiteral(".xls");
    board.rows[0].location = awkward;
    board.rows[0].unit = awkward;
    const QByteArray json = CfxUnitsTestedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart));
    // Body would swallow a parse error and return an empty object. Parsing here with an error
    // argument lets the test stop with the parser's own message.
    QJsonParseError error;
    const QJsonObject body = QJsonDocument::fromJson(json, &error).object().value("MessageBody").toObject();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject unit = body["TestedUnits"].toArray().at(0).toObject();
    EXPECT_EQ(unit["UnitIdentifier"].toString(), awkward);
    EXPECT_EQ(body["Tester"].toObject()["LoginName"].toString(), awkward);
    const QJsonObject test = unit["Tests"].toArray().at(0).toObject();
    EXPECT_EQ(test["TestName"].toString(), awkward);
    EXPECT_EQ(test["Measurements"].toArray().at(0).toObject()["MeasuredValue"].toObject()["ValueUnits"].toString(), awkward);
}

// The text is the exact spelling expected in the JSON, and the value is what must come back when
// that spelling is parsed.
struct NumberCase {
    double value;
    const char *text;
};
class CfxNumbers : public ::testing::TestWithParam<NumberCase> {};

// The shortest text that reads back as the same double; whole numbers as the SDK writes them.
TEST_P(CfxNumbers, AreWrittenExactlyAndShort)
{
    CfxBoardResult board = SmallBoard();
    // A single row leaves one measured value to find in the message.
    board.rows.resize(1);
    board.rows[0].measured = GetParam().value;
    const QByteArray json = CfxUnitsTestedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart));
    // The opening quote keeps the search from matching ExpectedValue, and the comma marks the end
    // of the number, so 4.7 cannot match 4.71. It also means that another field has to follow
    // Value.
    EXPECT_TRUE(json.contains(QByteArray("\"Value\":") + GetParam().text + ",")) << json.toStdString();
    const double back = Body(json)["TestedUnits"].toArray().at(0).toObject()["Tests"].toArray().at(0).toObject()
                            ["Measurements"].toArray().at(0).toObject()["MeasuredValue"].toObject()["Value"].toDouble();
    EXPECT_EQ(back, GetParam().value);
}
// 0.1 + 0.2 needs all 17 digits to read back as the same double, while 10.05 must not grow any.
// Whole numbers get a .0, as in 28300.0, but not in exponent form, as in 1e+21.
INSTANTIATE_TEST_SUITE_P(Values, CfxNumbers,
                         ::testing::Values(NumberCase{28300, "28300.0"}, NumberCase{4.7, "4.7"}, NumberCase{0, "0.0"},
                                           NumberCase{-1.5, "-1.5"}, NumberCase{0.1 + 0.2, "0.30000000000000004"},
                                           NumberCase{1e-12, "1e-12"}, NumberCase{1e21, "1e+21"},
                                           NumberCase{10.05, "10.05"}));

TEST(CfxMessages, ARowWithoutAFiniteNumberCarriesNoMeasurementAndLimitsMayBeMissing)
{
    CfxBoardResult board = SmallBoard();
    board.rows.resize(2);
    // JSON has no way to write infinity or NaN. For the measured value this drops the measurement
    // while the row stays in the list of tests; for a limit, NaN is treated like an absent one.
    board.rows[0].measured = INFINITY;
    board.rows[1].expected.reset();
    board.rows[1].maximum = NAN;
    const QJsonArray tests = Body(CfxUnitsTestedMessage(board, Envelope("f3b2c8ec-50b7-4c63-9cb3-2ed57c01880f", kStart)))
                                 ["TestedUnits"].toArray().at(0).toObject()["Tests"].toArray();
    EXPECT_TRUE(tests.at(0).toObject()["Measurements"].toArray().isEmpty());
    // The object is const, so looking up a missing key gives an undefined value, for which isNull
    // is false. The checks below therefore prove that the fields are present and null, and that a
    // missing limit takes its unit with it.
    const QJsonObject v = tests.at(1).toObject()["Measurements"].toArray().at(0).toObject()["MeasuredValue"].toObject();
    EXPECT_TRUE(v["ExpectedValue"].isNull());
    EXPECT_TRUE(v["ExpectedValueUnits"].isNull());
    EXPECT_TRUE(v["MaximumAcceptableValue"].isNull());
    EXPECT_TRUE(v["MaximumAcceptableValueUnits"].isNull());
    EXPECT_EQ(v["MinimumAcceptableValue"].toDouble(), 90.0);
    EXPECT_EQ(v["MinimumAcceptableValueUnits"].toString(), "nF");
}

struct TimeCase {
    qint64 ms;
    int offset;
    const char *text;
};
class CfxTimes : public ::testing::TestWithParam<TimeCase> {};
TEST_P(CfxTimes, CarryTheirOffset) { EXPECT_EQ(CfxTimeText(GetParam().ms, GetParam().offset), GetParam().text); }
// Offsets are in seconds and the sign covers hours and minutes together: -9000 is two and a half
// hours back, so 09:00 becomes 06:30 with -02:30. UTC is written as +00:00, not Z, and
// milliseconds are padded to three digits, 7 as 007.
INSTANTIATE_TEST_SUITE_P(Offsets, CfxTimes,
                         ::testing::Values(TimeCase{kStart, 0, "2026-12-24T09:00:00.000+00:00"},
                                           TimeCase{kStart + 7, 3600, "2026-12-24T10:00:00.007+01:00"},
                                           TimeCase{kStart, -4 * 3600, "2026-12-24T05:00:00.000-04:00"},
                                           TimeCase{kStart + 999, 19800, "2026-12-24T14:30:00.999+05:30"},
                                           TimeCase{kStart, -9000, "2026-12-24T06:30:00.000-02:30"}));

TEST(CfxMessages, TheTopicIsTheMessagesNamespace)
{
    // The topic is the message name without its last part, here without UnitsTested.
    EXPECT_EQ(CfxTopic(kCfxUnitsTested), "CFX.Production.TestAndInspection");
    EXPECT_EQ(CfxTopic(kCfxWorkStarted), "CFX.Production");
}

// If some is false, no result is expected and the other expectations are not read. If numeric is
// false, measured and the three limits are not read either, so their zeros and empty braces are
// mere fillers.
struct RowCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    ComponentRow row;
    bool some;
    bool passed;
    bool numeric;
    double measured;
    std::optional<double> expected, minimum, maximum;
};
class CfxRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(CfxRows, BecomeTestsInTheRowsUnit)
{
    const RowCase &c = GetParam();
    const std::optional<CfxRowResult> r = CfxRowFrom(c.row, 1234);
    ASSERT_EQ(r.has_value(), c.some);
    if (!r)
        return;
    EXPECT_EQ(r->location, c.row.loc);
    // The verdict follows the row's own result text and is not worked out from the limits: R5
    // typed as 4700 ohm lies within 4.5 to 5.5 kohm, yet its NG stays a failure.
    EXPECT_EQ(r->passed, c.passed);
    EXPECT_EQ(r->numeric, c.numeric);
    EXPECT_EQ(r->measuredAt, 1234);
    // The row's unit is expected even when the value was typed in another one; the value is
    // converted to it instead.
    EXPECT_EQ(r->unit, c.row.unit);
    if (!c.numeric)
        return;
    // Compared with a small tolerance because the value may come from a unit conversion, such as
    // 4700 ohm to 4.7 kohm. The limits are already in the row's unit and must match exactly.
    EXPECT_DOUBLE_EQ(r->measured, c.measured);
    EXPECT_EQ(r->expected, c.expected);
    EXPECT_EQ(r->minimum, c.minimum);
    EXPECT_EQ(r->maximum, c.maximum);
}

// The typed value and its unit are read as UTF-8, so a case may use signs outside ASCII there. The
// other texts are read as Latin-1 and should stay ASCII, or one sign would turn into several
// characters.
ComponentRow Row(const char *loc, const char *std, const char *min, const char *max, const char *unit,
                 const char *act, const char *actUnit, const char *result)
{
    ComponentRow r;
    r.loc = QLatin1String(loc);
    r.stdValue = QLatin1String(std);
    r.minValue = QLatin1String(min);
    r.maxValue = QLatin1String(max);
    r.unit = QLatin1String(unit);
    r.actValue = QString::fromUtf8(act);
    r.actUnit = QString::fromUtf8(actUnit);
    r.result = QLatin1String(result);
    return r;
}

// A result text other than OK or NG, empty or "done", gives no row result. Units of the same
// quantity are converted, 1000 nF to 1 uF; where the quantity differs or the unit is unknown, the
// typed number stays, 5.1 mV as 5.1. A blank limit counts as none, and " 4.9x" is read as 4.9. The
// value 1e999 overflows a double, so R10 stays a failed test without a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfxRows,
    ::testing::Values(
        RowCase{"InItsLimits", Row("R1", "4.7", "4.5", "5.5", "kohm", "4.7", "kohm", "OK"), true, true, true, 4.7, 4.7, 4.5, 5.5},
        RowCase{"OutOfThem", Row("R2", "4.7", "4.5", "5.5", "kohm", "6", "kohm", "NG"), true, false, true, 6, 4.7, 4.5, 5.5},
        RowCase{"NotMeasured", Row("R3", "4.7", "4.5", "5.5", "kohm", "", "", ""), false, false, false, 0, {}, {}, {}},
        RowCase{"AnOldText", Row("R4", "4.7", "4.5", "5.5", "kohm", "5", "kohm", "done"), false, false, false, 0, {}, {}, {}},
        RowCase{"ComparedAsText", Row("C2", "ABC", "", "", "", "ABC", "", "OK"), true, true, false, 0, {}, {}, {}},
        RowCase{"AnotherUnitTyped", Row("R5", "4.7", "4.5", "5.5", "kohm", "4700", "ohm", "NG"), true, false, true, 4.7, 4.7, 4.5, 5.5},
        RowCase{"MicroAsTheSign", Row("C6", "1", "0.9", "1.1", "uF", "1000", "nF", "NG"), true, false, true, 1.0, 1, 0.9, 1.1},
        RowCase{"AnotherQuantityKeepsTheTyped", Row("R7", "4.7", "4.5", "5.5", "kohm", "4.7", "uF", "OK"), true, true, true, 4.7, 4.7, 4.5, 5.5},
        RowCase{"AnUnknownUnitKeepsTheTyped", Row("V8", "5", "4", "6", "V", "5.1", "mV", "OK"), true, true, true, 5.1, 5, 4, 6},
        RowCase{"EmptyLimitsAreNone", Row("R9", "", " ", "5", "ohm", " 4.9x", "", "OK"), true, true, true, 4.9, {}, {}, 5},
        RowCase{"NoNumberIsNoMeasurement", Row("R10", "1", "0", "2", "ohm", "1e999", "", "NG"), true, false, false, 0, {}, {}, {}}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

TEST(CfxMessages, TheStartAndTheSaveGoInTheirOrderWithNewIdentifiers)
{
    const CfxBoardResult board = SmallBoard();
    const std::vector<OutboxMessage> start = CfxStartMessages(board, QStringLiteral("ketrin.line-3"), kStart);
    const std::vector<OutboxMessage> save = CfxSaveMessages(board, QStringLiteral("ketrin.line-3"), kStart + 5);
    const std::vector<OutboxMessage> abort = CfxAbortMessages(board, QStringLiteral("ketrin.line-3"), kStart + 9);
    // The sizes are asserted first, since the lines below index into the three lists.
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(save.size(), 2u);
    ASSERT_EQ(abort.size(), 1u);
    EXPECT_EQ(start[0].name, kCfxWorkStarted);
    EXPECT_EQ(save[0].name, kCfxUnitsTested);
    EXPECT_EQ(save[1].name, kCfxWorkCompleted);
    EXPECT_EQ(abort[0].name, kCfxWorkCompleted);
    QStringList ids;
    for (const auto *list : {&start, &save, &abort}) {
        for (const OutboxMessage &m : *list) {
            const QJsonObject envelope = QJsonDocument::fromJson(m.body).object();
            EXPECT_EQ(envelope["UniqueID"].toString(), m.uniqueId);
            EXPECT_EQ(envelope["MessageName"].toString(), m.name);
            EXPECT_EQ(envelope["Source"].toString(), "ketrin.line-3");
            // These messages carry the machine's local offset at the moment of creation, so the
            // expected text is computed in the same way. A fixed offset would pass in one time
            // zone only.
            EXPECT_EQ(envelope["TimeStamp"].toString(), CfxTimeText(m.createdAt, QDateTime::fromMSecsSinceEpoch(m.createdAt).offsetFromUtc()));
            ids << m.uniqueId;
        }
    }
    ids.removeDuplicates();
    // One start, two save and one abort message make four; an identifier used twice would leave
    // fewer after removeDuplicates.
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(Body(abort[0].body)["Result"].toString(), "Aborted");
}
}  // namespace

// The rows the operator looked at go out as UnitsInspected beside UnitsTested: each an
// inspection, an NG one with its defect and the reason as its code; a row only looked at is
// no test.
TEST(CfxMessages, LookedAtRowsGoOutAsInspectionsWithTheirDefects)
{
    CfxBoardResult board = SmallBoard();
    // Taken before the looked-at rows are inserted; it is 3 here and serves as the base for the
    // count of tests further down.
    const size_t measured = board.rows.size();
    CfxRowResult d1;
    d1.location = QStringLiteral("D1");
    // Marks a row that was looked at but not measured, which keeps it out of UnitsTested.
    d1.measuredRow = false;
    d1.numeric = false;
    d1.passed = false;
    d1.inspection = QStringLiteral("polarity");
    d1.inspectionPassed = false;
    d1.defect = QStringLiteral("reversed");
    d1.measuredAt = kStart + 9000;
    // Starts as a copy of D1, so whatever is not overwritten, such as measuredRow being false,
    // carries over. The defect has to be cleared, as a passed inspection has none.
    CfxRowResult j1 = d1;
    j1.location = QStringLiteral("J1");
    j1.passed = j1.inspectionPassed = true;
    j1.inspection = QStringLiteral("presence");
    j1.defect.clear();
    CfxRowResult u2 = d1;
    u2.location = QStringLiteral("U2");
    u2.inspection = QStringLiteral("marking");
    u2.defect = QStringLiteral("other: smudged print");
    // A capacitor measured and looked at: a test and an inspection.
    CfxRowResult c9 = board.rows[0];
    // Copied from R21, so it is measured and passed. Its inspectionPassed is left at the default,
    // which has to be true for the expected "C9 polarity Passed".
    c9.location = QStringLiteral("C9");
    c9.inspection = QStringLiteral("polarity");
    board.rows.insert(board.rows.end(), {d1, j1, u2, c9});
    ASSERT_TRUE(HasInspections(board));
    EXPECT_FALSE(HasInspections(SmallBoard()));

    const CfxSchema schema;
    const QByteArray inspected = CfxUnitsInspectedMessage(board, Envelope("5d0b8c55-7a4e-4c1e-9f35-0e7f1c9a2b11", kStart));
    EXPECT_EQ(schema.Check(inspected), QStringList()) << inspected.toStdString();
    const QJsonObject body = Body(inspected);
    EXPECT_EQ(body["TransactionId"].toString(), "2c24590d-39c5-4039-96a5-91900cecedfa");
    const QJsonObject unit = body["InspectedUnits"].toArray()[0].toObject();
    EXPECT_EQ(unit["UnitIdentifier"].toString(), "PCB-0042");
    EXPECT_EQ(unit["OverallResult"].toString(), "Failed");
    QStringList seen;
    // Flattens each inspection into one line, name, result, then code/designator/description per
    // defect, so that a single comparison covers order and content. Without a defect the line ends
    // in a blank.
    for (const QJsonValue &v : unit["Inspections"].toArray()) {
        const QJsonObject i = v.toObject();
        QStringList codes;
        for (const QJsonValue &d : i["DefectsFound"].toArray())
            codes << d["DefectCode"].toString() + "/" + d["ComponentOfInterest"]["ReferenceDesignator"].toString() + "/"
                    + d["Description"].toString();
        seen << i["InspectionName"].toString() + " " + i["Result"].toString() + " " + codes.join(',');
    }
    // The code is the part of the reason before the colon: "other: smudged print" gives the code
    // other and keeps the full text as description. The sample board's own three rows were not
    // looked at and do not appear.
    EXPECT_EQ(seen, QStringList({"D1 polarity Failed reversed/D1/reversed", "J1 presence Passed ",
                                 "U2 marking Failed other/U2/other: smudged print", "C9 polarity Passed "}));
    // UnitsTested keeps the measured rows only, the capacitor among them; still by the schema.
    const QByteArray tested = CfxUnitsTestedMessage(board, Envelope("5d0b8c55-7a4e-4c1e-9f35-0e7f1c9a2b12", kStart));
    EXPECT_EQ(schema.Check(tested), QStringList());
    QStringList tests;
    for (const QJsonValue &t : Body(tested)["TestedUnits"][0]["Tests"].toArray())
        tests << t["TestName"].toString();
    // Four tests: R21, C3 and J1 of the sample board, and C9.
    EXPECT_EQ(tests.size(), static_cast<qsizetype>(measured + 1));
    EXPECT_EQ(tests.last(), "C9");
    // D1 is checked because its name occurs once. J1 is on the board twice, once compared as text
    // and once looked at, so its name would be found in any case.
    EXPECT_FALSE(tests.contains("D1"));
    // The save sends it between UnitsTested and WorkCompleted; a board with no look does not.
    QStringList names;
    for (const OutboxMessage &m : CfxSaveMessages(board, "ketrin.test", kStart))
        names << m.name;
    EXPECT_EQ(names, QStringList({kCfxUnitsTested, kCfxUnitsInspected, kCfxWorkCompleted}));
    EXPECT_EQ(CfxSaveMessages(SmallBoard(), "ketrin.test", kStart).size(), 2u);
    // The checker knows the inspection's fields: a defect without its code's field is found.
    QByteArray bad = inspected;
    // The body of D1's defect still holds the code's text, but under an unknown key, so the
    // checker must report the required one as missing.
    bad.replace("\"DefectCode\"", "\"Code\"");
    EXPECT_TRUE(schema.Check(bad).contains("$.MessageBody.InspectedUnits[0].Inspections[0].DefectsFound[0].DefectCode: missing"))
        << schema.Check(bad).join("\n").toStdString();
}

// A row's look becomes its inspection: what was looked at, whether it passed and the reason; a
// row only looked at is no test of a value.
TEST(CfxRowLooks, BecomeInspections)
{
    // The reason is both input and expected defect. The look and the value are judged apart: with
    // 12 against limits of 9 to 11 the row is NG, while its polarity look still passed. Without a
    // look the inspection is empty and inspectionPassed stays true. The expected name is in lower
    // case and drops the value part, so "value+polarity" becomes polarity.
    struct Case {
        const char *check, *looked, *reason, *result, *actValue;
        bool measuredRow;
        const char *inspection;
        bool inspectionPassed;
    } cases[] = {
        {"polarity", "NG", "reversed", "NG", "", false, "polarity", false},
        {"Presence", "OK", "", "OK", "", false, "presence", true},
        {"absent", "NG", "fitted", "NG", "", false, "absent", false},
        {"value+polarity", "OK", "", "NG", "12", true, "polarity", true},
        {"value+polarity", "", "", "OK", "10", true, "", true},
        {"", "", "", "OK", "10", true, "", true},
    };
    for (const Case &c : cases) {
        ComponentRow row = Row("C1", "10", "9", "11", "uF", c.actValue, "uF", c.result);
        row.check = c.check;
        row.looked = c.looked;
        row.reason = c.reason;
        const std::optional<CfxRowResult> r = CfxRowFrom(row, 99);
        // Looked-at rows have no typed value but do have an OK or NG, and that is enough for a
        // result. A row with both empty gives none, as the NotMeasured case shows.
        ASSERT_TRUE(r) << c.check;
        EXPECT_EQ(r->measuredRow, c.measuredRow) << c.check;
        EXPECT_EQ(r->inspection, c.inspection) << c.check << " " << c.looked;
        EXPECT_EQ(r->inspectionPassed, c.inspectionPassed) << c.check;
        EXPECT_EQ(r->defect, c.reason) << c.check;
        EXPECT_EQ(r->passed, QString(c.result) == "OK") << c.check;
        if (!c.measuredRow) {
            EXPECT_FALSE(r->numeric) << c.check;
        }
    }
}
