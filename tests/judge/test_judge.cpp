/*
 * Checks the rules that turn typed text into a number and a verdict, with no dialog, workbook or
 * journal involved. Tables of cases drive the number reader, the verdict and the number stored
 * with it; the choice of unit has a short test of its own. The later groups build on the first: a
 * verdict against limits depends on how much of a text is read as a number.
 */
#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

#include "judge/judgement.h"
#include "judge/textnumber.h"
#include "table/componenttable.h"

namespace {
struct NumberCase {
    const char *text;
    double expected;
};

class TextToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTest, ReadsTheLongestDecimalPrefix)
{
    const NumberCase &c = GetParam();
    const double v = TextToNumber(QString::fromUtf8(c.text));
    // Infinity is compared exactly, because EXPECT_DOUBLE_EQ accepts neighbouring values and would
    // take the largest finite double for it.
    if (std::isinf(c.expected))
        EXPECT_EQ(v, c.expected) << c.text;
    else
        EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
}

const double kInf = std::numeric_limits<double>::infinity();

// Reading stops at the first character that does not fit: "1e+" has no digits in its exponent and
// gives 1, and "0x10" gives the 0 before the x. Leading blanks and tabs are skipped, a line break
// is not. Words such as inf and nan, and full-width digits, read as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToNumberTest,
    ::testing::Values(NumberCase{"4.7", 4.7}, NumberCase{"+4.7", 4.7}, NumberCase{"-4.7", -4.7},
                      NumberCase{"4.7k", 4.7}, NumberCase{"4,7", 4.0}, NumberCase{"1e3", 1000.0},
                      NumberCase{"1E-3", 0.001}, NumberCase{"2.5e+2x", 250.0}, NumberCase{"1e", 1.0},
                      NumberCase{"1e+", 1.0}, NumberCase{".5", 0.5}, NumberCase{"5.", 5.0},
                      NumberCase{".", 0.0}, NumberCase{"-", 0.0}, NumberCase{"+-1", 0.0},
                      NumberCase{"0x10", 0.0}, NumberCase{"inf", 0.0}, NumberCase{"-infinity", 0.0},
                      NumberCase{"nan", 0.0}, NumberCase{"1e999", kInf}, NumberCase{"-1e999", -kInf},
                      NumberCase{"1e-999", 0.0}, NumberCase{" \t 12", 12.0}, NumberCase{"\t-3", -3.0},
                      NumberCase{"", 0.0}, NumberCase{"abc", 0.0}, NumberCase{"\n5", 0.0},
                      NumberCase{"１２", 0.0}, NumberCase{"007", 7.0}));

TEST(TextToNumber, DoesNotFollowTheLocale)
{
    const char *old = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // A reader that followed a German locale would take the comma as the decimal sign and stop at
    // the point, giving 4 here.
    EXPECT_DOUBLE_EQ(TextToNumber("4.7"), 4.7);
    EXPECT_DOUBLE_EQ(TextToNumber("4,7"), 4.0);
    setlocale(LC_NUMERIC, old ? old : "C");
}

// The unit comes first here, but JudgeMeasurement takes it fourth, after the standard value and
// the limits.
struct JudgeCase {
    const char *unit, *stdValue, *min, *max, *typed, *verdict;
};

class JudgeMeasurementTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeMeasurementTest, GivesTheVerdict)
{
    const JudgeCase &c = GetParam();
    EXPECT_EQ(JudgeMeasurement(QString::fromUtf8(c.stdValue), QString::fromUtf8(c.min), QString::fromUtf8(c.max),
                               QString::fromUtf8(c.unit), QString::fromUtf8(c.typed)),
              QString::fromUtf8(c.verdict))
        << "unit=" << c.unit << " std=" << c.stdValue << " typed='" << c.typed << "'";
}

