// Test conditions as plain values: the row's columns, the defaults, the choice of series or
// parallel, the models' command lines, the secondary limits and the checks before a reading.
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/settingsfile.h"
#include "meter/metersettings.h"
#include "meter/packetcodec.h"
#include "meter/scpireply.h"
#include "meter/testconditions.h"
#include "meterpackets.h"

namespace {

using F = MeterFunction;

// The unit may be missing or follow a multiplier: "100 kHz" with Hz gives 100000, but "1 kV" with
// Hz gives nothing. "1e308M" overflows a double once multiplied and gives no value, just as "inf"
// does.
TEST(ConditionNumber, ReadsNumbersWithMultipliersAndUnits)
{
    struct Case {
        const char *text;
        const char *unit;
        std::optional<double> value;
    } cases[] = {
        {"1000", "Hz", 1000},       {"1k", "Hz", 1000},          {"100 kHz", "Hz", 100000}, {"120Hz", "Hz", 120},
        {"1000.000000", "Hz", 1000}, {"0.5", "V", 0.5},          {"500mV", "V", 0.5},       {"1.5 V", "V", 1.5},
        {"1 MHz", "Hz", 1e6},       {"2K", "Hz", 2000},          {"", "Hz", std::nullopt},  {"fast", "Hz", std::nullopt},
        {"1 kV", "Hz", std::nullopt}, {"10u", "F", 10e-6},       {"1n", "F", 1e-9},
        {"1e308M", "Hz", std::nullopt}, {"inf", "Hz", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto v = ParseConditionNumber(QString::fromUtf8(c.text), QString::fromLatin1(c.unit));
        // Both optionals must agree before either is read, as the tolerance below uses the
        // expected value. It is relative because multiplying by a prefix such as u may round
        // differently from the literal 10e-6.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v) {
            EXPECT_NEAR(*v, *c.value, *c.value * 1e-12) << c.text;
        }
    }
    EXPECT_EQ(ConditionNumberText(120), "120");
    EXPECT_EQ(ConditionNumberText(100000), "100000");
    EXPECT_EQ(ConditionNumberText(0.1), "0.1");
    EXPECT_EQ(FrequencyText(1000), "1 kHz");
    EXPECT_EQ(FrequencyText(120), "120 Hz");
    EXPECT_EQ(FrequencyText(100000), "100 kHz");
}

TEST(RowConditions, ParsesTheColumnsAndNamesWhatItCannotRead)
{
    // Columns go by position: function, frequency, level, bias, one not checked here, then the
    // secondary's minimum and maximum. Case and outer spaces of the function do not matter, and
    // "0.100000" is kept as "0.1".
    const RowConditions r = ParseRowConditions({" cs-d ", "120", "0.5", "1.5", "", "0.000000", "0.100000"});
    ASSERT_TRUE(r.function);
    EXPECT_EQ(*r.function, F::CsD);
    EXPECT_EQ(*r.frequency, 120);
    EXPECT_EQ(*r.level, 0.5);
    EXPECT_EQ(*r.bias, 1.5);
    EXPECT_EQ(r.secondaryMaxText, "0.1");
    EXPECT_EQ(r.secondaryMinText, "0");
    EXPECT_TRUE(r.problems.isEmpty());

    // Four entries cannot be read and each adds one problem: CS-X, -5, "loud" and "lots". An empty
    // column is merely unset and adds none. The problems follow the column order, so the
    // function's comes first.
    const RowConditions bad = ParseRowConditions({"CS-X", "-5", "loud", "", "", "", "lots"});
    EXPECT_FALSE(bad.function);
    EXPECT_FALSE(bad.frequency);
    EXPECT_FALSE(bad.level);
    EXPECT_FALSE(bad.secondaryMax);
    EXPECT_EQ(bad.problems.size(), 4) << bad.problems.join("; ").toStdString();
    EXPECT_TRUE(bad.problems[0].contains("Function"));
}

TEST(ConditionDefaults, TheStandardTableReadsBackFromItsText)
{
    const ConditionDefaults d = ConditionDefaults::Standard();
    // Each line is a class with an optional upper bound, then function, frequency and level.
    // Bounded lines stand before the open one: 5 uF falls under "C<=10u", 22 uF under the last C
    // line. "auto" leaves series or parallel to the impedance.
    EXPECT_EQ(d.Text(), "C<=1n: CP-D 100k 1; C<=10u: auto 1k 1; C: CS-D 120 0.5; L<1m: LS-Q 100k 1; "
                        "L<100m: LS-Q 1k 1; L: LS-RS 120 1; R: R-X 1k 1");
    QStringList problems;
    const ConditionDefaults again = ConditionDefaults::FromText(d.Text(), &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(again.Text(), d.Text());
    // One of three lines is kept, its optional fourth field being the bias. Q is no class and CS-D
    // does not fit an inductor, so those two are dropped without harming the good one.
    ConditionDefaults withBias = ConditionDefaults::FromText("C: CS-D 120 0.5 1.5; Q: R-X 1k 1; L<1m: CS-D 1k 1", &problems);
    ASSERT_EQ(withBias.bands.size(), 1u);
    EXPECT_EQ(withBias.bands[0].bias, 1.5);
    EXPECT_EQ(problems.size(), 2) << "an unknown class and a function of another class are named";
}

// The conditions of a row that names none: the import's table of values, and a few more where
// the impedance turns series into parallel or back.
// The group "conditions" of the settings file: what is there is read, what cannot be read keeps
// its default and is named; written back, the same.
TEST(ConditionDefaults, TheSettingsGroupIsReadWithItsProblemsNamed)
{
    {
        // Emptied first so that keys left in the group do not mix with the two written here; the
        // scope's end makes QSettings write them out.
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.remove("conditions");
        s.setValue("conditions/defaults", "C: CS-D 1k 0.3; R<1k: R-X 100 1; X: R-X 1k 1; R: R-X 10k 1");
        s.setValue("conditions/correction_hours", "soon");
    }
    QStringList problems;
    ConditionDefaults d = ReadConditionDefaults(&problems);
    EXPECT_EQ(d.Text(), "C: CS-D 1k 0.3; R<1k: R-X 100 1; R: R-X 10k 1");
    EXPECT_EQ(d.correctionHours, 8);
    EXPECT_EQ(problems, (QStringList{"defaults \"X: R-X 1k 1\"", "correction_hours \"soon\""}));
    EXPECT_EQ(ResolveRowConditions("470", "ohm", {}, d)->frequency, 100);
    EXPECT_EQ(ResolveRowConditions("4.7", "kohm", {}, d)->frequency, 10000);
    EXPECT_FALSE(ResolveRowConditions("1", "uH", {}, d)) << "no line for inductors";

    // Zero is a real setting and must come back as 0, not as the default 8. The problems list
    // still holds two entries from the first read, so finding it empty below also requires the
    // read to clear it.
    d.correctionHours = 0;
    WriteConditionDefaults(d);
    const ConditionDefaults again = ReadConditionDefaults(&problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(again.Text(), d.Text());
    EXPECT_EQ(again.correctionHours, 0);
    QSettings(kSettingsOrganization, kSettingsApplication).remove("conditions");
    EXPECT_EQ(ReadConditionDefaults(nullptr).Text(), ConditionDefaults::Standard().Text());
}

TEST(ResolveConditions, DefaultsByClassAndValueAndTheImpedanceRule)
{
    // Some rows sit on a bound: 1 nF still belongs to "C<=1n" and 10 uF to "C<=10u". The impedance
    // is 1/(2 pi f C) for a capacitor, so 100 nF at 1 kHz is about 1590 ohm and parallel; for an
    // inductor it is 2 pi f L, so 10 mH at 1 kHz is about 63 ohm and stays in series.
    struct Case {
        const char *std;
        const char *unit;
        F function;
        double frequency, level;
    } cases[] = {
        {"1", "pF", F::CpD, 100e3, 1},    {"1", "nF", F::CpD, 100e3, 1},   {"100", "nF", F::CpD, 1e3, 1},
        {"22", "uF", F::CsD, 120, 0.5},   {"470", "uF", F::CsD, 120, 0.5}, {"10", "nH", F::LsQ, 100e3, 1},
        {"4.7", "uH", F::LsQ, 100e3, 1},  {"10", "mH", F::LsQ, 1e3, 1},    {"0", "ohm", F::RX, 1e3, 1},
        {"10", "kohm", F::RX, 1e3, 1},    {"1", "Mohm", F::RX, 1e3, 1},
        // 10 uF at 1 kHz is 16 ohm: series; 1 uF is 159 ohm: the band's parallel.
        {"10", "uF", F::CsD, 1e3, 1},     {"1", "uF", F::CpD, 1e3, 1},
        // A 1 H choke at 120 Hz is 754 ohm (the band's LS-RS), a 100 H one 75 kohm: parallel.
        {"1000", "mH", F::LsRs, 120, 1},  {"100000", "mH", F::LpQ, 120, 1},
    };
    const ConditionDefaults d = ConditionDefaults::Standard();
    for (const Case &c : cases) {
        const auto r = ResolveRowConditions(QString::fromLatin1(c.std), QString::fromLatin1(c.unit), {}, d);
        ASSERT_TRUE(r) << c.std << c.unit;
        EXPECT_EQ(FunctionName(r->function), FunctionName(c.function)) << c.std << c.unit;
        EXPECT_EQ(r->frequency, c.frequency) << c.std << c.unit;
        EXPECT_EQ(r->level, c.level) << c.std << c.unit;
        EXPECT_EQ(r->bias, 0) << c.std << c.unit;
    }
    EXPECT_FALSE(ResolveRowConditions("10", "", {}, d)) << "a row compared as text has no conditions";
}

TEST(ResolveConditions, TheRowsOwnColumnsWin)
{
    const ConditionDefaults d = ConditionDefaults::Standard();
    RowConditions row;
    // With only the frequency given, the level still comes from the table, but the impedance is
    // worked out at the row's frequency instead of the band's 1 kHz. That is what later turns the
    // same 100 nF from parallel to series.
    row.frequency = 10e3;
    // 100 nF at 10 kHz is 159 ohm: the band's choice stays, at the row's frequency.
    auto r = ResolveRowConditions("100", "nF", row, d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frequency, 10e3);
    EXPECT_EQ(r->function, F::CpD);
    row.frequency = 100e3;  // 16 ohm: series
    EXPECT_EQ(ResolveRowConditions("100", "nF", row, d)->function, F::CsD);
    // At 100 kHz the impedance rule would choose series, as just seen, yet the parallel function
    // stays: the rule gives way to a function the row names.
    row.function = F::CpRp;
    row.level = 0.3;
    row.bias = 2;
    r = ResolveRowConditions("100", "nF", row, d);
    EXPECT_EQ(r->function, F::CpRp);
    EXPECT_EQ(r->level, 0.3);
    EXPECT_EQ(r->bias, 2);
    // A function of the wrong class gives no conditions at all; it does not fall back to the
    // table's choice.
    row.function = F::LsQ;
    EXPECT_FALSE(ResolveRowConditions("100", "nF", row, d)) << "an inductor's function on a capacitor";

    ConditionDefaults onlyR = ConditionDefaults::FromText("R: R-X 1k 1", nullptr);
    EXPECT_FALSE(ResolveRowConditions("100", "nF", {}, onlyR)) << "no line covers it";
    RowConditions all;
    all.function = F::CsD;
    all.frequency = 120;
    all.level = 1;
    EXPECT_TRUE(ResolveRowConditions("100", "nF", all, onlyR)) << "the row gives them all";
}

// What each model sends for the conditions of a 100 uF electrolytic with bias, then without.
TEST(MeterModels, TemplatesOfEachModel)
{
    const TestConditions biased{F::CsD, 120, 0.5, 1.5};
    const TestConditions plain{F::CpD, 1000, 1, 0};
    // The order of the lines matters: the bias voltage goes out before the bias is switched on, so
    // the switch does not apply an older voltage. A bias of 0 sends the switch-off alone. The
    // function's spelling depends on the model: CSD or Cs-D.
    struct Case {
        const char *model;
        QStringList biased, plain;
        const char *trigger;
        QStringList open, shorted;
    } cases[] = {
        {"e4980a",
         {"FUNC:IMP:TYPE CSD", "FREQ 120", "VOLT 0.5", "BIAS:VOLT:LEV 1.5", "BIAS:STAT ON"},
         {"FUNC:IMP:TYPE CPD", "FREQ 1000", "VOLT 1", "BIAS:STAT OFF"},
         "TRIG:IMM",
         {"CORR:OPEN", "CORR:OPEN:STAT ON"},
         {"CORR:SHOR", "CORR:SHOR:STAT ON"}},
        {"th2829",
         {"FUNC:IMP CSD", "FREQ 120", "VOLT 0.5", "BIAS:VOLT 1.5", "BIAS:STAT ON"},
         {"FUNC:IMP CPD", "FREQ 1000", "VOLT 1", "BIAS:STAT OFF"},
         "TRIG:IMM",
         {"CORR:OPEN", "CORR:OPEN:STAT ON"},
         {"CORR:SHOR", "CORR:SHOR:STAT ON"}},
        {"gw-lcr6000",
         {"FUNC:IMP:TYPE Cs-D", "FREQ 120", "VOLT:LEV 0.5", "BIAS:VOLT:LEV 1.5", "BIAS:STAT ON"},
         {"FUNC:IMP:TYPE Cp-D", "FREQ 1000", "VOLT:LEV 1", "BIAS:STAT OFF"},
         "TRIG:IMM",
         {"CORR:OPEN", "CORR:OPEN:STAT ON"},
         {"CORR:SHOR", "CORR:SHOR:STAT ON"}},
        {"generic", {}, {}, "", {}, {}},
    };
    for (const Case &c : cases) {
        const auto t = ModelTemplates(QString::fromLatin1(c.model));
        ASSERT_TRUE(t) << c.model;
        // One record serves both calls and returns just what changed. The two sets differ in
        // function, frequency, level and bias, so the second list is complete too; a shared value
        // would be missing from it.
        SentConditions sent;
        EXPECT_EQ(sent.Changes(biased, *t), c.biased) << c.model;
        EXPECT_EQ(sent.Changes(plain, *t), c.plain) << c.model;
        EXPECT_EQ(t->trigger, c.trigger) << c.model;
        EXPECT_EQ(t->openCorrection, c.open) << c.model;
        EXPECT_EQ(t->shortCorrection, c.shorted) << c.model;
        MeterSettings settings;
        settings.model = QString::fromLatin1(c.model);
        EXPECT_EQ(settings.SendsConditions(), !c.biased.isEmpty()) << c.model;
        EXPECT_TRUE(settings.Problems().isEmpty()) << c.model;
    }
    EXPECT_FALSE(ModelTemplates("e4980"));
    MeterSettings unknown;
    unknown.model = "hp4284";
    EXPECT_EQ(unknown.Problems().size(), 1);
}

TEST(MeterModels, KeysReplaceAModelsTemplates)
{
    MeterSettings settings;
    settings.model = "e4980a";
    settings.frequencyCmd = "FREQ {}HZ";
    settings.functionCmd = ":FUNC:IMP {}";
    settings.triggerCmd = "*TRG";
    // Keys replace the model's templates one by one, so level and bias keep the e4980a lines. The
    // {} is filled where it stands, giving "FREQ 100000HZ", and the function keeps the model's
    // spelling, LSQ, inside the replaced command.
    const MeterTemplates t = settings.Templates();
    SentConditions sent;
    EXPECT_EQ(sent.Changes({F::LsQ, 100e3, 1, 0}, t),
              (QStringList{":FUNC:IMP LSQ", "FREQ 100000HZ", "VOLT 1", "BIAS:STAT OFF"}));
    EXPECT_EQ(t.trigger, "*TRG");
    // Keys alone drive a generic meter; the function takes the names the workbook uses.
    MeterSettings generic;
    generic.frequencyCmd = "F {}";
    generic.functionCmd = "MODE {}";
    EXPECT_TRUE(generic.SendsConditions());
    SentConditions again;
    // Level and bias have no template here, so nothing is sent for them, not even an empty line.
    EXPECT_EQ(again.Changes({F::RX, 1000, 1, 0}, generic.Templates()), (QStringList{"MODE R-X", "F 1000"}));
}

TEST(SentConditions, OnlyWhatDiffersGoesAgainUntilForgotten)
{
    const MeterTemplates t = *ModelTemplates("e4980a");
    SentConditions sent;
    const TestConditions a{F::RX, 1000, 1, 0};
    // Four lines: function, frequency, level and bias off. Changes also records them as sent, so
    // the same conditions give nothing next time. A caller that drops the returned lines leaves
    // the record ahead of the meter.
    EXPECT_EQ(sent.Changes(a, t).size(), 4);
    EXPECT_TRUE(sent.Changes(a, t).isEmpty());
    EXPECT_EQ(sent.Changes({F::RX, 120, 1, 0}, t), QStringList{"FREQ 120"});
    EXPECT_EQ(sent.Changes({F::CpD, 120, 1, 0}, t), QStringList{"FUNC:IMP:TYPE CPD"});
    // A new bias takes two lines, voltage and switch, which is why the full set after Forget has
    // five and not four.
    EXPECT_EQ(sent.Changes({F::CpD, 120, 1, 2}, t), (QStringList{"BIAS:VOLT:LEV 2", "BIAS:STAT ON"}));
    sent.Forget();
    EXPECT_EQ(sent.Changes({F::CpD, 120, 1, 2}, t).size(), 5);
}

TEST(Readings, TheFunctionAHandheldMeasuredIn)
{
    // Quantity, circuit and the secondary's name decide together: ESR of a capacitor gives CS-RS
    // in series but CP-RP in parallel. A pairing without a function, such as Q of a capacitor,
    // gives none instead of the nearest match.
    struct Case {
        Quantity quantity;
        bool parallel;
        const char *secondary;
        std::optional<MeterFunction> function;
    } cases[] = {
        {Quantity::Capacitance, false, "D", F::CsD},  {Quantity::Capacitance, true, "D", F::CpD},
        {Quantity::Capacitance, true, "ESR", F::CpRp}, {Quantity::Capacitance, false, "ESR", F::CsRs},
        {Quantity::Capacitance, false, "Q", std::nullopt}, {Quantity::Inductance, false, "Q", F::LsQ},
        {Quantity::Inductance, true, "Q", F::LpQ},    {Quantity::Inductance, false, "ESR", F::LsRs},
        {Quantity::Inductance, true, "ESR", std::nullopt}, {Quantity::Resistance, true, "", F::RX},
        {Quantity::Capacitance, false, "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FunctionOfReading(c.quantity, c.parallel, c.secondary), c.function) << c.secondary << c.parallel;
}

TEST(Correction, OpenThenShortAtEachFrequencyLowestFirst)
{
    const auto plan = CorrectionPlan({100000, 120, 1000}, *ModelTemplates("e4980a"), true);
    ASSERT_EQ(plan.size(), 6u);
    const double order[] = {120, 120, 1000, 1000, 100000, 100000};
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].frequency, order[i]) << i;
        EXPECT_EQ(plan[i].shortStep, i % 2 == 1) << i;
    }
    EXPECT_EQ(plan[0].ask, "Open correction at 120 Hz: hold the probe open, as when measuring, then press Enter.");
    EXPECT_EQ(plan[0].lines, (QStringList{"FREQ 120", "CORR:OPEN", "CORR:OPEN:STAT ON"}));
    EXPECT_EQ(plan[1].ask, "Short correction at 120 Hz: short the probe, then press Enter.");
    // The short step sends no frequency: it relies on the open step before it having set 120 Hz.
    // The steps must therefore run in the plan's order.
    EXPECT_EQ(plan[1].lines, (QStringList{"CORR:SHOR", "CORR:SHOR:STAT ON"}));
    EXPECT_EQ(plan[4].lines.first(), "FREQ 100000");
    // A meter that is not driven: the operator corrects it by hand, nothing is sent.
    for (const CorrectionStep &step : CorrectionPlan({1000}, *ModelTemplates("generic"), false))
        EXPECT_TRUE(step.lines.isEmpty());
}

TEST(Secondary, OutsideItsLimitsSaysWhy)
{
    // An ExactDecimal is digits and a power of ten: {31, -2} is 0.31. The comparison is decimal,
    // so {100, -3} equals the limit 0.10 and passes, as both limits are inclusive. The message
    // quotes the limit as the row has it, "0.10".
    const RowConditions row = ParseRowConditions({"", "", "", "", "", "0.01", "0.10"});
    struct Case {
        ExactDecimal value;
        const char *why;
    } cases[] = {
        {{31, -2}, "D 0.31 > 0.10"}, {{10, -2}, ""}, {{5, -3}, "D 0.005 < 0.01"}, {{1, -2}, ""}, {{100, -3}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SecondaryOutside("D", c.value, row), QString::fromLatin1(c.why)) << c.why;
    EXPECT_EQ(SecondaryOutside("Q", {5, 0}, ParseRowConditions({"", "", "", "", "", "20", ""})), "Q 5 < 20");
    EXPECT_EQ(SecondaryOutside("D", {99, 0}, RowConditions{}), "") << "no limits: not judged";
}

TEST(Checks, FrequencyAndCorrection)
{
    // The first two arguments are what the meter reports: its frequency, if it gives one, and
    // whether it measured with DC. An unknown frequency passes, but known DC is refused for an
    // inductor.
    EXPECT_EQ(FrequencyRefusal(120, false, Quantity::Capacitance, 1000),
              "The meter measures at 120 Hz, this row at 1 kHz: set the meter to 1 kHz.");
    EXPECT_EQ(FrequencyRefusal(1000, false, Quantity::Capacitance, 1000), "");
    EXPECT_EQ(FrequencyRefusal(std::nullopt, false, Quantity::Capacitance, 1000), "") << "the meter does not say";
    EXPECT_EQ(FrequencyRefusal(std::nullopt, true, Quantity::Resistance, 1000), "") << "DC is as good for R";
    EXPECT_FALSE(FrequencyRefusal(std::nullopt, true, Quantity::Inductance, 1000).isEmpty());

    // Milliseconds. The correction at 1 kHz is 7 hours old and within the limit of 8, the one at
    // 120 Hz is 9 hours old and past it. Each frequency is judged by its own time.
    const qint64 now = 1'000'000'000'000;
    const CorrectionTimes times{{1000, now - 7 * 3600 * 1000}, {120, now - 9 * 3600 * 1000}};
    EXPECT_EQ(CorrectionRefusal(times, 1000, 8, now), "");
    EXPECT_EQ(CorrectionRefusal(times, 120, 8, now),
              "The open/short correction at 120 Hz is older than 8 hours: choose Correction... in the menu first.");
    EXPECT_TRUE(CorrectionRefusal(times, 100000, 8, now).startsWith("No open/short correction has been made at 100 kHz"));
    EXPECT_EQ(CorrectionRefusal({}, 100000, 0, now), "") << "0 hours: never asked";
}

TEST(Readings, SecondaryFrequencyAndCircuitFromTheMeter)
{
    ScpiLayout layout;
    // The default layout takes the secondary from field 1, counting from 0, and keeps the digits
    // sent: +3.10000E-01 reads 0.310000. A field of -1 turns it off.
    auto r = ParseScpiReply("+1.00000E-08,+3.10000E-01,+0", layout);
    ASSERT_TRUE(r && r->secondary);
    EXPECT_EQ(FormatInUnit(*r->secondary, 0), "0.310000");
    layout.secondaryField = -1;
    EXPECT_FALSE(ParseScpiReply("+1.00000E-08,+3.10000E-01,+0", layout)->secondary);
    layout.secondaryField = 1;
    EXPECT_FALSE(ParseScpiReply("+1.00000E-08,+9.90000E+37,+0", layout)->secondary) << "an overloaded D is none";
    // The secondary's name comes from the label in the reply itself: field 1 is "R=0.2015", hence
    // R.
    r = ParseScpiReply("C=186.97E-6,R=0.2015,BIN=2", ScpiLayout{0, -1, {0}, 1});
    ASSERT_TRUE(r && r->secondary);
    EXPECT_EQ(r->secondaryName, "R");

    QByteArray p = Es51919Packet(2, 1000, 2, 10);  // 10.00 nF, D 0.0123, 1 kHz
    // The top three bits of this byte hold the frequency code: 1 is 120 Hz and 5, set further
    // down, is DC. The parallel flag is OR-ed in so that the other bits of its byte survive.
    p[3] = char(1 << 5);                           // 120 Hz
    p[2] = char(p[2] | 0x80);                      // parallel
    const auto e = kEs51919Codec.decode(reinterpret_cast<const unsigned char *>(p.constData()));
    ASSERT_TRUE(e);
    EXPECT_EQ(*e->frequency, 120);
    EXPECT_TRUE(*e->parallel);
    EXPECT_FALSE(e->dc);
    EXPECT_EQ(e->secondaryName, "D");
    EXPECT_EQ(FormatInUnit(*e->secondary, 0), "0.0123");
    p[3] = char(5 << 5);
    EXPECT_TRUE(kEs51919Codec.decode(reinterpret_cast<const unsigned char *>(p.constData()))->dc);
}

}  // namespace
