/*
 * Turns the bytes of a placement list or a bill of materials into a list of parts with reference,
 * value, footprint, fitted state and, for placements, position, rotation and side. ReadCadFile
 * picks one of three readers: XML, the headerless mount list, or a table found by its header line.
 * For tables MapHeader turns column names into indexes, and ReadTable reads the rows below through
 * them, with AssignTokens first sorting blank-separated tokens into cells. The Context carries the
 * default unit and the side guesses, which ReadTable updates from the preamble before the first
 * row. An unreadable line fails the whole file, while doubtful but usable data adds a warning; in
 * each reader the first part with a given reference wins.
 */
#include "cad/cadreader.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <optional>

#include "cad/cadtext.h"
#include "cad/cadvalue.h"

namespace {

// Splits a combined position once its brackets are gone: "1.5, 2.0" and "1.5;2.0" both give two
// numbers. A run of separators counts as one.
const QRegularExpression kPositionSeparators(QStringLiteral("[\\s,;]+"));

// The role a column or an XML attribute plays, whatever it is called. X/Y, RefX/RefY and PadX/PadY
// stay apart because MapHeader ranks these pairs; Name and Comment stay apart because their
// meaning depends on which other columns exist.
enum class Field {
    Ref, Value, Comment, Name, X, Y, RefX, RefY, PadX, PadY, Position, Side, Rotation, Footprint,
    Description, Dnp, Fitted, Status, Mpn, Quantity, Other
};

// Exact lookup of a header name that has already been through NormalizedHeader, so keys here must
// be lower case without blanks or punctuation. "part" and "parts" are left out on purpose of the
// lookup: they come back as Other, and MapHeader decides about them once it has seen the whole
// header.
Field FieldOf(const QString &n)
{
    static const QHash<QString, Field> fields = {
        {"ref", Field::Ref}, {"refs", Field::Ref}, {"reference", Field::Ref}, {"references", Field::Ref},
        {"designator", Field::Ref}, {"designators", Field::Ref}, {"refdes", Field::Ref},
        {"partreference", Field::Ref},
        {"value", Field::Value}, {"val", Field::Value}, {"values", Field::Value},
        {"designation", Field::Value},  // KiCad's grouped BOM: "Designator";...;"Designation"
        {"comment", Field::Comment}, {"name", Field::Name},
        {"posx", Field::X}, {"midx", Field::X}, {"centerx", Field::X}, {"centrex", Field::X}, {"x", Field::X},
        {"locationx", Field::X}, {"centroidx", Field::X}, {"xpos", Field::X}, {"positionx", Field::X},
        {"posy", Field::Y}, {"midy", Field::Y}, {"centery", Field::Y}, {"centrey", Field::Y}, {"y", Field::Y},
        {"locationy", Field::Y}, {"centroidy", Field::Y}, {"ypos", Field::Y}, {"positiony", Field::Y},
        {"refx", Field::RefX}, {"refy", Field::RefY}, {"padx", Field::PadX}, {"pady", Field::PadY},
        {"position", Field::Position},
        {"side", Field::Side}, {"layer", Field::Side}, {"tb", Field::Side}, {"topbottom", Field::Side},
        {"rot", Field::Rotation}, {"rotation", Field::Rotation}, {"orientation", Field::Rotation},
        {"angle", Field::Rotation}, {"rotate", Field::Rotation},
        {"package", Field::Footprint}, {"footprint", Field::Footprint}, {"pattern", Field::Footprint},
        {"case", Field::Footprint}, {"packagecase", Field::Footprint}, {"footprintname", Field::Footprint},
        {"description", Field::Description}, {"desc", Field::Description}, {"info", Field::Description},
        {"characteristics", Field::Description}, {"characteristic", Field::Description},
        {"notes", Field::Description}, {"note", Field::Description}, {"spec", Field::Description},
        {"specification", Field::Description}, {"specifications", Field::Description},
        {"tolerance", Field::Description}, {"rating", Field::Description}, {"kidescription", Field::Description}, {"tol", Field::Description}, {"parameters", Field::Description},
        {"dnp", Field::Dnp}, {"dnf", Field::Dnp}, {"dni", Field::Dnp}, {"donotplace", Field::Dnp},
        {"donotpopulate", Field::Dnp}, {"nopop", Field::Dnp}, {"notfitted", Field::Dnp},
        {"fitted", Field::Fitted}, {"populate", Field::Fitted}, {"populated", Field::Fitted},
        {"mounted", Field::Fitted}, {"place", Field::Fitted}, {"fit", Field::Fitted},
        {"status", Field::Status},
        {"quantity", Field::Quantity}, {"qty", Field::Quantity}, {"qnty", Field::Quantity},
        {"quantityperpcb", Field::Quantity},
        {"mpn", Field::Mpn}, {"pn", Field::Mpn}, {"manufacturerpart", Field::Mpn},
        {"manufacturerpartnumber", Field::Mpn}, {"mfrpart", Field::Mpn}, {"mfrpartnumber", Field::Mpn},
        {"mfgpart", Field::Mpn}, {"mfgpartnumber", Field::Mpn}, {"lcsc", Field::Mpn}, {"lcscpart", Field::Mpn},
        {"lcscpartnumber", Field::Mpn}, {"jlcpcbpart", Field::Mpn}, {"partnumber", Field::Mpn},
        {"supplierpart", Field::Mpn}, {"lcscassembly", Field::Mpn},
    };
    return fields.value(n, Field::Other);
}

struct Column {
    QString name;        // as the header writes it
    QString normalized;
    // Must be empty or a spelling LengthOf knows, because ReadTable dereferences LengthOf of it
    // without a check.
    QString unit;        // "mm", "mil", "inch" from the name, or ""
    Field field = Field::Other;
    // Filled by BlankHeader and used by AssignTokens as the place where a cell is expected to
    // begin; it stays 0 for delimited tables, which need no alignment.
    int start = 0;       // column offset of the name, for blank-separated tables
};

// Which column carries what. -1 where the file has none.
struct HeaderMap {
    // The int members below index this vector, and the cells of a row come in the same order, so
    // columns must not be reordered after mapping.
    std::vector<Column> columns;
    int ref = -1;
    int value = -1;
    int x = -1;
    int y = -1;
    int position = -1;
    int side = -1;
    int rotation = -1;
    int footprint = -1;
    // Also holds Comment and Name columns that were not needed as the value, so their text is
    // searched for not-fitted marks too.
    std::vector<int> descriptions;
    std::vector<int> dnp;
    std::vector<int> fitted;
    std::vector<int> status;
    std::vector<int> mpn;
    std::vector<int> quantity;

    // Half a coordinate pair is not enough. A header may satisfy both this and Bom(), as "Ref Val
    // PosX PosY" does; ReadTable then reads it as a placement.
    bool Placement() const { return ref >= 0 && ((x >= 0 && y >= 0) || position >= 0); }
    bool Bom() const { return ref >= 0 && value >= 0; }
};

// With duplicate columns the leftmost one counts.
int FirstOf(const std::vector<Column> &columns, Field f)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == f)
            return static_cast<int>(i);
    return -1;
}