// With a unit, "4,7" reads as 4, which is below 4.5 and so NG. "abc" reads as 0 and passes between
// -0.5 and 0.5. Empty limits both read as 0, and 0 does not lie strictly between them. Limits in
// the wrong order, 6 and 4, let nothing pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeMeasurementTest,
    ::testing::Values(
        // limits are exclusive, trailing text ignored, the comma is no decimal point
        JudgeCase{"kohm", "4.7", "4.5", "5.5", "4.7", "OK"}, JudgeCase{"kohm", "4.7", "4.5", "5.5", "5.5", "NG"},
        JudgeCase{"kohm", "4.7", "4.5", "5.5", "4.5", "NG"}, JudgeCase{"kohm", "4.7", "4.5", "5.5", "4.7k", "OK"},
        JudgeCase{"kohm", "4.7", "4.5", "5.5", "4,7", "NG"}, JudgeCase{"kohm", "4.7", "4.5", "5.5", "4700", "NG"},
        JudgeCase{"kohm", "4.7", "4.5", "5.5", "5.4999", "OK"},
        // no unit and a typed value: exact text comparison, limits not used
        JudgeCase{"", "ABC", "", "", "ABC", "OK"}, JudgeCase{"", "ABC", "", "", "abc", "NG"},
        JudgeCase{"", "ABC", "", "", "ABC ", "NG"}, JudgeCase{"", "10", "9", "11", "10.0", "NG"},
        JudgeCase{"", "10", "9", "11", "10", "OK"},
        // no unit and nothing typed: the empty text reads 0 against the limits
        JudgeCase{"", "ABC", "-1", "1", "", "OK"}, JudgeCase{"", "ABC", "", "", "", "NG"},
        // with a unit, a text reads by its prefix
        JudgeCase{"V", "0", "-0.5", "0.5", "abc", "OK"}, JudgeCase{"V", "5", "4", "6", "1e999", "NG"},
        JudgeCase{"V", "5", "4", "6", " 5", "OK"}, JudgeCase{"V", "5", "4", "6", "", "NG"},
        JudgeCase{"V", "5", "-1e999", "1e999", "123456", "OK"}, JudgeCase{"V", "5", "6", "4", "5", "NG"}));

TEST(MeasuredUnit, TypedUnitWinsOtherwiseTheRowsOwn)
{
    EXPECT_EQ(MeasuredUnit("ohm", "kohm"), "ohm");
    EXPECT_EQ(MeasuredUnit("", "kohm"), "kohm");
    // A single blank counts as a typed unit: nothing is trimmed here.
    EXPECT_EQ(MeasuredUnit(" ", "kohm"), " ");
    EXPECT_EQ(MeasuredUnit("", ""), "");
}
}

namespace {
// An empty number means that the verdict was not made on a number at all.
struct JudgedNumberCase {
    const char *value, *unitField, *rowUnit;
    std::optional<double> number;  // the exact double of the value in the row's unit
};

class JudgedNumberTest : public ::testing::TestWithParam<JudgedNumberCase> {};

// The number the verdict was made on, as the results server stores it beside the texts.
TEST_P(JudgedNumberTest, IsTheTypedValueInTheRowsUnitRoundedOnce)
{
    const JudgedNumberCase &c = GetParam();
    ComponentRow row;
    row.unit = QString::fromUtf8(c.rowUnit);
    row.stdValue = "1";
    // These limits read as minus and plus infinity, so the same row suits values of any size.
    row.minValue = "-1e999";
    row.maxValue = "1e999";
    const Judgement j = JudgeEntry(row, QString::fromUtf8(c.value), QString::fromUtf8(c.unitField));
    ASSERT_FALSE(j.Refused()) << j.refusal.toStdString();
    // Compared exactly, not nearly: a conversion that rounded twice could miss the expected double
    // in its last bit.
    EXPECT_EQ(j.valueNum, c.number) << c.value << " " << c.unitField << " on " << c.rowUnit;
}

// 10000 nF is 10 uF, and 1.1 MOhm is 1.1e6 ohm. Blanks around a value or a row's unit do not
// matter. An explicit NG has no number, even with uF typed on a kohm row, and neither has a row
// without a unit, which is judged by its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgedNumberTest,
    ::testing::Values(JudgedNumberCase{"10000", "nF", "uF", 10.0}, JudgedNumberCase{"3760", "pF", "nF", 3.76},
                      JudgedNumberCase{"0.56", "pF", "uF", 5.6e-7}, JudgedNumberCase{"4.935", "kohm", "ohm", 4935.0},
                      JudgedNumberCase{"4935", "ohm", "kohm", 4.935}, JudgedNumberCase{"1.1", "MOhm", "ohm", 1.1e6},
                      JudgedNumberCase{" -0.01 ", "", "ohm", -0.01}, JudgedNumberCase{"5", "V", "V", 5.0}, JudgedNumberCase{"5", "V", "V ", 5.0},
                      JudgedNumberCase{"4700", "ohm", " kohm", 4.7},
                      JudgedNumberCase{"1e-999", "", "V", 0.0}, JudgedNumberCase{"NG", "", "kohm", std::nullopt},
                      JudgedNumberCase{"ng", "uF", "kohm", std::nullopt},
                      JudgedNumberCase{"ABC", "", "", std::nullopt}));
}
