/*
 * Pins down exact decimal and unit arithmetic. A number is held as a whole mantissa and a power of
 * ten, and a unit prefix is a power of ten too, so conversion only moves the exponent and needs no
 * floating point. The tests go from the parts to the whole: unit spellings, parsing and
 * formatting, arithmetic, and then ConvertToUnit and ParseValueWithUnit, which join numbers with
 * units. Refused input comes back as an empty optional, or as a Fault from ConvertToUnit.
 */
#include <QString>
#include <gtest/gtest.h>

#include "judge/units.h"

namespace {

// The exponent is the power of ten that leads to the base unit: 3 for kohm, -12 for pF. For a text
// that is not known, quantity and exponent are fillers and are not compared.
struct UnitCase {
    const char *text;
    bool known;
    Quantity quantity;
    int exponent;
};

class ParseUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ParseUnitTest, ReadsBaseAndPrefix)
{
    const UnitCase &c = GetParam();
    const auto unit = ParseUnit(QString::fromUtf8(c.text));
    // An ASSERT, so a wrongly refused text does not lead to reading an empty optional below.
    ASSERT_EQ(unit.has_value(), c.known) << c.text;
    if (c.known) {
        EXPECT_EQ(unit->quantity, c.quantity) << c.text;
        EXPECT_EQ(unit->exponent, c.exponent) << c.text;
    }
}

constexpr auto R = Quantity::Resistance;
constexpr auto C = Quantity::Capacitance;
constexpr auto L = Quantity::Inductance;

// Case counts where it changes the meaning: mohm is -3 and Mohm 6, while k and K are both 3. PF is
// refused although pF and uf are known. Both code points for the ohm sign and both for the micro
// sign are accepted. Blanks are not trimmed, so a caller that allows them must do that first.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ParseUnitTest,
    ::testing::Values(UnitCase{"ohm", true, R, 0}, UnitCase{"OHM", true, R, 0}, UnitCase{"kohm", true, R, 3},
                      UnitCase{"Kohm", true, R, 3}, UnitCase{"kOhm", true, R, 3}, UnitCase{"mohm", true, R, -3},
                      UnitCase{"Mohm", true, R, 6}, UnitCase{"\u03A9", true, R, 0}, UnitCase{"k\u2126", true, R, 3},
                      UnitCase{"K\u03A9", true, R, 3}, UnitCase{"M\u03A9", true, R, 6}, UnitCase{"F", true, C, 0},
                      UnitCase{"pF", true, C, -12}, UnitCase{"nF", true, C, -9}, UnitCase{"uF", true, C, -6},
                      UnitCase{"\u00B5F", true, C, -6}, UnitCase{"\u03BCF", true, C, -6}, UnitCase{"uf", true, C, -6},
                      UnitCase{"mF", true, C, -3}, UnitCase{"H", true, L, 0}, UnitCase{"nH", true, L, -9},
                      UnitCase{"\u00B5H", true, L, -6}, UnitCase{"mH", true, L, -3}, UnitCase{"", false, R, 0},
                      UnitCase{"V", false, R, 0}, UnitCase{"PF", false, R, 0}, UnitCase{"kkohm", false, R, 0},
                      UnitCase{" kohm", false, R, 0}, UnitCase{"ohms", false, R, 0}, UnitCase{"%", false, R, 0}));

// The reading is in the base unit and unitExponent names the unit to write it in. inUnit keeps the
// digits of the reading; significant is the shortened form.
struct FormatCase {
    const char *reading;
    int unitExponent;
    const char *inUnit;
    const char *significant;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ShiftsThePointExactly)
{
    const FormatCase &c = GetParam();
    const auto value = ParseExactDecimal(QString::fromUtf8(c.reading));
    ASSERT_TRUE(value.has_value()) << c.reading;
    // "+1.00000E-08" is 100000 with exponent -13. In a unit of exponent -9 that leaves -4, hence
    // "10.0000": the trailing zeros show the resolution of the reading and are kept.
    EXPECT_EQ(FormatInUnit(*value, c.unitExponent), QString::fromUtf8(c.inUnit)) << c.reading;
    // This form drops trailing zeros and rounds to six significant digits: 1.2345675 becomes
    // 1.23457, and 999999.5 rounds up to 1000000, written without an exponent.
    EXPECT_EQ(FormatSignificant(*value, c.unitExponent), QString::fromUtf8(c.significant)) << c.reading;
}