// Assigns roles in two stages: first each name by itself, then the ambiguous names (Part, Name,
// Comment) by what else the header has. The vector is taken by value because the fields are
// rewritten on the way.
HeaderMap MapHeader(std::vector<Column> columns)
{
    HeaderMap m;
    // "Part" names the reference only where nothing else does (KiBoM's Part is the library part).
    bool otherRef = false;
    // This pass has to finish before the rule for "Part", since a real reference column may stand
    // to the right of it.
    for (Column &c : columns) {
        c.normalized = NormalizedHeader(c.name, &c.unit);
        c.field = FieldOf(c.normalized);
        otherRef = otherRef || c.field == Field::Ref;
    }
    if (!otherRef) {
        // "Part;Value" makes Part the reference; in "References;Part;Value" this block is skipped
        // and Part stays Other. Only the first such column is taken.
        for (Column &c : columns) {
            if (c.normalized == u"part" || c.normalized == u"parts") {
                c.field = Field::Ref;
                break;
            }
        }
    }
    // A placement table may name its references "Name" where a BOM names its values so.
    if (!otherRef && FirstOf(columns, Field::Ref) < 0 && FirstOf(columns, Field::X) >= 0
        && FirstOf(columns, Field::Y) >= 0) {
        // The test for a reference is repeated above because the Part rule may just have set one.
        // In "Part Name X Y" Part is then the reference and Name is left free to become the value.
        const int name = FirstOf(columns, Field::Name);
        if (name >= 0)
            columns[name].field = Field::Ref;
    }
    // Copied only after the reassignments, because KindOf later reads the final fields from here.
    m.columns = columns;
    m.ref = FirstOf(columns, Field::Ref);
    // Falls back from Value to Comment to Name. "Comment;Designator;Footprint" therefore has its
    // values in column 0 and still counts as a BOM.
    m.value = FirstOf(columns, Field::Value);
    if (m.value < 0)
        m.value = FirstOf(columns, Field::Comment);
    if (m.value < 0)
        m.value = FirstOf(columns, Field::Name);
    m.x = FirstOf(columns, Field::X);
    m.y = FirstOf(columns, Field::Y);
    // Both indexes are replaced together, so that an X from one pair is not combined with a Y from
    // another. The order is centre, then reference point, then pad; a pair left incomplete at the
    // end makes Placement() false unless there is a position column.
    if (m.x < 0 || m.y < 0) {
        m.x = FirstOf(columns, Field::RefX);
        m.y = FirstOf(columns, Field::RefY);
    }
    if (m.x < 0 || m.y < 0) {
        m.x = FirstOf(columns, Field::PadX);
        m.y = FirstOf(columns, Field::PadY);
    }
    m.position = FirstOf(columns, Field::Position);
    m.side = FirstOf(columns, Field::Side);
    m.rotation = FirstOf(columns, Field::Rotation);
    m.footprint = FirstOf(columns, Field::Footprint);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int k = static_cast<int>(i);
        switch (columns[i].field) {
        case Field::Description: m.descriptions.push_back(k); break;
        case Field::Comment:
        case Field::Name:
            // The column already serving as the value must not show up among the descriptions as
            // well.
            if (k != m.value)
                m.descriptions.push_back(k);
            break;
        case Field::Dnp: m.dnp.push_back(k); break;
        case Field::Fitted: m.fitted.push_back(k); break;
        case Field::Status: m.status.push_back(k); break;
        case Field::Mpn: m.mpn.push_back(k); break;
        case Field::Quantity: m.quantity.push_back(k); break;
        default: break;
        }
    }
    return m;
}

// ---- numbers, units and sides

enum class Length { Mm, Mil, Inch };

// Knows the units of header names, preambles and cell suffixes. An empty or unknown unit gives
// none, and the caller decides what applies instead.
std::optional<Length> LengthOf(const QString &unit)
{
    const QString u = unit.trimmed().toLower();
    if (u == u"mm")
        return Length::Mm;
    if (u == u"mil" || u == u"mils")
        return Length::Mil;
    if (u == u"inch" || u == u"inches" || u == u"in" || u == u"\"")
        return Length::Inch;
    return std::nullopt;
}

