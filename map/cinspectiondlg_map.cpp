#include "app/cinspectiondlg.h"

#include <QPushButton>
#include <QSlider>

#include "map/mapcanvas.h"

void CInspectionDlg::DrawBoardMap()
{
    m_mapPainter.Paint(m_table, m_nRowCount, m_nCurRow, MapPlacement{m_nZoom, m_nOffsetX, m_nOffsetY});
    ++m_nMapDrawings;
    m_ctlMapCanvas->ShowImage(&m_mapPainter.Image());
    m_ctlConnectLcr->setEnabled(false);
}

void CInspectionDlg::OnHScroll()
{
    m_nZoom = m_ctlZoom->value();
    DrawBoardMap();
}

int CInspectionDlg::RunOriginDialog() { return m_dlgOrigin.exec(); }

void CInspectionDlg::OnOriginSetting()
{
    m_dlgOrigin.m_nX = m_nOffsetX;
    m_dlgOrigin.m_nY = m_nOffsetY;
    if (RunOriginDialog() == QDialog::Accepted) {
        UpdateData(true);
        m_nOffsetX = m_dlgOrigin.m_nX;
        m_nOffsetY = m_dlgOrigin.m_nY;
    }
    DrawBoardMap();
}
