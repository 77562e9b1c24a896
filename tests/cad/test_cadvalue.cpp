/*
 * Feeds single parts through ImportComponents and checks either the unit, value and limits that
 * come out or the reason the part was skipped. ValueTable holds references and values that must be
 * understood, SkipTable those that must be refused. Both go through Import(), which puts one
 * reference and value into a placement file and hands back the one component it yields. The tables
 * run on default settings, so they also pin the default tolerances; the tests after them cover
 * settings that differ and a tolerance that reaches zero.
 */
#include <QString>
#include <gtest/gtest.h>

#include "cad/cadimport.h"

namespace {

// One part through the whole import, as a placement file with nothing but it would give it.
ImportedComponent Import(const char *reference, const char *value, const ImportSettings &settings = ImportSettings())
{
    CadFile file;
    file.format = CadFormat::PlacementTable;
    CadPart p;
    p.reference = QString::fromUtf8(reference);
    p.value = QString::fromUtf8(value);
    file.parts.push_back(p);
    const ImportResult r = ImportComponents(file, nullptr, settings, ImportChoice());
    // Takes the first entry without looking at skipped. A skipped part must keep its entry in
    // components, as SkipTable reads the reason from there.
    return r.components.at(0);
}

// One part that must be accepted. The unit and the three texts have to match character for
// character, while si is compared as a number and may be written as 0.1e-6 or as 100e-9.
struct ValueCase {
    const char *reference;
    const char *value;
    const char *si;         // the value in ohm, farad or henry; "" when it is skipped
    const char *tolerance;  // "lower/upper" as found; "" for the class default
    const char *unit;
    const char *stdText;
    const char *minText;
    const char *maxText;
};

class ValueTable : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTable, GivesClassValueToleranceUnitAndLimits)
{
    const ValueCase &c = GetParam();
    const ImportedComponent got = Import(c.reference, c.value);
    // The message after << is built only when the check fails, so *got.skipped is read only when
    // it holds a reason.
    ASSERT_FALSE(got.skipped.has_value()) << c.value << ": " << SkipReasonText(*got.skipped).toStdString();
    // The value is parsed a second time here, straight from the text and with the quantity its
    // reference stands for, so an error in the number itself shows apart from an error in the
    // choice of unit further down.
    const auto q = QuantityOfReference(QString::fromUtf8(c.reference));
    ASSERT_TRUE(q.has_value());
    const auto si = ParseCadValue(QString::fromUtf8(c.value), *q);
    ASSERT_TRUE(si.has_value()) << c.value;
    EXPECT_EQ(Compare(*si, *ParseExactDecimal(QString::fromUtf8(c.si))), 0) << c.value << " gave " << FormatSignificant(*si, 0, 18).toStdString();
    // Tests the first character: an empty string has only its end mark there and takes the else
    // branch, where the component must carry no tolerance of its own.
    if (*c.tolerance) {
        ASSERT_TRUE(got.tolerance.has_value()) << c.value;
        EXPECT_EQ(FormatSignificant(got.tolerance->lower, 0) + "/" + FormatSignificant(got.tolerance->upper, 0),
                  QString::fromUtf8(c.tolerance)) << c.value;
    } else {
        EXPECT_FALSE(got.tolerance.has_value()) << c.value;
    }
    // The three texts are all in this unit: 4u7 is 4.7 uF, and the 20% default makes the limits
    // 4.7 × 0.8 = 3.76 and 4.7 × 1.2 = 5.64.
    EXPECT_EQ(got.unit, QString::fromUtf8(c.unit)) << c.value;
    EXPECT_EQ(got.stdText, QString::fromUtf8(c.stdText)) << c.value;
    EXPECT_EQ(got.minText, QString::fromUtf8(c.minText)) << c.value;
    EXPECT_EQ(got.maxText, QString::fromUtf8(c.maxText)) << c.value;
}

