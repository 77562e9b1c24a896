#include "app/cinspectiondlg.h"

#include "judge/judgement.h"

void CInspectionDlg::EnterActUnit()
{
    ComponentRow &row = m_table.Row(m_nCurRow);
    row.actUnit = MeasuredUnit(m_strActUnit, row.unit);
    m_listModel->ItemChanged(m_nCurRow, 10, 10);
    FocusActValue();
}

bool CInspectionDlg::EnterActValue()
{
    const QString refusal = RecordActValue();
    if (refusal.isEmpty())
        return true;
    // Nothing was recorded: the operator types the value again where it was.
    MessageBox(refusal);
    FocusActValue();
    return false;
}

QString CInspectionDlg::RecordActValue()
{
    ComponentRow &row = m_table.Row(m_nCurRow);
    // Judged before anything is touched: a refused value leaves row, list, journal and cells as they were.
    const Judgement judgement = JudgeEntry(row, m_strActValue, m_strActUnit);
    if (judgement.Refused())
        return judgement.refusal;
    row.actUnit = MeasuredUnit(m_strActUnit, row.unit);
    row.actValue = m_strActValue;
    m_listModel->ItemChanged(m_nCurRow, 9, 10);
    row.result = judgement.verdict;
    m_strResult = judgement.verdict;
    m_listModel->ItemChanged(m_nCurRow, 11, 11);
    // In the journal before the office is asked: a run that dies now still has it.
    JournalEnter(row);
    // Value, unit and verdict go in one call: the sheet row gets all three or none.
    PutCells(m_nCurRow + 2, 9, {row.actValue, row.actUnit, row.result});
    UpdateData(false);
    SelectListRow();
    AnnounceVerdict(judgement.verdict);
    return QString();
}
