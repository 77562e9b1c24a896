/*
 * Checks what an inspection dialog does with measurement results that an earlier run wrote to the
 * SQLite journal but did not save or close. A typical case writes a dead session with Prior,
 * queues the operator's answers on dlg, opens a workbook, then compares the table, the cell
 * writes, the messages and the database. The journal folder ties these together, so Prior has to
 * run before the workbook is opened, and queued answers must be in place before the click that
 * asks for them. The later cases type into the dialog itself and look at what lands in the
 * journal, and the last one drives the real question box.
 */
#include <QDateTime>
#include <csignal>
#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QUuid>
#include <QTimer>

#include "dialogsession.h"
#include "journaltest.h"
#include "res/resource.h"
#include "tempdir.h"

namespace {
using Restore = CInspectionDlg::RestoreAnswer;

// Local time, in milliseconds since the epoch. Offer turns it back with local time too, so the
// expected text reads 08:30 whatever the time zone of the machine.
const qint64 kMeasured = QDateTime(QDate(2026, 12, 1), QTime(8, 30, 15)).toMSecsSinceEpoch();

// minute shifts the time of measurement by 60000 ms a step, so minute 2 gives 08:32:15. Fields not
// set here keep the defaults of JournalEntry.
JournalEntry Result(int sheetRow, const QString &loc, const QString &value, const QString &unit, const QString &verdict,
                int minute = 0)
{
    JournalEntry e;
    e.sheetRow = sheetRow;
    e.loc = loc;
    e.actValue = value;
    e.actUnit = unit;
    e.verdict = verdict;
    e.measuredAt = kMeasured + minute * 60000LL;
    return e;
}

// Three results of the usual component sheet, as a first run journaled them.
const std::vector<JournalEntry> kThree = {Result(2, "R1", "4.8", "kohm", "OK"), Result(3, "C2", "ABC", "", "OK", 1),
                                          Result(4, "V3", "7", "V", "NG", 2)};

class Recovery : public DialogSession {
protected:
    QString journalDir;

