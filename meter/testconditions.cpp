/*
 * Works out at which function, frequency, level and bias a row is measured, and turns that into
 * meter commands. The cells of a row are parsed into optional values; ResolveConditions fills the
 * gaps from the first default band that fits the nominal value; ConditionCommands writes the
 * result in the meter's own words, and SentConditions passes on only what changed. The default
 * bands are kept in the settings as text that ParseBand and BandText convert both ways. The checks
 * at the end return a message, or an empty string when there is nothing to object to.
 */
#include "meter/testconditions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <cmath>

#include "app/settingsfile.h"
#include "judge/textnumber.h"

namespace {

// Ties a function to its name, to the quantity it measures first and to the name of its second
// value.
struct FunctionInfo {
    MeterFunction function;
    const char *name;
    Quantity quantity;
    const char *secondary;
};

// The names are parsed from cells, written into the settings and used by the generic model, so
// changing one makes saved bands unreadable. R-X must stay at index 7, where Info falls back to
// it.
const FunctionInfo kFunctions[] = {
    {MeterFunction::CsRs, "CS-RS", Quantity::Capacitance, "ESR"},
    {MeterFunction::CsD, "CS-D", Quantity::Capacitance, "D"},
    {MeterFunction::CpD, "CP-D", Quantity::Capacitance, "D"},
    {MeterFunction::CpRp, "CP-RP", Quantity::Capacitance, "Rp"},
    {MeterFunction::LsQ, "LS-Q", Quantity::Inductance, "Q"},
    {MeterFunction::LsRs, "LS-RS", Quantity::Inductance, "ESR"},
    {MeterFunction::LpQ, "LP-Q", Quantity::Inductance, "Q"},
    {MeterFunction::RX, "R-X", Quantity::Resistance, "X"},
};

// Returns a reference into the static table, so it stays valid for the whole run. A function that
// is not listed gets the R-X row.
const FunctionInfo &Info(MeterFunction f)
{
    for (const FunctionInfo &i : kFunctions)
        if (i.function == f)
            return i;
    return kFunctions[7];
}

// The text without its unit at the end (any case).
QString WithoutUnit(const QString &text, const QString &unit)
{
    // "100kHz" with unit "Hz" leaves "100k", whose prefix is then read by the caller.
    if (!unit.isEmpty() && text.endsWith(unit, Qt::CaseInsensitive))
        return text.left(text.size() - unit.size()).trimmed();
    return text;
}

}  // namespace

QString FunctionName(MeterFunction f) { return QString::fromLatin1(Info(f).name); }

// The whole name must match, in any case; a blank text gives none.
std::optional<MeterFunction> ParseFunction(const QString &text)
{
    const QString t = text.trimmed();
    for (const FunctionInfo &i : kFunctions)
        if (t.compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0)
            return i.function;
    return std::nullopt;
}

Quantity FunctionQuantity(MeterFunction f) { return Info(f).quantity; }
QString SecondaryName(MeterFunction f) { return QString::fromLatin1(Info(f).secondary); }

// The series partner of a parallel function; everything else, R-X included, comes back unchanged.
MeterFunction SeriesOf(MeterFunction f)
{
    switch (f) {
    case MeterFunction::CpD: return MeterFunction::CsD;
    case MeterFunction::CpRp: return MeterFunction::CsRs;
    case MeterFunction::LpQ: return MeterFunction::LsQ;
    default: return f;
    }
}

// Not the exact reverse of SeriesOf: LS-RS has no parallel partner with a resistance, so it
// becomes LP-Q, and going back from there gives LS-Q.
MeterFunction ParallelOf(MeterFunction f)
{
    switch (f) {
    case MeterFunction::CsD: return MeterFunction::CpD;
    case MeterFunction::CsRs: return MeterFunction::CpRp;
    case MeterFunction::LsQ:
    case MeterFunction::LsRs: return MeterFunction::LpQ;
    default: return f;
    }
}

