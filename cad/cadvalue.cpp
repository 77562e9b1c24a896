/*
 * Turns the free text of a part's value into an exact decimal in ohms, farads or henries, a
 * percent tolerance and a not-fitted mark. For the value, the text is cut into tokens, and each is
 * tried as a number with a suffix, then as a number whose multiplier stands in place of the point.
 * A token with a usable suffix wins at once, while plain numbers are counted and judged after the
 * last token. The not-fitted test uses the same tokens; the tolerance is matched on the whole
 * text. Calls share only constant lists and patterns.
 */
#include "cad/cadvalue.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVector>

namespace {

// The value text with the separators KiCad and designers use turned into blanks.
QStringList ValueTokens(const QString &text)
{
    // '/', '%' and '.' are not separators, so "1/16W", "1%" and "N/F" stay whole for the callers
    // to judge, while "10k±5%" falls apart into "10k" and "5%".
    QString s = text;
    s.replace(u'_', u' ');
    static const QRegularExpression separators(QStringLiteral("[\\s,;@\\(\\)\\[\\]\\x{00B1}]+"));
    return s.split(separators, Qt::SkipEmptyParts);
}

bool IsResistanceBase(const QString &s)
{
    // The omega has two code points that look alike, the Greek letter U+03A9 and the ohm sign
    // U+2126; both occur in text, so both are compared.
    return s.compare(QLatin1String("ohm"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("ohms"), Qt::CaseInsensitive) == 0 || s == QStringLiteral("\u03A9")
        || s == QStringLiteral("\u2126");
}

// The power of ten a suffix ("k", "K", "R", "kOhms", "uF", "NF", "µH") gives a number of the
// quantity; none when it is not a suffix of that quantity.
std::optional<int> SuffixExponent(QString suffix, Quantity quantity)
{
    // The last token of a text has an empty follower, which arrives here as the suffix; the
    // indexing below needs at least one character.
    if (suffix.isEmpty())
        return std::nullopt;
    if (quantity == Quantity::Resistance) {
        // The plural is cut before any lookup: "kOhms" ends in "Ohms" and goes on as "kOhm", and
        // "ohms" becomes "ohm".
        if (suffix.endsWith(u's') || suffix.endsWith(u'S'))
            if (suffix.size() > 3 && IsResistanceBase(suffix.right(4)))
                suffix.chop(1);
        if (suffix == u"R" || suffix == u"r")
            return 0;
        if (suffix.compare(QLatin1String("meg"), Qt::CaseInsensitive) == 0
            || suffix.compare(QLatin1String("megohm"), Qt::CaseInsensitive) == 0)
            return 6;  // as SPICE writes mega
    }
    if (suffix.size() == 1) {
        QChar c = suffix[0];
        switch (quantity) {
        case Quantity::Resistance:
            if (c == u'G')
                return 9;
            // Case matters here: "m" is milli and "M" is mega, while "k" and "K" are the same.
            if (c == u'm' || c == u'k' || c == u'K' || c == u'M')
                return PrefixExponent(c);
            break;
        case Quantity::Capacitance:
            // "M" is not folded to "m", so a lone "M" gives a capacitor no value instead of a
            // guess between milli and mega.
            if (c == u'P' || c == u'N' || c == u'U')
                c = c.toLower();
            // Micro has two code points as well, the micro sign U+00B5 and the Greek mu U+03BC.
            if (c == u'p' || c == u'n' || c == u'u' || c == QChar(0x00B5) || c == QChar(0x03BC) || c == u'm')
                return PrefixExponent(c);
            if (c == u'F')
                return 0;
            break;
        case Quantity::Inductance:
            if (c == u'N' || c == u'U')
                c = c.toLower();
            if (c == u'n' || c == u'u' || c == QChar(0x00B5) || c == QChar(0x03BC) || c == u'm')
                return PrefixExponent(c);
            if (c == u'H')
                return 0;
            break;
        }
        if (quantity == Quantity::Resistance && IsResistanceBase(suffix))
            return 0;
        // A single letter the quantity does not accept ends here and never reaches ParseUnit,
        // whose reading might be looser.
        return std::nullopt;
    }
    // A prefix written in capitals ("NF", "UF", "PF", "UH") is the lower-case one: there is no
    // other reading of it for these quantities.
    if (quantity != Quantity::Resistance && suffix.size() == 2
        && (suffix[0] == u'P' || suffix[0] == u'N' || suffix[0] == u'U')
        && !(quantity == Quantity::Inductance && suffix[0] == u'P'))
        suffix[0] = suffix[0].toLower();
    const auto unit = ParseUnit(suffix);
    // The quantity must agree, which is why "10uF" gives a resistor nothing although its suffix is
    // a valid unit.
    if (!unit || unit->quantity != quantity)
        return std::nullopt;
    if (quantity == Quantity::Capacitance && unit->exponent > 0)
        return std::nullopt;  // no kilo- or megafarads on a board
    if (quantity == Quantity::Inductance && unit->exponent > 0)
        return std::nullopt;
    return unit->exponent;
}

std::optional<ExactDecimal> Scaled(const QString &number, int exponent)
{
    auto v = ParseExactDecimal(number);
    if (!v)
        return std::nullopt;
    // Only the exponent moves, so no digit is rounded: "4.7" with "k" is still 4.7, with its
    // exponent raised by 3.
    v->exponent += exponent;
    return v;
}

// A token that gives the value with a multiplier or a unit; bare is set when it is a plain
// number, which only a resistor reads.
std::optional<ExactDecimal> ExplicitValue(const QString &token, const QString &next, Quantity quantity, bool *bare)
{
    *bare = false;
    static const QRegularExpression numberFirst(QStringLiteral("^(\\d+(?:\\.\\d*)?|\\.\\d+)(.*)$"));
    const QRegularExpressionMatch m = numberFirst.match(token);
    if (m.hasMatch()) {
        const QString number = m.captured(1);
        const QString suffix = m.captured(2);
        // The unit may stand apart from its number: in "10 kOhms" the token "10" takes its
        // exponent from the next token. Only when that one is no suffix does the number count as
        // bare.
        if (suffix.isEmpty()) {
            if (const auto e = SuffixExponent(next, quantity))
                return Scaled(number, *e);
            *bare = true;
            return Scaled(number, 0);
        }
        if (const auto e = SuffixExponent(suffix, quantity))
            return Scaled(number, *e);
    }
    // The multiplier in the place of the point: 4k7, 0R15, R008, u1, 4u7, 2n2F.
    static const QRegularExpression rkm(QStringLiteral("^(\\d*)([A-Za-z\\x{00B5}\\x{03BC}])(\\d+)(.*)$"));
    // "4k7" gets this far because "k7" is no suffix. It splits into 4, k and 7, which gives 4.7
    // with exponent 3, or 4700 ohms.
    const QRegularExpressionMatch r = rkm.match(token);
    if (r.hasMatch()) {
        const QString unit = r.captured(4);
        // Text after the last digits must be the base unit of the quantity, as in "2n2F"; anything
        // else suggests a part number, so the token is refused.
        const bool unitFits = unit.isEmpty()
            || (quantity == Quantity::Resistance && IsResistanceBase(unit))
            || (quantity == Quantity::Capacitance && (unit == u"F" || unit == u"f"))
            || (quantity == Quantity::Inductance && (unit == u"H" || unit == u"h"));
        if (unitFits) {
            if (const auto e = SuffixExponent(r.captured(2), quantity)) {
                // With no digits before the letter the whole part is zero: "R008" becomes 0.008
                // and "u1" becomes 0.1 with exponent -6.
                const QString whole = r.captured(1).isEmpty() ? QStringLiteral("0") : r.captured(1);
                return Scaled(whole + u'.' + r.captured(3), *e);
            }
        }
    }
    return std::nullopt;
}

bool IsPackageCode(const QString &token)
{
    static const QStringList codes = {QStringLiteral("01005"), QStringLiteral("0201"), QStringLiteral("0402"),
                                      QStringLiteral("0603"),  QStringLiteral("0805"), QStringLiteral("1206"),
                                      QStringLiteral("1210"),  QStringLiteral("1812"), QStringLiteral("2010"),
                                      QStringLiteral("2512"),  QStringLiteral("2220"), QStringLiteral("1008")};
    return codes.contains(token) || (token.size() == 4 && token.startsWith(u'0'));
}

// A word after a number that makes it something else than ohms: "6.3 V", "1 W", "5 %".
bool IsOtherUnitWord(const QString &token)
{
    static const QRegularExpression other(QStringLiteral("^(%|[kmuµ]?[VvWwAa]|ppm|PPM|[kKMG]?[Hh]z)$"));
    return other.match(token).hasMatch();
}

}  // namespace

std::optional<Quantity> QuantityOfReference(const QString &reference)
{
    // QChar::isDigit also accepts the digits of other scripts, so the second character is held to
    // ASCII. The first letter must be a capital.
    if (reference.size() < 2 || !reference[1].isDigit() || reference[1].unicode() > 127)
        return std::nullopt;
    switch (reference[0].unicode()) {
    case u'R': return Quantity::Resistance;
    case u'C': return Quantity::Capacitance;
    case u'L': return Quantity::Inductance;
    default: return std::nullopt;
    }
}

std::optional<ExactDecimal> ParseCadValue(const QString &text, Quantity quantity)
{
    const QStringList tokens = ValueTokens(text);
    std::optional<ExactDecimal> bareValue;
    int bareCount = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString next = i + 1 < tokens.size() ? tokens[i + 1] : QString();
        // "100nF/50V": each part of a slashed token on its own, never as a bare number.
        const QStringList parts = tokens[i].contains(u'/') ? tokens[i].split(u'/') : QStringList{tokens[i]};
        for (const QString &part : parts) {
            bool bare = false;
            // Pieces of a slashed token get no follower, so the "16" in "1/16 W" cannot borrow a
            // unit from the next token.
            const auto v = ExplicitValue(part, parts.size() == 1 ? next : QString(), quantity, &bare);
            if (!v)
                continue;
            // The first value with a multiplier or unit is final, even when bare numbers came
            // before it: "0201, 22ohm" gives 22.
            if (!bare)
                return v;
            // A package code is skipped only beside other tokens; alone, "1206" is read as ohms.
            // In "0402, 22, 1/16W, 1%" the code is skipped, the slashed token never counts as bare
            // and "1%" has no usable suffix, so 22 is left as the only candidate.
            if (parts.size() == 1 && !IsOtherUnitWord(next) && !(tokens.size() > 1 && IsPackageCode(part))) {
                if (!bareValue)
                    bareValue = v;
                ++bareCount;
            }
        }
    }
    // A bare number is ohms, when it is the only number of the text that can be the value.
    if (quantity == Quantity::Resistance && bareCount == 1)
        return bareValue;
    // Two candidates, as in "10 22", are ambiguous and give none, and so does a bare number on a
    // capacitor or inductor.
    return std::nullopt;
}

