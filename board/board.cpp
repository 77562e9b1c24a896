/*
 * Turns a board's decisions, value sources, signatures and results into text and back, and decides
 * who may still sign a board. The functions keep no state and change no board: a caller asks
 * SignatureProblem first and adds the signature itself. SignatureProblem builds on SignOffProblem,
 * which checks a sign-off by itself, and on Board::SignedAs, which RolesToSign also uses to list
 * the open roles. Throughout, an empty string means that there is nothing to tell: no decision, no
 * known source, no problem.
 */
#include "board/board.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Gives the free functions below a tr() with the context "Board"; translations are looked up under
// that context, so a changed name would lose them.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Board)
};
}

// Not translated, because SignaturesJson stores this text and DecisionOfText has to recognise it
// again.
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

// The match is exact: "accepted" in small letters gives None, as does any other unknown text.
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

// Each UTF-16 unit other than an ASCII letter, a digit, a dot, an underscore or a hyphen becomes
// one underscore, so the length stays: "AB/12 x" gives "AB_12_x".
QString SerialForFileName(const QString &serial)
{
    // A long serial keeps its start, and a short hash of the whole tells two apart that start alike.
    const bool longer = serial.size() > kMaxSerialInFileName;
    // The 9 places left free take the hyphen and eight hex digits added below, so a shortened
    // serial comes out at exactly kMaxSerialInFileName characters.
    const QString kept = longer ? serial.left(kMaxSerialInFileName - 9) : serial;
    QString out;
    out.reserve(kMaxSerialInFileName);
    for (const QChar c : kept) {
        const char16_t u = c.unicode();
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.'
            || u == '_' || u == '-';
        out += plain ? c : QLatin1Char('_');
    }
    // The hash is taken of the serial as given, before any replacing, so long serials that differ
    // only in replaced characters get different hashes too.
    if (longer)
        out += QLatin1Char('-')
            + QString::fromLatin1(QCryptographicHash::hash(serial.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return out;
}

// Returns the first problem found, in this order. With 3 NG results, Accepted and a comment of
// blanks is refused, while Rejected passes without a comment.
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

// Any signature in the role counts, whatever its decision; the role is compared exactly.
bool Board::SignedAs(const QString &role) const
{
    for (const Signature &s : signatures) {
        if (s.role == role)
            return true;
    }
    return false;
}

QString SignaturesJson(const QList<Signature> &signatures)
{
    // No signatures give an empty string and not "[]"; SignaturesOfJson reads either as an empty
    // list.
    if (signatures.isEmpty())
        return QString();
    QJsonArray array;
    for (const Signature &s : signatures) {
        array.append(QJsonObject{{QStringLiteral("role"), s.role},
                                 {QStringLiteral("account"), s.account},
                                 {QStringLiteral("decision"), DecisionText(s.decision)},
                                 {QStringLiteral("comment"), s.comment},
                                 {QStringLiteral("at"), s.at}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list. A missing field becomes an empty string, None
// or 0, and the signature is still added.
QList<Signature> SignaturesOfJson(const QString &json)
{
    QList<Signature> out;
    const QJsonArray array = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        Signature s;
        s.role = o.value(QStringLiteral("role")).toString();
        s.account = o.value(QStringLiteral("account")).toString();
        s.decision = DecisionOfText(o.value(QStringLiteral("decision")).toString());
        s.comment = o.value(QStringLiteral("comment")).toString();
        // Read as a 64-bit integer, so a large time does not go through a double.
        s.at = o.value(QStringLiteral("at")).toInteger();
        out << s;
    }
    return out;
}

QString RoleTitle(const QString &role)
{
    if (role == QLatin1String("operator"))
        return Text::tr("Operator");
    if (role == QLatin1String("inspector"))
        return Text::tr("Inspector");
    if (role == QLatin1String("approver"))
        return Text::tr("Approver");
    return role;
}

// Keeps the order of needed, so the first entry is the next open role in that order.
QStringList RolesToSign(const Board &board, const QStringList &needed)
{
    QStringList out;
    for (const QString &role : needed) {
        if (!board.SignedAs(role))
            out << role;
    }
    return out;
}

// The general sign-off rules come first, so from here on the account is known not to be blank.
QString SignatureProblem(const Board &board, const Signature &signature, const QStringList &needed, int ngCount)
{
    const QString problem = SignOffProblem(signature.account, signature.decision, signature.comment, ngCount);
    if (!problem.isEmpty())
        return problem;
    if (!needed.contains(signature.role))
        return Text::tr("This board is not signed as %1: the roles it needs are %2.")
            .arg(RoleTitle(signature.role), needed.join(QStringLiteral(", ")));
    if (board.SignedAs(signature.role))
        return Text::tr("This board is signed as %1 already.").arg(RoleTitle(signature.role));
    // Whoever measured the board may not inspect it. That is the operator named on the board, in
    // any case ("Ann" stops "ann"), or an account that signed it as operator; an empty operator
    // name stops nobody.
    if (signature.role == QLatin1String("inspector")) {
        const QString account = signature.account.trimmed();
        bool measured = !board.operatorName.isEmpty() && board.operatorName.compare(account, Qt::CaseInsensitive) == 0;
        for (const Signature &s : board.signatures)
            measured = measured || (s.role == QLatin1String("operator") && s.account == account);
        if (measured)
            return Text::tr("%1 measured this board and cannot sign it as inspector.").arg(account);
    }
    return QString();
}

// An NG decides before completeness does: 3 of 20 measured with 1 NG is "fail", 19 of 20 without
// one is "incomplete", 20 of 20 is "pass". A total of 0 without NG gives "pass", as 0 >= 0.
QString BoardResultOf(int measured, int total, int ng)
{
    if (ng > 0)
        return QStringLiteral("fail");
    return measured >= total ? QStringLiteral("pass") : QStringLiteral("incomplete");
}

QString BoardResultText(const QString &result) { return result.toUpper(); }
