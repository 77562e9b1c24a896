/*
 * Adds the menu entry for a gage study and runs its dialog, filled from the current row and
 * writing through the journal.
 */
#include "app/cinspectiondlg.h"

#include <QAction>

#include "gage/cgagedlg.h"
#include "journal/journal.h"
#include "judge/textnumber.h"

void CInspectionDlg::AddGageEntry()
{
    auto *gage = new QAction(tr("Gage study..."), this);
    gage->setObjectName(QStringLiteral("GageStudyAction"));
    connect(gage, &QAction::triggered, this, [this] { RunHandler([this] { OnGageStudy(); }); });
    addAction(gage);
    AddMenuEntry(gage);
}

void CInspectionDlg::OnGageStudy()
{
    // The study is of the current row where a workbook is open: its location, unit and limits.
    GageStudyRecord study;
    if (m_bFileOpen && m_nCurRow >= 0 && m_nCurRow < m_nRowCount) {
        const ComponentRow &row = m_table.Row(m_nCurRow);
        study.loc = row.loc;
        study.unit = row.unit;
        // Row 0 of the table gives 2; sheetRow 0 remains the mark of a study without a row.
        study.sheetRow = m_nCurRow + 2;
        study.workbookSha256 = m_run->WorkbookSha256();
        // A blank limit stays an empty optional, which the journal stores as NULL rather than as a
        // limit of zero.
        if (!row.minValue.trimmed().isEmpty())
            study.lsl = TextToNumber(row.minValue);
        if (!row.maxValue.trimmed().isEmpty())
            study.usl = TextToNumber(row.maxValue);
    }
    CGageDlg dialog(study,
                    [this](const GageStudyRecord *s, const GageValueRecord *v) {
                        // Without a journal the dialog still runs and shows the values in its
                        // table.
                        if (!m_journal)
                            return;
                        if (s)
                            m_journal->RecordGageStudy(*s);
                        if (v)
                            m_journal->RecordGageValue(*v);
                    },
                    this);
    ++m_nBoxesOpen;
    dialog.exec();
    --m_nBoxesOpen;
}
