/*
 * Turns the parts of a placement file and an optional BOM into classed components with limits, and
 * from them makes workbook rows and text summaries. ImportComponents works in passes: it indexes
 * the BOM by reference, decides whether the bottom side's X is negated, finds one offset for the
 * whole board, then compares, classes and fills each part. KindReason picks the skip reason,
 * VisualCheckOf the visual check and SetLimits the texts of a measurable part. All later output
 * reads only the finished ImportResult, so a part's skipped and check fields decide whether
 * WorkbookRows writes it. Arithmetic is in ExactDecimal, whose operations can fail, so each step
 * has a fallback or gives up on the part.
 */
#include "cad/cadimport.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "table/componentlistmodel.h"

namespace {

// A hit in either text is enough, so a part with a plain value is still recognised by its
// footprint name.
bool TextMentions(const CadPart &p, const QRegularExpression &re)
{
    return re.match(p.value).hasMatch() || re.match(p.footprint).hasMatch();
}

// Gives the first reason that applies, none for a part to be measured. The order matters: marks,
// holes and test points come before notFitted, so TP3 marked as not fitted is still a test point,
// while an IC marked so is reported as not fitted and not as another kind. A result of none
// guarantees that the reference has a quantity, which ImportComponents relies on when it reads *q.
std::optional<SkipReason> KindReason(const CadPart &p, const QString &value, bool notFitted)
{
    static const QRegularExpression fiducialRef(QStringLiteral("^(FID|MARK\\d)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fiducial(QStringLiteral("fiducial"), QRegularExpression::CaseInsensitiveOption);
    // The digit must follow the prefix directly: H3 and MH12 are holes, HS1 is not.
    static const QRegularExpression holeRef(QStringLiteral("^(H|MH|HOLE|MTG)\\d"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hole(QStringLiteral("mounting[ _-]?hole"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression testRef(QStringLiteral("^TP\\d"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression test(QStringLiteral("test[ _-]?(point|pad)"), QRegularExpression::CaseInsensitiveOption);
    // The texts are searched with the value ImportComponents settled on, which may be the BOM's,
    // and not with the placement file's own.
    CadPart withValue = p;
    withValue.value = value;
    if (fiducialRef.match(p.reference).hasMatch() || TextMentions(withValue, fiducial))
        return SkipReason::Fiducial;
    if (holeRef.match(p.reference).hasMatch() || TextMentions(withValue, hole))
        return SkipReason::Hole;
    if (testRef.match(p.reference).hasMatch() || TextMentions(withValue, test))
        return SkipReason::TestPoint;
    if (notFitted)
        return SkipReason::NotFitted;
    if (!QuantityOfReference(p.reference))
        return SkipReason::OtherKind;
    return std::nullopt;
}

// Underscores count as spaces, runs of white space as one, and case is ignored: "10_uF " and "10
// UF" both become "10 uf".
QString Normalized(const QString &value)
{
    QString s = value;
    s.replace(u'_', u' ');
    return s.simplified().toLower();
}

// Compares as numbers when the reference has a quantity and both texts parse; otherwise as
// normalised text, so one unreadable value is enough to make the comparison textual.
bool SameValue(const QString &a, const QString &b, const std::optional<Quantity> &q)
{
    if (q) {
        const auto va = ParseCadValue(a, *q);
        const auto vb = ParseCadValue(b, *q);
        if (va && vb)
            return Compare(*va, *vb) == 0;
    }
    return Normalized(a) == Normalized(b);
}

// The smallest whole number not below v, whichever way RoundToExponent rounds: 12.3 rounds to 12,
// which is too small, and becomes 13; 12.7 rounds to 13 and stays.
ExactDecimal Ceil(const ExactDecimal &v)
{
    ExactDecimal r = RoundToExponent(v, 0).value_or(ExactDecimal{});
    if (Compare(r, v) < 0)
        r = Add(r, ExactDecimal{1, 0}).value_or(r);
    return r;
}

// The mirror of Ceil: -3.2 rounds to -3, which lies above it, and becomes -4.
ExactDecimal Floor(const ExactDecimal &v)
{
    ExactDecimal r = RoundToExponent(v, 0).value_or(ExactDecimal{});
    if (Compare(r, v) > 0)
        r = Add(r, ExactDecimal{-1, 0}).value_or(r);
    return r;
}

ExactDecimal Negated(const ExactDecimal &v) { return ExactDecimal{-v.mantissa, v.exponent}; }

// value × (100 ± percent) / 100; none when it does not fit.
std::optional<ExactDecimal> Scale(const ExactDecimal &value, const ExactDecimal &percent, bool up)
{
    // Percentages are taken as positive in both directions; the lower one is negated here. For
    // 4700 and 5 % up, the factor is 105.
    const auto factor = Add(ExactDecimal{100, 0}, up ? percent : Negated(percent));
    if (!factor)
        return std::nullopt;
    // A lower tolerance of 100 % or more would put the limit at or below zero, so it stops at 0.
    if (factor->mantissa <= 0)
        return ExactDecimal{0, 0};
    auto r = Multiply(value, *factor);
    // Dividing by 100 is only a change of exponent and loses no digits: 4700 × 105 = 493500
    // becomes 4935.
    if (r)
        r->exponent -= 2;
    return r;
}

// Rounds to a thousandth of a millimetre; a number that cannot be rounded so is still written, by
// its significant digits.
QString Mm(const ExactDecimal &v)
{
    const auto r = RoundToExponent(v, -3);
    return r ? FormatInUnit(*r, 0) : FormatSignificant(v, 0, 12);
}

// Sets the limits of a component whose value is known; false when they cannot be written.
bool SetLimits(ImportedComponent &c, const ExactDecimal &si, const ImportSettings &settings)
{
    // Needs c.quantity set and c.tolerance already looked up. A false return may leave the unit
    // filled, so the caller has to mark the component as skipped.
    const Quantity q = *c.quantity;
    // A percentage of 0 is 0 and would leave no room between the limits, so a jumper takes the
    // absolute limit from the settings. The caller lets a zero through for resistances only, which
    // is why the unit can be fixed as ohm.
    if (si.mantissa == 0) {
        c.unit = QStringLiteral("ohm");
        c.stdText = QStringLiteral("0");
        // Symmetric about 0: the judgement is strict, and a meter corrected for its leads reads a
        // good jumper as 0 or a little below.
        c.minText = FormatSignificant(Negated(settings.jumperMaxOhm), 0);
        c.maxText = FormatSignificant(settings.jumperMaxOhm, 0);
        return true;
    }
    Tolerance t;
    if (c.tolerance) {
        t = *c.tolerance;
    } else {
        // A default from the settings applies equally up and down; only a tolerance found in the
        // part's texts can differ between the two.
        const ExactDecimal d = q == Quantity::Resistance ? settings.toleranceR
            : q == Quantity::Capacitance                 ? settings.toleranceC
                                                         : settings.toleranceL;
        t = Tolerance{d, d};
    }
    c.unit = DisplayUnitFor(q, si);
    // One exponent serves all three texts, so standard, minimum and maximum are in the same unit.
    // With 4700 ohm at 1 % the limits are 4653 and 4747, written as 4.653 and 4.747 if the unit is
    // the kilohm.
    const int e = ParseUnit(c.unit)->exponent;
    const auto min = Scale(si, t.lower, false);
    const auto max = Scale(si, t.upper, true);
    if (!min || !max)
        return false;
    c.stdText = FormatSignificant(si, e, 6);
    c.minText = FormatSignificant(*min, e, 6);
    c.maxText = FormatSignificant(*max, e, 6);
    return true;
}

// Searches anywhere in the text unless the pattern is anchored, and ignores case.
bool Matches(const QString &text, const char *pattern)
{
    return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption).match(text).hasMatch();
}

}  // namespace

// Tests from the general to the particular: what is no part gets no check, a part not fitted must
// be absent, a measured one is looked at only if it is a polarised capacitor, and the rest is
// checked for polarity or presence. ImportComponents never passes notFitted and measurable both
// true, since KindReason skips parts not fitted.
std::optional<CheckKind> VisualCheckOf(const QString &reference, const QString &footprint, const QString &value,
                                       bool notFitted, bool measurable)
{
    // Marks on the copper and the silk (a logo, a sign) are no parts; nor is a reference
    // without a number.
    static const QRegularExpression part(QStringLiteral("^[A-Za-z][A-Za-z_-]*\\d+[A-Za-z0-9_-]*$"));
    static const QRegularExpression notPart(QStringLiteral("^(LOGO|SIGN)|^(G|REF|SJ|NT)[_-]?\\d"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Comes before the notFitted test, so a logo or solder jumper marked as not fitted gets no
    // check for absence.
    if (!part.match(reference).hasMatch() || notPart.match(reference).hasMatch()
        || Matches(footprint, "logo|symbol|solder[_ -]?jumper|^SJ[_-]|net[_-]?tie"))
        return std::nullopt;
    if (notFitted)
        return CheckKind{false, VisualCheck::Absent};
    // The class is all that stands before the first digit: "led12" gives "LED". It is compared
    // whole, so D matches D4 but not DS4.
    const QString cls = reference.section(QRegularExpression(QStringLiteral("\\d")), 0, 0).toUpper();
    if (measurable) {
        // An electrolytic or tantalum capacitor is measured and its polarity looked at.
        if (cls == QLatin1String("C")
            && (Matches(footprint, "^CP[_-]|_Pol|Elec|Tantal|^CASE[_-]?[A-EV]\\b|^EIA[_-]?\\d{4}")
                || Matches(value, "\\b(elko|electrolytic|tantal\\w*|polymer|e-cap)\\b|\\bcp\\b")))
            return CheckKind{true, VisualCheck::Polarity};
        return std::nullopt;
    }
    static const QStringList polarClasses{QStringLiteral("D"),   QStringLiteral("LED"), QStringLiteral("Q"),
                                          QStringLiteral("U"),   QStringLiteral("IC"),  QStringLiteral("FET"),
                                          QStringLiteral("ZD"),  QStringLiteral("VD"),  QStringLiteral("VT"),
                                          QStringLiteral("TR")};
    // The footprint helps where the class says nothing: X1 in a "SOIC-8" is checked for polarity,
    // J1 in a "PinHeader" only for presence. The pattern is anchored, so the package name must
    // open the footprint text.
    if (polarClasses.contains(cls)
        || Matches(footprint, "^(LED|SOD|SOT|DO-?\\d|TO-?\\d|SOIC|SO-?\\d|SSOP|TSSOP|MSOP|QFN|DFN|QFP|LQFP|TQFP|BGA|DIP|PDIP|SMA\\b|SMB\\b|SMC\\b)"))
        return CheckKind{false, VisualCheck::Polarity};
    return CheckKind{false, VisualCheck::Presence};
}

QString SkipReasonText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::NotFitted: return CadImportText::tr("not fitted");
    case SkipReason::Fiducial: return CadImportText::tr("fiducial");
    case SkipReason::Hole: return CadImportText::tr("hole");
    case SkipReason::TestPoint: return CadImportText::tr("test point");
    case SkipReason::OtherKind: return CadImportText::tr("other part kind");
    case SkipReason::ValueNotUnderstood: return CadImportText::tr("value not understood");
    }
    // Reached only for a number outside the enum. Without a default label, compilers that check
    // switches can point out a reason added without its text.
    return QString();
}

// Counts the chosen side only, because parts of the other side never enter components.
int ImportResult::Measurable() const
{
    int n = 0;
    for (const ImportedComponent &c : components)
        n += !c.skipped;
    return n;
}

// The BOM may be null. Comparisons with it cover both sides of the board, while components holds
// only the side chosen.
ImportResult ImportComponents(const CadFile &placement, const CadFile *bom, const ImportSettings &settings,
                              const ImportChoice &choice)
{
    ImportResult result;
    result.placementFormat = placement.format;
    result.placementEncoding = placement.encoding;
    result.warnings = placement.warnings;
    QHash<QString, const CadPart *> bomParts;
    if (bom) {
        result.haveBom = true;
        result.bomFormat = bom->format;
        result.bomEncoding = bom->encoding;
        result.bomReferences = static_cast<int>(bom->parts.size());
        for (const QString &w : bom->warnings)
            result.warnings << CadImportText::tr("BOM %1").arg(w);
        // The hash points into bom->parts, which must stay unchanged during the import. If a
        // reference occurs twice in the BOM, the later entry replaces the earlier one.
        for (const CadPart &p : bom->parts)
            bomParts.insert(p.reference, &p);
    }

    // Some exports give the bottom side's X negated; the map shows both sides as seen from the top.
    bool anyTop = false, anyBottom = false, topRight = true, bottomLeft = true, bottomNegative = false;
    for (const CadPart &p : placement.parts) {
        if (p.side == CadSide::Top) {
            anyTop = true;
            topRight = topRight && p.x.mantissa >= 0;
        } else {
            anyBottom = true;
            bottomLeft = bottomLeft && p.x.mantissa <= 0;
            // At least one X must be strictly below 0; a bottom side whose parts all lie at 0 fits
            // both readings and is left as it is.
            bottomNegative = bottomNegative || p.x.mantissa < 0;
        }
    }
    // Only KiCad offers the negated X; elsewhere an origin in the board's middle looks the same.
    const bool kicad = placement.format == CadFormat::KicadPos || placement.format == CadFormat::KicadPosCsv;
    // An explicit choice wins over the file's contents. Under Auto, tops at 10 and 40 with bottoms
    // at -12 and -35 count as mirrored, and the bottoms become 12 and 35.
    result.bottomXMirrored = choice.bottomMirror == BottomMirror::Mirrored
        || (choice.bottomMirror == BottomMirror::Auto && kicad && anyTop && anyBottom && topRight && bottomLeft
            && bottomNegative);
    if (result.bottomXMirrored && choice.bottomMirror == BottomMirror::Auto)
        result.warnings << CadImportText::tr("Every bottom-side X is at or left of 0 and every top-side X at or right of it: "
                                          "the bottom side's X is taken as mirrored in the file and turned back.");

    // One offset for the whole board, both sides, so that a one-sided workbook lines up with the other.
    std::vector<ExactDecimal> xs;
    // xs runs parallel to placement.parts and holds each X after any turning back; the loop below
    // reads it by the same index, so neither may be filtered or reordered.
    xs.reserve(placement.parts.size());
    std::optional<ExactDecimal> maxX, minY;
    for (const CadPart &p : placement.parts) {
        const ExactDecimal x = result.bottomXMirrored && p.side == CadSide::Bottom ? Negated(p.x) : p.x;
        xs.push_back(x);
        if (!maxX || Compare(x, *maxX) > 0)
            maxX = x;
        if (!minY || Compare(p.y, *minY) < 0)
            minY = p.y;
    }
    // Puts the rightmost part at least the margin left of 0 and the lowest at least the margin
    // above it. A largest X of 87.3 gives 88 + 10, an offset of -98, and the part lands at -10.7;
    // a smallest Y of 12.6 gives -12 + 10 = -2, and the part lands at 10.6. Without parts both
    // offsets keep their initial value.
    if (maxX) {
        result.offsetX = Negated(Add(Ceil(*maxX), ExactDecimal{kMapMarginMm, 0}).value_or(ExactDecimal{}));
        result.offsetY = Add(Negated(Floor(*minY)), ExactDecimal{kMapMarginMm, 0}).value_or(ExactDecimal{});
    }

    QHash<QString, bool> inPlacement;
    for (size_t i = 0; i < placement.parts.size(); ++i) {
        const CadPart &p = placement.parts[i];
        // Recorded before the side choice can skip the part; otherwise parts on the other side
        // would be listed as being only in the BOM.
        inPlacement.insert(p.reference, true);
        const CadPart *b = bomParts.value(p.reference, nullptr);
        const std::optional<Quantity> q = QuantityOfReference(p.reference);
        if (q) {
            ++result.measurableReferences;
            result.sharedReferences += b != nullptr;
        }
        // An empty value in either file is no disagreement; such a part is neither compared nor
        // listed as a difference.
        const bool bothValues = b && !p.value.isEmpty() && !b->value.isEmpty();
        const bool same = bothValues && SameValue(p.value, b->value, q);
        if (q && bothValues) {
            ++result.comparedValues;
            result.agreeingValues += same;
        }
        // Differences are listed for parts of any kind, whereas the counters above take only
        // references with a quantity.
        if (bom && !b) {
            result.differences.push_back({BomDifference::Kind::PlacementOnly, p.reference, p.value, QString()});
        } else if (bothValues && !same) {
            result.differences.push_back({BomDifference::Kind::Value, p.reference, p.value, b->value});
        }
        // Stands after the comparisons and before any component is built, so the counts judge the
        // whole BOM whichever side is imported.
        if (choice.side && p.side != *choice.side) {
            ++result.otherSide;
            continue;
        }
        ImportedComponent c;
        c.reference = p.reference;
        c.side = p.side;
        c.rotation = p.rotation;
        // If the sum does not fit, the coordinate stays unshifted.
        c.x = Add(xs[i], result.offsetX).value_or(xs[i]);
        c.y = Add(p.y, result.offsetY).value_or(p.y);
        // The BOM's value has precedence and is used from here on for the class, the tolerance and
        // the limits.
        c.value = b && !b->value.isEmpty() ? b->value : p.value;
        c.quantity = q;
        const bool notFitted = p.notFitted || (b && b->notFitted) || MarksNotFitted(c.value);
        CadPart kindOf = p;
        // The BOM's footprint only fills a gap; unlike the value, it never replaces the placement
        // file's.
        if (b && kindOf.footprint.isEmpty())
            kindOf.footprint = b->footprint;
        c.skipped = KindReason(kindOf, c.value, notFitted);
        c.footprint = kindOf.footprint;
        // Fiducials, holes and test points are left without a check, so WorkbookRows never writes
        // them.
        if (!c.skipped || *c.skipped == SkipReason::NotFitted || *c.skipped == SkipReason::OtherKind)
            c.check = VisualCheckOf(c.reference, c.footprint, c.value, notFitted, !c.skipped);
        if (!c.skipped) {
            const auto si = ParseCadValue(c.value, *q);
            // The first tolerance found wins: the value text, then the BOM's descriptions, then
            // the placement file's. If none has one, SetLimits takes the default.
            c.tolerance = FindTolerance(c.value);
            if (!c.tolerance && b)
                for (const QString &d : b->descriptions)
                    if (!c.tolerance)
                        c.tolerance = FindTolerance(d);
            if (!c.tolerance)
                for (const QString &d : p.descriptions)
                    if (!c.tolerance)
                        c.tolerance = FindTolerance(d);
            // The order of the tests matters: si must exist before it is read, and a zero
            // capacitance or inductance must be turned away before SetLimits, which would treat it
            // as a jumper.
            if (!si || (si->mantissa == 0 && *q != Quantity::Resistance) || !SetLimits(c, *si, settings)) {
                c.skipped = SkipReason::ValueNotUnderstood;
                // The check was set while the part still counted as measurable; with it removed,
                // the part gets no row at all, only a line in the summary.
                c.check.reset();
            }
        }
        result.components.push_back(c);
    }
    if (bom) {
        // Runs only after every placement part is in inPlacement. A reference repeated in the BOM
        // is listed once for each entry.
        for (const CadPart &b : bom->parts)
            if (!inPlacement.contains(b.reference))
                result.differences.push_back({BomDifference::Kind::BomOnly, b.reference, QString(), b.value});
    }
    return result;
}

// A null conditions pointer leaves the condition columns out. Without visual, the skipped parts
// get no row.
std::vector<QStringList> WorkbookRows(const ImportResult &result, const ConditionDefaults *conditions, bool visual)
{
    std::vector<QStringList> rows;
    rows.reserve(result.components.size() + 1);
    QStringList header;
    // Every column has a header in the workbook, those the measurements fill and the verdict's
    // too (the list shows none there).
    for (int c = 1; c <= kColumnCount; ++c)
        header << (c == kColumnCount ? CadImportText::tr("result") : ComponentListModel::ColumnCaption(c));
    if (conditions)
        header += OptionalColumns::Headers();
    if (visual) {
        // The visual columns come after the condition columns, or right after column 11.
        while (header.size() < kColumnCount)
            header << ComponentListModel::ColumnCaption(header.size() + 1);
        header += OptionalColumns::VisualHeaders();
    }
    // The index of the first visual column, read only when visual is set. It is counted back from
    // the end of the header, so it holds with or without the condition columns.
    const int checkColumn = static_cast<int>(header.size() - OptionalColumns::VisualHeaders().size());
    rows.push_back(header);
    for (const ImportedComponent &c : result.components) {
        const bool looked = visual && c.check;
        if (c.skipped && !looked)
            continue;
        // A part that is only looked at has empty texts here, as SetLimits never ran for it.
        QStringList row{c.reference, Mm(c.x), Mm(c.y), c.side == CadSide::Top ? QStringLiteral("T") : QStringLiteral("B"),
                        c.stdText, c.minText, c.maxText, c.unit};
        if (conditions && !c.skipped) {
            // Three empty cells for columns 9 to 11, which bring the function to column 12.
            row << QString() << QString() << QString();
            // If no conditions can be resolved, the row ends here and its condition cells stay
            // empty.
            if (const auto t = ResolveRowConditions(c.stdText, c.unit, RowConditions(), *conditions))
                row << FunctionName(t->function) << ConditionNumberText(t->frequency) << ConditionNumberText(t->level)
                    << ConditionNumberText(t->bias);
        }
        if (visual) {
            // Fills up the cells still absent, such as the secondary ones or all condition cells
            // of a part only looked at, so that the check lands under its header.
            while (row.size() < checkColumn)
                row << QString();
            // A row without a check can only be a measured part, as skipped ones without a check
            // were passed over above.
            row << (c.check ? c.check->Text() : QStringLiteral("value"));
        }
        rows.push_back(row);
    }
    return rows;
}

namespace {

// The first lines of the summary: the files, the measurable components, the count skipped.
QStringList SummaryHead(const ImportResult &result, const QString &placementName, const QString &bomName)
{
    QStringList out;
    // Adding the other side back gives the number of parts in the whole placement file.
    int parts = static_cast<int>(result.components.size()) + result.otherSide;
    out << CadImportText::tr("Placement file: %1 (%2, %3), %4 parts")
               .arg(placementName, CadFormatName(result.placementFormat), result.placementEncoding)
               .arg(parts);
    if (result.haveBom)
        out << CadImportText::tr("BOM: %1 (%2, %3), %4 references")
                   .arg(bomName, CadFormatName(result.bomFormat), result.bomEncoding)
                   .arg(result.bomReferences);
    int byClass[3] = {0, 0, 0};
    for (const ImportedComponent &c : result.components)
        if (!c.skipped)
            ++byClass[static_cast<int>(*c.quantity)];
    out << CadImportText::tr("Measurable components: %1 (resistors %2, capacitors %3, inductors %4)")
               .arg(result.Measurable())
               .arg(byClass[static_cast<int>(Quantity::Resistance)])
               .arg(byClass[static_cast<int>(Quantity::Capacitance)])
               .arg(byClass[static_cast<int>(Quantity::Inductance)]);
    int skippedCount = 0;
    for (const ImportedComponent &c : result.components)
        skippedCount += c.skipped.has_value();
    out << CadImportText::tr("Skipped: %1").arg(skippedCount);
    return out;
}

QString DifferenceLine(const BomDifference &d)
{
    switch (d.kind) {
    case BomDifference::Kind::Value:
        return CadImportText::tr("  %1: \"%2\" in the placement file, \"%3\" in the BOM; the BOM's value is used")
            .arg(d.reference, d.placementValue, d.bomValue);
    case BomDifference::Kind::PlacementOnly:
        return CadImportText::tr("  %1: only in the placement file").arg(d.reference);
    case BomDifference::Kind::BomOnly:
        return CadImportText::tr("  %1: only in the BOM").arg(d.reference);
    }
    return QString();
}

// "BOM differences: N" and the first `shown` of them (all when shown is negative).
QStringList DifferenceLines(const ImportResult &result, int shown)
{
    QStringList out;
    // Without a BOM there is no heading either, which keeps this apart from a BOM with 0
    // differences.
    if (!result.haveBom)
        return out;
    const int n = static_cast<int>(result.differences.size());
    out << CadImportText::tr("BOM differences: %1").arg(n);
    // With 25 differences and shown at 10, ten are listed and the last line counts 15 more.
    const int listed = shown < 0 ? n : std::min(n, shown);
    for (int i = 0; i < listed; ++i)
        out << DifferenceLine(result.differences[static_cast<size_t>(i)]);
    if (listed < n)
        out << CadImportText::tr("  and %1 more (Show Details lists them all)").arg(n - listed);
    return out;
}

}  // namespace

QString ImportSummary(const ImportResult &result, const QString &placementName, const QString &bomName)
{
    QStringList out = SummaryHead(result, placementName, bomName);
    // The map is ordered by the enum's number, so the reasons appear as SkipReason declares them,
    // and the references under each in the placement file's order.
    std::map<int, QStringList> skipped;
    for (const ImportedComponent &c : result.components) {
        if (!c.skipped)
            continue;
        QString entry = c.reference;
        // Only here is the value added, since it is the text that could not be used.
        if (*c.skipped == SkipReason::ValueNotUnderstood)
            entry += QStringLiteral(" \"%1\"").arg(c.value);
        skipped[static_cast<int>(*c.skipped)] << entry;
    }
    for (const auto &[reason, refs] : skipped)
        out << CadImportText::tr("  %1 (%2): %3").arg(SkipReasonText(static_cast<SkipReason>(reason))).arg(refs.size()).arg(refs.join(CadImportText::tr(", ")));
    if (result.otherSide > 0)
        out << CadImportText::tr("Left out, on the other side: %1").arg(result.otherSide);
    out << DifferenceLines(result, -1);
    if (!result.warnings.isEmpty()) {
        out << CadImportText::tr("Warnings: %1").arg(result.warnings.size());
        for (const QString &w : result.warnings)
            out << QStringLiteral("  ") + w;
    }
    out << CadImportText::tr("Shifted onto the map by X %1 mm, Y %2 mm").arg(Mm(result.offsetX), Mm(result.offsetY));
    return out.join(u'\n');
}

// Shares its head and difference lines with ImportSummary, so the counts agree; the skip reasons,
// the other side's count, the texts of the warnings and the shift appear only in the full one.
QString ImportShortSummary(const ImportResult &result, const QString &placementName, const QString &bomName)
{
    QStringList out = SummaryHead(result, placementName, bomName);
    out << DifferenceLines(result, kShortSummaryDifferences);
    if (!result.warnings.isEmpty())
        out << CadImportText::tr("Warnings: %1").arg(result.warnings.size());
    return out.join(u'\n');
}