// An empty tolerance means 5% for resistors and 20% for capacitors and inductors: 4k7 gives 4.7 ×
// 0.95 = 4.465. Zero ohm gets a fixed band of 0.5 ohm, as a percentage of zero has no width. C9
// has uneven limits, lower first: 470 × 0.8 = 376 and 470 × 1.5 = 705. A value of 0.1u is shown as
// 100 nF, but 1000uF stays in uF and 0.47 in ohm. Sizes, power, voltage and ppm must not pass for
// the value, as with 0201 before 10k in R21.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ValueTable,
    ::testing::Values(
        ValueCase{"R1", "4k7", "4700", "", "kohm", "4.7", "4.465", "4.935"},
        ValueCase{"R2", "2k7, 1%", "2700", "1/1", "kohm", "2.7", "2.673", "2.727"},
        ValueCase{"R3", "24k3", "24300", "", "kohm", "24.3", "23.085", "25.515"},
        ValueCase{"R4", "10k2", "10200", "", "kohm", "10.2", "9.69", "10.71"},
        ValueCase{"R5", "4R7", "4.7", "", "ohm", "4.7", "4.465", "4.935"},
        ValueCase{"R6", "0R15", "0.15", "", "ohm", "0.15", "0.1425", "0.1575"},
        ValueCase{"R7", "R008", "0.008", "", "ohm", "0.008", "0.0076", "0.0084"},
        ValueCase{"R8", "0R", "0", "", "ohm", "0", "-0.5", "0.5"},
        ValueCase{"R9", "0", "0", "", "ohm", "0", "-0.5", "0.5"},
        ValueCase{"R10", "51R", "51", "", "ohm", "51", "48.45", "53.55"},
        ValueCase{"R11", "130", "130", "", "ohm", "130", "123.5", "136.5"},
        ValueCase{"R12", "0.47", "0.47", "", "ohm", "0.47", "0.4465", "0.4935"},
        ValueCase{"R13", "3.09k", "3090", "", "kohm", "3.09", "2.9355", "3.2445"},
        ValueCase{"R14", "10K", "10000", "", "kohm", "10", "9.5", "10.5"},
        ValueCase{"R15", "2.2M", "2200000", "", "Mohm", "2.2", "2.09", "2.31"},
        ValueCase{"R16", "1M 0402 1%", "1000000", "1/1", "Mohm", "1", "0.99", "1.01"},
        ValueCase{"R17", "10 kOhms", "10000", "", "kohm", "10", "9.5", "10.5"},
        ValueCase{"R18", "68 Ohm", "68", "", "ohm", "68", "64.6", "71.4"},
        ValueCase{"R19", "100 Ohm, 1%, 1/16W, 0402", "100", "1/1", "ohm", "100", "99", "101"},
        ValueCase{"R20", "0201, 22ohm, 1/16W, 1%", "22", "1/1", "ohm", "22", "21.78", "22.22"},
        ValueCase{"R21", "0201, 10k, 1/16W", "10000", "", "kohm", "10", "9.5", "10.5"},
        ValueCase{"R22", "10K 0201 1% 100PPM", "10000", "1/1", "kohm", "10", "9.9", "10.1"},
        ValueCase{"R23", "RES SMD 10K OHM 1% 1/10W 0603", "10000", "1/1", "kohm", "10", "9.9", "10.1"},
        ValueCase{"R24", "4k7_1%", "4700", "1/1", "kohm", "4.7", "4.653", "4.747"},
        ValueCase{"R25", "999", "999", "", "ohm", "999", "949.05", "1048.95"},
        ValueCase{"R26", "10k \u00B10.1%", "10000", "0.1/0.1", "kohm", "10", "9.99", "10.01"},
        ValueCase{"R27", "10kOhm\u00B11%", "10000", "1/1", "kohm", "10", "9.9", "10.1"},
        ValueCase{"R28", "1K5", "1500", "", "kohm", "1.5", "1.425", "1.575"},
        ValueCase{"R29", "33 1%", "33", "1/1", "ohm", "33", "32.67", "33.33"},
        ValueCase{"R30", "10k\u03A9", "10000", "", "kohm", "10", "9.5", "10.5"},
        ValueCase{"R31", "10MEG", "10000000", "", "Mohm", "10", "9.5", "10.5"},
        ValueCase{"R32", "10KOHM", "10000", "", "kohm", "10", "9.5", "10.5"},
        ValueCase{"R33", "10mOhm 1%", "0.01", "1/1", "ohm", "0.01", "0.0099", "0.0101"},
        ValueCase{"R34", "49R9", "49.9", "", "ohm", "49.9", "47.405", "52.395"},
        ValueCase{"C1", "100n", "100e-9", "", "nF", "100", "80", "120"},
        ValueCase{"C2", "2.2n", "2.2e-9", "", "nF", "2.2", "1.76", "2.64"},
        ValueCase{"C3", "22p", "22e-12", "", "pF", "22", "17.6", "26.4"},
        ValueCase{"C4", "4u7", "4.7e-6", "", "uF", "4.7", "3.76", "5.64"},
        ValueCase{"C5", "u1", "0.1e-6", "", "nF", "100", "80", "120"},
        ValueCase{"C6", "1n 50V C0G", "1e-9", "", "nF", "1", "0.8", "1.2"},
        ValueCase{"C7", "0.1 \u00B5F", "0.1e-6", "", "nF", "100", "80", "120"},
        ValueCase{"C8", "100UF 50V", "100e-6", "", "uF", "100", "80", "120"},
        ValueCase{"C9", "470NF 0402 6.3V +50%/-20%", "470e-9", "20/50", "nF", "470", "376", "705"},
        ValueCase{"C10", "CAP CER 10PF 0201 25V 5% C0G", "10e-12", "5/5", "pF", "10", "9.5", "10.5"},
        ValueCase{"C11", "10UF 0402 6.3V 20% X5R", "10e-6", "20/20", "uF", "10", "8", "12"},
        ValueCase{"C12", "0201, 1uF, 10V, X5R, 20%", "1e-6", "20/20", "uF", "1", "0.8", "1.2"},
        ValueCase{"C13", "1000uF", "1000e-6", "", "uF", "1000", "800", "1200"},
        ValueCase{"C14", "999p", "999e-12", "", "pF", "999", "799.2", "1198.8"},
        ValueCase{"C15", "4.7\u03BCF", "4.7e-6", "", "uF", "4.7", "3.76", "5.64"},
        ValueCase{"C16", "100nF/50V", "100e-9", "", "nF", "100", "80", "120"},
        ValueCase{"C17", "1\u00B5/630V-/nb", "1e-6", "", "uF", "1", "0.8", "1.2"},
        ValueCase{"C18", "6p8", "6.8e-12", "", "pF", "6.8", "5.44", "8.16"},
        ValueCase{"L1", "4.7u", "4.7e-6", "", "uH", "4.7", "3.76", "5.64"},
        ValueCase{"L2", "10uH, 100mA", "10e-6", "", "uH", "10", "8", "12"},
        ValueCase{"L3", "100nH", "100e-9", "", "nH", "100", "80", "120"},
        ValueCase{"L4", "1.5mH", "1.5e-3", "", "mH", "1.5", "1.2", "1.8"},
        ValueCase{"L5", "2.2UH", "2.2e-6", "", "uH", "2.2", "1.76", "2.64"}));

