#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "journal/journal.h"

namespace {
QString MeasuredOn(const JournalOffer &offer)
{
    return QDateTime::fromMSecsSinceEpoch(offer.entries.front().measuredAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
}

void CInspectionDlg::SetJournalFolder(const QString &folder)
{
    m_journal.reset();
    m_journalFolder = folder;
}

CInspectionDlg::RestoreAnswer CInspectionDlg::AskRestore(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("RestoreBox"));
    QPushButton *restore = box.addButton(tr("Restore"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QMessageBox::Discard);
    box.setDefaultButton(restore);
    box.exec();
    if (box.clickedButton() == restore)
        return RestoreAnswer::Restore;
    if (box.clickedButton() == discard)
        return RestoreAnswer::Discard;
    return RestoreAnswer::Later;
}

void CInspectionDlg::JournalLoaded()
{
    if (m_journalFolder.isEmpty())
        return;
    if (!m_journal) {
        m_journal = std::make_unique<Journal>(m_journalFolder);
        connect(m_journal.get(), &Journal::Problem, this, [this](const QString &text) { MessageBox(text); });
        m_journal->Open();
        ResultsFollowJournal();
    }
    m_bDiscardAnswered = false;
    const WorkbookIdentity workbook = WorkbookIdentity::Of(m_strFilePath);
    // Looked up before this load's own session exists, so it is never among them.
    const std::vector<JournalOffer> offers = m_journal->Offers(workbook);
    m_journal->OpenSession(workbook, m_nRowCount - 1);

    std::vector<const JournalOffer *> restore;
    for (const JournalOffer &offer : offers) {
        const int n = static_cast<int>(offer.entries.size());
        if (offer.match == JournalOffer::Match::OlderVersion) {
            MessageBox(tr("%1 results measured on %2 belong to an older version of the file %3. They were not "
                          "restored and stay in the journal %4.")
                           .arg(n)
                           .arg(MeasuredOn(offer), offer.workbookPath, m_journal->FilePath()));
            continue;
        }
        switch (AskRestore(tr("%1 results measured on %2 were not saved. Restore them?").arg(n).arg(MeasuredOn(offer)))) {
        case RestoreAnswer::Restore:
            restore.push_back(&offer);
            break;
        case RestoreAnswer::Discard:
            m_journal->DiscardSession(offer.uuid);
            break;
        case RestoreAnswer::Later:
            break;
        }
    }
    if (!restore.empty())
        Restore(restore);
}

void CInspectionDlg::Restore(const std::vector<const JournalOffer *> &offers)
{
    QStringList skipped;
    QStringList recovered;
    // The restored entries and the end of the sessions they come from go into the journal in one
    // commit: a run that dies halfway through leaves the old sessions to be offered again.
    m_journal->BeginRestore();
    auto done = [&] {
        m_nReplayTime = 0;
        m_journal->EndRestore(recovered);
    };
    try {
        // Oldest first, so that the newest value of a row is the one that stays.
        for (auto it = offers.rbegin(); it != offers.rend(); ++it) {
            for (const JournalEntry &e : (*it)->entries) {
                const int row = e.sheetRow - 2;
                if (row < 0 || row > m_nRowCount - 2 || m_table.Row(row).loc != e.loc) {
                    skipped << tr("%1 (row %2)").arg(e.loc).arg(e.sheetRow);
                    continue;
                }
                m_nCurRow = row;
                ShowRow();
                m_strActValue = e.actValue;
                m_strActUnit = e.actUnit;
                m_nReplayTime = e.measuredAt;
                EnterActValue();
            }
            recovered << (*it)->uuid;
        }
    } catch (...) {
        done();
        throw;
    }
    done();
    ShowRow();
    SelectListRow();
    FocusActValue();
    DrawBoardMap();
    UpdateTitle();
    if (!skipped.isEmpty())
        MessageBox(tr("%1 results were not restored, because that row of the workbook holds another location now: %2")
                       .arg(skipped.size())
                       .arg(skipped.join(QStringLiteral(", "))));
}

void CInspectionDlg::JournalEnter(const ComponentRow &row)
{
    if (!m_journal || !m_bFileOpen)
        return;
    JournalEntry entry;
    entry.sheetRow = m_nCurRow + 2;
    entry.loc = row.loc;
    entry.actValue = row.actValue;
    entry.actUnit = row.actUnit;
    entry.verdict = row.result;
    entry.measuredAt = m_nReplayTime ? m_nReplayTime : QDateTime::currentMSecsSinceEpoch();
    m_journal->Record(entry);
}

void CInspectionDlg::JournalSaved(const QString &savedPath)
{
    if (m_journal)
        m_journal->RecordSave(savedPath, FileSha256(savedPath), m_nFirstUnwrittenSeq ? m_nFirstUnwrittenSeq - 1 : -1);
}

void CInspectionDlg::JournalEnded()
{
    if (m_journal)
        m_journal->EndSession(m_bDiscardAnswered ? Journal::End::Discarded : Journal::End::Closed);
}
