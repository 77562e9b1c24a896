/*
 * Turns the raw bytes of a CAD export into text, then into lines and cells for table readers.
 * DecodeCadText settles the encoding, SplitCadLines cuts the text into lines, and each line goes
 * through SplitDelimited or SplitBlanks depending on the kind of table. NormalizedHeader and
 * NumericCell then tidy single cells for comparison and number parsing. The functions share no
 * changing state, and bad input yields odd text or cells, not an error.
 */
#include "cad/cadtext.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F); 0 where the code page has no
// character, which then reads as the Latin-1 control character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Each byte gives exactly one character, so this decoding can't fail and serves as the last
// resort. Byte 0x80 takes table entry 0 and becomes U+20AC; 0x81 has a 0 there and stays U+0081.
QString DecodeCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
            text.append(QChar(kCp1252High[b - 0x80]));
        else
            text.append(QChar(b));
    }
    return text;
}

// UTF-16 without a byte-order mark: most odd (or even) bytes of the first line are zero.
int Utf16WithoutMark(const QByteArray &bytes)
{
    // Looks at 200 bytes at most, rounded down to an even count so that bytes[i + 1] stays in
    // range.
    const int n = static_cast<int>(std::min<qsizetype>(bytes.size(), 200)) & ~1;
    // Fewer than four pairs are too little evidence.
    if (n < 8)
        return 0;
    int zeroOdd = 0;
    int zeroEven = 0;
    for (int i = 0; i < n; i += 2) {
        zeroEven += bytes[i] == 0;
        zeroOdd += bytes[i + 1] == 0;
    }
    const int pairs = n / 2;
    // Nine pairs in ten must have the zero on the same side, and none on the other. With 100
    // pairs, up to 10 characters may lie outside U+0000 to U+00FF, such as an omega.
    if (zeroOdd * 10 >= pairs * 9 && zeroEven == 0)
        return 1;  // little endian
    if (zeroEven * 10 >= pairs * 9 && zeroOdd == 0)
        return 2;
    return 0;
}

}  // namespace

DecodedText DecodeCadText(const QByteArray &bytes)
{
    DecodedText out;
    // UTF-16 has to be ruled out before UTF-8 is tried: zero bytes are valid UTF-8, so unmarked
    // UTF-16 of plain ASCII would decode without error, with a null beside each letter.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || Utf16WithoutMark(bytes) != 0) {
        const bool big = bytes.startsWith("\xFE\xFF") || (!bytes.startsWith("\xFF\xFE") && Utf16WithoutMark(bytes) == 2);
        QStringDecoder decoder(big ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        out.text = decoder(bytes);
        out.encoding = big ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        out.text = decoder(bytes);
        // The error state is known only after the conversion above has run.
        if (decoder.hasError()) {
            out.text = DecodeCp1252(bytes);
            out.encoding = QStringLiteral("Windows-1252");
        } else {
            out.encoding = QStringLiteral("UTF-8");
        }
    }
    if (out.text.startsWith(QChar(0xFEFF)))
        out.text.remove(0, 1);
    // Removed throughout the text, since an invisible character inside a cell would make a header
    // or reference compare unequal.
    out.text.remove(QChar(0x200E));
    out.text.remove(QChar(0x200F));
    out.text.remove(QChar(0xFEFF));
    return out;
}

QStringList SplitCadLines(const QString &text)
{
    // Empty lines are kept, so index + 1 is the line number in the file: "a", CRLF, LF, "b" gives
    // "a", "", "b".
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            lines << text.mid(begin, i - begin);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            begin = i + 1;
        }
    }
    if (begin < n)
        lines << text.mid(begin);
    return lines;
}

QStringList SplitDelimited(const QString &line, QChar delimiter)
{
    // There is at least one field, even for an empty line. wasQuoted outlives the closing quote,
    // so that blanks inside the quotes are kept while those of an unquoted field are trimmed.
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && line[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    // A quote closes the field only before the delimiter or the line's end;
                    // Altium writes 0.374" inside a quoted field as it is.
                    qsizetype j = i + 1;
                    // A tab counts as a space, so the delimiter is excluded here; otherwise the
                    // scan would run past the end of a tab-separated field.
                    while (j < n && line[j].isSpace() && line[j] != delimiter)
                        ++j;
                    if (j == n || line[j] == delimiter)
                        quoted = false;
                    else
                        field += u'"';
                }
            } else {
                field += c;
            }
        } else if (c == delimiter) {
            fields << (wasQuoted ? field : field.trimmed());
            field.clear();
            // A quote opens a field only when nothing but blanks came before it; in 10" it is an
            // ordinary character.
            wasQuoted = false;
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            wasQuoted = true;
        } else if (!(wasQuoted && c.isSpace())) {
            field += c;
        }
    }
    fields << (wasQuoted ? field : field.trimmed());
    return fields;
}

std::vector<Token> SplitBlanks(const QString &line)
{
    std::vector<Token> tokens;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        Token t;
        // The column is that of the opening quote or bracket, not of the text within.
        t.start = static_cast<int>(i);
        // An empty "" still gives a token with empty text, so later columns don't shift.
        if (line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        t.text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += line[i++];
            }
        } else if (line[i] == u'(') {
            // Unlike quotes, the brackets stay in the text. A group that is never closed runs to
            // the end of the line.
            while (i < n && line[i] != u')')
                t.text += line[i++];
            if (i < n)
                t.text += line[i++];
        } else {
            while (i < n && !line[i].isSpace())
                t.text += line[i++];
        }
        tokens.push_back(t);
    }
    return tokens;
}

QString NormalizedHeader(const QString &name, QString *unit)
{
    QString s = name.trimmed().toLower();
    // Also matches the full-width brackets U+FF08 and U+FF09.
    static const QRegularExpression bracket(QStringLiteral("[\\(\\[\\x{FF08}]([^\\)\\]\\x{FF09}]*)[\\)\\]\\x{FF09}]"));
    QString found;
    QRegularExpressionMatchIterator it = bracket.globalMatch(s);
    while (it.hasNext()) {
        const QString inner = it.next().captured(1).trimmed();
        if (inner == u"mm" || inner == u"mil" || inner == u"mils")
            found = inner == u"mm" ? QStringLiteral("mm") : QStringLiteral("mil");
        else if (inner == u"inch" || inner == u"in" || inner == u"inches")
            found = QStringLiteral("inch");
    }
    s.remove(bracket);
    QString out;
    for (const QChar c : s) {
        if (c.isSpace() || c == u'_' || c == u'-' || c == u'.' || c == u'#' || c == u':' || c == u'/' || c == u'*'
            || c == u'"')
            continue;
        out += c;
    }
    // Written even when no unit was found, so an old value in the caller's variable is cleared.
    if (unit)
        *unit = found;
    return out;
}

QString NumericCell(const QString &cell)
{
    QString s = cell.trimmed();
    s.replace(QChar(0x2212), u'-');
    return s;
}
