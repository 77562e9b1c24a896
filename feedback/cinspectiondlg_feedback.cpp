#include "app/cinspectiondlg.h"

#include <QFileInfo>

#include "feedback/boardtally.h"
#include "journal/journal.h"
#include "res/templates.h"

void CInspectionDlg::UpdateTitle()
{
    // Parts joined by " - ": the caption, then while a workbook is open its name and progress.
    QStringList parts{TemplateText("IDD_INSPECTION", kMainCaption)};
    if (m_bFileOpen) {
        parts << QFileInfo(m_strFilePath).fileName();
        if (m_boards->HasBoard() && m_boards->Current().HasSerial())
            parts << m_boards->CurrentSerial();
        else if (!m_boards->HasBoard())
            parts << tr("no board");
        parts << ProgressText(TallyRows(m_table, m_listModel->ItemCount()));
        const QString result = LiveBoardResult();
        if (!result.isEmpty())
            parts << BoardResultText(result);
        // While the journal cannot be written, what it still owes is in sight.
        if (m_journal && !m_journal->IsWriting() && m_journal->PendingCount() > 0)
            parts << tr("%1 results only in memory").arg(m_journal->PendingCount());
    }
    setWindowTitle(parts.join(QStringLiteral(" - ")) + ServerTitleSuffix() + CfxTitleSuffix());
    UpdateBanner();
}

void CInspectionDlg::AnnounceVerdict(const QString &verdict)
{
    UpdateTitle();
    if (m_feedbackSettings.sound)
        PlayVerdictTone(ToneForVerdict(verdict));
}

void CInspectionDlg::PlayVerdictTone(VerdictTone tone) { m_verdictSound.Play(tone); }