    void SetUp() override
    {
        // The dialog must know this folder before a workbook is opened, or it would not find the
        // sessions that Prior writes there.
        journalDir = dir.filePath("journal");
        dlg.SetJournalFolder(journalDir);
        DialogSession::SetUp();
    }
    // A session of a run that died (or ended as end says), written through a journal of its own.
    QString Prior(const QString &workbook, const std::vector<JournalEntry> &entries,
                  std::optional<Journal::End> end = std::nullopt, const QString &savedAs = QString(),
                  const std::vector<JournalEntry> &afterSave = {})
    {
        // The journal is local to this call, so its session lock goes when the function returns.
        // Without an end the session then stays "open" in the database with nobody holding it,
        // which is how a run that died looks.
        Journal j(journalDir);
        EXPECT_TRUE(j.Open());
        j.OpenSession(WorkbookIdentity::Of(workbook), 4);
        for (const JournalEntry &e : entries)
            j.Record(e);
        // The position of the save matters: it covers the entries recorded so far, and those of
        // afterSave count as not saved. The file savedAs must already exist with its final
        // content, because its hash is taken here.
        if (!savedAs.isEmpty())
            j.RecordSave(savedAs, FileSha256(savedAs));
        for (const JournalEntry &e : afterSave)
            j.Record(e);
        if (end)
            j.EndSession(*end);
        return j.SessionUuid().isEmpty() ? QString() : j.SessionUuid();
    }
    QString PriorUuid() const { return LastUuid(0); }
    // Uuids of the journal's sessions, newest last.
    QStringList Sessions() const
    {
        // The database is opened afresh on each call, so the list also holds sessions added since
        // the last one.
        return JournalFile(journalDir + "/journal.db").Column("SELECT uuid FROM session ORDER BY id");
    }
    // Counts back from the newest session: with three sessions, 0 gives index 2. An index outside
    // the list gives an empty string instead of a failure.
    QString LastUuid(int fromEnd) const
    {
        const QStringList s = Sessions();
        return s.value(s.size() - 1 - fromEnd);
    }
    QString State(const QString &uuid) const { return JournalFile(journalDir + "/journal.db").State(uuid); }
    QStringList Results() const
    {
        QStringList r;
        // m_nRowCount includes the heading row, hence the minus one. Index 0 here is sheet row 2,
        // so R1, C2 and V3 of kThree come out at 0, 1 and 2.
        for (int i = 0; i < dlg.m_nRowCount - 1; ++i) {
            const ComponentRow &row = dlg.m_table.Row(i);
            r << row.actValue + "|" + row.actUnit + "|" + row.result;
        }
        return r;
    }
    // The minute is that of the earliest result on offer: results at minutes 0, 1 and 2 are
    // announced with 08:30. Seconds are not shown.
    static QString Offer(int n, int minute = 0)
    {
        return QStringLiteral("%1 results measured on %2 were not saved. Restore them?")
            .arg(n)
            .arg(QDateTime::fromMSecsSinceEpoch(kMeasured + minute * 60000LL).toString("yyyy-MM-dd HH:mm"));
    }
    // The usual sheet with R1's result already in it, as a save of the first run holds it.
    static std::vector<SheetSpec> SavedComponents()
    {
        // Row and column indexes count from 0 with the heading as row 0, so rows[1][8] to
        // rows[1][10] are sheet row 2, columns 9 to 11: value, unit and verdict.
        std::vector<SheetSpec> sheets = Components();
        sheets[0].rows[1][8] = "4.8";
        sheets[0].rows[1][9] = "kohm";
        sheets[0].rows[1][10] = "OK";
        return sheets;
    }
};

// V3 carries a value before anything is restored. A row left alone therefore shows "old", which
// tells it apart from one that was overwritten or emptied.
const QStringList kUntouched = {"||", "||", "old|V|NG", "||"};
const QStringList kThreeRestored = {"4.8|kohm|OK", "ABC||OK", "7|V|NG", "||"};

TEST_F(Recovery, TheSameWorkbookIsOfferedItsResultsAndRestoreReplaysThemLikeTyping)
{
    const QString path = Make("board.xls");
    const QString old = Prior(path, kThree);
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(path);
    ASSERT_EQ(dlg.restoreAsked, QStringList{Offer(3)});
    EXPECT_EQ(Results(), kThreeRestored);
    EXPECT_EQ(Item(2, 9), "7");
    EXPECT_EQ(Item(2, 11), "NG");
    EXPECT_EQ(Edit(IDC_RESULT)->text(), "NG"); // the last one restored is the current row
    // Counted from 0, so 2 is V3 on sheet row 4.
    EXPECT_EQ(dlg.m_nCurRow, 2);
    // Restoring goes through the same cell writes as typing, one for each result and in journal
    // order. Index 1 is thus C2 on sheet row 3, whose empty unit is written as well.
    ASSERT_EQ(dlg.m_run->m_writes.size(), 3u);
    EXPECT_EQ(dlg.m_run->m_writes[1].row, 3);
    EXPECT_EQ(dlg.m_run->m_writes[1].texts, (QStringList{"ABC", "", "OK"}));
    EXPECT_TRUE(dlg.m_bUnsaved); // the closing question still guards them
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();

    EXPECT_EQ(State(old), "recovered");
    const QString now = LastUuid(0);
    JournalFile file(journalDir + "/journal.db");
    // The restored results are journaled again under the new session, numbered from 1, so they
    // would survive a second crash.
    EXPECT_EQ(file.Seqs(now), OneTo(3));
    // The times are those of the measurements, one minute apart, and not the moment of the
    // restore.
    EXPECT_EQ(file.Column("SELECT m.measured_at FROM measurement m JOIN session s ON s.id = m.session_id"
                          " WHERE s.uuid = '" + now + "' ORDER BY seq"),
              (QStringList{QString::number(kMeasured), QString::number(kMeasured + 60000),
                           QString::number(kMeasured + 120000)}));
    // Each restored result is the measurement it was: the identity it was journaled with.
    const QStringList identities = file.Column("SELECT m.uuid FROM measurement m JOIN session s ON s.id = m.session_id"
                                               " WHERE s.uuid = '" + old + "' ORDER BY seq");
    ASSERT_EQ(identities.size(), 3);
    // As a set there are still three, so no two results share an identity.
    EXPECT_EQ(QSet<QString>(identities.begin(), identities.end()).size(), 3);
    for (const QString &identity : identities)
        EXPECT_FALSE(QUuid::fromString(identity).isNull()) << identity.toStdString();
    EXPECT_EQ(file.Column("SELECT m.uuid FROM measurement m JOIN session s ON s.id = m.session_id"
                          " WHERE s.uuid = '" + now + "' ORDER BY seq"),
              identities);
    // nothing more is offered once they are back
    dlg.m_bUnsaved = false;
    // The results are back in a session of the new run and the old one is "recovered", so opening
    // the file again must leave the count of questions at one.
    dlg.m_ctlClearData->click();
    OpenWorkbook(path);
    EXPECT_EQ(dlg.restoreAsked.size(), 1);
}

// Results journaled before measurements had an identity of their own come back with the one
// their session and seq give them (the one the results server knows them by).
TEST_F(Recovery, ARestoredResultOfAnOlderJournalKeepsTheIdentityItsSessionAndSeqGiveIt)
{
    const QString path = Make("board.xls");
    const QString old = Prior(path, kThree);
    {
        // The inner block closes this connection before the dialog opens the same database.
        JournalFile file(journalDir + "/journal.db");
        ASSERT_TRUE(file.Exec("UPDATE measurement SET uuid = NULL"));
    }
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(path);
    ASSERT_EQ(dlg.restoreAsked, QStringList{Offer(3)});
    JournalFile file(journalDir + "/journal.db");
    // The identities are derived from the old session's uuid and seq. Deriving them from the new
    // session would give the same measurement a second identity.
    EXPECT_EQ(file.Column("SELECT m.uuid FROM measurement m JOIN session s ON s.id = m.session_id"
                          " WHERE s.uuid = '" + LastUuid(0) + "' ORDER BY seq"),
              (QStringList{LegacyMeasurementUuid(old, 1), LegacyMeasurementUuid(old, 2), LegacyMeasurementUuid(old, 3)}));
}

TEST_F(Recovery, AFileSavedFromTheSessionIsOfferedOnlyWhatCameAfterTheSave)
{
    const QString path = Make("board.xls");
    const QString saved = dir.filePath("board20261201083100.xls");
    Maker()->Make(saved, SavedComponents());
    // The two files must differ in content, since a session is matched by hash. If they were
    // equal, the test could not tell the saved copy from the workbook it came from.
    ASSERT_NE(FileSha256(saved), FileSha256(path));
    // R1 is journaled before the save and V3 after it. What remains to offer is one result,
    // measured at minute 2, hence Offer(1, 2).
    Prior(path, {kThree[0]}, std::nullopt, saved, {kThree[2]});
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(saved);
    ASSERT_EQ(dlg.restoreAsked, QStringList{Offer(1, 2)});
    // R1's value comes from the cells of the saved file and V3's from the journal. The single
    // write below confirms that R1 was not replayed.
    EXPECT_EQ(Results(), (QStringList{"4.8|kohm|OK", "||", "7|V|NG", "||"}));
    ASSERT_EQ(dlg.m_run->m_writes.size(), 1u);
}

// Killed after Save Data: what the save holds is in the saved copy; the workbook it was measured
// with is not offered it again.
TEST_F(Recovery, TheWorkbookASaveWasMadeFromIsNotOfferedWhatTheSaveHolds)
{
    const QString path = Make("board.xls");
    const QString saved = dir.filePath("board20261201083100.xls");
    Maker()->Make(saved, SavedComponents());
    // The save comes after the third entry, so it covers all of them and nothing is left to offer.
    Prior(path, kThree, std::nullopt, saved);
    OpenWorkbook(path);
    EXPECT_TRUE(dlg.restoreAsked.isEmpty()) << dlg.restoreAsked.join("; ").toStdString();
    EXPECT_EQ(Results(), kUntouched);
}

TEST_F(Recovery, ASessionThatEndedOrIsStillRunningIsNeverOffered)
{
    const QString path = Make("board.xls");
    // Each of the sessions set up here would match the workbook by content; what rules them out
    // is, in turn, a closed end, a discarded end, a save with nothing after it, and a lock still
    // held.
    Prior(path, kThree, Journal::End::Closed);
    Prior(path, kThree, Journal::End::Discarded);
    Prior(Make("board-saved.xls", SavedComponents()), {}, std::nullopt, path); // saved, nothing after
    // another Ketrin on this account that is still running
    Journal running(journalDir);
    // This journal stays alive until the test returns, so its lock is held while the dialog looks
    // for dead sessions. Its state is "open" in the database, just like that of a crashed run; the
    // lock makes the difference.
    running.Open();
    running.OpenSession(WorkbookIdentity::Of(path), 4);
    running.Record(kThree[0]);
    OpenWorkbook(path);
    EXPECT_TRUE(dlg.restoreAsked.isEmpty()) << dlg.restoreAsked.join("; ").toStdString();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(Results(), kUntouched);
    EXPECT_EQ(State(running.SessionUuid()), "open");
}

TEST_F(Recovery, DiscardEndsTheSessionAndTheBoxClosedWithoutAChoiceKeepsItForNextTime)
{
    const QString path = Make("board.xls");
    const QString old = Prior(path, kThree);
    OpenWorkbook(path); // no answer: Later
    EXPECT_EQ(dlg.restoreAsked.size(), 1);
    EXPECT_EQ(State(old), "open");
    dlg.m_ctlClearData->click();

    // The session left open by the first opening is offered again, and this time the operator
    // gives it up.
    dlg.restoreAnswers = {Restore::Discard};
    OpenWorkbook(path);
    EXPECT_EQ(dlg.restoreAsked.size(), 2);
    EXPECT_EQ(State(old), "discarded");
    EXPECT_EQ(Results(), kUntouched);
    EXPECT_FALSE(dlg.m_bUnsaved);
    EXPECT_EQ(JournalFile(journalDir + "/journal.db").Seqs(old), OneTo(3)); // nothing deleted
}

TEST_F(Recovery, TheSamePathWithOtherContentGetsNoOfferButAWord)
{
    const QString path = Make("board.xls");
    const QString old = Prior(path, kThree);
    std::vector<SheetSpec> edited = Components();
    edited[0].rows[1][4] = "4.9";
    // Prior has already stored the identity of the first content, so overwriting the file now
    // leaves a session whose path matches and whose hash does not.
    Maker()->Make(path, edited);
    OpenWorkbook(path);
    EXPECT_TRUE(dlg.restoreAsked.isEmpty());
    ASSERT_EQ(dlg.messages.size(), 1);
    // Split at blanks, fields 4 and 5 of the offer are the date and the time, "2026-12-01 08:30".
    EXPECT_TRUE(dlg.messages[0].startsWith("3 results measured on " + Offer(3).section(" ", 4, 5)
                                           + " belong to an older version of the file " + path))
        << dlg.messages[0].toStdString();
    EXPECT_EQ(Results(), kUntouched);
    EXPECT_EQ(State(old), "open"); // kept
}

TEST_F(Recovery, ACopyInAnotherFolderIsTheSameWorkbook)
{
    const QString path = Make("board.xls");
    Prior(path, kThree);
    // Both folder and file name differ from the original, so the match can rest on the content
    // alone.
    const QString copy = TestFolder(dir, "usb") + "/board-copy.xls";
    ASSERT_TRUE(QFile::copy(path, copy));
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(copy);
    EXPECT_EQ(dlg.restoreAsked, QStringList{Offer(3)});
    EXPECT_EQ(Results(), kThreeRestored);
}

TEST_F(Recovery, TwoDeadSessionsAreOfferedNewestFirstAndTheNewestValueStays)
{
    const QString path = Make("board.xls");
    // R1 is in both sessions and V3 in the older one alone. The newer session is offered first,
    // yet restoring the older one after it must not put R1 back from 6 to 4.8, while V3 still has
    // to come back.
    const QString older = Prior(path, {Result(2, "R1", "4.8", "kohm", "OK"), Result(4, "V3", "7", "V", "NG", 1)});
    const QString newer = Prior(path, {Result(2, "R1", "6", "kohm", "NG", 10)});
    dlg.restoreAnswers = {Restore::Restore, Restore::Restore};
    OpenWorkbook(path);
    EXPECT_EQ(dlg.restoreAsked, (QStringList{Offer(1, 10), Offer(2)}));
    EXPECT_EQ(Results(), (QStringList{"6|kohm|NG", "||", "7|V|NG", "||"}));
    EXPECT_EQ(State(older), "recovered");
    EXPECT_EQ(State(newer), "recovered");
}

TEST_F(Recovery, AResultWhoseLocationNoLongerMatchesItsRowIsListedNotRestored)
{
    const QString path = Make("board.xls");
    // Sheet row 3 holds C2, so an entry for R9 there would put a value on the wrong part. It is
    // skipped by itself; the entries before and after it are restored.
    Prior(path, {kThree[0], Result(3, "R9", "1", "ohm", "OK"), kThree[2]});
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(path);
    EXPECT_EQ(Results(), (QStringList{"4.8|kohm|OK", "||", "7|V|NG", "||"}));
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].startsWith("1 results were not restored")) << dlg.messages[0].toStdString();
    EXPECT_TRUE(dlg.messages[0].endsWith("R9 (row 3)")) << dlg.messages[0].toStdString();
}