// Finds the function a meter is set to from what its reading shows. The second value's name must
// be exactly "D", "Q" or "ESR", as the ES51919 decoder writes them. Capacitance, parallel, "D"
// gives CP-D; without a recognised name there is none, except for resistance, which needs no name.
std::optional<MeterFunction> FunctionOfReading(Quantity quantity, bool parallel, const QString &secondaryName)
{
    using F = MeterFunction;
    if (quantity == Quantity::Resistance)
        return F::RX;
    const bool d = secondaryName == QLatin1String("D"), q = secondaryName == QLatin1String("Q");
    const bool r = secondaryName == QLatin1String("ESR");
    if (quantity == Quantity::Capacitance) {
        if (d)
            return parallel ? F::CpD : F::CsD;
        if (r)
            return parallel ? F::CpRp : F::CsRs;
        return std::nullopt;
    }
    if (q)
        return parallel ? F::LpQ : F::LsQ;
    // No function stands for parallel inductance with a resistance, so that combination gives
    // none.
    if (r && !parallel)
        return F::LsRs;
    return std::nullopt;
}

// Reads a number with an optional prefix and unit: "100kHz" loses its unit, "100k" is no plain
// number, so the k is split off and 100 is multiplied by 10^3. The sign is not judged here;
// callers check the range they need.
std::optional<double> ParseConditionNumber(const QString &text, const QString &unit)
{
    QString t = WithoutUnit(text.trimmed(), unit);
    if (t.isEmpty())
        return std::nullopt;
    if (const auto plain = WholeNumber(t))
        return plain;
    const QChar last = t.back();
    // A capital K is accepted as kilo in addition to the prefixes PrefixExponent knows.
    std::optional<int> exponent = last == u'K' ? std::optional<int>(3) : PrefixExponent(last);
    if (!exponent)
        return std::nullopt;
    const auto number = WholeNumber(t.left(t.size() - 1));
    if (!number)
        return std::nullopt;
    const double value = *number * std::pow(10.0, *exponent);
    if (!std::isfinite(value))
        return std::nullopt;  // "1e308M"
    return value;
}

// Used for meter commands and for the settings text. QString::number ignores the locale, so the
// decimal separator is a point everywhere.
QString ConditionNumberText(double value)
{
    // Twelve digits keep 0.1 as "0.1" where the double is not exactly it.
    return QString::number(value, 'g', 12);
}

// For messages only: 120 gives "120 Hz", 100000 gives "100 kHz". Commands use the bare number
// instead.
QString FrequencyText(double hz)
{
    if (std::abs(hz) >= 1e6)
        return QStringLiteral("%1 MHz").arg(ConditionNumberText(hz / 1e6));
    if (std::abs(hz) >= 1e3)
        return QStringLiteral("%1 kHz").arg(ConditionNumberText(hz / 1e3));
    return QStringLiteral("%1 Hz").arg(ConditionNumberText(hz));
}

// An empty cell leaves its value unset without complaint. A cell that cannot be read is left unset
// too but is named in problems, so problems must be looked at before the defaults are allowed to
// fill the gap.
RowConditions ParseRowConditions(const RowConditionTexts &t)
{
    RowConditions r;
    const auto bad = [&](const char *column, const QString &text) {
        r.problems << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(column), text);
    };
    if (!t.function.trimmed().isEmpty()) {
        r.function = ParseFunction(t.function);
        if (!r.function)
            bad("Function", t.function);
    }
    const auto number = [&](const QString &text, const char *column, const char *unit, std::optional<double> &out,
                            bool positive) {
        if (text.trimmed().isEmpty())
            return;
        out = ParseConditionNumber(text, QString::fromLatin1(unit));
        // A refused number is reset, so that a negative frequency, for instance, cannot reach the
        // conditions. Only bias may be zero.
        if (!out || (positive && *out <= 0) || *out < 0) {
            out.reset();
            bad(column, text);
        }
    };
    number(t.frequency, "Frequency", "Hz", r.frequency, true);
    number(t.level, "Level", "V", r.level, true);
    number(t.bias, "Bias", "V", r.bias, false);
    // Keeps the limit twice: exact for the comparison and as text for the message.
    const auto limit = [&](const QString &text, const char *column, std::optional<ExactDecimal> &out, QString &shown) {
        const QString s = text.trimmed();
        if (s.isEmpty())
            return;
        // A cell that was a number arrives as "0.100000": its zeros are no resolution of the limit.
        QString cleaned = s;
        static const QRegularExpression kNumberCell(QStringLiteral("^-?\\d+\\.\\d{6}$"));
        if (kNumberCell.match(cleaned).hasMatch()) {
            // "0.100000" becomes "0.1", and "10.000000" first "10." and then "10". The point stops
            // the loop before it reaches the zeros of the whole part. A typed "0.10" does not
            // match the pattern and keeps its zero.
            while (cleaned.endsWith(u'0'))
                cleaned.chop(1);
            if (cleaned.endsWith(u'.'))
                cleaned.chop(1);
        }
        out = ParseExactDecimal(cleaned);
        if (!out)
            bad(column, text);
        else
            shown = cleaned;
    };
    limit(t.secondaryMin, "Secondary min", r.secondaryMin, r.secondaryMinText);
    limit(t.secondaryMax, "Secondary max", r.secondaryMax, r.secondaryMaxText);
    return r;
}