std::optional<Tolerance> FindTolerance(const QString &text)
{
    QString s = text;
    // The patterns below know only the ASCII minus. The underscore must go too, because it is a
    // word character and the last pattern would then refuse the "1%" in "10k_1%".
    s.replace(QChar(0x2212), u'-');
    s.replace(u'_', u' ');
    if (!s.contains(u'%'))
        return std::nullopt;
    static const QString n = QStringLiteral("(\\d+(?:\\.\\d+)?|\\.\\d+)");
    // A leading zero turns ".5" into "0.5" before parsing. The result is dereferenced unchecked,
    // so the number pattern may admit only what ParseExactDecimal accepts.
    const auto dec = [](const QString &t) { return *ParseExactDecimal(t.startsWith(u'.') ? u'0' + t : t); };
    static const QRegularExpression upperFirst(QStringLiteral("(?<![\\d.])\\+\\s*%1\\s*%?\\s*/?\\s*-\\s*%1\\s*%").arg(n));
    // The two-sided forms are tried before the symmetric one, which would otherwise take
    // "+50%/-20%" as 50 both ways. The plus side is captured first here, so the captures are
    // swapped to give lower 20 and upper 50.
    QRegularExpressionMatch m = upperFirst.match(s);
    if (m.hasMatch())
        return Tolerance{dec(m.captured(2)), dec(m.captured(1))};
    static const QRegularExpression lowerFirst(QStringLiteral("(?<![\\d.])-\\s*%1\\s*%?\\s*/?\\s*\\+\\s*%1\\s*%").arg(n));
    m = lowerFirst.match(s);
    if (m.hasMatch())
        return Tolerance{dec(m.captured(1)), dec(m.captured(2))};
    static const QRegularExpression both(QStringLiteral("(?<![\\w.])(?:\\x{00B1}|\\+/-|\\+-)?\\s*%1\\s*%").arg(n));
    // The sign is optional, which also makes "10k±5%" work: the match cannot begin at the sign,
    // since a word character precedes it, but it can begin at the 5.
    m = both.match(s);
    if (m.hasMatch()) {
        const ExactDecimal t = dec(m.captured(1));
        return Tolerance{t, t};
    }
    return std::nullopt;
}

