/*
 * Exercises saving, clearing and closing an inspected workbook against a real office process. Each
 * test makes a workbook, opens it in the dialog, types measured values, then saves, clears or
 * closes and compares four places: the dialog's table and flags, the saved files as read back, the
 * journal database, and the office process. The fixture's dialog collects its errors and messages
 * in lists and takes its answers to the save question from saveAnswers, so answers must be set
 * before the action that asks. Several tests kill, freeze or block the office or its folder midway
 * and expect typed values to survive in the table.
 */
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QThread>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "dialogsession.h"
#include "journal/journal.h"
#include "sheet/savename.h"
#include "res/resource.h"

namespace {
using Answer = CInspectionDlg::SaveAnswer;

class Saving : public DialogSession {
protected:
    // One judged row, so that the workbook holds an unsaved result.
    void JudgeFirstRow(const QString &value = "4.8")
    {
        // Setting the row alone is not enough: ShowRow puts that row on the form before the value
        // is entered.
        dlg.m_nCurRow = 0;
        dlg.ShowRow();
        TypeEnter(IDC_ACT_VALUE, value);
        // A failed ASSERT here leaves only this helper, not the calling test, which would then go
        // on without an unsaved result.
        ASSERT_TRUE(dlg.m_bUnsaved);
    }
    // Read afresh at each call, so after a restart it gives the new process; a test that needs the
    // old one must keep a copy beforehand. It is 0 while spy.last is null.
    int OfficePid() const { return spy.last ? spy.last->OfficePid() : 0; }
    // The state after Clear Data: no office link, an empty component list, and Open File as the
    // way forward while the entry and save controls are disabled.
    void ExpectCleared()
    {
        EXPECT_FALSE(dlg.m_bFileOpen);
        EXPECT_EQ(dlg.m_link, nullptr);
        EXPECT_TRUE(dlg.m_ctlOpenFile->isEnabled());
        for (int id : {IDC_LOCATION, IDC_ACT_UNIT, IDC_ACT_VALUE, IDC_SAVE_DATA, IDC_CLEAR_DATA})
            EXPECT_FALSE(dlg.GetDlgItem(id)->isEnabled()) << id;
        EXPECT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 0);
    }
};

TEST_F(Saving, SaveDataStoresBesideTheOpenedFileUnderTheStampedName)
{
    const QString path = Make("lot.7.board.xlsx");
    OpenWorkbook(path);
    JudgeFirstRow();
    // One second of slack on each side brackets the moment of the save.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    dlg.m_ctlSaveData->click();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    // The two dots inside the name show that only the last suffix is split off before the stamp is
    // put in.
    const QStringList saved = Saved("lot.7.board", ".xlsx");
    ASSERT_EQ(saved.size(), 1);
    // "lot.7.board" has 11 characters, so the 14 digits of the stamp start at index 11.
    const QDateTime stamp = QDateTime::fromString(saved.first().mid(11, 14), "yyyyMMddHHmmss");
    // The stamp holds whole seconds, so the lower limit is cut to a whole second as well:
    // 12:00:04.700 becomes 12:00:04.000.
    EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << saved.first().toStdString();
    EXPECT_FALSE(dlg.m_bUnsaved);
    EXPECT_EQ(dlg.m_strFilePath, path); // later saves derive from the opened path
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);

    // a save in another second gives another file, from the same opened path
    QThread::msleep(1100);
    // Nothing has changed since the first save, yet a second file is expected: the button writes
    // whether or not results are unsaved.
    dlg.m_ctlSaveData->click();
    EXPECT_EQ(Saved("lot.7.board", ".xlsx").size(), 2);
    EXPECT_EQ(At(ReadBack(dir.filePath(saved.first()), 2), 2, 11), CellValue::Text("OK"));
}