INSTANTIATE_TEST_SUITE_P(
    Readings, FormatTest,
    ::testing::Values(FormatCase{"+1.00000E-08", -9, "10.0000", "10"}, FormatCase{"+1.00000E-08", -12, "10000.0", "10000"},
                      FormatCase{"+1.00000E-08", -6, "0.0100000", "0.01"}, FormatCase{"+4.70000E+03", 3, "4.70000", "4.7"},
                      FormatCase{"-4.7", 0, "-4.7", "-4.7"}, FormatCase{"12", 3, "0.012", "0.012"},
                      FormatCase{"12", -3, "12000", "12000"}, FormatCase{".5e3", 0, "500", "500"},
                      FormatCase{"0", 3, "0.000", "0"}, FormatCase{"1.2345675", 0, "1.2345675", "1.23457"},
                      FormatCase{"999999.5", 0, "999999.5", "1000000"}, FormatCase{"007.50", 0, "7.50", "7.5"}));

TEST(ExactDecimal, RefusesWhatIsNotADecimal)
{
    // Parsing takes the whole text or nothing: blanks, a decimal comma and an unfinished exponent
    // are all refused. So are 19 significant digits and an exponent as large as 99999.
    for (const char *text : {"", "+", ".", "1e", "1e+", "1.2.3", "0x10", "inf", "nan", " 1", "1 ", "1,5",
                             "1234567890123456789", "1e99999"})
        EXPECT_FALSE(ParseExactDecimal(QString::fromUtf8(text)).has_value()) << text;
    // Accepted despite its length, because leading zeros do not count as digits of the mantissa.
    EXPECT_TRUE(ParseExactDecimal(u"0.000000000000000000001").has_value());
}

TEST(ExactDecimal, MultipliesAndChoosesTheDisplayUnit)
{
    const auto value = ParseExactDecimal(u"4700");
    const auto lower = ParseExactDecimal(u"0.95");
    const auto product = Multiply(*value, *lower);
    ASSERT_TRUE(product.has_value());
    // 4700 times 0.95 is 4465, written in a unit of exponent 3.
    EXPECT_EQ(FormatSignificant(*product, 3), u"4.465");
    // The product is about 10^24, more than 64 bits can hold, so the result is empty instead of
    // wrapped.
    EXPECT_FALSE(Multiply({999999999999, 0}, {999999999999, 0}).has_value());

    struct Case {
        Quantity quantity;
        const char *si;
        const char *unit;
    };
    // A unit starts exactly at its threshold: 999 stays in ohm and 1000 is kohm. Values are not
    // rounded up first, so 999999 is still kohm. Zero gets ohm, and 0.1e-3 F stays in uF.
    for (const Case &c : {Case{R, "999", "ohm"}, Case{R, "1000", "kohm"}, Case{R, "999999", "kohm"},
                          Case{R, "1e6", "Mohm"}, Case{R, "0", "ohm"}, Case{C, "9.99e-10", "pF"}, Case{C, "1e-9", "nF"},
                          Case{C, "1e-6", "uF"}, Case{C, "0.1e-3", "uF"}, Case{L, "1e-7", "nH"}, Case{L, "1e-6", "uH"},
                          Case{L, "1e-3", "mH"}})
        EXPECT_EQ(DisplayUnitFor(c.quantity, *ParseExactDecimal(QString::fromUtf8(c.si))), QString::fromUtf8(c.unit))
            << c.si;
}