// A coordinate cell in mm: "12.7", "-10.92mm", "1334.299", "500mil"; none when it is not one.
std::optional<ExactDecimal> ParseCoordinate(const QString &cell, Length defaultUnit)
{
    // Group 1 is the number, group 2 the optional unit. "12." and ".5" pass, and the anchors make
    // a cell with trailing text fail as a whole instead of being read in part.
    static const QRegularExpression re(
        QStringLiteral("^([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*(mm|mils?|inch(?:es)?|in|\")?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(NumericCell(cell));
    if (!m.hasMatch())
        return std::nullopt;
    // Parsed as an exact decimal and not as a double, so that the unit factors below add no
    // rounding error.
    auto v = ParseExactDecimal(m.captured(1));
    if (!v)
        return std::nullopt;
    // A unit written in the cell beats the column's. The dereference relies on LengthOf knowing
    // each suffix the pattern lets through, so a new suffix has to be added in both places.
    const Length unit = m.captured(2).isEmpty() ? defaultUnit : *LengthOf(m.captured(2));
    std::optional<ExactDecimal> mm;
    switch (unit) {
    case Length::Mm: mm = v; break;
    // 254 with exponent -4 is 0.0254 mm per mil: "500mil" becomes exactly 12.7.
    case Length::Mil: mm = Multiply(*v, ExactDecimal{254, -4}); break;
    // 254 with exponent -1 is 25.4 mm per inch.
    case Length::Inch: mm = Multiply(*v, ExactDecimal{254, -1}); break;
    }
    // Nothing on a board lies 100 m away, and nothing is placed finer than a picometre: the
    // position then stays exact through the map's offset.
    if (!mm || Compare(*mm, ExactDecimal{100000, 0}) > 0 || Compare(*mm, ExactDecimal{-100000, 0}) < 0)
        return std::nullopt;
    // Exponent -9 in millimetres is the picometre. Coarser values are left as they are, so
    // ordinary coordinates are not rounded.
    if (mm->exponent < -9)
        mm = RoundToExponent(*mm, -9);
    return mm;
}

// Blanks and dots are dropped before the lookup, so "F.Cu" is found as "fcu" and "Top Layer" as
// "toplayer". Unknown text gives none: Fits uses that to reject a token, ReadTable to reject the
// file.
std::optional<CadSide> ParseSide(const QString &cell)
{
    QString s = cell.trimmed().toLower();
    s.remove(u' ');
    s.remove(u'.');
    static const QStringList top = {"top", "t", "toplayer", "front", "f", "fcu", "component", "componentside"};
    static const QStringList bottom = {"bottom", "b", "bot", "bottomlayer", "back", "bcu", "solder", "solderside"};
    if (top.contains(s))
        return CadSide::Top;
    if (bottom.contains(s))
        return CadSide::Bottom;
    return std::nullopt;
}

// Degrees in [0, 360). Eagle writes "R90", "MR90" (mirrored: the bottom side), "SR45".
std::optional<double> ParseRotation(const QString &cell, bool *mirrored)
{
    QString s = NumericCell(cell);
    // Case matters here, and S and M may come in either order before the R. For "MR90" group 1 is
    // "M" and group 2 is "90"; a plain "90" does not match and goes on unchanged.
    static const QRegularExpression eagle(QStringLiteral("^([SM]*)R(.*)$"));
    const QRegularExpressionMatch m = eagle.match(s);
    if (m.hasMatch()) {
        // The flag is only set and never cleared, so the caller has to start it as false. It is
        // set even when the rest then turns out not to be an angle.
        if (m.captured(1).contains(u'M'))
            *mirrored = true;
        s = m.captured(2);
    }
    if (s.endsWith(QChar(0x00B0)))
        s.chop(1);
    if (s.endsWith(QLatin1String("deg"), Qt::CaseInsensitive))
        s.chop(3);
    // Exponents are not accepted, unlike in coordinates.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(s.trimmed()).hasMatch())
        return std::nullopt;
    // Hundreds of digits are beyond any double: no angle.
    const double degrees = s.trimmed().toDouble();
    if (!std::isfinite(degrees))
        return std::nullopt;
    // fmod keeps the sign of its first operand: 450 gives 90 directly, -90 stays -90 and becomes
    // 270 by the step below.
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360.0, which would leave the half-open
    // range.
    if (r >= 360.0)
        r = 0.0;
    return r;
}

// "C1, C2 C5;C7", "C1-C4": the references of one BOM line.
QStringList SplitReferences(const QString &cell)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // The second prefix may be missing but must otherwise equal the first: "C1-C4" and "C1-4" both
    // mean C1 to C4, while "C1-R4" is kept as a single name.
    static const QRegularExpression range(QStringLiteral("^([A-Za-z_]+)(\\d+)-([A-Za-z_]*)(\\d+)$"));
    QStringList refs;
    // A cell made up of separators alone gives an empty list, and the BOM line then adds no part.
    for (const QString &part : cell.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = range.match(part);
        if (m.hasMatch() && (m.captured(3).isEmpty() || m.captured(3) == m.captured(1))) {
            const int from = m.captured(2).toInt();
            const int to = m.captured(4).toInt();
            // The cap keeps one cell from producing more than 1001 references. A range that runs
            // backwards or is too wide is not an error; it falls through and is kept as one
            // literal reference.
            if (from < to && to - from <= 1000) {
                for (int i = from; i <= to; ++i)
                    refs << m.captured(1) + QString::number(i);
                continue;
            }
        }
        refs << part;
    }
    return refs;
}

// ---- blank-separated tables: tokens to columns

bool IsCoordinateToken(const QString &t) { return ParseCoordinate(t, Length::Mm).has_value(); }

// How many tokens a column takes from a blank-separated row. Single takes exactly one of any
// content, Number, Side and Position exactly one that passes Fits, and Text none or several.
enum class Kind { Single, Number, Side, Position, Text };

// The reference is tested first because its column can have got that role from Part or Name, and
// it must hold one token in each row. Rotation is Single and not Number because "R90" is no
// coordinate.
Kind KindOf(const Column &c, bool isRef)
{
    if (isRef)
        return Kind::Single;
    switch (c.field) {
    case Field::X: case Field::Y: case Field::RefX: case Field::RefY: case Field::PadX: case Field::PadY:
        return Kind::Number;
    case Field::Position: return Kind::Position;
    case Field::Side: return Kind::Side;
    case Field::Rotation: return Kind::Single;
    default: return Kind::Text;
    }
}

// Keeps the search in AssignTokens from putting a word into a coordinate column. Tokens that
// cannot stand in a column rule out that split altogether, however well they line up.
bool Fits(Kind kind, const QString &t)
{
    switch (kind) {
    case Kind::Number: return IsCoordinateToken(t);
    case Kind::Side: return ParseSide(t).has_value();
    case Kind::Position: return t.startsWith(u'(') && t.endsWith(u')');
    default: return true;
    }
}

// The cells of one blank-separated row: every token goes to one column in order; single
// columns take exactly one fitting token, text columns any number (blanks inside values, empty
// cells). Of the ways that fit, the one whose cells start nearest their header names wins.
std::optional<QStringList> AssignTokens(const std::vector<Token> &tokens, const HeaderMap &map)
{
    const int n = static_cast<int>(tokens.size());
    const int m = static_cast<int>(map.columns.size());
    // The search grows with columns times tokens squared, so very long lines are refused. The
    // caller treats none as a line that does not fit.
    if (n == 0 || m == 0 || n > 400)
        return std::nullopt;
    std::vector<Kind> kinds(m);
    for (int j = 0; j < m; ++j)
        kinds[j] = KindOf(map.columns[j], j == map.ref);
    // Marks a state no split has reached. It is a quarter of the maximum so that adding a cost to
    // it could not overflow.
    constexpr long kNone = std::numeric_limits<long>::max() / 4;
    // cost[j][i]: the first j columns took the first i tokens.
    std::vector<std::vector<long>> cost(m + 1, std::vector<long>(n + 1, kNone));
    // took[j][i] is how many tokens column j - 1 received on the cheapest way to cost[j][i]; the
    // walk back at the end needs it.
    std::vector<std::vector<int>> took(m + 1, std::vector<int>(n + 1, 0));
    // No columns and no tokens is the one starting point. Since the result is read at cost[m][n],
    // a valid split has to use up each token.
    cost[0][0] = 0;
    for (int j = 0; j < m; ++j) {
        const int start = map.columns[j].start;
        // The last column has no right neighbour, so further tokens in it are not charged.
        const int nextStart = j + 1 < m ? map.columns[j + 1].start : std::numeric_limits<int>::max();
        for (int i = 0; i <= n; ++i) {
            if (cost[j][i] >= kNone)
                continue;
            // Extends the state by giving column j the next k tokens. Only a strictly lower cost
            // replaces an entry; as i rises, a tie keeps the split found first, in which this
            // column takes more tokens.
            const auto relax = [&](int k, long c) {
                if (cost[j][i] + c < cost[j + 1][i + k]) {
                    cost[j + 1][i + k] = cost[j][i] + c;
                    took[j + 1][i + k] = k;
                }
            };
            // Leaving a text cell empty costs as much as a token two characters off its header, so
            // it happens only where the rest of the row lines up better for it.
            if (kinds[j] == Kind::Text)
                relax(0, 2);
            long c = 0;
            for (int k = 1; i + k <= n; ++k) {
                const Token &t = tokens[i + k - 1];
                // Other kinds get one token at most, and since no zero case is offered to them,
                // they cannot be empty either.
                if (kinds[j] != Kind::Text && (k > 1 || !Fits(kinds[j], t.text)))
                    break;
                // The first token pays its distance from the header name, later ones only when
                // they start at or beyond the next name. With Ref at 0, Val at 5, Package at 15
                // and tokens R1 at 0, 10k at 5, 1% at 9, 0402 at 15, the value "10k 1%" costs 0;
                // giving "1%" to Package would cost 6.
                c += k == 1 ? std::abs(t.start - start) : (t.start >= nextStart ? t.start - nextStart + 1 : 0);
                relax(k, c);
            }
        }
    }
    // No split places all tokens, for instance when a coordinate column would have to take a word.
    if (cost[m][n] >= kNone)
        return std::nullopt;
    QStringList cells;
    for (int j = 0; j < m; ++j)
        cells << QString();
    int i = n;
    // Walks back from the full row: took says how many tokens end at i for this column, and the
    // column before it ends where they begin. Tokens are joined by one blank, so wider gaps inside
    // a value are not kept.
    for (int j = m; j > 0; --j) {
        const int k = took[j][i];
        QStringList parts;
        for (int t = i - k; t < i; ++t)
            parts << tokens[t].text;
        cells[j - 1] = parts.join(u' ');
        i -= k;
    }
    return cells;
}

// The header of a blank-separated table: "Mid X" and "Position (mil)" are one name each,
// KiCad's leading '#' is no name.
std::vector<Column> BlankHeader(const QString &line)
{
    std::vector<Token> tokens = SplitBlanks(line);
    std::vector<Column> columns;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        // A lone "#" in front of the names would otherwise become a column of its own and shift
        // the rest; "#Ref" is handled further down by cutting the sign off.
        if (i == 0 && t.text == u"#")
            continue;
        // A unit in brackets belongs to the name before it: "PosX (mm)" is one column, from which
        // NormalizedHeader can take the unit.
        bool joins = !columns.empty() && t.text.startsWith(u'(');
        if (!columns.empty() && (t.text.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0
                                 || t.text.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0)) {
            // "Mid X", "Pad Y"; "Ref X" only beside a "Ref Y", so that "Ref X Y" keeps its reference.
            const QString before = columns.back().name.toLower();
            static const QStringList always = {"mid", "pad", "center", "centre", "location", "centroid"};
            // The whole name gathered so far is compared, so after "Mid X" has been joined a
            // following "Y" starts a new column. For "Pos X Pos Y" the pattern finds "pos Y" in
            // the line and both pairs join; "Ref X Y" has no "ref Y", so three columns remain.
            if (always.contains(before))
                joins = true;
            else if (before == u"ref" || before == u"pos")
                joins = line.contains(QRegularExpression(QStringLiteral("\\b%1\\s+Y\\b").arg(before),
                                                         QRegularExpression::CaseInsensitiveOption));
        }
        if (joins) {
            // The start stays that of the first word, which is where the cells are expected to
            // line up.
            columns.back().name += u' ' + t.text;
            continue;
        }
        Column c;
        c.name = t.text;
        if (i == 0 && c.name.startsWith(u'#'))
            c.name.remove(0, 1);
        c.start = t.start;
        columns.push_back(c);
    }
    return columns;
}

