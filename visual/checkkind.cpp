/*
 * Translates between the text of a Check cell and a CheckKind, and supplies the reasons and
 * recorded texts for an NG verdict. Parse and Text share one word table, so a kind that Parse
 * accepts comes back unchanged from its own text. RowCheckKind serves callers that need a kind
 * whatever the cell says.
 */
#include "visual/checkkind.h"

namespace {
struct Word {
    const char *text;
    VisualCheck check;
};
constexpr Word kWords[] = {
    {"polarity", VisualCheck::Polarity},
    {"presence", VisualCheck::Presence},
    {"absent", VisualCheck::Absent},
    {"marking", VisualCheck::Marking},
};
}  // namespace

QString CheckKind::Text() const
{
    QString visualWord;
    for (const Word &w : kWords)
        if (w.check == visual)
            visualWord = QLatin1String(w.text);
    // A kind without a visual check reads "value", whatever its value flag holds.
    if (visualWord.isEmpty())
        return QStringLiteral("value");
    return value ? QStringLiteral("value+") + visualWord : visualWord;
}

bool CheckKind::Parse(const QString &text, CheckKind *kind)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("value")) {
        *kind = CheckKind{};
        return true;
    }
    // Starts with nothing set, unlike a default CheckKind, whose value is true; otherwise
    // "polarity" alone would also ask for a measurement.
    CheckKind k{false, VisualCheck::None};
    for (const QString &part : t.split(QLatin1Char('+'))) {
        const QString p = part.trimmed();
        if (p == QLatin1String("value")) {
            if (k.value)
                return false;
            k.value = true;
            continue;
        }
        bool known = false;
        for (const Word &w : kWords) {
            if (p == QLatin1String(w.text)) {
                // A second visual word is refused even if it repeats the first, as in
                // "polarity+polarity".
                if (k.visual != VisualCheck::None)
                    return false;
                k.visual = w.check;
                known = true;
            }
        }
        // The split keeps empty parts, so "value+" ends here: its second part matches no word.
        if (!known)
            return false;
    }
    // A value with a look at its polarity is the one combination: a part that must not be fitted,
    // or whose presence alone is checked, has no value to measure.
    if (k.value && k.visual != VisualCheck::Polarity && k.visual != VisualCheck::None)
        return false;
    *kind = k;
    return true;
}

QString VisualReasonCode(VisualReason reason)
{
    // Without a default case the compiler can warn when a new reason is left out; the empty string
    // below is for values outside the enum.
    switch (reason) {
    case VisualReason::Reversed: return QStringLiteral("reversed");
    case VisualReason::Missing: return QStringLiteral("missing");
    case VisualReason::FittedButShouldNot: return QStringLiteral("fitted");
    case VisualReason::WrongMarking: return QStringLiteral("wrong marking");
    case VisualReason::Damaged: return QStringLiteral("damaged");
    case VisualReason::Other: return QStringLiteral("other");
    }
    return QString();
}

QString VisualReasonText(VisualReason reason, const QString &otherWords)
{
    // Line breaks and runs of blanks shrink to single spaces, so the recorded reason stays on one
    // line; words that are only blanks leave plain "other".
    const QString words = otherWords.simplified();
    if (reason == VisualReason::Other && !words.isEmpty())
        return VisualReasonCode(reason) + QStringLiteral(": ") + words;
    return VisualReasonCode(reason);
}

CheckKind RowCheckKind(const QString &cell)
{
    CheckKind kind;
    if (!CheckKind::Parse(cell, &kind))
        kind = CheckKind{};
    return kind;
}

QList<VisualReason> ReasonsFor(VisualCheck check)
{
    switch (check) {
    case VisualCheck::Polarity:
        return {VisualReason::Reversed, VisualReason::Missing, VisualReason::Damaged, VisualReason::Other};
    case VisualCheck::Presence:
        return {VisualReason::Missing, VisualReason::Damaged, VisualReason::Other};
    case VisualCheck::Absent:
        return {VisualReason::FittedButShouldNot, VisualReason::Other};
    case VisualCheck::Marking:
        return {VisualReason::WrongMarking, VisualReason::Missing, VisualReason::Damaged, VisualReason::Other};
    case VisualCheck::None:
        break;
    }
    return {VisualReason::Other};
}