// Two stations on one folder, or two saves in the same second: a stamped name that is taken
// stays as it is, the save takes the next number, and the journal names the file it took.
TEST_F(Saving, ASavedNameInUseIsNeverReplacedAndTheJournalNamesTheFileTaken)
{
    const QString path = Make("shared.xlsx");
    OpenWorkbook(path);
    JudgeFirstRow("4.8");
    // another station's saves for the seconds this test can take
    const QDateTime now = QDateTime::currentDateTime();
    QStringList theirs;
    // Takes 31 names, from one second before now to 29 seconds after, so that both saves below
    // meet an occupied name.
    for (int s = -1; s < 30; ++s) {
        const QString name = SaveName(path, now.addSecs(s));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A known content lets the loop further down detect any overwriting.
        f.write("theirs");
        theirs << name;
    }
    dlg.m_ctlSaveData->click();
    TypeEnter(IDC_ACT_VALUE, "5.1");
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    for (const QString &name : theirs) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "theirs") << name.toStdString();
    }
    // A connection name of its own keeps this reader apart from other connections in the process.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "saving-journal");
    db.setDatabaseName(dlg.m_journal->FilePath());
    ASSERT_TRUE(db.open());
    QStringList savedPaths;
    {
        // The query must be destroyed before the connection is removed, hence the inner block.
        QSqlQuery q(db);
        // The journal can hold several sessions, so rows are picked by this session's uuid; rowid
        // order pairs the first path with "4.8" and the second with "5.1".
        q.prepare("SELECT path FROM save WHERE session_id = (SELECT id FROM session WHERE uuid = ?) ORDER BY rowid");
        q.addBindValue(dlg.m_journal->SessionUuid());
        ASSERT_TRUE(q.exec());
        while (q.next())
            savedPaths << q.value(0).toString();
    }
    db.close();
    // removeDatabase expects no live handle on the connection, so the local one is emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("saving-journal");
    ASSERT_EQ(savedPaths.size(), 2);
    EXPECT_NE(savedPaths[0], savedPaths[1]);
    const QStringList values{"4.8", "5.1"};
    for (int i = 0; i < 2; ++i) {
        // The plain stamped name is taken, so the first save gets -2. The second gets -3 within
        // the same second, or -2 again once the clock has moved to another stamp.
        EXPECT_TRUE(savedPaths[i].endsWith("-2.xlsx") || savedPaths[i].endsWith("-3.xlsx")) << savedPaths[i].toStdString();
        // Table row 0 is sheet row 2; column 9 holds the measured value and column 11 the result.
        EXPECT_EQ(At(ReadBack(savedPaths[i], 2), 2, 9), CellValue::Text(values[i])) << savedPaths[i].toStdString();
    }
}

// A sheet the office will not write (protected): the operator is told at that Enter, the value
// stays in the journal, no save claims to hold it, and closing asks about it.
TEST_F(Saving, ACellWriteTheWorkbookRefusesIsToldAndStaysUnsaved)
{
    auto sheets = Components();
    // Protection makes the office refuse the cell write while the workbook itself still opens and
    // saves.
    sheets[0].protect = true;
    const QString path = Make("locked.ods", sheets);
    OpenWorkbook(path);
    dlg.m_nCurRow = 0;
    dlg.ShowRow();
    TypeEnter(IDC_ACT_VALUE, "4.8");
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors[0].contains("row 2")) << dlg.errors[0].toStdString();
    EXPECT_TRUE(dlg.errors[0].contains("\"Parts\" is protected")) << dlg.errors[0].toStdString();
    EXPECT_TRUE(dlg.errors[0].contains("journal")) << dlg.errors[0].toStdString();
    EXPECT_FALSE(dlg.errors[0].contains(".cxx")) << dlg.errors[0].toStdString();
    EXPECT_TRUE(dlg.m_bUnsaved);
    ASSERT_NE(dlg.m_journal, nullptr);
    // The journal took the entry as number 1 although the cell write failed.
    EXPECT_EQ(dlg.m_journal->LastSeq(), 1);

    dlg.m_ctlSaveData->click();
    // Still the one error from the Enter: the save itself goes through and adds none.
    ASSERT_EQ(dlg.errors.size(), 1) << dlg.errors.join("; ").toStdString();
    EXPECT_TRUE(dlg.m_bUnsaved); // the saved file does not hold the value
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locked-journal");
    db.setDatabaseName(dlg.m_journal->FilePath());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        q.prepare("SELECT upto_seq FROM save WHERE session_id = (SELECT id FROM session WHERE uuid = ?)");
        q.addBindValue(dlg.m_journal->SessionUuid());
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        // The save records 0 as the last entry it covers, although the journal has reached 1,
        // because that entry is not in the file.
        EXPECT_EQ(q.value(0).toInt(), 0);
        q.prepare("SELECT act_value FROM measurement WHERE session_id = (SELECT id FROM session WHERE uuid = ?)");
        q.addBindValue(dlg.m_journal->SessionUuid());
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "4.8");
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("locked-journal");

    // The unsaved flag outlived the save, so closing has to ask, and Cancel keeps the dialog open.
    dlg.saveAnswers = {Answer::Cancel};
    EXPECT_FALSE(dlg.close());
    EXPECT_EQ(dlg.saveAsked, 1);
}