bool MarksNotFitted(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression phrase(
        QStringLiteral("\\b(do\\s*not\\s*(populate|place|fit|mount|stuff)|not\\s*(fitted|populated|mounted|placed)|no\\s*stuff|no\\s*pop|nopop|no\\s*fit)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Phrases span several words, so they are tested before the text is cut up. The blanks are
    // optional, so "DoNotPlace" matches as well.
    if (phrase.match(t).hasMatch())
        return true;
    const QStringList tokens = ValueTokens(t);
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &k = tokens[i];
        // Whole tokens are compared, so a longer word that merely contains "DNP" does not mark the
        // part, while the footprint "R_0402_DNP" does.
        if (k.compare(QLatin1String("DNP"), Qt::CaseInsensitive) == 0
            || k.compare(QLatin1String("DNF"), Qt::CaseInsensitive) == 0
            || k.compare(QLatin1String("DNI"), Qt::CaseInsensitive) == 0 || k == u"N/F" || k == u"N.F.")
            return true;
        // "CAP NF 0402": NF on its own, not after a number ("100 NF" is nanofarads).
        if (k == u"NF") {
            static const QRegularExpression number(QStringLiteral("^[\\d.]+$"));
            if (i == 0 || !number.match(tokens[i - 1]).hasMatch())
                return true;
        }
    }
    return false;
}

bool DnpCellMarks(const QString &cell)
{
    const QString t = cell.trimmed().toLower();
    static const QStringList marks = {QStringLiteral("dnp"), QStringLiteral("dnf"), QStringLiteral("dni"),
                                      QStringLiteral("x"),   QStringLiteral("yes"), QStringLiteral("y"),
                                      QStringLiteral("true"), QStringLiteral("1"),  QStringLiteral("nf")};
    // Marks such as "x" or "1" count only as the entire cell. A blank cell matches neither test
    // and leaves the part fitted.
    return marks.contains(t) || MarksNotFitted(cell);
}

bool FittedCellMarksNotFitted(const QString &cell)
{
    const QString t = cell.trimmed().toLower();
    static const QStringList marks = {QStringLiteral("no"), QStringLiteral("n"), QStringLiteral("false"),
                                      QStringLiteral("0"),  QStringLiteral("dnp"), QStringLiteral("dnf"),
                                      QStringLiteral("nf")};
    // The sense is reversed against DnpCellMarks, so "0" marks the part here and "1" does not; a
    // blank cell again marks nothing. "nf" is listed because MarksNotFitted accepts it only in
    // capitals.
    return marks.contains(t) || MarksNotFitted(cell);
}