// --- the defaults

ConditionDefaults ConditionDefaults::Standard()
{
    ConditionDefaults d;
    using Q = Quantity;
    using F = MeterFunction;
    // BandFor takes the first band that fits, so within a quantity the bounds must rise and the
    // band without a bound must come last. A 4.7 nF part misses the 1 nF band and lands in the
    // next one: 1 kHz, 1 V, no bias, function chosen by impedance.
    d.bands = {
        {Q::Capacitance, 1e-9, true, F::CpD, 100e3, 1, 0},
        {Q::Capacitance, 10e-6, true, std::nullopt, 1e3, 1, 0},
        {Q::Capacitance, std::nullopt, true, F::CsD, 120, 0.5, 0},
        {Q::Inductance, 1e-3, false, F::LsQ, 100e3, 1, 0},
        {Q::Inductance, 100e-3, false, F::LsQ, 1e3, 1, 0},
        {Q::Inductance, std::nullopt, true, F::LsRs, 120, 1, 0},
        {Q::Resistance, std::nullopt, true, F::RX, 1e3, 1, 0},
    };
    return d;
}

namespace {
// These letters must match the ones ParseBand accepts, or saved bands could not be read back.
QChar ClassLetter(Quantity q)
{
    switch (q) {
    case Quantity::Resistance: return u'R';
    case Quantity::Capacitance: return u'C';
    case Quantity::Inductance: return u'L';
    }
    return u'R';
}

// 1e-9 -> "1n", 1e-5 -> "10u", 0.1 -> "100m".
QString SiText(double v)
{
    // Must run from large to small, since the first scale that fits is taken. The factor 0.999999
    // lets a value that rounding left a hair below 1e-9 print as "1n" and not as "1000p". Zero and
    // values below a pico get no prefix.
    static const struct {
        double scale;
        const char *prefix;
    } kPrefixes[] = {{1e6, "M"}, {1e3, "k"}, {1, ""}, {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}};
    for (const auto &p : kPrefixes)
        if (std::abs(v) >= p.scale * 0.999999)
            return ConditionNumberText(v / p.scale) + QString::fromLatin1(p.prefix);
    return ConditionNumberText(v);
}
}  // namespace