TEST_F(Saving, ClearDataEmptiesEverythingButKeepsUnitAndResultAndEndsTheOffice)
{
    OpenWorkbook(Make("clear.ods"));
    dlg.m_ctlZoom->setValue(7);
    // Offsets are set directly to distinct values, so a reset or a swap would show after the
    // reload.
    dlg.m_nOffsetX = 11;
    dlg.m_nOffsetY = 22;
    dlg.m_nCurRow = 2;
    dlg.ShowRow(); // V3: unit V, result NG
    // Taken before the clear, because the link is gone afterwards and the process must still be
    // checked.
    const int pid = OfficePid();
    ASSERT_GT(pid, 0);
    const int rowCount = dlg.m_nRowCount;
    dlg.m_ctlClearData->click();
    ExpectCleared();
    EXPECT_EQ(dlg.saveAsked, 0); // nothing unsaved, nothing asked
    for (int id : {IDC_LOCATION, IDC_STD_VALUE, IDC_MIN, IDC_MAX, IDC_ACT_UNIT, IDC_ACT_VALUE})
        EXPECT_EQ(Edit(id)->text(), "") << id;
    EXPECT_EQ(Edit(IDC_UNIT)->text(), "V");
    EXPECT_EQ(Edit(IDC_RESULT)->text(), "NG");
    // The row count and current row stay as they were, while the row contents behind them are
    // emptied.
    EXPECT_EQ(dlg.m_nRowCount, rowCount);
    EXPECT_EQ(dlg.m_nCurRow, 2);
    EXPECT_TRUE(dlg.m_table.Row(2).loc.isEmpty());
    EXPECT_TRUE(ProcessGone(pid));
    // a new load starts a new office and reads afresh
    OpenWorkbook(dir.filePath("clear.ods"));
    // The second load made a second office instead of reusing the first.
    EXPECT_EQ(spy.made, 2);
    EXPECT_EQ(dlg.m_table.Row(2).loc, "V3");
    EXPECT_EQ(dlg.m_nCurRow, 0);
    // the map placement lives for the whole run
    EXPECT_EQ(dlg.m_nZoom, 7);
    EXPECT_EQ(dlg.m_ctlZoom->value(), 7);
    EXPECT_EQ(dlg.m_nOffsetX, 11);
    EXPECT_EQ(dlg.m_nOffsetY, 22);
}

// Runs the three answers in turn: Cancel leaves the workbook open, Save writes a file and then
// clears, Discard clears without writing.
TEST_F(Saving, ClearDataAsksAboutUnsavedResults)
{
    OpenWorkbook(Make("ask.xls"));
    JudgeFirstRow();

    dlg.saveAnswers = {Answer::Cancel};
    dlg.m_ctlClearData->click();
    EXPECT_EQ(dlg.saveAsked, 1);
    EXPECT_TRUE(dlg.m_bFileOpen); // nothing happened
    EXPECT_TRUE(dlg.m_link->IsAlive());
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_TRUE(Saved("ask", ".xls").isEmpty());

    dlg.saveAnswers = {Answer::Save};
    dlg.m_ctlClearData->click();
    EXPECT_EQ(dlg.saveAsked, 2);
    ExpectCleared();
    const QStringList saved = Saved("ask", ".xls");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(At(ReadBack(dir.filePath(saved.first()), 2), 2, 11), CellValue::Text("OK"));

    OpenWorkbook(dir.filePath("ask.xls"));
    JudgeFirstRow("9");
    dlg.saveAnswers = {Answer::Discard};
    // Moves the clock to another second, so a file written by mistake would carry a new stamp and
    // raise the count above 1.
    QThread::msleep(1100);
    dlg.m_ctlClearData->click();
    ExpectCleared();
    EXPECT_EQ(Saved("ask", ".xls").size(), 1);
}

// Closing follows the same question as clearing: Cancel keeps both window and office, Save writes
// one file and then ends both.
TEST_F(Saving, ClosingAsksTooAndEndsTheOffice)
{
    OpenWorkbook(Make("close.xls"));
    JudgeFirstRow();
    const int pid = OfficePid();

    dlg.saveAnswers = {Answer::Cancel};
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.m_link->IsAlive());

    dlg.saveAnswers = {Answer::Save};
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Saved("close", ".xls").size(), 1);
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_EQ(dlg.m_link, nullptr);
}

