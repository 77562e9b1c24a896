#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <utility>
#include <optional>
#include <vector>

#include "board/board.h"

// One board after another over the open component list. Holds the board being measured (none
// while the window waits for the next serial), what each row's latest value of it came from and
// when, and the board saved last, which is the one a sign-off is for. Its signals are what the
// sinks hear: the journal, the results server and the report listen to them.
class BoardTracker : public QObject {
    Q_OBJECT
public:
    explicit BoardTracker(QObject *parent = nullptr);

    const QString &OperatorName() const { return m_operator; }
    void SetOperatorName(const QString &name) { m_operator = name.trimmed(); }

    // What the first article is of: every board started from now on takes it, and so does the
    // board being measured unless it is signed (its journal row then changes too).
    void SetRecord(const FaiRecord &record);
    const FaiRecord &Record() const { return m_record; }
    // The instrument and its corrections in force, asked at every board's start.
    void SetInstrumentSource(std::function<std::pair<QString, QString>()> source) { m_instrument = std::move(source); }
    // The meter told who it is while a board is measured: the board, unless it is signed, takes
    // that instrument (its journal row then changes too).
    void SetInstrument(const QString &instrument);

    bool HasBoard() const { return m_current.has_value(); }
    const Board &Current() const { return *m_current; } // only while HasBoard()
    QString CurrentSerial() const { return m_current ? m_current->serial : QString(); }

    // A board begins; the one before, if any, is left as it stands.
    const Board &Start(const QString &serial, int attempt, const QString &workbookSha256, qint64 now);
    // A board without a serial, unless one is being measured: before a result that has none.
    const Board &EnsureStarted(const QString &workbookSha256, qint64 now);
    // The row's latest value of this board.
    void Mark(int row, ValueSource source, qint64 measuredAt);
    RowMark MarkOf(int row) const;
    const std::vector<RowMark> &Marks() const { return m_marks; }
    // Puts back a board of a run that died, to take its restored results.
    void Resume(const Board &board);
    // The highest attempt and latest time of a serial among the boards of this run.
    void Remember(const QString &serial, int attempt, qint64 at);
    int AttemptsThisRun(const QString &serial) const { return m_history.value(serial).first; }
    qint64 LastThisRun(const QString &serial) const { return m_history.value(serial).second; }
    // When a value of a board with this serial was last recorded in this run (0: never).
    qint64 MeasuredThisRun(const QString &serial) const { return m_measured.value(serial); }
    // The board was saved with ngCount NG results: it becomes the board a sign-off is for. With
    // measured and total (its components with a verdict, of how many) it has its result.
    void Saved(qint64 now, int ngCount, int measured = -1, int total = -1);
    // The board is left with values that were never saved: it is abandoned, and no board is
    // measured until the next one begins. Nothing happens without a board.
    void Abandon(int measured, int total);
    // Next board: the saved board is done with, and the window waits for the next serial.
    void Finish();
    // The workbook closes: no board, nothing to sign off any more.
    void Clear();

    bool HasSaved() const { return m_saved.has_value(); }
    const Board &LastSaved() const { return *m_saved; } // only while HasSaved()
    int LastSavedNg() const { return m_savedNg; }
    // Adds a signature (its account already checked) to the board saved last, which is locked from
    // then on; the reason when it cannot be (SignatureProblem against the roles needed), else empty.
    QString SignOff(const Signature &signature, const QStringList &needed);

signals:
    void BoardStarted(const Board &board);
    void BoardSaved(const Board &board);
    void BoardSignedOff(const Board &board);
    // Its first-article record changed.
    void BoardChanged(const Board &board);
    // Next board went on from it.
    void BoardDone(const Board &board);

private:
    QString m_operator;
    FaiRecord m_record;
    std::function<std::pair<QString, QString>()> m_instrument;
    std::optional<Board> m_current;
    std::optional<Board> m_saved;
    int m_savedNg = 0;
    std::vector<RowMark> m_marks;
    QHash<QString, QPair<int, qint64>> m_history;
    QHash<QString, qint64> m_measured;
};
