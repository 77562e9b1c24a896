#include "app/cinspectiondlg.h"

#include "judge/judgement.h"

void CInspectionDlg::EnterActUnit()
{
    ComponentRow &row = m_table.Row(m_nCurRow);
    row.actUnit = MeasuredUnit(m_strActUnit, row.unit);
    m_listModel->ItemChanged(m_nCurRow, 10, 10);
    FocusActValue();
}

void CInspectionDlg::EnterActValue()
{
    Measurement m;
    m.row = m_nCurRow;
    m.location = m_table.Row(m_nCurRow).loc;
    m.value = m_strActValue;
    m.unit = m_strActUnit;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    m.source = Measurement::Source::Typed;
    m_run->Record(m);
}

void CInspectionDlg::OnRecorded(const RecordedResult &result)
{
    const int row = result.row;
    const QString &verdict = result.verdict;
    const Measurement::Source source = result.source;
    m_listModel->ItemChanged(row, 9, 11);
    // Restored results are shown together once all are back (title included), and were heard
    // when they were measured.
    if (source == Measurement::Source::Restored)
        return;
    m_strBannerVerdict = verdict + QLatin1Char(' ') + m_table.Row(row).loc.left(24);
    m_strMeterFailure.clear();
    if (row == m_nCurRow) {
        if (source != Measurement::Source::Typed) {
            // What the operator may have typed in the other fields stays; the value is the
            // meter's, and the empty unit field records the row's unit.
            UpdateData(true);
            m_strActValue = m_table.Row(row).actValue;
            m_strActUnit.clear();
        }
        // A secondary value that made the verdict NG says why beside it, as a look's reason does.
        const QString &note = m_table.Row(row).note.isEmpty() ? m_table.Row(row).reason : m_table.Row(row).note;
        m_strResult = note.isEmpty() ? verdict : verdict + QStringLiteral("  ") + note;
        // The value and unit fields keep what was typed, an empty unit field included.
        UpdateData(false);
        SelectListRow();
    }
    AnnounceVerdict(verdict);
}
