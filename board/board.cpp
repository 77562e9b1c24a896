/*
 * Turns board decisions and value sources into fixed texts, reads decisions back, makes serials
 * fit for file names and checks a sign-off. The functions keep no state. The fixed texts are plain
 * literals, whereas the messages of SignOffProblem are translated in the context "Board".
 */
#include "board/board.h"

#include <QCoreApplication>

namespace {
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Board)
};
}

QString DecisionText(BoardDecision decision)
{
    switch (decision) {
    case BoardDecision::Accepted:
        return QStringLiteral("Accepted");
    case BoardDecision::Rejected:
        return QStringLiteral("Rejected");
    case BoardDecision::None:
        break;
    }
    return QString();
}

BoardDecision DecisionOfText(const QString &text)
{
    // The match is exact, so these words must stay those of DecisionText. Other text, "accepted"
    // or an empty one included, gives None.
    if (text == QLatin1String("Accepted"))
        return BoardDecision::Accepted;
    if (text == QLatin1String("Rejected"))
        return BoardDecision::Rejected;
    return BoardDecision::None;
}

QString SourceText(ValueSource source)
{
    switch (source) {
    case ValueSource::Typed:
        return QStringLiteral("typed");
    case ValueSource::Meter:
        return QStringLiteral("meter");
    case ValueSource::Unknown:
        break;
    }
    return QString();
}

QString SerialForFileName(const QString &serial)
{
    QString out;
    out.reserve(serial.size());
    for (const QChar c : serial) {
        const char16_t u = c.unicode();
        // Compares ASCII ranges, since QChar's letter test would also accept accented letters.
        // Different serials can give one name: "A/1" and "A:1" both become "A_1".
        const bool kept = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.'
            || u == '_' || u == '-';
        out += kept ? c : QLatin1Char('_');
    }
    return out;
}

QString SignOffProblem(const QString &inspector, BoardDecision decision, const QString &comment, int ngCount)
{
    if (inspector.trimmed().isEmpty())
        return Text::tr("The inspector's name is missing.");
    if (decision == BoardDecision::None)
        return Text::tr("Choose Accepted or Rejected.");
    // Rejected needs no comment, however many NG results there are; a comment of spaces counts as
    // none.
    if (decision == BoardDecision::Accepted && ngCount > 0 && comment.trimmed().isEmpty())
        return Text::tr("The board has %1 NG results: it can be Accepted only with a comment.").arg(ngCount);
    return QString();
}