// Reads one band: a letter, an optional bound, a colon, then function, frequency, level and
// optionally bias. "C<=1n: CP-D 100k 1" gives capacitance up to and including 1e-9 F, CP-D, 100000
// Hz, 1 V, bias 0. Any part that does not fit refuses the whole band.
std::optional<ConditionBand> ConditionDefaults::ParseBand(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString head = text.left(colon).trimmed();
    // Words are split at blanks, so a number and its unit must be written together: "100kHz", not
    // "100 kHz".
    const QStringList words = text.mid(colon + 1).simplified().split(u' ', Qt::SkipEmptyParts);
    if (head.isEmpty() || words.size() < 3 || words.size() > 4)
        return std::nullopt;
    ConditionBand b;
    switch (head[0].toUpper().unicode()) {
    case 'R': b.quantity = Quantity::Resistance; break;
    case 'C': b.quantity = Quantity::Capacitance; break;
    case 'L': b.quantity = Quantity::Inductance; break;
    default: return std::nullopt;
    }
    QString rest = head.mid(1).trimmed();
    // A letter alone makes a band without a bound, which fits every value of its quantity.
    if (!rest.isEmpty()) {
        // "<=" must be tried before "<", or the equals sign would be left in front of the number.
        if (rest.startsWith(QLatin1String("<="))) {
            b.inclusive = true;
            rest = rest.mid(2);
        } else if (rest.startsWith(u'<')) {
            b.inclusive = false;
            rest = rest.mid(1);
        } else {
            return std::nullopt;
        }
        const QString unit = b.quantity == Quantity::Resistance ? QStringLiteral("ohm")
            : b.quantity == Quantity::Capacitance               ? QStringLiteral("F")
                                                                : QStringLiteral("H");
        b.bound = ParseConditionNumber(rest.trimmed(), unit);
        if (!b.bound)
            return std::nullopt;
    }
    // "auto" leaves the function unset, and ChooseFunction then starts from its own default for
    // the quantity.
    if (words[0].compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) {
        b.function = ParseFunction(words[0]);
        // A function of another quantity, such as LS-Q in a C band, is refused here, so
        // ChooseFunction can use the band's function unchecked.
        if (!b.function || FunctionQuantity(*b.function) != b.quantity)
            return std::nullopt;
    }
    const auto f = ParseConditionNumber(words[1], QStringLiteral("Hz"));
    const auto l = ParseConditionNumber(words[2], QStringLiteral("V"));
    const auto bias = words.size() > 3 ? ParseConditionNumber(words[3], QStringLiteral("V")) : std::optional<double>(0);
    if (!f || *f <= 0 || !l || *l <= 0 || !bias || *bias < 0)
        return std::nullopt;
    b.frequency = *f;
    b.level = *l;
    b.bias = *bias;
    return b;
}

// Keeps the readable bands in their written order, which is also their order of precedence, and
// names the others in problems when that is given. The result may have no bands at all.
ConditionDefaults ConditionDefaults::FromText(const QString &text, QStringList *problems)
{
    ConditionDefaults d;
    for (const QString &line : text.split(u';', Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        if (const auto band = ParseBand(line))
            d.bands.push_back(*band);
        else if (problems)
            *problems << QStringLiteral("defaults \"%1\"").arg(line.trimmed());
    }
    return d;
}

// Writes what ParseBand reads: "C<=1n: CP-D 100k 1". The bias is appended only when it is not
// zero, because a missing fourth word is read as 0.
QString ConditionDefaults::BandText(const ConditionBand &b)
{
    QString head = ClassLetter(b.quantity);
    if (b.bound)
        head += (b.inclusive ? QStringLiteral("<=") : QStringLiteral("<")) + SiText(*b.bound);
    QString text = QStringLiteral("%1: %2 %3 %4")
                       .arg(head, b.function ? FunctionName(*b.function) : QStringLiteral("auto"),
                            SiText(b.frequency), ConditionNumberText(b.level));
    if (b.bias != 0)
        text += u' ' + ConditionNumberText(b.bias);
    return text;
}

// The semicolon is the separator FromText splits at; the blank after it is trimmed away there.
QString ConditionDefaults::Text() const
{
    QStringList lines;
    for (const ConditionBand &b : bands)
        lines << BandText(b);
    return lines.join(QStringLiteral("; "));
}

// Returns the first band that fits, or null. The pointer leads into bands and is good only until
// that list changes.
const ConditionBand *ConditionDefaults::BandFor(Quantity quantity, double siValue) const
{
    for (const ConditionBand &b : bands) {
        if (b.quantity != quantity)
            continue;
        if (!b.bound)
            return &b;
        // A relative margin: "1n" in the settings and 1 nF in the workbook are the same value.
        const double bound = *b.bound * (b.inclusive ? 1 + 1e-9 : 1 - 1e-9);
        // The margin widens an inclusive bound and narrows a strict one. With "L<1m", a 1 mH part
        // therefore stays out even if its computed value falls slightly below 1e-3, and goes to
        // the next band at 1 kHz.
        if (b.inclusive ? siValue <= bound : siValue < bound)
            return &b;
    }
    return nullptr;
}

// Starts from the standard values and replaces only what the settings hold in readable form.
ConditionDefaults ReadConditionDefaults(QStringList *problems)
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    ConditionDefaults d = ConditionDefaults::Standard();
    QStringList bad;
    settings.beginGroup(QStringLiteral("conditions"));
    if (settings.contains(QStringLiteral("defaults"))) {
        const QVariant v = settings.value(QStringLiteral("defaults"));
        // QSettings hands back a text with unquoted commas from an INI file as a list; joining it
        // restores one text for FromText to judge.
        const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
        const ConditionDefaults read = ConditionDefaults::FromText(text, &bad);
        // The stored bands replace the standard ones as a whole, never mixed with them. If not one
        // could be read, the standard bands stay.
        if (!read.bands.empty())
            d.bands = read.bands;
    }
    if (settings.contains(QStringLiteral("correction_hours"))) {
        bool ok = false;
        const QString text = settings.value(QStringLiteral("correction_hours")).toString();
        const int hours = text.trimmed().toInt(&ok);
        // Zero is allowed and switches off the age check in CorrectionRefusal; a negative or
        // unreadable number keeps the default.
        if (ok && hours >= 0)
            d.correctionHours = hours;
        else
            bad << QStringLiteral("correction_hours \"%1\"").arg(text);
    }
    settings.endGroup();
    // Replaces the caller's list, it does not add to it.
    if (problems)
        *problems = bad;
    return d;
}

