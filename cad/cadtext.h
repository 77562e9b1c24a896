#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Text of a CAD export as it arrives: its encoding found from the bytes, its lines, and its
// cells split the way the file's own kind of table needs.

struct DecodedText {
    QString text;
    QString encoding;  // "UTF-16LE", "UTF-16BE", "UTF-8", "Windows-1252"
};

// FF FE is UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8; other bytes are UTF-8 when they are valid
// UTF-8, else Windows-1252 (a lone B5 is µ). The byte-order mark and the invisible direction
// marks U+200E and U+200F are dropped.
DecodedText DecodeCadText(const QByteArray &bytes);

// Lines split on LF, CRLF or CR; a missing final newline loses nothing.
QStringList SplitCadLines(const QString &text);

// One delimited line: fields split on delimiter outside "..." quotes, quotes removed, a doubled
// quote inside quotes kept as one, blanks around each field trimmed.
QStringList SplitDelimited(const QString &line, QChar delimiter);

// One token of a blank-separated line and the column it starts at. A "..." group or a (...)
// group is one token, blanks included; the quotes are removed.
struct Token {
    QString text;
    int start = 0;
};
std::vector<Token> SplitBlanks(const QString &line);

// The header name as the readers compare it: lower case, without blanks, '_', '-', '.', '#',
// ':', '/', '*' and without a bracketed part ("Center-X(mm)" is "centerx", "Reference(s)" is
// "reference"). unit receives what the brackets held when it names a length unit ("mm",
// "mil", "inch").
QString NormalizedHeader(const QString &name, QString *unit = nullptr);

// A number in a coordinate or angle cell: blanks trimmed, U+2212 read as '-'.
QString NumericCell(const QString &cell);
