#pragma once

#include <QString>
#include <QStringList>

// What a row of the component list is checked for, from its `Check` cell: a value measured as
// always, and, or instead, one thing the operator looks at. An empty cell is a value row.
enum class VisualCheck { None, Polarity, Presence, Absent, Marking };

struct CheckKind {
    bool value = true;                      // measured and judged against its limits
    VisualCheck visual = VisualCheck::None; // looked at and judged by the operator

    bool IsVisual() const { return visual != VisualCheck::None; }
    bool operator==(const CheckKind &o) const { return value == o.value && visual == o.visual; }

    // The cell's text: "value", "polarity", "presence", "absent", "marking", "value+polarity".
    QString Text() const;
    // Reads a cell (any letter case, blanks around the words ignored). False, with kind untouched,
    // for a text that names no check or a combination that is not allowed.
    static bool Parse(const QString &text, CheckKind *kind);
};

// Why the operator judged a visual check NG; `Other` carries the operator's own words.
enum class VisualReason { Reversed, Missing, FittedButShouldNot, WrongMarking, Damaged, Other };

// The reason's code as the journal, the workbook's cell and CFX's defect code carry it.
QString VisualReasonCode(VisualReason reason);
// The reason as it is recorded: the code, and for Other the operator's words after it
// ("other: bent lead").
QString VisualReasonText(VisualReason reason, const QString &otherWords = QString());
// The check a row's Check cell names; an empty or unknown text is a value row.
CheckKind RowCheckKind(const QString &cell);
// The reasons offered for a check, the likeliest first.
QList<VisualReason> ReasonsFor(VisualCheck check);