TEST_F(Saving, DiscardOnCloseSavesNothing)
{
    OpenWorkbook(Make("discard.xls"));
    JudgeFirstRow();
    // Kept before closing, since the check that the process ended comes after it.
    const int pid = OfficePid();
    dlg.saveAnswers = {Answer::Discard};
    EXPECT_TRUE(dlg.close());
    EXPECT_TRUE(Saved("discard", ".xls").isEmpty());
    EXPECT_TRUE(ProcessGone(pid));
}

TEST_F(Saving, EscapeNeverClosesCtrlQAsksFirst)
{
    OpenWorkbook(Make("escape.xls"));
    JudgeFirstRow();
    const int pid = OfficePid();
    // Keys go to the focused list, so both shortcuts are tried from inside a child control.
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Escape);
    EXPECT_EQ(dlg.saveAsked, 0);
    EXPECT_TRUE(dlg.isVisible());
    dlg.saveAnswers = {Answer::Cancel};
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(dlg.saveAsked, 1);
    EXPECT_TRUE(dlg.isVisible());
    dlg.saveAnswers = {Answer::Discard};
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(ProcessGone(pid));
}

// Makes the folder unwritable for one save, then writable again, and expects the same unsaved
// result to be saved on the second try.
TEST_F(Saving, AFailedSaveKeepsTheWorkbookItsResultsAndTheTable)
{
    const QString folder = dir.filePath("line");
    QDir().mkpath(folder);
    const QString path = folder + "/board.xls";
    Maker()->Make(path, Components());
    OpenWorkbook(path);
    JudgeFirstRow();

    // An immutable folder refuses even root.
    const bool locked = QProcess::execute("chattr", {"+i", folder}) == 0;
    // Without the immutable flag, dropping the write permission is enough for an ordinary user.
    if (!locked && ::geteuid() != 0)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Root ignores permission bits, so with chattr refused there is nothing left to provoke the
    // failure with.
    if (!locked && ::geteuid() == 0)
        GTEST_SKIP() << "no way to make a folder unwritable for root here";
    dlg.m_ctlSaveData->click();
    // Unlocked before the first ASSERT, which could leave the test early with a folder that cannot
    // be deleted.
    if (locked)
        QProcess::execute("chattr", {"-i", folder});
    else
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors.first().contains("could not be saved")) << dlg.errors.first().toStdString();
    // the operator's words: the file, and what to do; the office's insides go to standard error
    EXPECT_TRUE(dlg.errors.first().contains(folder)) << dlg.errors.first().toStdString();
    EXPECT_TRUE(dlg.errors.first().contains("Check that the folder can be written")) << dlg.errors.first().toStdString();
    EXPECT_FALSE(dlg.errors.first().contains("Error Area")) << dlg.errors.first().toStdString();
    EXPECT_FALSE(dlg.errors.first().contains("0x")) << dlg.errors.first().toStdString();
    EXPECT_FALSE(dlg.errors.first().contains(".part")) << dlg.errors.first().toStdString();
    // nothing of the failed save is left in the folder
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"board.xls"});
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_TRUE(dlg.m_bUnsaved);
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(Item(0, 11), "OK");
    // the operator saves again once the folder can take it
    dlg.m_ctlSaveData->click();
    // The count stays at 1, so the second save reported nothing new.
    EXPECT_EQ(dlg.errors.size(), 1);
    EXPECT_FALSE(dlg.m_bUnsaved);
    // One question mark stands for each digit of the stamp, so the opened board.xls does not
    // match.
    const QStringList saved = QDir(folder).entryList({"board??????????????.xls"});
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(At(ReadBack(folder + "/" + saved.first(), 2), 2, 9), CellValue::Text("4.8"));
}

TEST_F(Saving, AFolderThatIsGoneFailsTheSaveAndLosesNothing)
{
    const QString folder = dir.filePath("gone");
    QDir().mkpath(folder);
    const QString path = folder + "/board.xls";
    Maker()->Make(path, Components());
    OpenWorkbook(path);
    JudgeFirstRow();
    // The office still has the workbook open; only the place to save it disappears.
    QDir(folder).removeRecursively();
    dlg.m_ctlSaveData->click();
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors.first().contains("does not exist")) << dlg.errors.first().toStdString();
    EXPECT_TRUE(dlg.m_bUnsaved);
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "4.8");
}