// Tries tab, then comma, then semicolon. A single tab is enough, as the cells of such a table may
// well contain commas. Callers test the null QChar with isNull() to choose the blank-separated
// path, and the answer for the header line is kept for the rows under it.
QChar DelimiterOf(const QString &line)
{
    if (line.contains(u'\t'))
        return u'\t';
    if (SplitDelimited(line, u',').size() >= 2)
        return u',';
    if (SplitDelimited(line, u';').size() >= 2)
        return u';';
    return QChar();  // blanks
}

std::vector<Column> DelimitedHeader(const QString &line, QChar delimiter)
{
    std::vector<Column> columns;
    for (const QString &name : SplitDelimited(line, delimiter)) {
        Column c;
        c.name = name;
        columns.push_back(c);
    }
    return columns;
}

// ---- reading a table

struct Context {
    QStringList lines;
    // Applies to coordinates with neither a suffix nor a unit in the column name; ReadTable
    // overwrites it when the preamble names another one.
    Length unit = Length::Mm;
    std::optional<CadSide> fileSide;  // a file that holds one side
    QString kicadSide;                // "## Side :" of a KiCad .pos
};

// An index of -1 and a row shorter than the header both read as an empty cell, so callers need not
// check whether a column exists.
QString Cell(const QStringList &cells, int k) { return k >= 0 && k < cells.size() ? cells[k].trimmed() : QString(); }

std::optional<CadSide> SideFromName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName().toLower();
    // The extension is looked at before the words in the name, so it decides when the two
    // disagree.
    if (name.endsWith(QLatin1String(".mnb")))
        return CadSide::Bottom;
    if (name.endsWith(QLatin1String(".mnt")))
        return CadSide::Top;
    // The word has to stand between separators or at an end of the name: "board-top.csv" is a top
    // side, "desktop.csv" is not. When a name holds words for both sides, bottom is tested first
    // and wins.
    static const QRegularExpression bottom(QStringLiteral("(^|[-_. ])(bottom|bot|back)([-_. ]|$)"));
    static const QRegularExpression top(QStringLiteral("(^|[-_. ])(top|front)([-_. ]|$)"));
    const QString stem = QFileInfo(name).completeBaseName();
    if (bottom.match(stem).hasMatch())
        return CadSide::Bottom;
    if (top.match(stem).hasMatch())
        return CadSide::Top;
    return std::nullopt;
}

struct Found {
    // Zero-based index into the lines, -1 when no header was found; messages add 1 to it.
    int line = -1;
    QChar delimiter;
    HeaderMap map;
};

// The first line that reads as a header of a placement table or a BOM.
Found FindHeader(const QStringList &lines)
{
    Found found;
    // Each line is tried as a header with its own delimiter, so preamble text passes by as long as
    // its words do not name the needed columns. The first match is final, even if a fuller header
    // follows.
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Only "##" is skipped: a single "#" may introduce the header itself.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1String("##")))
            continue;
        const QChar delimiter = DelimiterOf(line);
        std::vector<Column> columns = delimiter.isNull() ? BlankHeader(line) : DelimitedHeader(line, delimiter);
        // BlankHeader removes the sign by itself; this does the same for delimited headers, where
        // "#Ref" would otherwise stay in the first name.
        if (!delimiter.isNull() && !columns.empty() && columns.front().name.startsWith(u'#'))
            columns.front().name.remove(0, 1);
        HeaderMap map = MapHeader(columns);
        if (map.Placement() || map.Bom()) {
            found.line = i;
            found.delimiter = delimiter;
            found.map = map;
            return found;
        }
    }
    return found;
}

// Looks only at lines before upTo. Callers pass the header's index, so text in the header or in
// the rows cannot decide the format.
bool AnyLine(const QStringList &lines, int upTo, const QRegularExpression &re)
{
    for (int i = 0; i < lines.size() && i < upTo; ++i)
        if (re.match(lines[i]).hasMatch())
            return true;
    return false;
}