void WriteConditionDefaults(const ConditionDefaults &d)
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.beginGroup(QStringLiteral("conditions"));
    settings.setValue(QStringLiteral("defaults"), d.Text());
    settings.setValue(QStringLiteral("correction_hours"), d.correctionHours);
    settings.endGroup();
    // Writes the values out now instead of leaving it to a later moment.
    settings.sync();
}

// --- the choice of function

double NominalImpedance(Quantity quantity, double siValue, double frequency)
{
    // Magnitude of the ideal part's impedance. For 1 nF at 100 kHz, 1 / (2π · 1e5 · 1e-9) is about
    // 1592 ohm.
    const double w = 2 * M_PI * frequency;
    switch (quantity) {
    case Quantity::Resistance: return std::abs(siValue);
    // A nominal value of zero counts as infinite impedance and so leads to a parallel function.
    case Quantity::Capacitance: return siValue == 0 ? INFINITY : 1 / (w * std::abs(siValue));
    case Quantity::Inductance: return w * std::abs(siValue);
    }
    return 0;
}

// Starts from the band's function and swaps it by impedance: the series form below
// kSeriesBelowOhm, the parallel form above kParallelAboveOhm, unchanged between them and at the
// limits themselves. A band's CP-D thus becomes CS-D for a part of very low impedance.
MeterFunction ChooseFunction(Quantity quantity, double siValue, double frequency, std::optional<MeterFunction> bandFunction)
{
    // Resistance has no series or parallel form, so the impedance is not consulted.
    if (quantity == Quantity::Resistance)
        return bandFunction.value_or(MeterFunction::RX);
    const MeterFunction base = bandFunction.value_or(quantity == Quantity::Capacitance ? MeterFunction::CpD : MeterFunction::LsQ);
    const double z = NominalImpedance(quantity, siValue, frequency);
    if (z < kSeriesBelowOhm)
        return SeriesOf(base);
    if (z > kParallelAboveOhm)
        return ParallelOf(base);
    return base;
}