TEST_F(Recovery, AResultRefusedAsAValueNowIsListedNotRestored)
{
    // An older station took "abc" on V3 as a counted NG; it is no measured value.
    const QString path = Make("board.xls");
    Prior(path, {kThree[0], Result(4, "V3", "abc", "V", "NG", 1)});
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(path);
    EXPECT_EQ(Results(), (QStringList{"4.8|kohm|OK", "||", "old|V|NG", "||"}));
    // The refused entry must not reach the sheet either: one write for R1, and V3 keeps its "old"
    // value.
    ASSERT_EQ(dlg.m_run->m_writes.size(), 1u);
    ASSERT_EQ(dlg.messages.size(), 1) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.messages[0],
              "1 results were not restored, because their values are not taken as measured values: V3 \"abc\" (row 4)");
    EXPECT_TRUE(dlg.tones.empty());
}

TEST_F(Recovery, ClosingAndClearDataEndTheSessionAsTheOperatorAnswered)
{
    const QString path = Make("board.xls");
    OpenWorkbook(path);
    const QString first = LastUuid(0);
    TypeEnter(IDC_ACT_VALUE, "4.8");
    EXPECT_EQ(State(first), "open");
    EXPECT_EQ(JournalFile(journalDir + "/journal.db").Seqs(first), OneTo(1));
    // The question comes up inside the click, so the answer has to be queued first.
    dlg.saveAnswers = {CInspectionDlg::SaveAnswer::Discard};
    dlg.m_ctlClearData->click();
    EXPECT_EQ(State(first), "discarded");

    OpenWorkbook(path);
    const QString second = LastUuid(0);
    TypeEnter(IDC_ACT_VALUE, "4.8");
    dlg.m_ctlSaveData->click();
    const QStringList saved = Saved("board", ".xls");
    ASSERT_EQ(saved.size(), 1);
    JournalFile file(journalDir + "/journal.db");
    // The save row says how far it reaches, here up to seq 1, and holds the hash of the file as it
    // lies on disk. That hash lets a later run recognise the saved copy when it is opened.
    EXPECT_EQ(file.Column("SELECT upto_seq || ' ' || sha256 FROM save"),
              QStringList{"1 " + FileSha256(dir.filePath(saved[0]))});
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(State(second), "closed");
    EXPECT_FALSE(QFileInfo::exists(journalDir + "/session-" + second + ".lock"));
}