// Puts a name to the table from its preamble, column names and delimiter. The tests run from the
// specific to the general and the first hit wins, so their order matters. The branch taken has to
// agree with how the rows are read, because ReadCadFile derives headerOnly from the format.
CadFormat NameFormat(const Context &ctx, const Found &h, bool placement)
{
    const QStringList &lines = ctx.lines;
    QStringList names;
    for (const Column &c : h.map.columns)
        names << c.normalized;
    const auto has = [&](const char *n) { return names.contains(QLatin1String(n)); };
    // The first line with text, which is the header itself when the file has no preamble.
    QString first;
    for (const QString &l : lines) {
        if (!l.trimmed().isEmpty()) {
            first = l.trimmed();
            break;
        }
    }
    if (placement) {
        if (first.contains(QLatin1String("Altium Designer Pick and Place"), Qt::CaseInsensitive))
            return CadFormat::AltiumPickPlace;
        static const QRegularExpression kicad(QStringLiteral("^#+\\s*(Module|Footprint) positions?|^##\\s*Unit\\s*="),
                                              QRegularExpression::CaseInsensitiveOption);
        if (AnyLine(lines, h.line, kicad))
            return CadFormat::KicadPos;
        if (first.startsWith(QLatin1String("Partlist")) || AnyLine(lines, h.line, QRegularExpression("EAGLE Version")))
            return CadFormat::EaglePartlist;
        if (names.size() >= 4 && names[0] == u"ref" && names[1] == u"val" && names[2] == u"package" && names[3] == u"posx")
            return CadFormat::KicadPosCsv;
        // Differs from the next test only by the tab, so it has to come first.
        if (h.delimiter == u'\t' && has("designator") && has("midx"))
            return CadFormat::EasyedaPickPlace;
        if (has("designator") && has("midx"))
            return CadFormat::JlcCpl;
        return CadFormat::PlacementTable;
    }
    if (AnyLine(lines, h.line, QRegularExpression(QStringLiteral("^\"?(Source|Generator|Component Count):"))))
        return CadFormat::KicadPythonBom;
    // Has to precede the general test for a reference column below, which "references" would
    // satisfy as well.
    if (has("references") && (has("quantityperpcb") || has("component")))
        return CadFormat::Kibom;
    if (names.size() >= 3 && names[0] == u"comment" && names[1] == u"designator" && names[2] == u"footprint")
        return CadFormat::JlcBom;
    if (h.delimiter == u'\t' && has("designator"))
        return CadFormat::EasyedaBom;
    if (first.startsWith(QLatin1String("Partlist")) || AnyLine(lines, h.line, QRegularExpression("EAGLE Version")))
        return CadFormat::EagleBom;
    if (has("reference") || has("refs") || has("ref") || has("references"))
        return CadFormat::KicadBomCsv;
    return CadFormat::BomTable;
}

// What a line's DNP-like, fitted-like, status and part-number cells and its footprint say.
bool RowNotFitted(const QStringList &cells, const HeaderMap &map, const QString &footprint)
{
    // One mark in one column is enough; a cell saying that the part is fitted does not outweigh a
    // mark elsewhere.
    for (int k : map.dnp)
        if (DnpCellMarks(Cell(cells, k)))
            return true;
    // An empty cell in such a column says nothing, so it is not taken as a "no".
    for (int k : map.fitted)
        if (!Cell(cells, k).isEmpty() && FittedCellMarksNotFitted(Cell(cells, k)))
            return true;
    for (int k : map.status)
        if (MarksNotFitted(Cell(cells, k)))
            return true;
    // Compared as a whole cell, so a part number that merely contains these letters does not
    // count.
    for (int k : map.mpn) {
        const QString c = Cell(cells, k);
        if (c.compare(QLatin1String("DNP"), Qt::CaseInsensitive) == 0 || c.compare(QLatin1String("DNF"), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (int k : map.descriptions)
        if (MarksNotFitted(Cell(cells, k)))
            return true;
    for (int k : map.quantity)  // KiBoM's "1 (DNF)"
        if (MarksNotFitted(Cell(cells, k)))
            return true;
    return footprint.endsWith(QLatin1String("_DNP"), Qt::CaseInsensitive)
        || footprint.endsWith(QLatin1String("-DNP"), Qt::CaseInsensitive);
}

// Builds a fresh result, so parts and warnings gathered before the error are dropped. Anything the
// caller still needs, such as the format, has to be set on it again.
CadReadResult Fail(const QString &error)
{
    CadReadResult r;
    r.error = error;
    return r;
}

// Expects the line counted from 1, as an editor shows it.
QString LineError(int line, const QString &what) { return CadImportText::tr("line %1: %2").arg(line).arg(what); }

// A line that ends the first table: KiCad's "## End", the python BOM's next section, a
// KiBoM-like footer section.
bool EndsTable(const QString &line, const QStringList &cells)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("## End")))
        return true;
    const QString first = cells.value(0).trimmed();
    bool othersEmpty = true;
    // The other cells must be empty, so a component whose first cell happens to end in
    // "Components:" does not cut the table short.
    for (int i = 1; i < cells.size(); ++i)
        othersEmpty = othersEmpty && cells[i].trimmed().isEmpty();
    return othersEmpty && first.endsWith(QLatin1String("Components:"));
}

// "12,70" in a table whose fields a comma does not separate: a decimal comma.
QString DecimalPoint(const QString &cell, QChar delimiter)
{
    // Digits are required on both sides of a single comma: "12,70mm" becomes "12.70mm", while
    // "1,234,567" is left alone. Under a comma delimiter nothing is changed.
    static const QRegularExpression comma(QStringLiteral("^[+-]?\\d+,\\d+\\s*[a-zA-Z\"]*$"));
    if (delimiter == u',' || !comma.match(cell).hasMatch())
        return cell;
    QString s = cell;
    s.replace(u',', u'.');
    return s;
}

