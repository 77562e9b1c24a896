/*
 * Asks the operator what to do with results that earlier runs left unsaved, and shows what a
 * restore did. JournalLoaded goes through the offers of m_run after a load: it reports those of an
 * older file version, marks discarded sessions in the journal at once and collects the others
 * chosen for one call of Restore. Restore lets m_run do the work and then brings the current row,
 * the board's serial and the title in line with it. JournalEnded ends the session with the answer
 * kept in m_bDiscardAnswered.
 */
#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "journal/journal.h"

namespace {
QString MeasuredOn(const JournalOffer &offer)
{
    // front() needs at least one entry; Journal::Offers returns no offer without entries.
    return QDateTime::fromMSecsSinceEpoch(offer.entries.front().measuredAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
}

void CInspectionDlg::SetJournalFolder(const QString &folder)
{
    m_run->SetJournalFolder(folder);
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
    // A box that ended without either button leaves the session open in the journal, so its
    // results can be offered again.
    return RestoreAnswer::Later;
}

void CInspectionDlg::JournalLoaded()
{
    m_bDiscardAnswered = false;
    // The load opened the workbook's session and found what runs that died left of it.
    const std::vector<JournalOffer> &offers = m_run->Offers();
    if (!m_journal)
        return;
    // Pointers into the vector that m_run owns, so that vector must not change before Restore has
    // used them.
    std::vector<const JournalOffer *> restore;
    for (const JournalOffer &offer : offers) {
        const int n = static_cast<int>(offer.entries.size());
        if (offer.match == JournalOffer::Match::OlderVersion) {
            // Nothing is written for this session, so it stays open in the journal and is not
            // added to the ones to restore.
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
    const RestoreOutcome outcome = m_run->Restore(offers);
    // The last row restored is current, as if it had been typed last.
    if (outcome.lastRow >= 0)
        m_nCurRow = outcome.lastRow;
    if (m_boards->HasBoard())
        m_ctlBoardSerial->setText(m_boards->CurrentSerial());
    ShowCurrentRow();
    UpdateTitle();
    if (!outcome.skipped.empty()) {
        QStringList skipped;
        for (const RestoreOutcome::Left &l : outcome.skipped)
            skipped << tr("%1 (row %2)").arg(l.location).arg(l.sheetRow);
        MessageBox(tr("%1 results were not restored, because that row of the workbook holds another location now: %2")
                       .arg(skipped.size())
                       .arg(skipped.join(QStringLiteral(", "))));
    }
    if (!outcome.refused.empty()) {
        QStringList refused;
        for (const RestoreOutcome::Left &l : outcome.refused)
            refused << tr("%1 \"%2\" (row %3)").arg(l.location, l.value).arg(l.sheetRow);
        MessageBox(tr("%1 results were not restored, because their values are not taken as measured values: %2")
                       .arg(refused.size())
                       .arg(refused.join(QStringLiteral(", "))));
    }
}

void CInspectionDlg::JournalEnded()
{
    // JournalLoaded clears m_bDiscardAnswered, so an answer does not carry over to the next
    // workbook.
    m_run->EndSession(m_bDiscardAnswered);
}