// Each cell of the row goes before the band, one by one. With empty cells and the standard
// defaults, 4.7 nF gets 1 kHz, 1 V and no bias, and the function follows from about 34 kohm at
// that frequency. None when the row's function measures another quantity or too little is known.
std::optional<TestConditions> ResolveConditions(Quantity quantity, double siValue, const RowConditions &row,
                                                const ConditionDefaults &defaults)
{
    const ConditionBand *band = defaults.BandFor(quantity, siValue);
    if (row.function && FunctionQuantity(*row.function) != quantity)
        return std::nullopt;
    // Without a band the row must bring function, frequency and level itself. This is what makes
    // the uses of band below valid, since each is reached only when the cell is empty.
    if (!band && !(row.function && row.frequency && row.level))
        return std::nullopt;
    TestConditions c;
    c.frequency = row.frequency ? *row.frequency : band->frequency;
    c.level = row.level ? *row.level : band->level;
    c.bias = row.bias ? *row.bias : (band ? band->bias : 0);
    // A function named in the row is taken as it is. Otherwise the choice uses c.frequency, which
    // may come from the row, so the frequency has to be settled first.
    c.function = row.function ? *row.function
                              : ChooseFunction(quantity, siValue, c.frequency, band->function);
    return c;
}

std::optional<TestConditions> ResolveRowConditions(const QString &stdValue, const QString &unit, const RowConditions &row,
                                                   const ConditionDefaults &defaults)
{
    const auto u = ParseUnit(unit.trimmed());
    if (!u)
        return std::nullopt;
    // Brings the value to the base unit in which the band bounds are kept: 4.7 with nF becomes
    // 4.7e-9.
    const double value = TextToNumber(stdValue) * std::pow(10.0, u->exponent);
    return ResolveConditions(u->quantity, value, row, defaults);
}

// --- the models

const QStringList &MeterModelNames()
{
    // Each name needs its branch in ModelTemplates, which returns none for a name it does not
    // know.
    static const QStringList names{QStringLiteral("generic"), QStringLiteral("e4980a"), QStringLiteral("th2829"),
                                   QStringLiteral("gw-lcr6000")};
    return names;
}

// Gives the command texts of a model, with "{}" where the value goes. None is returned only after
// all names have been tried.
std::optional<MeterTemplates> ModelTemplates(const QString &model)
{
    using F = MeterFunction;
    const std::map<F, QString> scpiNames{{F::CsRs, QStringLiteral("CSRS")}, {F::CsD, QStringLiteral("CSD")},
                                         {F::CpD, QStringLiteral("CPD")},   {F::CpRp, QStringLiteral("CPRP")},
                                         {F::LsQ, QStringLiteral("LSQ")},   {F::LsRs, QStringLiteral("LSRS")},
                                         {F::LpQ, QStringLiteral("LPQ")},   {F::RX, QStringLiteral("RX")}};
    MeterTemplates t;
    // Returns before any command is set: with empty templates ConditionCommands yields nothing,
    // and only the function names are usable.
    if (model == QLatin1String("generic")) {
        for (const FunctionInfo &i : kFunctions)
            t.functionNames[i.function] = QString::fromLatin1(i.name);
        return t;
    }
    // The driven models below share the SCPI commands of bias state, trigger and correction (a
    // name that is none of them has no templates at all).
    t.biasOn = {QStringLiteral("BIAS:STAT ON")};
    t.biasOff = {QStringLiteral("BIAS:STAT OFF")};
    t.trigger = QStringLiteral("TRIG:IMM");
    // With the bus as trigger source the meter waits for a trigger command and does not measure by
    // itself.
    t.setup = {QStringLiteral("TRIG:SOUR BUS")};
    // The first line carries out the correction, the second switches its use on; the order must
    // stay.
    t.openCorrection = {QStringLiteral("CORR:OPEN"), QStringLiteral("CORR:OPEN:STAT ON")};
    t.shortCorrection = {QStringLiteral("CORR:SHOR"), QStringLiteral("CORR:SHOR:STAT ON")};
    if (model == QLatin1String("e4980a")) {
        t.function = QStringLiteral("FUNC:IMP:TYPE {}");
        t.frequency = QStringLiteral("FREQ {}");
        t.level = QStringLiteral("VOLT {}");
        t.bias = QStringLiteral("BIAS:VOLT:LEV {}");
        t.functionNames = scpiNames;
        return t;
    }
    if (model == QLatin1String("th2829")) {
        t.function = QStringLiteral("FUNC:IMP {}");
        t.frequency = QStringLiteral("FREQ {}");
        t.level = QStringLiteral("VOLT {}");
        t.bias = QStringLiteral("BIAS:VOLT {}");
        t.functionNames = scpiNames;
        return t;
    }
    if (model == QLatin1String("gw-lcr6000")) {
        t.function = QStringLiteral("FUNC:IMP:TYPE {}");
        t.frequency = QStringLiteral("FREQ {}");
        t.level = QStringLiteral("VOLT:LEV {}");
        t.bias = QStringLiteral("BIAS:VOLT:LEV {}");
        // This model takes names in mixed case with a hyphen, so it cannot share scpiNames.
        t.functionNames = {{F::CsRs, QStringLiteral("Cs-Rs")}, {F::CsD, QStringLiteral("Cs-D")},
                           {F::CpD, QStringLiteral("Cp-D")},   {F::CpRp, QStringLiteral("Cp-Rp")},
                           {F::LsQ, QStringLiteral("Ls-Q")},   {F::LsRs, QStringLiteral("Ls-Rs")},
                           {F::LpQ, QStringLiteral("Lp-Q")},   {F::RX, QStringLiteral("R-X")}};
        return t;
    }
    return std::nullopt;
}