// Reads the preamble for unit and side, then one row at a time. A placement row gives one part, a
// BOM row one for each reference in its cell. The Context is changed on the way, which is why it
// is not const.
CadReadResult ReadTable(Context &ctx, const Found &h)
{
    const HeaderMap &map = h.map;
    // Decides for all rows. A table with both coordinates and values is read as a placement and
    // its value column is simply carried along.
    const bool placement = map.Placement();
    CadReadResult result;
    CadFile &file = result.file;
    file.format = NameFormat(ctx, h, placement);

    // Units of the coordinates: the preamble, then the header name, then each value's suffix.
    if (placement) {
        static const QRegularExpression altium(QStringLiteral("Units used[^:]*:\\s*(mm|mils?|inch(?:es)?)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kicad(QStringLiteral("^##\\s*Unit\\s*=\\s*(mm|mils?|inch(?:es)?)"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression side(QStringLiteral("^##\\s*Side\\s*:\\s*(\\w+)"));
        // Only lines above the header are read, and a later statement replaces an earlier one.
        for (int i = 0; i < h.line; ++i) {
            QRegularExpressionMatch m = altium.match(ctx.lines[i]);
            if (!m.hasMatch())
                m = kicad.match(ctx.lines[i]);
            if (m.hasMatch())
                ctx.unit = LengthOf(m.captured(1)).value_or(ctx.unit);
            const QRegularExpressionMatch s = side.match(ctx.lines[i]);
            if (s.hasMatch())
                ctx.kicadSide = s.captured(1).toLower();
        }
    }
    // What a part without a side of its own gets: the preamble's side if it names one, otherwise
    // the one from the file name, otherwise top.
    std::optional<CadSide> defaultSide = ctx.fileSide;
    if (ctx.kicadSide == u"bottom" || ctx.kicadSide == u"back")
        defaultSide = CadSide::Bottom;
    else if (ctx.kicadSide == u"top" || ctx.kicadSide == u"front")
        defaultSide = CadSide::Top;
    // Unit for the numbers of one column. ParseCoordinate still lets a suffix in the cell override
    // it, so the order is cell, header, preamble, millimetres.
    const auto columnUnit = [&](int k) {
        const QString u = k >= 0 ? map.columns[k].unit : QString();
        return u.isEmpty() ? ctx.unit : *LengthOf(u);
    };

    // Maps a reference to its index in file.parts. An index stays valid when the vector grows,
    // where a pointer would not.
    QHash<QString, size_t> seen;
    for (int i = h.line + 1; i < ctx.lines.size(); ++i) {
        const QString &line = ctx.lines[i];
        const int lineNo = i + 1;
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        QStringList cells;
        if (h.delimiter.isNull()) {
            const auto assigned = AssignTokens(SplitBlanks(line), map);
            if (!assigned) {
                // A section heading cannot fill the single-token columns, so AssignTokens rejects
                // it. Its first token is therefore tested as a table end before the line is
                // reported as an error.
                const QStringList first = SplitBlanks(line).empty() ? QStringList() : QStringList{SplitBlanks(line).front().text};
                if (EndsTable(line, first))
                    break;
                // Guessing here could put a number in the wrong column unnoticed, so one such line
                // fails the file.
                return Fail(LineError(lineNo, CadImportText::tr("the line does not fit the columns of the header on line %1 (%2)")
                                                  .arg(h.line + 1).arg(line.simplified().left(80))));
            }
            cells = *assigned;
        } else {
            cells = SplitDelimited(line, h.delimiter);
        }
        if (EndsTable(line, cells))
            break;
        const QString refCell = Cell(cells, map.ref);
        if (refCell.isEmpty())
            continue;  // blank rows, footers
        const QString footprint = Cell(cells, map.footprint);
        // Holds what all references of the row share; each part below starts as a copy of it.
        CadPart base;
        base.value = Cell(cells, map.value);
        base.footprint = footprint;
        for (int k : map.descriptions) {
            const QString d = Cell(cells, k);
            if (!d.isEmpty())
                base.descriptions << d;
        }
        base.notFitted = RowNotFitted(cells, map, footprint);
        base.line = lineNo;
        if (placement) {
            CadPart p = base;
            // The cell is taken whole here, since a placement row has a single position.
            // SplitReferences is used for BOM rows only.
            p.reference = refCell;
            std::optional<ExactDecimal> x;
            std::optional<ExactDecimal> y;
            QString xText;
            QString yText;
            if (map.x >= 0 && map.y >= 0) {
                xText = DecimalPoint(Cell(cells, map.x), h.delimiter);
                yText = DecimalPoint(Cell(cells, map.y), h.delimiter);
                x = ParseCoordinate(xText, columnUnit(map.x));
                y = ParseCoordinate(yText, columnUnit(map.y));
            } else {
                // "(1.5,2.0)" becomes "1.5,2.0" and then two numbers. DecimalPoint is not applied,
                // because here a comma separates X from Y.
                QString pos = Cell(cells, map.position);
                pos.remove(u'(');
                pos.remove(u')');
                const QStringList xy = pos.split(kPositionSeparators, Qt::SkipEmptyParts);
                xText = xy.value(0);
                yText = xy.value(1);
                // With any other count both coordinates stay unset and the row fails below with
                // the X message.
                if (xy.size() == 2) {
                    x = ParseCoordinate(xText, columnUnit(map.position));
                    y = ParseCoordinate(yText, columnUnit(map.position));
                }
            }
            if (!x)
                return Fail(LineError(lineNo, CadImportText::tr("the X position \"%1\" of %2 is not a position on a board (a number of mm, mil or inches)").arg(xText, p.reference)));
            if (!y)
                return Fail(LineError(lineNo, CadImportText::tr("the Y position \"%1\" of %2 is not a position on a board (a number of mm, mil or inches)").arg(yText, p.reference)));
            p.x = *x;
            p.y = *y;
            bool mirrored = false;
            // An unreadable angle only costs a warning, unlike a bad position or side, and leaves
            // the part at 0. An empty cell is silent.
            if (map.rotation >= 0 && !Cell(cells, map.rotation).isEmpty()) {
                const auto r = ParseRotation(Cell(cells, map.rotation), &mirrored);
                if (r)
                    p.rotation = *r;
                else
                    file.warnings << LineError(lineNo, CadImportText::tr("the rotation \"%1\" of %2 is not an angle; 0 is used")
                                                           .arg(Cell(cells, map.rotation), p.reference));
            }
            // A filled side cell decides even against a mirrored rotation such as "MR90". The
            // mirror flag in turn beats the side taken from the preamble or the file name.
            if (map.side >= 0 && !Cell(cells, map.side).isEmpty()) {
                const auto s = ParseSide(Cell(cells, map.side));
                if (!s)
                    return Fail(LineError(lineNo, CadImportText::tr("the side \"%1\" of %2 is neither top nor bottom")
                                                      .arg(Cell(cells, map.side), p.reference)));
                p.side = *s;
            } else if (mirrored) {
                p.side = CadSide::Bottom;
            } else {
                p.side = defaultSide.value_or(CadSide::Top);
            }
            // A repeated reference is reported in each case here, since two rows mean two
            // positions for one part.
            if (seen.contains(p.reference)) {
                file.warnings << LineError(lineNo, CadImportText::tr("%1 appears again; the first, on line %2, is used")
                                                       .arg(p.reference).arg(file.parts[seen.value(p.reference)].line));
                continue;
            }
            seen.insert(p.reference, file.parts.size());
            file.parts.push_back(p);
        } else {
            for (const QString &ref : SplitReferences(refCell)) {
                CadPart p = base;
                p.reference = ref;
                if (seen.contains(ref)) {
                    const CadPart &before = file.parts[seen.value(ref)];
                    // Repeating a reference with the same value is harmless to the result and
                    // stays silent; only a differing value is worth a warning.
                    if (before.value != p.value)
                        file.warnings << LineError(lineNo, CadImportText::tr("%1 appears again with the value \"%2\"; the "
                                                                          "first, \"%3\" on line %4, is used")
                                                               .arg(ref, p.value, before.value).arg(before.line));
                    continue;
                }
                seen.insert(ref, file.parts.size());
                file.parts.push_back(p);
            }
        }
    }
    result.ok = true;
    return result;
}

// ---- Eagle mountsmd: "C1 -32.00 42.47   0 100nF 0402", no header

bool IsMountLine(const QString &line)
{
    // A name, then three plain numbers for x, y and angle, then optional text. An angle such as
    // "R90" does not match, so a list that writes it goes to the table reader.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*\\S+\\s+[+-]?\\d+(\\.\\d+)?\\s+[+-]?\\d+(\\.\\d+)?\\s+[+-]?\\d+(\\.\\d+)?(\\s+\\S.*)?\\s*$"));
    return re.match(line).hasMatch();
}

bool IsMountFile(const QStringList &lines)
{
    int parts = 0;
    for (const QString &l : lines) {
        if (l.trimmed().isEmpty())
            continue;
        // One line of another shape, a header for example, rules the format out for the whole
        // file. This strictness is what allows ReadCadFile to ask before it looks for a header.
        if (!IsMountLine(l))
            return false;
        ++parts;
    }
    return parts > 0;
}

// Reads by token position, because there are no column names. The side can come only from the file
// name, with top as the default.
CadReadResult ReadMount(const Context &ctx)
{
    CadReadResult result;
    CadFile &file = result.file;
    file.format = CadFormat::EagleMount;
    QSet<QString> seen;
    // Any blank separates, the ones beyond ASCII too (a no-break space, an ideographic space),
    // as they are blanks to the test that chose this reader.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    for (int i = 0; i < ctx.lines.size(); ++i) {
        const QStringList t = ctx.lines[i].split(blanks, Qt::SkipEmptyParts);
        if (t.isEmpty())
            continue;
        CadPart p;
        p.line = i + 1;
        p.reference = t[0];
        // Four tokens are the minimum: name, x, y and angle.
        if (t.size() < 4)
            return Fail(LineError(p.line, CadImportText::tr("%1 has no position and rotation: a line holds the name, "
                                                            "x, y, the rotation, then value and package").arg(p.reference)));
        const auto x = ParseCoordinate(t[1], Length::Mm);
        const auto y = ParseCoordinate(t[2], Length::Mm);
        if (!x || !y)
            return Fail(LineError(p.line, CadImportText::tr("the position of %1 is not a number that can be read").arg(p.reference)));
        p.x = *x;
        p.y = *y;
        bool mirrored = false;
        p.rotation = ParseRotation(t[3], &mirrored).value_or(0.0);
        // The last token is the footprint and what lies between it and the angle is the value. "C1
        // -32.00 42.47 0 100nF 0402" has six tokens, so the value is the one token from index 4
        // and the footprint is "0402". With five tokens there is a footprint but no value.
        p.footprint = t.size() > 4 ? t.last() : QString();
        p.value = t.size() > 5 ? t.mid(4, t.size() - 5).join(u' ') : QString();
        p.side = ctx.fileSide.value_or(CadSide::Top);
        p.notFitted = p.footprint.endsWith(QLatin1String("_DNP"), Qt::CaseInsensitive);
        if (seen.contains(p.reference)) {
            file.warnings << LineError(p.line, CadImportText::tr("%1 appears again; the first is used").arg(p.reference));
            continue;
        }
        seen.insert(p.reference);
        file.parts.push_back(p);
    }
    result.ok = true;
    return result;
}

// ---- XML BOM: KiCad's <export><components><comp ref="R1"><value>..., and the like

CadReadResult ReadXml(const QString &text)
{
    CadReadResult result;
    CadFile &file = result.file;
    file.format = CadFormat::KicadXmlBom;
    QXmlStreamReader xml(text);
    // The part being collected. While it is set, further elements are read as its children, even
    // if they have a part's name.
    std::optional<CadPart> part;
    // Counts open elements. The end tag met at partDepth is the one that closes the part, whatever
    // the tag is called.
    int depth = 0;
    int partDepth = -1;
    QSet<QString> seen;
    const auto isPart = [](const QStringView n) {
        return n.compare(u"comp", Qt::CaseInsensitive) == 0 || n.compare(u"component", Qt::CaseInsensitive) == 0
            || n.compare(u"part", Qt::CaseInsensitive) == 0;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString().toLower();
            const QXmlStreamAttributes a = xml.attributes();
            if (!part) {
                // A part element (KiCad's <comp ref=...>, Eagle's <part name=...>) or any element
                // whose attributes name references and a value (KiBoM's <group References=...>).
                CadPart p;
                p.line = static_cast<int>(xml.lineNumber());
                for (const QXmlStreamAttribute &attribute : a) {
                    const QString n = NormalizedHeader(attribute.name().toString());
                    const QString v = attribute.value().toString().trimmed();
                    Field f = FieldOf(n);
                    // FieldOf takes "name" for a Name field; on a <part> element it is the
                    // reference instead.
                    if (name == u"part" && n == u"name")
                        f = Field::Ref;
                    // The first attribute that names a reference is kept, and an empty one does
                    // not block a later one. Value and footprint work the same way, whereas
                    // descriptions add up.
                    if (f == Field::Ref && p.reference.isEmpty())
                        p.reference = v;
                    else if ((f == Field::Value || f == Field::Comment) && p.value.isEmpty())
                        p.value = v;
                    else if (f == Field::Footprint && p.footprint.isEmpty())
                        p.footprint = v;
                    else if (f == Field::Description && !v.isEmpty())
                        p.descriptions << v;
                    else if ((f == Field::Dnp && DnpCellMarks(v)) || (f == Field::Fitted && FittedCellMarksNotFitted(v))
                             || (f == Field::Quantity && MarksNotFitted(v)))
                        p.notFitted = true;
                }
                // A part element is opened even without a reference, as a child element may still
                // supply it. Any other element needs both reference and value in its attributes,
                // otherwise containers would be taken for parts.
                if (isPart(name) || (!p.reference.isEmpty() && !p.value.isEmpty())) {
                    part = p;
                    partDepth = depth;
                }
                continue;
            }
            if (!part)
                continue;
            if (name == u"libsource" && a.hasAttribute(QLatin1String("description")))
                part->descriptions << a.value(QLatin1String("description")).toString();
            if (name == u"field" || name == u"property") {
                // For these elements the role comes from the text of their name attribute, not
                // from the tag.
                const Field f = FieldOf(NormalizedHeader(a.value(QLatin1String("name")).toString()));
                const bool valueAttr = a.hasAttribute(QLatin1String("value"));
                const QString v = a.value(QLatin1String("value")).toString();
                if (f == Field::Dnp && (!valueAttr || v.isEmpty() || DnpCellMarks(v)))
                    part->notFitted = true;  // <property name="dnp"/>
                if (valueAttr && !v.isEmpty()) {
                    if (f == Field::Description)
                        part->descriptions << v;
                    if (f == Field::Mpn && v.compare(QLatin1String("DNP"), Qt::CaseInsensitive) == 0)
                        part->notFitted = true;
                }
                if (name == u"field") {
                    // Reads up to and including the element's own end tag, so the EndElement
                    // branch does not see that tag. The count is taken back right after; without
                    // that, depth would stay too high and the part would never be closed.
                    const QString v2 = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    --depth;
                    if (f == Field::Description && !v2.isEmpty())
                        part->descriptions << v2;
                    if ((f == Field::Dnp && DnpCellMarks(v2)) || (f == Field::Fitted && FittedCellMarksNotFitted(v2))
                        || (f == Field::Mpn && v2.compare(QLatin1String("DNP"), Qt::CaseInsensitive) == 0))
                        part->notFitted = true;
                }
                continue;
            }
            if (name == u"ref" || name == u"reference" || name == u"value" || name == u"footprint"
                || name == u"description") {
                // As with <field>, this consumes the end tag, so depth is corrected here too.
                const QString v = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                --depth;
                if ((name == u"ref" || name == u"reference") && part->reference.isEmpty())
                    part->reference = v;
                else if (name == u"value" && part->value.isEmpty())
                    part->value = v;
                else if (name == u"footprint" && part->footprint.isEmpty())
                    part->footprint = v;
                else if (name == u"description" && !v.isEmpty())
                    part->descriptions << v;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (part && depth == partDepth) {
                // A part that ends without a reference is dropped without a message.
                if (!part->reference.isEmpty()) {
                    if (part->footprint.endsWith(QLatin1String("_DNP"), Qt::CaseInsensitive))
                        part->notFitted = true;
                    // A grouped element may list several references, each of which gets its own
                    // copy of the part. Repeated ones are skipped silently here, even with another
                    // value.
                    for (const QString &ref : SplitReferences(part->reference)) {
                        if (seen.contains(ref))
                            continue;
                        seen.insert(ref);
                        CadPart p = *part;
                        p.reference = ref;
                        file.parts.push_back(p);
                    }
                }
                part.reset();
                partDepth = -1;
            }
            --depth;
        }
    }
    // Tested before the parts are used, so a file that breaks off halfway fails instead of giving
    // a partial list.
    if (xml.hasError())
        return Fail(CadImportText::tr("line %1: the XML is not well formed (%2)").arg(xml.lineNumber()).arg(xml.errorString()));
    if (file.parts.empty())
        return Fail(CadImportText::tr("the XML holds no <comp> components with a reference"));
    result.ok = true;
    return result;
}

}  // namespace