TEST_F(Recovery, AJournalThatCannotBeWrittenIsToldOnceAndTheOperatorGoesOn)
{
    QFile blocker(journalDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // the folder's place is taken by a file
    blocker.close();
    const QString path = Make("board.xls");
    OpenWorkbook(path);
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].contains(journalDir + "/journal.db")) << dlg.messages[0].toStdString();
    TypeEnter(IDC_ACT_VALUE, "4.8");
    TypeEnter(IDC_LOCATION, "V3");
    TypeEnter(IDC_ACT_VALUE, "7");
    // Still the one message from opening the workbook: two more failed writes to the journal do
    // not interrupt the operator again.
    EXPECT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.errors.isEmpty());
    EXPECT_EQ(Results(), (QStringList{"4.8|kohm|OK", "||", "7|V|NG", "||"}));
    EXPECT_EQ(dlg.m_run->m_writes.size(), 2u);
    // The results wait in memory, and the window title gives their number as long as there are
    // any.
    EXPECT_EQ(dlg.m_journal->PendingCount(), 2);
    EXPECT_TRUE(dlg.windowTitle().endsWith(" - 2 results only in memory")) << dlg.windowTitle().toStdString();
    // once the folder can be made, the waiting results go in, in order
    ASSERT_TRUE(QFile::remove(journalDir));
    // V3 is still the current row. Recording this result also brings in the two that wait, and
    // they must come before it, so that the order by seq is the order of typing.
    TypeEnter(IDC_ACT_VALUE, "5");
    EXPECT_EQ(dlg.m_journal->PendingCount(), 0);
    EXPECT_FALSE(dlg.windowTitle().contains("memory")) << dlg.windowTitle().toStdString();
    EXPECT_EQ(JournalFile(journalDir + "/journal.db")
                  .Column("SELECT loc || ' ' || act_value || ' ' || verdict FROM measurement ORDER BY seq"),
              (QStringList{"R1 4.8 OK", "V3 7 NG", "V3 5 OK"}));
}