TEST(ExactDecimal, AddsComparesAndRoundsExactly)
{
    // Dereferences without a check, so it is only for literals known to parse.
    const auto d = [](const char *t) { return *ParseExactDecimal(QString::fromUtf8(t)); };
    struct Sum {
        const char *a;
        const char *b;
        const char *sum;
    };
    for (const Sum &c : {Sum{"10.979999", "-55", "-44.020001"}, Sum{"0.1", "0.2", "0.3"}, Sum{"1e3", "-1", "999"},
                         Sum{"-12.5", "12.5", "0"}, Sum{"0", "4.7", "4.7"}})
        EXPECT_EQ(Compare(*Add(d(c.a), d(c.b)), d(c.sum)), 0) << c.a << " + " << c.b;
    // Bringing both to exponent -5 would multiply the 18-digit mantissa by 100000, which no longer
    // fits, so the sum is refused.
    EXPECT_FALSE(Add({999999999999999999, 0}, {1, -5}).has_value());

    EXPECT_EQ(Compare(d("1.10"), d("1.1")), 0);
    EXPECT_EQ(Compare(d("-2"), d("1e-9")), -1);
    EXPECT_EQ(Compare(d("1e3"), d("999.999")), 1);
    EXPECT_EQ(Compare(d("-1e3"), d("-999.999")), -1);
    EXPECT_EQ(Compare(d("0"), d("-0.0")), 0);

    struct Round {
        const char *value;
        int exponent;
        const char *text;
    };
    // Halves round away from zero: 2.5 gives 3 and -0.0005 gives -0.001. A value with fewer
    // decimals is filled up, so 12 becomes 12.000.
    for (const Round &c : {Round{"12.3456", -3, "12.346"}, Round{"12", -3, "12.000"}, Round{"-0.0005", -3, "-0.001"},
                           Round{"33.8911946", -3, "33.891"}, Round{"-10.4999", 0, "-10"}, Round{"2.5", 0, "3"}})
        EXPECT_EQ(FormatInUnit(*RoundToExponent(d(c.value), c.exponent), 0), QString::fromUtf8(c.text)) << c.value;

    EXPECT_EQ(PrefixExponent(u'k'), 3);
    EXPECT_EQ(PrefixExponent(QChar(0x00B5)), -6);
    EXPECT_FALSE(PrefixExponent(u'N').has_value());
}

struct ConversionCase {
    const char *reading;  // a value in the SI base
    // Empty when the quantity of the reading is not known; it is then taken to fit the row's unit.
    std::optional<Quantity> quantity;
    const char *rowUnit;
    UnitConversion::Fault fault;
    const char *field;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, WritesTheReadingInTheRowsUnitAtItsResolution)
{
    const ConversionCase &c = GetParam();
    const auto value = ParseExactDecimal(QString::fromUtf8(c.reading));
    ASSERT_TRUE(value.has_value()) << c.reading;
    const UnitConversion got = ConvertToUnit(*value, c.quantity, QString::fromUtf8(c.rowUnit));
    EXPECT_EQ(got.fault, c.fault) << c.reading << " in " << c.rowUnit;
    // On a fault the text must be empty, so a caller cannot enter a number in the wrong unit.
    EXPECT_EQ(got.text, QString::fromUtf8(c.field)) << c.reading << " in " << c.rowUnit;
}

constexpr auto kOk = UnitConversion::Fault::None;
constexpr auto kUnknown = UnitConversion::Fault::UnknownUnit;
constexpr auto kWrong = UnitConversion::Fault::WrongQuantity;

// 470E-4 ohm in mohm has exponent -4 + 3 = -1 and reads "47.0". When the exponent ends above zero,
// zeros are added: 4.70000E+03 ohm is "4700000" in mohm. An empty unit counts as unknown, not as a
// wrong quantity.
INSTANTIATE_TEST_SUITE_P(
    MeterReadings, ConversionTest,
    ::testing::Values(
        ConversionCase{"+1.00000E-08", C, "nF", kOk, "10.0000"}, ConversionCase{"+1.00000E-08", C, "pF", kOk, "10000.0"},
        ConversionCase{"+1.00000E-08", C, "uF", kOk, "0.0100000"},
        ConversionCase{"+1.00000E-08", C, "\u00B5F", kOk, "0.0100000"},
        ConversionCase{"+1.00000E-08", C, "\u03BCF", kOk, "0.0100000"},
        ConversionCase{"+1.00000E-08", std::nullopt, "nF", kOk, "10.0000"},
        ConversionCase{"+4.70000E+03", R, "kohm", kOk, "4.70000"}, ConversionCase{"+4.70000E+03", R, "K\u03A9", kOk, "4.70000"},
        ConversionCase{"+4.70000E+03", R, "k\u03A9", kOk, "4.70000"}, ConversionCase{"+4.70000E+03", R, "k\u2126", kOk, "4.70000"},
        ConversionCase{"+4.70000E+03", R, "KOHM", kOk, "4.70000"}, ConversionCase{"+4.70000E+03", R, "\u03A9", kOk, "4700.00"},
        ConversionCase{"+4.70000E+03", R, "\u2126", kOk, "4700.00"}, ConversionCase{"+4.70000E+03", R, "ohm", kOk, "4700.00"},
        ConversionCase{"+4.70000E+03", R, "Mohm", kOk, "0.00470000"},
        ConversionCase{"+4.70000E+03", R, "mohm", kOk, "4700000"},
        ConversionCase{"470E-4", R, "mohm", kOk, "47.0"},        // ES51919 470, 4 decimals, ohm
        ConversionCase{"470E-4", R, "Mohm", kOk, "0.0000000470"},
        ConversionCase{"1000E-7", L, "uH", kOk, "100.0"},        // ES51919 1000, 1 decimal, uH
        ConversionCase{"1000E-7", L, "\u03BCH", kOk, "100.0"}, ConversionCase{"1000E-7", L, "\u00B5H", kOk, "100.0"},
        ConversionCase{"1000E-7", L, "mH", kOk, "0.1000"},
        ConversionCase{"1060E-11", C, "nF", kOk, "10.60"},       // ES51919 1060, 2 decimals, nF
        ConversionCase{"-1.5E-3", R, "ohm", kOk, "-0.0015"},
        ConversionCase{"+1.00000E-08", C, "uH", kWrong, ""}, ConversionCase{"+1.00000E-08", C, "Mohm", kWrong, ""},
        ConversionCase{"+1.00000E-08", C, "kohm", kWrong, ""}, ConversionCase{"4700", R, "nF", kWrong, ""},
        ConversionCase{"4700", R, "", kUnknown, ""}, ConversionCase{"4700", R, "V", kUnknown, ""},
        ConversionCase{"4700", R, "kohms", kUnknown, ""}, ConversionCase{"4700", R, "KOhm ", kUnknown, ""}));

