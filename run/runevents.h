#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <vector>

#include "feedback/boardtally.h"
#include "run/measurement.h"

// A result as the run recorded it: in the table and the journal, its cells on their way.
struct RecordedResult {
    int row = -1;
    QString location;
    QString verdict;          // the row's verdict as entered (a secondary value outside its limits made it NG)
    QString note;             // what the meter said of the secondary value; empty otherwise
    Measurement::Source source = Measurement::Source::Typed;
    qint64 measuredAt = 0;    // UTC ms: when it was measured (a restored result keeps its first time)
    int journalSeq = 0;       // its entry in the journal session; 0 without a journal
};

// A save the office took: the name it has, when it was made and how far the board stood.
struct SavedCopy {
    QString name;
    QDateTime when;
    BoardTally counts;
};

// What a restore brought back and what it left: the sessions it ended, and the results it did
// not take, because their row holds another location now (skipped) or because their value is not
// one a row takes as measured any more (refused).
struct RestoreOutcome {
    struct Left {
        QString location;
        QString value;
        int sheetRow = 0;
    };
    QStringList sessions;
    int restored = 0;
    std::vector<Left> skipped;
    std::vector<Left> refused;
    int lastRow = -1; // the last row restored; -1: none
};

Q_DECLARE_METATYPE(RecordedResult)
Q_DECLARE_METATYPE(SavedCopy)
