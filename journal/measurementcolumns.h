#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>

// A row of the measurement table read by its columns' names, in whatever order a query selects
// them: the journal's offer to restore and its outbox read a measurement the same way. A column
// the query did not select reads as NULL; a query that selects something else under a column's
// name says so with AS.
class MeasurementColumns {
public:
    // After the query ran; it moves on from row to row, the reader with it.
    explicit MeasurementColumns(const QSqlQuery &query) : m_query(query), m_record(query.record()) {}

    QVariant Value(const char *column) const
    {
        const int i = m_record.indexOf(QLatin1String(column));
        return i < 0 ? QVariant() : m_query.value(i);
    }
    bool IsNull(const char *column) const
    {
        const int i = m_record.indexOf(QLatin1String(column));
        return i < 0 || m_query.isNull(i);
    }
    QString Text(const char *column) const { return Value(column).toString(); }
    std::optional<double> Number(const char *column) const
    {
        return IsNull(column) ? std::nullopt : std::optional<double>(Value(column).toDouble());
    }

    // What every reader takes of a measurement: where, what and when it was measured, the meter's
    // conditions and second value, the check and its picture.
    template <class Row> void ReadMeasured(Row &r) const
    {
        r.seq = Value("seq").toInt();
        r.sheetRow = Value("sheet_row").toInt();
        r.loc = Text("loc");
        r.actValue = Text("act_value");
        r.actUnit = Text("act_unit");
        r.verdict = Text("verdict");
        r.measuredAt = Value("measured_at").toLongLong();
        r.function = Text("function");
        r.frequency = Number("frequency");
        r.level = Number("level");
        r.bias = Number("bias");
        r.secondary = Text("secondary");
        r.secondaryName = Text("secondary_name");
        r.note = Text("note");
        r.checkKind = Text("check_kind");
        r.reason = Text("reason");
        r.imageSha256 = Text("image_sha256");
        r.imageName = Text("image_name");
    }

private:
    const QSqlQuery &m_query;
    QSqlRecord m_record;
};
