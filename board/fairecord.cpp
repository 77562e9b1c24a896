/*
 * Converts a FaiRecord to and from the rows of a two-column sheet and checks it. The table in
 * FaiFields drives the emptiness test, the comparison, the writing and the reading, so these agree
 * on which fields exist. FaiProblem is separate: reading does not call it, so a caller has to ask.
 */
#include "board/fairecord.h"

#include <QCoreApplication>

namespace {
struct Text {
    Q_DECLARE_TR_FUNCTIONS(FaiRecord)
};

// A revision or a number typed into the sheet may be a numeric cell: "3", not "3.000000".
QString FieldText(const CellValue &v)
{
    // Fifteen significant digits hide binary rounding: a cell computed as 0.1 + 0.2 reads "0.3".
    return v.kind == CellValue::Kind::Number ? QString::number(v.number, 'g', 15) : CellText(v);
}
}

// A new member of FaiRecord needs an entry here, or it is neither compared, written nor read. The
// names are also the keys looked up in existing sheets, so renaming one leaves the old row
// unrecognised.
const std::vector<FaiField> &FaiFields()
{
    static const std::vector<FaiField> fields = {
        {"Part number", &FaiRecord::partNumber},     {"Part name", &FaiRecord::partName},
        {"Part revision", &FaiRecord::partRevision}, {"Drawing number", &FaiRecord::drawingNumber},
        {"Drawing revision", &FaiRecord::drawingRevision}, {"BOM revision", &FaiRecord::bomRevision},
        {"Customer", &FaiRecord::customer},          {"Lot or work order", &FaiRecord::lot},
        {"FAI", &FaiRecord::kind},                   {"Reason for partial FAI", &FaiRecord::reason},
    };
    return fields;
}

bool FaiRecord::IsEmpty() const
{
    for (const FaiField &f : FaiFields()) {
        if (!(this->*f.field).isEmpty())
            return false;
    }
    return true;
}

bool FaiRecord::operator==(const FaiRecord &o) const
{
    for (const FaiField &f : FaiFields()) {
        if (this->*f.field != o.*f.field)
            return false;
    }
    return true;
}

std::vector<QStringList> FaiSheetRows(const FaiRecord &record)
{
    std::vector<QStringList> rows;
    for (const FaiField &f : FaiFields())
        rows.push_back({QString::fromLatin1(f.name), record.*f.field});
    return rows;
}

FaiRecord FaiOfCells(const std::vector<CellValue> &cells, int rows)
{
    FaiRecord record;
    // Cells lie row by row, name at 2r and value at 2r + 1. The size test stops at an incomplete
    // row: 5 cells with rows = 3 end at r = 2, which would need index 5.
    for (int r = 0; r < rows && static_cast<size_t>(2 * r + 1) < cells.size(); ++r) {
        const QString name = CellText(cells[static_cast<size_t>(2 * r)]).trimmed();
        for (const FaiField &f : FaiFields()) {
            // When a name occurs twice, the later row wins, even with an empty value.
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                record.*f.field = FieldText(cells[static_cast<size_t>(2 * r + 1)]).trimmed();
        }
    }
    // FaiProblem compares the kind exactly, so "Full" from a sheet must become "full" here.
    record.kind = record.kind.toLower();
    return record;
}

QString FaiProblem(const FaiRecord &record)
{
    if (!record.kind.isEmpty() && record.kind != QLatin1String("full") && record.kind != QLatin1String("partial"))
        return Text::tr("The FAI is \"full\" or \"partial\", not \"%1\".").arg(record.kind);
    // A reason of blanks counts as missing; a reason given with a full inspection is not objected
    // to.
    if (record.kind == QLatin1String("partial") && record.reason.trimmed().isEmpty())
        return Text::tr("A partial FAI needs its reason.");
    return QString();
}