// Fills every "{}" in the template; a template without one is returned unchanged.
QString FillTemplate(const QString &templ, const QString &value)
{
    QString s = templ;
    s.replace(QLatin1String("{}"), value);
    return s;
}

// The lines that set one condition. An empty list means that the model has no command for it, so
// the condition is not driven.
QStringList ConditionCommands(ConditionKind kind, const TestConditions &c, const MeterTemplates &t)
{
    switch (kind) {
    case ConditionKind::Function: {
        if (t.function.isEmpty())
            return {};
        const auto name = t.functionNames.find(c.function);
        // A function missing from the model's names is sent under its general name, such as
        // "CS-D".
        return {FillTemplate(t.function, name != t.functionNames.end() ? name->second : FunctionName(c.function))};
    }
    case ConditionKind::Frequency:
        // The bare number in hertz, without prefix or unit: 1 kHz is sent as "FREQ 1000".
        return t.frequency.isEmpty() ? QStringList() : QStringList{FillTemplate(t.frequency, ConditionNumberText(c.frequency))};
    case ConditionKind::Level:
        return t.level.isEmpty() ? QStringList() : QStringList{FillTemplate(t.level, ConditionNumberText(c.level))};
    case ConditionKind::Bias:
        if (t.bias.isEmpty())
            return {};
        // Zero bias only switches the bias off; no voltage is set.
        if (c.bias == 0)
            return t.biasOff;
        // The voltage is set before the bias is switched on, so it does not come on at an earlier
        // level. A bias of 2 V gives "BIAS:VOLT:LEV 2" and then "BIAS:STAT ON" for the e4980a.
        return QStringList{FillTemplate(t.bias, ConditionNumberText(c.bias))} + t.biasOn;
    }
    return {};
}

// Returns the commands whose text differs from what was last handed out for the same condition; a
// second row with equal conditions gets an empty list. Lines count as sent as soon as they are
// returned, so the caller has to send all of them.
QStringList SentConditions::Changes(const TestConditions &conditions, const MeterTemplates &templates)
{
    QStringList out;
    for (ConditionKind kind : {ConditionKind::Function, ConditionKind::Frequency, ConditionKind::Level, ConditionKind::Bias}) {
        const QStringList lines = ConditionCommands(kind, conditions, templates);
        if (lines.isEmpty())
            continue;
        const auto sent = m_sent.find(kind);
        // Compares the finished lines, not the numbers, so a change of templates also causes a new
        // command.
        if (sent != m_sent.end() && sent->second == lines)
            continue;
        out += lines;
        m_sent[kind] = lines;
    }
    return out;
}

// --- checks

