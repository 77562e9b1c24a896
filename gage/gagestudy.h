#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A gage study of the measuring system itself: the same parts measured by each operator several
// times, in an order the station draws at random, so that neither an operator's habit nor the
// meter's drift lines up with the parts. Each value is journaled as it is measured and sent to
// the results server with the rest.

struct GageStep {
    int part = 0;       // 1..parts
    int operatorIndex = 0;
    int trial = 0;      // 1..trials
};

// Trial after trial; within a trial each operator in turn measures every part once, in an order
// of the parts drawn for that operator and trial. seed: the same seed, the same order.
std::vector<GageStep> GageOrder(int parts, int operators, int trials, quint64 seed);
// The order as text for the journal ("part:operator:trial" by ';'), and back (empty when it is
// not one).
QString GageOrderText(const std::vector<GageStep> &order);
std::vector<GageStep> GageOrderFromText(const QString &text);

// The bounds of a study the dialog allows.
inline constexpr int kGageMaxParts = 50;
inline constexpr int kGageMaxOperators = 10;
inline constexpr int kGageMaxTrials = 10;

// A study as the journal keeps it (times UTC ms).
struct GageStudyRecord {
    QString uuid;
    QString name;
    QString workbookSha256;
    int sheetRow = 0;   // 0: no row of the workbook
    QString loc, unit;
    std::optional<double> lsl, usl;
    int parts = 0, operators = 0, trials = 0;
    qint64 started = 0;
    QString runOrder;   // GageOrderText
};

struct GageValueRecord {
    QString studyUuid;
    int part = 0;
    QString operatorName;
    int trial = 0;
    double value = 0;   // in the study's unit
    qint64 measuredAt = 0;
};

// The operators' names from a text "ann, bob; carl": trimmed, none empty, none twice; an error
// when there are fewer than two or more than kGageMaxOperators.
QStringList GageOperators(const QString &text, QString *error);