struct SkipCase {
    const char *reference;
    const char *value;
    SkipReason reason;
};

class SkipTable : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipTable, SkipsWithTheReason)
{
    const SkipCase &c = GetParam();
    const ImportedComponent got = Import(c.reference, c.value);
    // If the part was accepted after all, the message prints the value and unit it was given,
    // which shows what part of the text was read as a number.
    ASSERT_TRUE(got.skipped.has_value()) << c.reference << " " << c.value << " gave " << got.stdText.toStdString() << " " << got.unit.toStdString();
    // Compares the texts of the reasons, so a failure prints both in words.
    EXPECT_EQ(SkipReasonText(*got.skipped), SkipReasonText(c.reason)) << c.reference << " " << c.value;
}

// A mark for not fitted wins over a good value, as in 0R DNP. NF as a word of its own is such a
// mark, while 470NF in ValueTable is nanofarad. RN1, CN1 and LED1 begin with R, C and L and are
// still other kinds, and so is the lower-case r1. A bare number is a value for a resistor but not
// for a capacitor, so 104 and 100 are refused there. The 27R0 inside a longer part number is not
// picked out, and a unit of another quantity, such as 10uF on R6, is refused.
INSTANTIATE_TEST_SUITE_P(
    Reasons, SkipTable,
    ::testing::Values(SkipCase{"R1", "0R DNP", SkipReason::NotFitted}, SkipCase{"R2", "DNP", SkipReason::NotFitted},
                      SkipCase{"C1", "CAP NF 0402", SkipReason::NotFitted},
                      SkipCase{"R3", "RES NF 0402", SkipReason::NotFitted},
                      SkipCase{"R4", "Do not populate", SkipReason::NotFitted},
                      SkipCase{"FID1", "Fiducial", SkipReason::Fiducial},
                      SkipCase{"H1", "MountingHole", SkipReason::Hole},
                      SkipCase{"X2", "Mounting Hole M2 Plated", SkipReason::Hole},
                      SkipCase{"TP3", "1.2V", SkipReason::TestPoint},
                      SkipCase{"J5", "TestPoint", SkipReason::TestPoint},
                      SkipCase{"FB1", "600R", SkipReason::OtherKind}, SkipCase{"RN1", "4k7", SkipReason::OtherKind},
                      SkipCase{"CN1", "100n", SkipReason::OtherKind}, SkipCase{"LED1", "red", SkipReason::OtherKind},
                      SkipCase{"D20", "3.6V", SkipReason::OtherKind}, SkipCase{"Y1", "24M", SkipReason::OtherKind},
                      SkipCase{"r1", "4k7", SkipReason::OtherKind}, SkipCase{"U$1", "XC6206 3.3V", SkipReason::OtherKind},
                      SkipCase{"C2", "104", SkipReason::ValueNotUnderstood},
                      SkipCase{"C3", "100", SkipReason::ValueNotUnderstood},
                      SkipCase{"C4", "0", SkipReason::ValueNotUnderstood},
                      SkipCase{"C5", "1M", SkipReason::ValueNotUnderstood},
                      SkipCase{"C6", "~", SkipReason::ValueNotUnderstood},
                      SkipCase{"C7", "", SkipReason::ValueNotUnderstood},
                      SkipCase{"R5", "ERJ-2RKF27R0X", SkipReason::ValueNotUnderstood},
                      SkipCase{"R6", "10uF", SkipReason::ValueNotUnderstood},
                      SkipCase{"R7", "Bottom Camera", SkipReason::ValueNotUnderstood},
                      SkipCase{"R8", "0402 0603", SkipReason::ValueNotUnderstood},
                      SkipCase{"L1", "600R", SkipReason::ValueNotUnderstood},
                      SkipCase{"L2", "10uF", SkipReason::ValueNotUnderstood}));

