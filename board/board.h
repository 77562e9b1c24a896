#pragma once

#include <QMetaType>
#include <QString>

// What an inspector decided about a saved board.
enum class BoardDecision { None, Accepted, Rejected };

// "Accepted", "Rejected"; empty for None. These texts are stored in the journal and on the
// results server.
QString DecisionText(BoardDecision decision);
BoardDecision DecisionOfText(const QString &text);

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
    QString signedBy;
    BoardDecision decision = BoardDecision::None;
    QString comment;
    bool done = false;      // Next board went on from it: its values are in its saved copy only
    // pass, fail, incomplete or abandoned (BoardResultOf, kBoardAbandoned) and how many of its
    // components had a verdict of how many, as it was saved or left; empty while neither.
    QString result;
    int measured = 0;
    int total = 0;

    bool HasSerial() const { return !serial.isEmpty(); }
    bool Signed() const { return decision != BoardDecision::None; }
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