TEST(ValueWithUnit, ReadsANumberAndTheUnitAfterIt)
{
    struct Case {
        const char *text;
        bool readable;
        qint64 mantissa;
        int exponent;
        std::optional<Quantity> quantity;
    };
    // The prefix is added to the number's own exponent: 10.05nF is 1005 with -2 - 9 = -11, and 4.7
    // kohm is 47 with -1 + 3 = 2. A number alone is readable and has no unit, but an unknown unit
    // such as V makes the whole text unreadable.
    for (const Case &c : {Case{"10.05nF", true, 1005, -11, C}, Case{"4.7 kohm", true, 47, 2, R},
                          Case{"+1.00000E-08", true, 100000, -13, std::nullopt}, Case{"2E3F", true, 2, 3, C},
                          Case{"1.5mohm", true, 15, -4, R}, Case{"1.5Mohm", true, 15, 5, R},
                          Case{"100\u00B5H", true, 100, -6, L}, Case{"12", true, 12, 0, std::nullopt},
                          Case{"4.7 V", false, 0, 0, std::nullopt}, Case{"nF", false, 0, 0, std::nullopt},
                          Case{"", false, 0, 0, std::nullopt}, Case{"1.0.0F", false, 0, 0, std::nullopt}}) {
        const auto v = ParseValueWithUnit(QString::fromUtf8(c.text));
        ASSERT_EQ(v.has_value(), c.readable) << c.text;
        if (!v)
            continue;
        EXPECT_EQ(v->value.mantissa, c.mantissa) << c.text;
        EXPECT_EQ(v->value.exponent, c.exponent) << c.text;
        // Maps a missing unit to a missing quantity, so both situations are checked in one
        // comparison.
        EXPECT_EQ(v->unit ? std::optional<Quantity>(v->unit->quantity) : std::nullopt, c.quantity) << c.text;
    }
}

TEST(ExactDecimal, ComparesMagnitudesExactly)
{
    struct Case {
        const char *a, *b;
        int order;
    };
    // Signs are ignored, so -1E38 ranks above 9.9E37. Trailing zeros do not matter either: 9.9E37
    // equals 9.90000E+37.
    for (const Case &c : {Case{"9.9E37", "+9.90000E+37", 0}, Case{"9.89999E37", "9.9E37", -1}, Case{"-1E38", "9.9E37", 1},
                          Case{"0", "0.000", 0}, Case{"0", "1E-30", -1}, Case{"1.000001", "1", 1}, Case{"10", "9.99", 1}})
        EXPECT_EQ(CompareMagnitude(*ParseExactDecimal(QString::fromLatin1(c.a)), *ParseExactDecimal(QString::fromLatin1(c.b))),
                  c.order)
            << c.a << " vs " << c.b;
}

}  // namespace
