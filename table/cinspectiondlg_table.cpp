/*
 * Keeps the component list, the edit fields and the board map of the inspection dialog on the same
 * row, m_nCurRow. Clicks, arrow keys and a typed location each settle that index first; then
 * ShowRow copies the row into the fields and DrawBoardMap draws the map. The table holds
 * m_nRowCount - 1 rows, so the limits below are one less than the name suggests.
 */
#include "app/cinspectiondlg.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

void CInspectionDlg::ShowRow()
{
    const ComponentRow &row = m_table.Row(m_nCurRow);
    m_strLocation = row.loc;
    m_strStdValue = row.stdValue;
    m_strMin = row.minValue;
    m_strMax = row.maxValue;
    m_strUnit = row.unit;
    m_strActUnit = row.actUnit;
    m_strActValue = row.actValue;
    m_strResult = row.result;
    UpdateData(false);
    ShowVisualRow();
}

void CInspectionDlg::FocusActValue()
{
    // The whole value is selected, so typing replaces it.
    const int n = m_ctlActValue->text().size();
    m_ctlActValue->setSelection(0, n);
    m_ctlActValue->setFocus();
}

void CInspectionDlg::SelectListRow()
{
    m_ctlComponentList->setFocus();
    if (m_nCurRow < 0 || m_nCurRow >= m_listModel->ItemCount())
        return;
    // Selected, focused and scrolled into view.
    const QModelIndex item = m_listModel->index(m_nCurRow, 0);
    m_ctlComponentList->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
    m_ctlComponentList->scrollTo(item, QAbstractItemView::EnsureVisible);
}

void CInspectionDlg::EmptyRows()
{
    m_table.EmptyRows(m_nRowCount - 1);
    m_listModel->SetItemCount(0);
}

void CInspectionDlg::OnClickComponentList()
{
    const int items = m_listModel->ItemCount();
    int selected = 0;
    while (selected < items && !m_ctlComponentList->selectionModel()->isRowSelected(selected, QModelIndex()))
        ++selected;
    // A click that leaves nothing selected keeps the current row: only loaded rows are current.
    if (selected < items)
        m_nCurRow = selected;
    ShowRow();
    FocusActValue();
    DrawBoardMap();
}

void CInspectionDlg::OnKeydownComponentList(int key)
{
    if (!m_bFileOpen)
        MessageBox(tr("Please Open the Data File!"));
    if (key == Qt::Key_Up) {
        if (m_nCurRow > 0)
            --m_nCurRow;
    } else if (key == Qt::Key_Down) {
        // With m_nRowCount at 5 the rows are 0 to 3, and the key stops at 3.
        if (m_nCurRow < m_nRowCount - 2)
            ++m_nCurRow;
    } else {
        return;
    }
    ShowRow();
    FocusActValue();
    update();
    repaint();
    DrawBoardMap();
}

void CInspectionDlg::LookUpLocation()
{
    // A copy, because ShowRow writes the row's own location over m_strLocation. After a failed
    // search the current row's location comes back.
    const QString text = m_strLocation;
    if (m_nRowCount - 1 > 0) {
        // The location as typed, else in any letter case.
        const int found = FindLocation(m_table, m_nRowCount, text);
        if (found >= 0)
            m_nCurRow = found;
        else
            MessageBox(tr("Not found %1!").arg(text));
    }
    ShowCurrentRow();
}

// SelectListRow takes the focus to the list, so FocusActValue must follow it.
void CInspectionDlg::ShowCurrentRow()
{
    ShowRow();
    SelectListRow();
    FocusActValue();
    DrawBoardMap();
}