QString SecondaryOutside(const QString &name, const ExactDecimal &value, const RowConditions &row)
{
    // The limits belong to the allowed range: a value equal to one passes. The comparison is
    // exact, and the minimum is reported first.
    const QString shown = FormatInUnit(value, 0);
    if (row.secondaryMin && Compare(value, *row.secondaryMin) < 0)
        return QStringLiteral("%1 %2 < %3").arg(name, shown, row.secondaryMinText);
    if (row.secondaryMax && Compare(value, *row.secondaryMax) > 0)
        return QStringLiteral("%1 %2 > %3").arg(name, shown, row.secondaryMaxText);
    return QString();
}

QString FrequencyRefusal(std::optional<double> readingHz, bool readingDc, Quantity rowQuantity, double rowHz)
{
    // A DC reading is accepted for resistance at whatever frequency the row asks; for a
    // capacitance or inductance it is refused.
    if (readingDc) {
        if (rowQuantity == Quantity::Resistance)
            return QString();
        return QCoreApplication::translate("TestConditions", "The meter measures with DC, this row at %1: set the meter to %1.").arg(FrequencyText(rowHz));
    }
    // A reading that tells no frequency is not refused. Otherwise 1 % of the row's frequency is
    // allowed: a row at 1000 Hz takes 990 to 1010, while a meter at 100 Hz is refused for a row at
    // 120.
    if (!readingHz || std::abs(*readingHz - rowHz) <= 0.01 * rowHz)
        return QString();
    return QCoreApplication::translate("TestConditions", "The meter measures at %1, this row at %2: set the meter to %2.").arg(FrequencyText(*readingHz), FrequencyText(rowHz));
}

QString CorrectionRefusal(const CorrectionTimes &times, double frequency, int hours, qint64 nowMs)
{
    // Zero hours switches the whole check off, including the demand that a correction exists.
    if (hours <= 0)
        return QString();
    std::optional<qint64> last;
    for (const auto &[hz, at] : times)
        if (std::abs(hz - frequency) <= 1e-6 * frequency)
            last = at;
    if (!last)
        return QCoreApplication::translate("TestConditions", "No open/short correction has been made at %1: choose Correction... in the menu first.")
            .arg(FrequencyText(frequency));
    // The conversion to qint64 comes first because the milliseconds of 597 hours already exceed a
    // 32-bit int. An age of exactly the limit still passes.
    if (nowMs - *last > qint64(hours) * 3600 * 1000)
        return QCoreApplication::translate("TestConditions", "The open/short correction at %1 is older than %2 hours: choose Correction... in the menu first.")
            .arg(FrequencyText(frequency))
            .arg(hours);
    return QString();
}

// Two steps for each frequency, from low to high as the set is sorted: for 1 kHz and 100 kHz that
// is open and short at 1 kHz, then open and short at 100 kHz.
std::vector<CorrectionStep> CorrectionPlan(const std::set<double> &frequencies, const MeterTemplates &templates, bool drive)
{
    std::vector<CorrectionStep> steps;
    for (const double hz : frequencies) {
        const QString at = FrequencyText(hz);
        TestConditions c;
        c.frequency = hz;
        CorrectionStep open{hz, false,
                            QCoreApplication::translate("TestConditions", "Open correction at %1: hold the probe open, as "
                                                                          "when measuring, then press Enter.")
                                .arg(at),
                            {}};
        CorrectionStep shorted{hz, true,
                               QCoreApplication::translate("TestConditions", "Short correction at %1: short the probe, "
                                                                             "then press Enter.")
                                   .arg(at),
                               {}};
        // Without drive the lines stay empty and the steps are prompts only.
        if (drive) {
            // Only the open step sets the frequency; the short step relies on it, so the steps
            // must run in the order given. The frequency command is built directly here and is not
            // recorded by SentConditions.
            open.lines = ConditionCommands(ConditionKind::Frequency, c, templates) + templates.openCorrection;
            shorted.lines = templates.shortCorrection;
        }
        steps.push_back(open);
        steps.push_back(shorted);
    }
    return steps;
}