// The commit comes before the cells: an Enter whose cells the office cannot take any more is in
// the journal all the same.
TEST_F(Recovery, AResultIsInTheJournalBeforeTheOfficeIsAsked)
{
    OpenWorkbook(Make("board.xls"));
    const int pid = spy.last->OfficePid();
    ASSERT_GT(pid, 0);
    // no office can be started again, and the running one dies
    dlg.SetLinkFactory([]() -> std::unique_ptr<SpreadsheetLink> { throw SheetError("no office here", true); });
    ::kill(pid, SIGKILL);
    // The process has to be gone before the Enter, otherwise the write could still reach the dying
    // office. The factory was replaced before the kill so that no new one can take its place.
    ASSERT_TRUE(ProcessGone(pid));
    TypeEnter(IDC_ACT_VALUE, "4.8");
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors[0].contains("no office here")) << dlg.errors[0].toStdString();
    // The cells wait for an office that can take them.
    EXPECT_EQ(dlg.m_run->m_nWritten, 0u);
    // The result is kept for a later attempt, so the failed write loses nothing on the sheet's
    // side either.
    EXPECT_EQ(dlg.m_run->PendingCells(), 1);
    EXPECT_EQ(JournalFile(journalDir + "/journal.db")
                  .Column("SELECT loc || ' ' || act_value || ' ' || act_unit || ' ' || verdict FROM measurement"),
              QStringList{"R1 4.8 kohm OK"});
}

