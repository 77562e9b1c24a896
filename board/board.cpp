#include "board/board.h"

#include <QCoreApplication>
#include <QCryptographicHash>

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
    // A long serial keeps its start, and a short hash of the whole tells two apart that start alike.
    const bool longer = serial.size() > kMaxSerialInFileName;
    const QString kept = longer ? serial.left(kMaxSerialInFileName - 9) : serial;
    QString out;
    out.reserve(kMaxSerialInFileName);
    for (const QChar c : kept) {
        const char16_t u = c.unicode();
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.'
            || u == '_' || u == '-';
        out += plain ? c : QLatin1Char('_');
    }
    if (longer)
        out += QLatin1Char('-')
            + QString::fromLatin1(QCryptographicHash::hash(serial.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return out;
}

QString SignOffProblem(const QString &inspector, BoardDecision decision, const QString &comment, int ngCount)
{
    if (inspector.trimmed().isEmpty())
        return Text::tr("The inspector's name is missing.");
    if (decision == BoardDecision::None)
        return Text::tr("Choose Accepted or Rejected.");
    if (decision == BoardDecision::Accepted && ngCount > 0 && comment.trimmed().isEmpty())
        return Text::tr("The board has %1 NG results: it can be Accepted only with a comment.").arg(ngCount);
    return QString();
}

QString BoardResultOf(int measured, int total, int ng)
{
    if (ng > 0)
        return QStringLiteral("fail");
    return measured >= total ? QStringLiteral("pass") : QStringLiteral("incomplete");
}

QString BoardResultText(const QString &result) { return result.toUpper(); }