// The display name, translated at each call. The switch has no default, which lets a compiler warn
// when a new format lacks a name here; a value outside the cases gives an empty string.
QString CadFormatName(CadFormat format)
{
    switch (format) {
    case CadFormat::KicadPos: return CadImportText::tr("KiCad .pos");
    case CadFormat::KicadPosCsv: return CadImportText::tr("KiCad -pos.csv");
    case CadFormat::AltiumPickPlace: return CadImportText::tr("Altium Pick Place");
    case CadFormat::EasyedaPickPlace: return CadImportText::tr("EasyEDA pick-and-place");
    case CadFormat::JlcCpl: return CadImportText::tr("JLCPCB CPL");
    case CadFormat::EaglePartlist: return CadImportText::tr("Eagle partlist");
    case CadFormat::EagleMount: return CadImportText::tr("Eagle .mnt/.mnb");
    case CadFormat::PlacementTable: return CadImportText::tr("placement table");
    case CadFormat::KicadBomCsv: return CadImportText::tr("KiCad BOM CSV");
    case CadFormat::KicadPythonBom: return CadImportText::tr("KiCad python BOM");
    case CadFormat::Kibom: return CadImportText::tr("KiBoM");
    case CadFormat::KicadXmlBom: return CadImportText::tr("KiCad XML BOM");
    case CadFormat::EasyedaBom: return CadImportText::tr("EasyEDA BOM");
    case CadFormat::JlcBom: return CadImportText::tr("JLCPCB BOM");
    case CadFormat::EagleBom: return CadImportText::tr("Eagle partlist BOM");
    case CadFormat::BomTable: return CadImportText::tr("BOM table");
    }
    return QString();
}