// What the server's statistics read: the number judged in the row's unit (none for a row judged
// by its text, or an explicit NG), the row's own cells and where the value came from.
TEST_F(Recovery, EachResultIsJournaledWithTheRowAsJudged)
{
    const QString path = Make("board.xls");
    OpenWorkbook(path);
    TypeEnter(IDC_ACT_VALUE, "4.8");
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    TypeEnter(IDC_LOCATION, "V3");
    // An explicit verdict instead of a number. V3 then gets a real value, and both stay in the
    // journal as separate measurements.
    TypeEnter(IDC_ACT_VALUE, "ng");
    TypeEnter(IDC_ACT_VALUE, "5.25");
    // Typed in another unit of the same quantity: the number judged is in the row's unit.
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_UNIT, "ohm");
    // 4750 ohm is 4.75 in the row's kohm, which lies between 4.5 and 5.5 and is therefore OK.
    TypeEnter(IDC_ACT_VALUE, "4750");
    // In SQL, joining text with NULL gives NULL, so without coalesce a result that has no number
    // would blank out its whole line.
    const QString sql = "SELECT loc || '|' || verdict || '|' || coalesce(value_num || '', 'none') || '|'"
                        " || std_value || '|' || min_value || '|' || max_value || '|' || unit || '|' || source"
                        " FROM measurement ORDER BY seq";
    const QStringList expected = {"R1|OK|4.8|4.7|4.5|5.5|kohm|typed", "C2|OK|none|ABC||||typed",
                                  "V3|NG|none|5|4|6|V|typed", "V3|OK|5.25|5|4|6|V|typed",
                                  "R1|OK|4.75|4.7|4.5|5.5|kohm|typed"};
    EXPECT_EQ(JournalFile(journalDir + "/journal.db").Column(sql), expected);
    // The number itself, not a rounding of it.
    EXPECT_EQ(JournalFile(journalDir + "/journal.db").Column("SELECT count(*) FROM measurement WHERE value_num = 4.8"),
              QStringList{"1"});
    // And where each part stands on the board, its row's X and Y.
    EXPECT_EQ(JournalFile(journalDir + "/journal.db").Column("SELECT group_concat(loc || '@' || x || ',' || y, ' ')"
                                                            " FROM (SELECT * FROM measurement ORDER BY seq)"),
              QStringList{"R1@-100.0,50.0 C2@-200.0,20.0 V3@-300.0,10.0 V3@-300.0,10.0 R1@-100.0,50.0"});

    // Restored, the same rows again, the source says so.
    dlg.m_bUnsaved = false;
    const QString first = LastUuid(0);
    dlg.restoreAnswers = {Restore::Restore};
    TestDlg second;
    second.SetJournalFolder(journalDir);
    second.SetLinkFactory(spy.Factory());
    // As long as the first journal holds its lock, its session counts as running and the second
    // dialog would get no offer.
    dlg.m_journal.reset();  // the first run is gone: its session lock with it
    second.restoreAnswers = {Restore::Restore};
    second.openAnswers = {path};
    second.m_ctlOpenFile->click();
    ASSERT_TRUE(second.m_bFileOpen);
    ASSERT_EQ(second.restoreAsked.size(), 1);
    const QString restored = LastUuid(0);
    ASSERT_NE(restored, first);
    // All five results come back, not just the last value of each row: V3 keeps its explicit NG
    // without a number as well as the later 5.25. The numbers and units are as first journaled;
    // the source alone changes.
    EXPECT_EQ(JournalFile(journalDir + "/journal.db")
                  .Column("SELECT m.loc || '|' || coalesce(m.value_num || '', 'none') || '|' || m.unit || '|'"
                          " || m.source FROM measurement m JOIN session s ON s.id = m.session_id WHERE s.uuid = '"
                          + restored + "' ORDER BY seq"),
              (QStringList{"R1|4.8|kohm|restored", "C2|none||restored", "V3|none|V|restored",
                           "V3|5.25|V|restored", "R1|4.75|kohm|restored"}));
}

