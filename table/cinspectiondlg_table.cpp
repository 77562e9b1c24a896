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
}

void CInspectionDlg::FocusActValue()
{
    const int n = m_ctlActValue->text().size();
    m_ctlActValue->setSelection(0, n);
    m_ctlActValue->setFocus();
}

void CInspectionDlg::SelectListRow()
{
    m_ctlComponentList->setFocus();
    if (m_nCurRow < 0 || m_nCurRow >= m_listModel->ItemCount())
        return;
    // Selected and focused, without scrolling the list.
    const bool autoScroll = m_ctlComponentList->hasAutoScroll();
    m_ctlComponentList->setAutoScroll(false);
    m_ctlComponentList->selectionModel()->setCurrentIndex(
        m_listModel->index(m_nCurRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_ctlComponentList->setAutoScroll(autoScroll);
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
    const QString text = m_strLocation;
    if (m_nRowCount - 1 > 0) {
        int found = -1;
        for (int i = 0; i <= m_nRowCount - 2; ++i) {
            if (m_table.Row(i).loc == text) {
                found = i;
                break;
            }
        }
        if (found >= 0)
            m_nCurRow = found;
        else
            MessageBox(tr("Not found %1!").arg(text));
    }
    ShowRow();
    SelectListRow();
    FocusActValue();
    DrawBoardMap();
}