TEST(ImportValues, TheSettingsGiveDefaultTolerancesAndTheJumperLimit)
{
    ImportSettings settings;
    // Each pair is a number and a power of ten: {25, -1} is 2.5, so 10 uH gets 9.75 to 10.25, and
    // {1, -1} is 0.1.
    settings.toleranceR = {1, 0};
    settings.toleranceC = {10, 0};
    settings.toleranceL = {25, -1};
    settings.jumperMaxOhm = {1, -1};
    const ImportedComponent r = Import("R1", "4k7", settings);
    EXPECT_EQ(r.minText, "4.653");
    EXPECT_EQ(r.maxText, "4.747");
    const ImportedComponent c = Import("C1", "100n", settings);
    EXPECT_EQ(c.minText, "90");
    EXPECT_EQ(c.maxText, "110");
    const ImportedComponent l = Import("L1", "10u", settings);
    EXPECT_EQ(l.minText, "9.75");
    EXPECT_EQ(l.maxText, "10.25");
    // The jumper limit is in ohm and not in percent, so 0R gets -0.1 to 0.1 whatever toleranceR
    // says.
    const ImportedComponent j = Import("R2", "0R", settings);
    EXPECT_EQ(j.minText, "-0.1");
    EXPECT_EQ(j.maxText, "0.1");
    // A tolerance in the value wins over the default.
    EXPECT_EQ(Import("R3", "4k7 5%", settings).maxText, "4.935");
}

TEST(ImportValues, ALowerToleranceOfAHundredPercentOrMoreStopsAtZero)
{
    // At 100% the lower limit is 10 × (1 - 1) = 0 and the upper 10 × (1 + 1) = 20. The signs tell
    // which is which, since here the minus comes first and in C9 of ValueTable the plus does. Zero
    // is no floor for jumpers, whose lower limit is negative.
    const ImportedComponent c = Import("C1", "10u -100%/+100%");
    ASSERT_FALSE(c.skipped.has_value());
    EXPECT_EQ(c.minText, "0");
    EXPECT_EQ(c.maxText, "20");
}

}  // namespace
