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
    if (!BoardAllowsRecord())
        return;
    ComponentRow &row = m_table.Row(m_nCurRow);
    row.actUnit = MeasuredUnit(m_strActUnit, row.unit);
    row.actValue = m_strActValue;
    m_listModel->ItemChanged(m_nCurRow, 9, 10);
    const QString verdict = JudgeMeasurement(row.stdValue, row.minValue, row.maxValue, row.unit, m_strActValue);
    row.result = verdict;
    m_strResult = verdict;
    m_listModel->ItemChanged(m_nCurRow, 11, 11);
    // In the journal before the office is asked: a run that dies now still has it.
    JournalEnter(row);
    BoardRecorded(m_nCurRow);
    // Value, unit and verdict go in one call: the sheet row gets all three or none.
    PutCells(m_nCurRow + 2, 9, {row.actValue, row.actUnit, row.result});
    UpdateData(false);
    SelectListRow();
    AnnounceVerdict(verdict);
}
