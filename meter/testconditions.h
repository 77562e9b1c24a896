#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <optional>
#include <vector>

#include "judge/units.h"
#include "table/componenttable.h"

// The conditions a component is measured under, as plain values: the measuring function, the
// test frequency, the signal level and the DC bias; the defaults that fill in what a row leaves
// out; the rule that chooses series or parallel; and the command lines a meter model takes.

// The measuring functions a row can name ("CS-D" ...): the primary quantity, the equivalent
// circuit (series or parallel) and the second value the meter shows beside the primary one.
enum class MeterFunction { CsRs, CsD, CpD, CpRp, LsQ, LsRs, LpQ, RX };

QString FunctionName(MeterFunction f);                    // "CS-RS", "CS-D", ...
std::optional<MeterFunction> ParseFunction(const QString &text); // any case, blanks around
Quantity FunctionQuantity(MeterFunction f);
// The function's second value: "ESR", "D", "Rp", "Q", "X".
QString SecondaryName(MeterFunction f);
// The same function in the other equivalent circuit (LS-RS has LP-Q, the nearest); R-X is itself.
MeterFunction SeriesOf(MeterFunction f);
MeterFunction ParallelOf(MeterFunction f);

// The function a handheld measured in, from what its packet says: the quantity, series or parallel
// and the second value's name ("D", "Q", "ESR"); none when no function of the list fits.
std::optional<MeterFunction> FunctionOfReading(Quantity quantity, bool parallel, const QString &secondaryName);

// A frequency, level or bias text: a number with an optional multiplier (p n u µ m k K M) and
// an optional unit ("Hz", "V"): "1000", "1k", "100 kHz", "0.5", "500mV". Cells that were numbers
// arrive as "1000.000000". None when it is not such a text.
std::optional<double> ParseConditionNumber(const QString &text, const QString &unit);
// 120 -> "120", 100000 -> "100000", 0.5 -> "0.5": the shortest text that reads back the same.
QString ConditionNumberText(double value);
// 1000 -> "1 kHz", 120 -> "120 Hz", 100000 -> "100 kHz".
QString FrequencyText(double hz);

// The complete conditions a reading is taken under.
struct TestConditions {
    MeterFunction function = MeterFunction::RX;
    double frequency = 1000;  // Hz
    double level = 1;         // V rms
    double bias = 0;          // V DC; 0: off
    bool operator==(const TestConditions &o) const
    {
        return function == o.function && frequency == o.frequency && level == o.level && bias == o.bias;
    }
    bool operator!=(const TestConditions &o) const { return !(*this == o); }
};

// A row's optional columns (RowConditionTexts), understood. A text that cannot be read is named in `problems` and counts as not given.
struct RowConditions {
    std::optional<MeterFunction> function;
    std::optional<double> frequency, level, bias;
    std::optional<ExactDecimal> secondaryMin, secondaryMax;
    QString secondaryMinText, secondaryMaxText; // as written, for the messages
    QStringList problems;
};
RowConditions ParseRowConditions(const RowConditionTexts &texts);

// One line of the defaults table: the class (R, C, L), the values it covers (below or up to
// `bound`, in the SI base; none: every value above the lines before it), the function (none:
// series or parallel by |Z|, between the two bounds series for L and parallel for C), frequency,
// level, bias.
struct ConditionBand {
    Quantity quantity = Quantity::Resistance;
    std::optional<double> bound;
    bool inclusive = true;  // "<=" rather than "<"
    std::optional<MeterFunction> function;
    double frequency = 1000;
    double level = 1;
    double bias = 0;
};

// The settings group "conditions": the defaults table (key `defaults`) and `correction_hours`.
struct ConditionDefaults {
    std::vector<ConditionBand> bands;  // in order: the first that covers a value applies
    int correctionHours = 8;           // 0: the correction is never asked for

    static ConditionDefaults Standard();
    // "C<=1n: CP-D 100k 1; C<=10u: auto 1k 1; C: CS-D 120 0.5; ..." (the key's text); lines that
    // cannot be read are named in *problems and left out.
    static std::optional<ConditionBand> ParseBand(const QString &text);
    static ConditionDefaults FromText(const QString &text, QStringList *problems);
    QString Text() const;
    static QString BandText(const ConditionBand &band);
    // The band of a class and value; none when no line covers it.
    const ConditionBand *BandFor(Quantity quantity, double siValue) const;
};

// Reads and writes the group "conditions" of the program's settings file (a value that cannot
// be read keeps its default and is named in *problems).
ConditionDefaults ReadConditionDefaults(QStringList *problems);
void WriteConditionDefaults(const ConditionDefaults &defaults);

