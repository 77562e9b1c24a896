#include "app/cinspectiondlg.h"

#include "judge/judgement.h"

#include <utility>

void CInspectionDlg::EnterActUnit()
{
    ComponentRow &row = m_table.Row(m_nCurRow);
    row.actUnit = MeasuredUnit(m_strActUnit, row.unit);
    m_listModel->ItemChanged(m_nCurRow, 10, 10);
    FocusActValue();
}

void CInspectionDlg::EnterActValue()
{
    ComponentRow &row = m_table.Row(m_nCurRow);
    // What a meter value brings with it; a typed value brings nothing.
    const std::optional<MeasuredConditions> measured = std::exchange(m_measured, std::nullopt);
    row.actUnit = MeasuredUnit(m_strActUnit, row.unit);
    row.actValue = m_strActValue;
    m_listModel->ItemChanged(m_nCurRow, 9, 10);
    QString verdict = JudgeMeasurement(row.stdValue, row.minValue, row.maxValue, row.unit, m_strActValue);
    // A secondary value outside its limits makes the component NG whatever its value.
    const QString note = measured ? measured->note : QString();
    if (!note.isEmpty())
        verdict = QStringLiteral("NG");
    row.result = verdict;
    row.note = note;
    row.testFunction = measured && measured->conditions ? FunctionName(measured->conditions->function) : QString();
    row.testFrequency = measured && measured->conditions ? FrequencyText(measured->conditions->frequency) : QString();
    const bool secondary = measured && measured->secondary;
    row.secondaryName = secondary ? measured->secondaryName : QString();
    if (secondary)
        row.conditions.secondary = measured->SecondaryText();
    m_strResult = note.isEmpty() ? verdict : verdict + QStringLiteral("  ") + note;
    m_listModel->ItemChanged(m_nCurRow, 11, 11);
    // In the journal before the office is asked: a run that dies now still has it.
    JournalEnter(row, measured);
    // Value, unit and verdict go in one call: the sheet row gets all three or none.
    PutCells(m_nCurRow + 2, 9, {row.actValue, row.actUnit, row.result});
    if (secondary && m_table.columns.secondary > 0)
        PutCells(m_nCurRow + 2, m_table.columns.secondary, {row.conditions.secondary});
    UpdateData(false);
    SelectListRow();
    AnnounceVerdict(verdict);
}
