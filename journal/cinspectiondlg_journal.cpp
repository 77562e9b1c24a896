#include "app/cinspectiondlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include "journal/journal.h"
#include "judge/judgement.h"
#include "visual/checkkind.h"

namespace {
QString MeasuredOn(const JournalOffer &offer)
{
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
    return RestoreAnswer::Later;
}

void CInspectionDlg::JournalLoaded()
{
    if (!m_run->OpenJournal())
        return;
    CfxFollowJournal();
    m_bDiscardAnswered = false;
    const WorkbookIdentity &workbook = m_run->Workbook();
    // Looked up before this load's own session exists, so it is never among them.
    const std::vector<JournalOffer> offers = m_journal->Offers(workbook);
    m_journal->OpenSession(workbook, m_nRowCount - 1);
    CfxBoardLeft();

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
    int last = -1;
    // Entries journalled before values were checked as they are now ("abc" as a counted NG) are
    // refused by the run; they are listed, not judged.
    QStringList refused;
    const QMetaObject::Connection listRefused =
        connect(m_run.get(), &InspectionRun::Refused, this, [&](const Measurement &m, const QString &) {
            if (m.source == Measurement::Source::Restored)
                refused << tr("%1 \"%2\" (row %3)").arg(m.location, m.value).arg(m.row + 2);
        });
    const auto stopListing = qScopeGuard([&] { disconnect(listRefused); });
    try {
        // Oldest first, so that the newest value of a row is the one that stays. Each goes the
        // way of a typed value, judged again, without a tone.
        for (auto it = offers.rbegin(); it != offers.rend(); ++it) {
            // The results come back on the board they were measured on, its serial with them.
            if (!(*it)->board.uuid.isEmpty())
                m_boards->Resume((*it)->board);
            for (const JournalEntry &e : (*it)->entries) {
                const int row = e.sheetRow - 2;
                if (!m_run->Holds(row, e.loc)) {
                    skipped << tr("%1 (row %2)").arg(e.loc).arg(e.sheetRow);
                    continue;
                }
                Measurement m;
                m.row = row;
                m.location = e.loc;
                m.value = e.actValue;
                m.unit = e.actUnit;
                m.measuredAt = QDateTime::fromMSecsSinceEpoch(e.measuredAt, Qt::UTC);
                m.source = Measurement::Source::Restored;
                m.identity = e.uuid;
                // A look comes back as the operator's verdict; it has no value.
                if (RowCheckKind(e.checkKind).IsVisual() && e.actValue.isEmpty())
                    m.look = Measurement::Look{e.verdict == kVerdictOk, e.reason};
                // What the meter gave with the value comes back with it.
                if (!e.function.isEmpty() || !e.secondary.isEmpty() || !e.note.isEmpty()) {
                    MeasuredConditions c;
                    if (const auto f = ParseFunction(e.function); f && e.frequency)
                        c.conditions = TestConditions{*f, *e.frequency, e.level.value_or(0), e.bias.value_or(0)};
                    c.secondaryName = e.secondaryName;
                    c.secondary = ParseExactDecimal(e.secondary);
                    c.note = e.note;
                    m.conditions = c;
                }
                const qsizetype before = refused.size();
                m_run->Record(m);
                if (refused.size() == before)
                    last = row;
            }
            recovered << (*it)->uuid;
        }
    } catch (...) {
        m_journal->EndRestore(recovered);
        throw;
    }
    m_journal->EndRestore(recovered);
    // The last row restored is current, as if it had been typed last.
    if (last >= 0)
        m_nCurRow = last;
    if (m_boards->HasBoard())
        m_ctlBoardSerial->setText(m_boards->CurrentSerial());
    ShowCurrentRow();
    UpdateTitle();
    if (!skipped.isEmpty())
        MessageBox(tr("%1 results were not restored, because that row of the workbook holds another location now: %2")
                       .arg(skipped.size())
                       .arg(skipped.join(QStringLiteral(", "))));
    if (!refused.isEmpty())
        MessageBox(tr("%1 results were not restored, because their values are not taken as measured values: %2")
                       .arg(refused.size())
                       .arg(refused.join(QStringLiteral(", "))));
}

void CInspectionDlg::JournalEnded()
{
    CfxBoardLeft();
    if (m_journal)
        m_journal->EndSession(m_bDiscardAnswered ? Journal::End::Discarded : Journal::End::Closed);
}