// Below this |Z| the series circuit is measured, above kParallelAboveOhm the parallel one.
inline constexpr double kSeriesBelowOhm = 100;
inline constexpr double kParallelAboveOhm = 10000;
// |Z| of the nominal value at the frequency: 1 / (2π f C), 2π f L, R.
double NominalImpedance(Quantity quantity, double siValue, double frequency);
// The function for a row that names none: the band's, turned series or parallel by |Z|.
MeterFunction ChooseFunction(Quantity quantity, double siValue, double frequency,
                             std::optional<MeterFunction> bandFunction);

// The conditions of a row of the quantity and nominal value (SI base): the row's own columns
// first, the defaults for the rest; none when the defaults cover neither class nor value and the
// row does not give them all.
std::optional<TestConditions> ResolveConditions(Quantity quantity, double siValue, const RowConditions &row,
                                                const ConditionDefaults &defaults);
// The same from a component row's texts: its standard value and unit. None for a row whose unit
// is not one of R, C or L (compared as text).
std::optional<TestConditions> ResolveRowConditions(const QString &stdValue, const QString &unit,
                                                   const RowConditions &row, const ConditionDefaults &defaults);

// --- the meter's commands

// Command templates; `{}` is the value. An empty template sends nothing for its condition.
struct MeterTemplates {
    QString function, frequency, level, bias, trigger;
    QStringList biasOn, biasOff;              // after the bias level, or alone when the bias is 0
    QStringList setup;                        // once after the port opens
    QStringList openCorrection, shortCorrection;
    std::map<MeterFunction, QString> functionNames;  // the value for `{}` of the function template
};

// The meter models of `meter/model`: "generic" (no conditions sent), "e4980a", "th2829",
// "gw-lcr6000".
const QStringList &MeterModelNames();
// The templates of a model; none for a name that is not a model.
std::optional<MeterTemplates> ModelTemplates(const QString &model);
// `{}` replaced by the value.
QString FillTemplate(const QString &templ, const QString &value);

// The lines that set one condition, in the order they are sent: the function, the frequency,
// the level, the bias.
enum class ConditionKind { Function, Frequency, Level, Bias };
QStringList ConditionCommands(ConditionKind kind, const TestConditions &conditions, const MeterTemplates &templates);

// What was last sent on one open port: a condition goes again only when its lines differ.
class SentConditions {
public:
    // The lines to send for these conditions (and remembered as sent), in order; empty when
    // nothing differs from what was sent.
    QStringList Changes(const TestConditions &conditions, const MeterTemplates &templates);
    // A new port, or the same one opened again: the meter may have been set by hand meanwhile.
    void Forget() { m_sent.clear(); }

private:
    std::map<ConditionKind, QStringList> m_sent;
};

// --- judging the second value, and the checks before a reading is taken

// The reason a secondary value is outside the row's limits ("D 0.31 > 0.10", "Q 12 < 20"); empty
// when it is inside or the row gives no limits.
QString SecondaryOutside(const QString &name, const ExactDecimal &value, const RowConditions &row);
// Why a reading taken at readingHz is refused for a row measured at rowHz ("... set the meter to
// 1 kHz"); empty when they agree (within 1 %), when the meter does not say, or when it measured
// a resistance with DC (as good as any frequency for a resistor).
QString FrequencyRefusal(std::optional<double> readingHz, bool readingDc, Quantity rowQuantity, double rowHz);

// The time of the last correction at each frequency (UTC ms).
using CorrectionTimes = std::map<double, qint64>;
// Why a reading at the frequency is refused for want of a correction at most `hours` old (0: never
// refused); empty when the correction is fresh.
QString CorrectionRefusal(const CorrectionTimes &times, double frequency, int hours, qint64 nowMs);

// The open/short correction of a workbook: at each frequency it uses, lowest first, the open step
// then the short step, each with what the operator is asked and the lines the meter gets (the
// frequency, then the model's correction commands; none for a meter that is not driven). After a
// frequency's short step its correction is done.
struct CorrectionStep {
    double frequency = 0;
    bool shortStep = false;
    QString ask;
    QStringList lines;
};
std::vector<CorrectionStep> CorrectionPlan(const std::set<double> &frequencies, const MeterTemplates &templates,
                                           bool drive);

// What goes with a meter value into its record: the conditions it was taken under, the second
// value the meter gave, and why that value makes the verdict NG (empty: it does not).
struct MeasuredConditions {
    std::optional<TestConditions> conditions;
    QString secondaryName;
    std::optional<ExactDecimal> secondary;
    QString note;
    QString SecondaryText() const { return secondary ? FormatInUnit(*secondary, 0) : QString(); }
};