// A new placement format has to be listed here, since the default counts it as a BOM and
// headerOnly would then be false for it.
bool IsPlacementFormat(CadFormat format)
{
    switch (format) {
    case CadFormat::KicadPos:
    case CadFormat::KicadPosCsv:
    case CadFormat::AltiumPickPlace:
    case CadFormat::EasyedaPickPlace:
    case CadFormat::JlcCpl:
    case CadFormat::EaglePartlist:
    case CadFormat::EagleMount:
    case CadFormat::PlacementTable:
        return true;
    default:
        return false;
    }
}

// Entry point. The checks run from the cheapest sign to the loosest: no text at all, a leading
// '<', the strict mount shape, and last the search for a header. The file name is used only to
// guess the side.
CadReadResult ReadCadFile(const QByteArray &bytes, const QString &fileName)
{
    const DecodedText decoded = DecodeCadText(bytes);
    Context ctx;
    ctx.lines = SplitCadLines(decoded.text);
    ctx.fileSide = SideFromName(fileName);
    bool empty = true;
    for (const QString &l : ctx.lines)
        empty = empty && l.trimmed().isEmpty();
    if (empty) {
        CadReadResult r = Fail(CadImportText::tr("it is empty"));
        // Lets the caller tell a file without any text from one that could not be read.
        r.empty = true;
        return r;
    }

    CadReadResult result;
    // Leading blanks are ignored for the test, but the reader gets the untrimmed text so that its
    // line numbers stay right.
    if (decoded.text.trimmed().startsWith(u'<')) {
        result = ReadXml(decoded.text);
    } else if (IsMountFile(ctx.lines)) {
        result = ReadMount(ctx);
    } else {
        const Found header = FindHeader(ctx.lines);
        if (header.line < 0)
            return Fail(CadImportText::tr("no header line naming a reference column (Ref, Designator, Reference, Part) "
                                       "with X and Y columns (PosX, Mid X, Center-X, Position) or a value column "
                                       "(Val, Value, Comment) was found"));
        result = ReadTable(ctx, header);
    }
    // The read succeeded but gave no part. For a placement table this means a header without
    // components, as for a board side with nothing on it, and headerOnly tells that apart from an
    // empty BOM.
    if (result.ok && result.file.parts.empty()) {
        CadReadResult r = Fail(CadImportText::tr("it lists no components"));
        r.headerOnly = IsPlacementFormat(result.file.format);
        // Fail started from a blank result, so format and encoding are put back for the caller.
        r.file.format = result.file.format;
        r.file.encoding = decoded.encoding;
        return r;
    }
    // Reached by failed results of the three readers as well, so the encoding is known beside
    // their error message.
    result.file.encoding = decoded.encoding;
    return result;
}