TEST_F(Saving, AKilledOfficeIsRestartedAndEveryValueKept)
{
    const QString path = Make("killed.xls");
    OpenWorkbook(path);
    JudgeFirstRow("4.9");
    const int first = OfficePid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // Waits for the process to end, so that the next write meets a dead office and not a dying
    // one.
    ASSERT_TRUE(ProcessGone(first));

    // the next judgement finds the office gone, brings it back and carries on
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().contains("started again"));
    EXPECT_NE(OfficePid(), first);
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");

    // and a kill right before a save
    ::kill(OfficePid(), SIGKILL);
    ASSERT_TRUE(ProcessGone(OfficePid()));
    dlg.m_ctlSaveData->click();
    Settle();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    // One message for each restart: the first came with the judgement, the second with this save.
    EXPECT_EQ(dlg.messages.size(), 2);
    const QStringList saved = Saved("killed", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), 3);
    // "4.9" was typed into the first office and never saved before the kill, so finding it here
    // shows that earlier rows were written again after the restart.
    EXPECT_EQ(At(cells, 2, 9), CellValue::Text("4.9"));
    EXPECT_EQ(At(cells, 2, 11), CellValue::Text("OK"));
    EXPECT_EQ(At(cells, 3, 9), CellValue::Text("ABC"));
    EXPECT_EQ(At(cells, 3, 11), CellValue::Text("OK"));
}

TEST_F(Saving, AFrozenOfficeIsEndedAtTheBoundAndEveryValueKept)
{
    // Shortens the wait for an unanswered call to 5 seconds, set before the office is started.
    spy.callBoundMs = 5000;
    const QString path = Make("frozen.xls");
    OpenWorkbook(path);
    JudgeFirstRow("4.9");
    const int frozen = OfficePid();
    // A stopped process still exists but answers nothing, so only the time limit can reveal it,
    // unlike the killed office above.
    ASSERT_EQ(::kill(frozen, SIGSTOP), 0);
    // Without a bound the next call would wait for ever; the office is let go again long after
    // the bound, so that such a wait ends and shows.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thaw([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for returns false only if 180 seconds pass with finished still false; normally the
        // test sets the flag first and no signal is sent.
        if (!done.wait_for(lock, std::chrono::seconds(180), [&] { return finished; }))
            ::kill(frozen, SIGCONT);
    });

    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    {
        // The flag changes under the mutex, so the thread cannot miss it between testing the flag
        // and going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    // Joined before any ASSERT, since leaving the test with a joinable thread would terminate the
    // whole program.
    thaw.join();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    ASSERT_EQ(dlg.messages.size(), 1) << dlg.messages.join("; ").toStdString();
    EXPECT_TRUE(dlg.messages.first().contains("started again"));
    EXPECT_TRUE(ProcessGone(frozen));
    EXPECT_NE(OfficePid(), frozen);
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");

    dlg.m_ctlSaveData->click();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    const QStringList saved = Saved("frozen", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), 3);
    EXPECT_EQ(At(cells, 2, 9), CellValue::Text("4.9"));
    EXPECT_EQ(At(cells, 3, 9), CellValue::Text("ABC"));
    EXPECT_EQ(At(cells, 3, 11), CellValue::Text("OK"));
}

TEST_F(Saving, AWorkbookThatCannotBeReopenedIsToldAndTheTableKeepsEveryValue)
{
    const QString path = Make("moved.xls");
    OpenWorkbook(path);
    JudgeFirstRow("5.0");
    // With the file renamed, a restarted office has nothing to open at the remembered path.
    QFile::rename(path, path + ".away");
    ::kill(OfficePid(), SIGKILL);
    ASSERT_TRUE(ProcessGone(OfficePid()));
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors.first().contains("moved.xls")) << dlg.errors.first().toStdString();
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "5.0");
    // The judgement is made and shown even though no office could take the value.
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    EXPECT_EQ(Item(1, 11), "OK");
    EXPECT_TRUE(dlg.m_bFileOpen);
    // once the file is back, the next write brings the office back with both rows
    QFile::rename(path + ".away", path);
    // Entering the same value again is enough to trigger a write, and with it the restart.
    TypeEnter(IDC_ACT_VALUE, "ABC");
    dlg.m_ctlSaveData->click();
    const QStringList saved = Saved("moved", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), 3);
    // "5.0" was typed only before the kill, so the recovery also brought back the row that was not
    // entered again.
    EXPECT_EQ(At(cells, 2, 9), CellValue::Text("5.0"));
    EXPECT_EQ(At(cells, 3, 11), CellValue::Text("OK"));
}
}