// Three Enters; the dialog goes away without being closed, as a run that dies; a second one
// opens the same workbook, restores, saves: the saved workbook holds all three.
TEST_F(Recovery, EndToEndThreeEntersACrashRestoreAndSave)
{
    const QString path = Make("line.xls");
    {
        // The spy outlives the dialog whose links it makes.
        LinkSpy firstSpy;
        // The block ends the dialog's life by destruction, without close(), so no end is written
        // for its session.
        TestDlg first;
        first.SetJournalFolder(journalDir);
        first.SetLinkFactory(firstSpy.Factory());
        ASSERT_TRUE(ShowActive(first));
        first.openAnswers = {path};
        first.m_ctlOpenFile->click();
        ASSERT_TRUE(first.m_bFileOpen);
        // The location is entered first because it picks the row that the value goes to. The keys
        // are sent to the widgets of this dialog directly, since the fixture's helpers work on
        // dlg.
        for (const auto &[loc, value] : {std::pair{"R1", "4.8"}, {"C2", "ABC"}, {"V3", "7"}}) {
            auto *location = static_cast<QLineEdit *>(first.GetDlgItem(IDC_LOCATION));
            location->setFocus();
            location->setText(loc);
            QTest::keyClick(location, Qt::Key_Return);
            first.m_ctlActValue->setText(value);
            QTest::keyClick(first.m_ctlActValue, Qt::Key_Return);
        }
        ASSERT_EQ(first.m_run->m_writes.size(), 3u);
    }
    const QString old = LastUuid(0);
    EXPECT_EQ(State(old), "open");

    // The first dialog was the active window, so dlg has to become active before it is used.
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.restoreAnswers = {Restore::Restore};
    OpenWorkbook(path);
    ASSERT_EQ(dlg.restoreAsked.size(), 1);
    EXPECT_TRUE(dlg.restoreAsked[0].startsWith("3 results measured on ")) << dlg.restoreAsked[0].toStdString();
    EXPECT_EQ(Results(), kThreeRestored);
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(State(old), "recovered");

    const QStringList saved = Saved("line", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved[0]), 5);
    const QStringList expected[] = {{"4.8", "kohm", "OK"}, {"ABC", "", "OK"}, {"7", "V", "NG"}};
    for (int r = 2; r <= 4; ++r)
        for (int c = 9; c <= 11; ++c) {
            // Row 4, column 11 is expected[2][2], "NG". C2 has no unit, so its cell must read back
            // as empty and not as a text of length zero.
            const QString want = expected[r - 2][c - 9];
            EXPECT_EQ(At(cells, r, c), want.isEmpty() ? CellValue() : CellValue::Text(want)) << r << "," << c;
        }
}
}

