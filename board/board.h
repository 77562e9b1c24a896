#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "board/fairecord.h"

// What an inspector decided about a saved board.
enum class BoardDecision { None, Accepted, Rejected };

// "Accepted", "Rejected"; empty for None. These texts are stored in the journal and on the
// results server.
QString DecisionText(BoardDecision decision);
BoardDecision DecisionOfText(const QString &text);

// One signature of a board: the role it is given in ("operator", "inspector", "approver"), the
// system account that gave it (its password checked when it was given, never kept), what it
// decided, why, and when.
struct Signature {
    QString role;
    QString account;
    BoardDecision decision = BoardDecision::None;
    QString comment;
    qint64 at = 0; // UTC ms
};

// The signatures as the journal and the server keep them: a JSON array of objects with the
// fields role, account, decision, comment and at (UTC ms), in the order given. An empty list is "".
QString SignaturesJson(const QList<Signature> &signatures);
QList<Signature> SignaturesOfJson(const QString &json);

// One board measured with the open component list: the serial the scanner or the operator gave
// (empty when none was given), which time this serial is measured on this station, who measured
// it, when, and the sign-off once there is one.
struct Board {
    QString uuid;           // this board's identity in the journal
    QString serial;
    int attempt = 1;
    QString operatorName;
    QString workbookSha256; // of the component list the board is measured with
    qint64 startedAt = 0;   // UTC ms
    qint64 finishedAt = 0;  // UTC ms of its last save; 0 while never saved
    // The latest signature's account, decision and comment (the board's decision as it stands).
    QString signedBy;
    BoardDecision decision = BoardDecision::None;
    QString comment;
    QList<Signature> signatures; // in the order given
    qint64 signedAt = 0;         // UTC ms of the first signature: from then on the board is locked
    FaiRecord fai;               // what the board's first article inspection is of
    QString instrument;          // the meter it was measured with: as it told who it is, else its model setting
    QString corrections;         // the meter's corrections in force at its start: "<Hz> Hz <UTC time>; ..."
    bool done = false;      // Next board went on from it: its values are in its saved copy only
    // pass, fail, incomplete or abandoned (BoardResultOf, kBoardAbandoned) and how many of its
    // components had a verdict of how many, as it was saved or left; empty while neither.
    QString result;
    int measured = 0;
    int total = 0;

    bool HasSerial() const { return !serial.isEmpty(); }
    // A signed board is locked: its values stay as they were signed (a new attempt measures it again).
    bool Signed() const { return signedAt != 0 || decision != BoardDecision::None; }
    bool SignedAs(const QString &role) const;
};

// A board's result by its components: "pass" when every one of them is measured and none is NG,
// "fail" when any is NG, "incomplete" when some are not measured and none is NG. A board left
// with values that were never saved (Clear Data, Discard, closing without saving) is
// kBoardAbandoned.
QString BoardResultOf(int measured, int total, int ng);
inline const QString kBoardAbandoned = QStringLiteral("abandoned");
// "PASS", "FAIL", "INCOMPLETE", "ABANDONED": the result as the window shows it.
QString BoardResultText(const QString &result);

// Where a row's latest value of a board came from.
enum class ValueSource { Unknown, Typed, Meter };
QString SourceText(ValueSource source); // "typed", "meter"; empty when unknown

struct RowMark {
    ValueSource source = ValueSource::Unknown;
    qint64 measuredAt = 0; // UTC ms; 0: no value of this board
};

Q_DECLARE_METATYPE(Board)

// A serial as it may stand in a file name: every character outside [0-9A-Za-z._-] becomes "_".
// A serial longer than kMaxSerialInFileName keeps its first kMaxSerialInFileName - 9 characters,
// then "-" and the first 8 hex digits of the SHA-256 of the whole serial (its UTF-8).
inline constexpr int kMaxSerialInFileName = 48;
QString SerialForFileName(const QString &serial);

// Why a sign-off cannot be taken, or empty when it can: an inspector's name is needed, a
// decision, and a board with an NG result is Accepted only with a comment that says why.
QString SignOffProblem(const QString &inspector, BoardDecision decision, const QString &comment, int ngCount);

// The roles a signature can be given in.
inline const QStringList kSignatureRoles = {QStringLiteral("operator"), QStringLiteral("inspector"),
                                            QStringLiteral("approver")};
// The role's name as shown ("Operator", "Inspector", "Approver").
QString RoleTitle(const QString &role);
// The roles of `needed` (in order) the board has no signature in yet.
QStringList RolesToSign(const Board &board, const QStringList &needed);
// Why this signature cannot be added to the board, or empty when it can: the sign-off rule above,
// a role the board needs and has no signature in yet, and no inspector who measured the board
// (its operator, or the account that signed it as operator).
QString SignatureProblem(const Board &board, const Signature &signature, const QStringList &needed, int ngCount);