namespace {
// The offer as the operator sees it: the text, Restore the default on Enter, and Discard.
TEST(RestoreBox, RestoreIsTheDefaultOnEnterAndDiscardIsTheOtherAnswer)
{
    // The plain dialog and not TestDlg, whose answers come from a queue: here the real message box
    // has to appear.
    CInspectionDlg dlg;
    dlg.show();
    const QString text = "3 results measured on 2026-12-01 08:30 were not saved. Restore them?";
    for (const Restore expected : {Restore::Restore, Restore::Discard}) {
        QString shown;
        QStringList buttons;
        QString byDefault;
        QTimer answer;
        // AskRestore blocks in the event loop of its box, so the answer must come from a timer
        // started beforehand. It tries every 20 ms until the box is visible.
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the box is answered, so that a further tick cannot answer or record
            // it a second time.
            answer.stop();
            shown = box->text();
            // The ampersand marks the shortcut key in a button's text and would spoil the
            // comparison.
            for (QAbstractButton *b : box->buttons())
                buttons << b->text().remove('&');
            byDefault = box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
            // Return is sent to the box itself and not to a button, so what it triggers is the
            // default.
            if (expected == Restore::Restore)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(QMessageBox::Discard)->click();
        });
        answer.start();
        // Returns once the timer has answered; by then shown, buttons and byDefault are filled.
        EXPECT_EQ(dlg.AskRestore(text), expected);
        EXPECT_EQ(shown, text);
        // The order of buttons in a message box depends on the platform's style, so the names are
        // compared sorted.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Discard", "Restore"}));
        EXPECT_EQ(byDefault, "Restore");
    }
}
}
