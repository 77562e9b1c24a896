// Boards in the real window over real workbooks in the real office: the scanner told from typing
// by the keys' timing, one board after another, the operator, the sign-off.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <QAction>
#include <QComboBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QLabel>
#include <QPlainTextEdit>

#include "board/cfirstarticledlg.h"
#include "board/csignoffdlg.h"
#include "dialogsession.h"
#include "fakemeter.h"
#include "meter/metercontroller.h"
#include "ptypair.h"
#include "sheet/officelink.h"
#include "../journal/journaltest.h"
#include "res/resource.h"
#include "tempdir.h"

namespace {
class BoardDialog : public DialogSession {
protected:
    QString journalDir;

    void SetUp() override
    {
        journalDir = TestFolder(dir, "data");
        dlg.SetJournalFolder(journalDir);
        DialogSession::SetUp();
    }
    QString JournalPath() const { return QDir(journalDir).filePath("journal.db"); }
    // Keys typed into a widget, delayMs before each press and each release, then the Enter.
    void Keys(QWidget *w, const QString &text, int delayMs)
    {
        w->setFocus();
        QTest::keyClicks(w, text, Qt::NoModifier, delayMs);
        QTest::keyClick(w, Qt::Key_Return, Qt::NoModifier, delayMs);
    }
    void Scan(QWidget *w, const QString &serial) { Keys(w, serial, 0); }
    QStringList Results() const
    {
        QStringList r;
        for (int i = 0; i < dlg.m_listModel->ItemCount(); ++i)
            r << dlg.m_table.Row(i).result;
        return r;
    }
    // The PDF's text as poppler reads it back.
    static QString PdfText(const QString &path)
    {
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        pdftotext.waitForFinished(60000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    QStringList SavedCopies() const
    {
        return QDir(dir.path()).entryList({"board2*.xls"}, QDir::Files, QDir::Name);
    }
};

TEST_F(BoardDialog, AScanAnywhereIsTheSerialTypingIsAValue)
{
    OpenWorkbook(Make("board.xls"));
    const int writes = static_cast<int>(dlg.m_writes.size());

    // A scan that lands in the value field: nothing is judged, and the new board begins at its
    // first part with the value field empty (neither the scan nor what was typed before is left).
    // The first board takes over the verdict the workbook came with (V3).
    dlg.m_ctlActValue->setText("4.8");
    dlg.m_ctlActValue->setFocus();
    dlg.m_ctlActValue->end(false);
    Scan(dlg.m_ctlActValue, "SN10001");
    EXPECT_EQ(dlg.m_ctlActValue->text(), "");
    EXPECT_EQ(dlg.m_ctlBoardSerial->text(), "SN10001");
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN10001");
    EXPECT_EQ(Results(), (QStringList{"", "", "NG", ""}));
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "");
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - board.xls - SN10001 - 1/4 measured, 1 NG - FAIL");
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("|").toStdString();

    // A scan while the list has the focus: the next board begins empty.
    Scan(dlg.m_ctlComponentList, "SN10002");
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN10002");
    EXPECT_EQ(Results(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - board.xls - SN10002 - 0/4 measured, 0 NG");

    // A fast typist: 80 ms between keys is a person; the value is judged.
    dlg.m_ctlActValue->clear();
    Keys(dlg.m_ctlActValue, "4.85", 40);
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "4.85");
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN10002");

    // A slow scanner (40 ms a character, beyond the 30 of board/scan_max_gap_ms): typed text,
    // though it looks like a serial.
    TypeEnter(IDC_LOCATION, "V3");
    dlg.m_ctlActValue->clear();
    Keys(dlg.m_ctlActValue, "1234567", 20);
    EXPECT_EQ(dlg.m_table.Row(2).actValue, "1234567");
    EXPECT_EQ(dlg.m_table.Row(2).result, "NG");
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN10002");
    EXPECT_EQ(dlg.m_ctlBoardSerial->text(), "SN10002");
    EXPECT_GT(static_cast<int>(dlg.m_writes.size()), writes);

    // Both results belong to the board, with its serial and attempt.
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT loc || ' ' || board_serial || ' ' || attempt FROM measurement ORDER BY id"),
              (QStringList{"R1 SN10002 1", "V3 SN10002 1"}));
    EXPECT_EQ(journal.Column("SELECT serial || ' ' || attempt FROM board ORDER BY id"),
              (QStringList{"SN10001 1", "SN10002 1"}));
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("|").toStdString();

    // A key that moves (a person's Down) between fast keys: what came before it is no scan.
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClicks(dlg.m_ctlComponentList, "SN1");
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Down);
    Scan(dlg.m_ctlComponentList, "0003");
    QTest::qWait(100); // a serial is taken after the key's own handling
    EXPECT_TRUE(dlg.switchAsked.isEmpty()) << dlg.switchAsked.join("|").toStdString();
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN10002") << dlg.messages.join("|").toStdString();
    EXPECT_EQ(journal.Column("SELECT serial FROM board ORDER BY id"), (QStringList{"SN10001", "SN10002"}));
}

TEST_F(BoardDialog, TheBoardFieldTakesASerialTypedByHand)
{
    OpenWorkbook(Make("board.xls"));
    // Board... (Ctrl+B) puts the focus there.
    QTest::keyClick(&dlg, Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), dlg.m_ctlBoardSerial);
    Keys(dlg.m_ctlBoardSerial, "PCB-7/A", 40);
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "PCB-7/A");
    // Not a serial by the pattern: said, and the board stays.
    Keys(dlg.m_ctlBoardSerial, "#1", 40);
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().startsWith("\"PCB-7/A#1\" is not a board serial")) << dlg.messages.first().toStdString();
    EXPECT_EQ(dlg.m_ctlBoardSerial->text(), "PCB-7/A");
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "PCB-7/A");
}

TEST_F(BoardDialog, TheSameSerialAgainIsAskedAndUnsavedValuesAreSettledFirst)
{
    OpenWorkbook(Make("board.xls"));
    Scan(dlg.m_ctlComponentList, "SN01");
    TypeEnter(IDC_ACT_VALUE, "4.8");
    // Another serial while SN01's value is unsaved: asked as Clear Data asks; Cancel keeps SN01.
    dlg.saveAnswers = {CInspectionDlg::SaveAnswer::Cancel};
    Scan(dlg.m_ctlComponentList, "SN02");
    EXPECT_EQ(dlg.saveAsked, 1);
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN01");
    EXPECT_EQ(dlg.m_ctlBoardSerial->text(), "SN01");
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    // Save: SN01 is saved under its serial, then SN02 begins on an empty board.
    dlg.saveAnswers = {CInspectionDlg::SaveAnswer::Save};
    Scan(dlg.m_ctlComponentList, "SN02");
    EXPECT_EQ(dlg.saveAsked, 2);
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN02");
    ASSERT_EQ(SavedCopies().size(), 1);
    EXPECT_TRUE(SavedCopies().first().endsWith("-SN01.xls")) << SavedCopies().first().toStdString();
    EXPECT_EQ(Results(), (QStringList{"", "", "", ""}));

    // SN01 once more: asked; No ends SN02, which has nothing on it (the board in front is SN01,
    // not SN02), and says so; Yes measures SN01 a second time.
    Scan(dlg.m_ctlComponentList, "SN01");
    ASSERT_EQ(dlg.againAsked.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Board SN01 was measured at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\. Measure it again\\?$")
                    .match(dlg.againAsked.first())
                    .hasMatch())
        << dlg.againAsked.first().toStdString();
    EXPECT_FALSE(dlg.Boards().HasBoard());
    dlg.againAnswers = {true};
    Scan(dlg.m_ctlComponentList, "SN01");
    EXPECT_EQ(dlg.againAsked.size(), 2);
    EXPECT_EQ(dlg.Boards().CurrentSerial(), "SN01");
    EXPECT_EQ(dlg.Boards().Current().attempt, 2);
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - board.xls - SN01 - 0/4 measured, 0 NG");
    TypeEnter(IDC_ACT_VALUE, "5.2");
    QTest::qWait(1100); // a save in the same second as the first would take its name
    dlg.m_ctlSaveData->click();
    ASSERT_EQ(SavedCopies().size(), 2);

    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT serial || ' ' || attempt || ' ' || (finished IS NOT NULL) FROM board ORDER BY id"),
              (QStringList{"SN01 1 1", "SN02 1 0", "SN01 2 1"}));
    EXPECT_EQ(journal.Column("SELECT act_value || ' ' || board_serial || ' ' || attempt FROM measurement ORDER BY id"),
              (QStringList{"4.8 SN01 1", "5.2 SN01 2"}));
    // A journal opened anew knows both attempts.
    Journal other(journalDir);
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.History("SN01").attempts, 2);
    EXPECT_EQ(other.History("SN03").attempts, 0);
}

TEST_F(BoardDialog, ASerialIsRequiredWhenSetAndTheOperatorIsAskedOncePerStart)
{
    dlg.m_run->SetRequireSerial(true);
    dlg.operatorAnswers = {"Olga"};
    OpenWorkbook(Make("board.xls"));
    EXPECT_EQ(dlg.operatorAsked, 1);
    TypeEnter(IDC_ACT_VALUE, "4.8");
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages.first(), "Scan the board's serial first (or type it: Board..., Ctrl+B). Nothing was recorded.");
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "");
    EXPECT_EQ(dlg.m_table.Row(0).result, "");
    Scan(dlg.m_ctlActValue, "LOT-77");
    TypeEnter(IDC_ACT_VALUE, "4.8");
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(dlg.messages.size(), 1);

    // Asked once: a second workbook of the same run keeps the answer.
    dlg.saveAnswers = {CInspectionDlg::SaveAnswer::Discard};
    dlg.m_ctlClearData->click();
    OpenWorkbook(Make("second.xls"));
    EXPECT_EQ(dlg.operatorAsked, 1);
    Scan(dlg.m_ctlActValue, "LOT-78");
    TypeEnter(IDC_ACT_VALUE, "4.9");
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT board_serial || ' ' || operator FROM measurement ORDER BY id"),
              (QStringList{"LOT-77 Olga", "LOT-78 Olga"}));
    EXPECT_EQ(journal.Column("SELECT DISTINCT operator FROM board"), QStringList{"Olga"});
}

TEST_F(BoardDialog, NextBoardSavesEmptiesTheWorkbookAndWaitsForTheNextSerial)
{
    const QString path = Make("board.xls");
    OpenWorkbook(path);
    const int links = spy.made;
    Scan(dlg.m_ctlComponentList, "SN-A/1");
    TypeEnter(IDC_ACT_VALUE, "4.8");
    TypeEnter(IDC_LOCATION, "V3");
    TypeEnter(IDC_ACT_VALUE, "7");
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - board.xls - SN-A/1 - 3/4 measured, 1 NG - FAIL");
    const int drawn = dlg.m_nMapDrawings;

    QTest::keyClick(&dlg, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("|").toStdString();
    ASSERT_EQ(SavedCopies().size(), 1);
    const QString saved = dir.filePath(SavedCopies().first());
    EXPECT_TRUE(QRegularExpression("/board\\d{14}-SN-A_1\\.xls$").match(saved).hasMatch()) << saved.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(saved).path() + "/" + QFileInfo(saved).completeBaseName() + ".pdf"));

    // The window: empty values, units and verdicts in the table, the list and the fields; the
    // map drawn again; no serial; the same office and workbook.
    EXPECT_EQ(Results(), (QStringList{"", "", "", ""}));
    for (int i = 0; i < 4; ++i)
        for (int c = 9; c <= 11; ++c)
            EXPECT_EQ(Item(i, c), "") << i << "," << c;
    EXPECT_EQ(dlg.m_ctlActValue->text(), "");
    EXPECT_GT(dlg.m_nMapDrawings, drawn);
    EXPECT_EQ(dlg.m_ctlBoardSerial->text(), "");
    // The value field is ready at the first part: a scan works anywhere.
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    EXPECT_EQ(dlg.m_nCurRow, 0);
    EXPECT_FALSE(dlg.Boards().HasBoard());
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - board.xls - no board - 0/4 measured, 0 NG");
    EXPECT_EQ(spy.made, links);
    EXPECT_FALSE(dlg.m_bUnsaved);
    // The open workbook's cells are empty too.
    for (int row = 2; row <= 5; ++row)
        for (int c = 9; c <= 11; ++c)
            EXPECT_EQ(dlg.m_link->Cell(row, c).kind, CellValue::Kind::Empty) << row << "," << c;

    // The next board, then its save: each copy holds its own board.
    Scan(dlg.m_ctlComponentList, "SN-B");
    TypeEnter(IDC_LOCATION, "V3");
    TypeEnter(IDC_ACT_VALUE, "5");
    dlg.m_ctlSaveData->click();
    ASSERT_EQ(SavedCopies().size(), 2);
    const QString second = dir.filePath(SavedCopies().filter("-SN-B.xls").value(0));
    ASSERT_TRUE(QFileInfo::exists(second));

    const std::vector<CellValue> first = ReadBack(saved, 5);
    const std::vector<CellValue> next = ReadBack(second, 5);
    auto cell = [](const std::vector<CellValue> &cells, int row, int column) {
        return CellText(cells[static_cast<size_t>((row - 1) * 12 + column - 1)]);
    };
    EXPECT_EQ((QStringList{cell(first, 2, 9), cell(first, 2, 10), cell(first, 2, 11)}), (QStringList{"4.8", "kohm", "OK"}));
    EXPECT_EQ((QStringList{cell(first, 3, 9), cell(first, 3, 11)}), (QStringList{"ABC", "OK"}));
    EXPECT_EQ((QStringList{cell(first, 4, 9), cell(first, 4, 10), cell(first, 4, 11)}), (QStringList{"7", "V", "NG"}));
    EXPECT_EQ((QStringList{cell(next, 2, 9), cell(next, 2, 11), cell(next, 3, 9), cell(next, 3, 11)}),
              (QStringList{"", "", "", ""}));
    EXPECT_EQ((QStringList{cell(next, 4, 9), cell(next, 4, 10), cell(next, 4, 11)}), (QStringList{"5", "V", "OK"}));
    // The sheet's other columns are as they were loaded.
    EXPECT_EQ(cell(next, 2, 1), "R1");
    EXPECT_EQ(cell(next, 2, 12), "keep12");

    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT serial || ' ' || done || ' ' || (finished IS NOT NULL) FROM board ORDER BY id"),
              (QStringList{"SN-A/1 1 1", "SN-B 0 1"}));
}

TEST_F(BoardDialog, ABoardIsSignedOffAfterItsSaveAndNgNeedsAComment)
{
    OpenWorkbook(Make("board.xls"));
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages.first(), "No board has been saved yet: a board is signed off after Save Data or Next board.");
    EXPECT_EQ(dlg.signOffAsked, 0);

    Scan(dlg.m_ctlComponentList, "SN-NG");
    TypeEnter(IDC_ACT_VALUE, "9.9"); // R1 is NG, and V3 came NG with the workbook
    dlg.m_ctlNextBoard->click();
    ASSERT_EQ(SavedCopies().size(), 1);
    const QString report = dir.filePath(QFileInfo(SavedCopies().first()).completeBaseName() + ".pdf");
    EXPECT_TRUE(PdfText(report).contains("The board is not signed yet."));

    // Accepted with an NG and no comment: refused, and nothing is stored.
    dlg.signOffAnswers = {{"inspector", "ada", BoardDecision::Accepted, "", QDateTime::currentMSecsSinceEpoch()}};
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.signOffAsked, 1);
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_EQ(dlg.messages.last(), "The board has 2 NG results: it can be Accepted only with a comment.");
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT coalesce(signed_by, '-') FROM board"), QStringList{"-"});

    const qint64 at = QDateTime::fromString("2026-03-04T05:06:07Z", Qt::ISODate).toMSecsSinceEpoch();
    dlg.signOffAnswers = {{"inspector", "ada", BoardDecision::Accepted, "R1 replaced and measured again by hand", at}};
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.messages.size(), 2) << dlg.messages.join("|").toStdString();
    EXPECT_EQ(journal.Column("SELECT signed_by || '|' || decision || '|' || comment FROM board"),
              QStringList{"ada|Accepted|R1 replaced and measured again by hand"});
    EXPECT_EQ(journal.Column("SELECT signed_at || '|' || json_extract(signatures, '$[0].role') FROM board"),
              QStringList{QString::number(at) + "|inspector"});
    // The report beside the saved copy now says so, with the board's values as they were saved.
    const QString text = PdfText(report);
    EXPECT_TRUE(text.contains("Board: SN-NG")) << text.toStdString();
    const QString when = QDateTime::fromMSecsSinceEpoch(at).toString("yyyy-MM-dd HH:mm:ss t");
    EXPECT_TRUE(text.contains(QRegularExpression("Inspector\\s+ada\\s+Accepted\\s+R1 replaced and measured again by hand\\s+"
                                                 + QRegularExpression::escape(when))))
        << text.toStdString();
    EXPECT_FALSE(text.contains("not signed yet"));
    // Every role the board needs has signed: there is nothing more to sign.
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.signOffAsked, 2);
    EXPECT_EQ(dlg.messages.last(), "Board SN-NG has every signature it needs.");
    EXPECT_TRUE(text.contains("R1 replaced and measured again by hand")) << text.toStdString();
    EXPECT_TRUE(text.contains("9.9 kohm")) << text.toStdString();
}
TEST_F(BoardDialog, ASignedBoardIsLockedTheJournalRefusesItsChangesAndANewAttemptMeasuresItAgain)
{
    dlg.operatorAnswers = {"olga"};
    OpenWorkbook(Make("board.xls"));
    Scan(dlg.m_ctlComponentList, "SN-L");
    TypeEnter(IDC_ACT_VALUE, "4.8");
    // Values entered after the save are saved before the board is signed.
    dlg.m_ctlSaveData->click();
    dlg.m_bUnsaved = true;
    dlg.signOffAnswers = {{"inspector", "ada", BoardDecision::Rejected, "", QDateTime::currentMSecsSinceEpoch()}};
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.signOffAsked, 0);
    ASSERT_FALSE(dlg.messages.isEmpty());
    EXPECT_EQ(dlg.messages.last(), "Board SN-L has values entered after its save: Save Data first, then sign it.");
    dlg.m_bUnsaved = false;
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.signOffAsked, 1);
    ASSERT_TRUE(dlg.Boards().Current().Signed()) << dlg.messages.join("|").toStdString();
    // Saved again, the signed board's copy holds its record with the signature in the sheet Record.
    QTest::qWait(1100); // a save in the same second as the first would take its name
    dlg.m_ctlSaveData->click();
    ASSERT_EQ(SavedCopies().size(), 2);
    {
        OfficeLink link;
        link.Start();
        auto record = [&](const QString &name) {
            link.Open(dir.filePath(name));
            int rows = 0;
            const std::optional<std::vector<CellValue>> cells = link.SheetCells("Record", 5, &rows);
            link.Close();
            QStringList lines;
            for (int r = 0; cells && r < rows; ++r) {
                QStringList line;
                for (int c = 0; c < 5; ++c)
                    line << CellText((*cells)[size_t(r * 5 + c)]);
                while (!line.isEmpty() && line.last().isEmpty())
                    line.removeLast();
                lines << line.join('|');
            }
            return lines;
        };
        const QStringList first = record(SavedCopies().first());
        ASSERT_EQ(first.size(), 10) << first.join("\n").toStdString();
        EXPECT_EQ(first.mid(0, 4), (QStringList{"Serial|SN-L", "Attempt|1", "Station|" + dlg.m_run->Station(),
                                                "Operator|olga"}));
        EXPECT_TRUE(QRegularExpression("^Started\\|\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$").match(first[4]).hasMatch())
            << first[4].toStdString();
        EXPECT_EQ(first.mid(6), (QStringList{"Result|fail", "Measured|2", "Total|4", "Signature|Account|Decision|Comment|Signed"}));
        const QStringList second = record(SavedCopies().last());
        ASSERT_EQ(second.size(), 11) << second.join("\n").toStdString();
        EXPECT_TRUE(second[10].startsWith("inspector|ada|Rejected||20")) << second[10].toStdString();
        link.Quit();
    }
    const qsizetype told = dlg.messages.size();

    // The signed board's values cannot be entered again: the value is refused and nothing changes.
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "5.4");
    ASSERT_EQ(dlg.messages.size(), told + 1);
    EXPECT_EQ(dlg.messages.last(), "Board SN-L, attempt 1, is signed: its values cannot be entered again. Scan its "
                                   "serial again to measure it as a new attempt. The value 5.4 is not entered.");
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "4.8");
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT act_value FROM measurement"), QStringList{"4.8"});

    // The journal itself refuses a later result of the signed board and any change of its values,
    // and takes another signature.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locked-board");
    {
        db.setDatabaseName(JournalPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                            " measured_at, board_uuid) SELECT session_id, 99, 2, 'R1', '9', 'kohm', 'NG',"
                            " signed_at + 1, uuid FROM board"));
        EXPECT_TRUE(q.lastError().text().contains("the board is signed")) << q.lastError().text().toStdString();
        EXPECT_FALSE(q.exec("UPDATE measurement SET act_value = '5.0'"));
        // nor the identity a result is known by on the server; its sending is still marked
        EXPECT_FALSE(q.exec("UPDATE measurement SET uuid = '00000000-0000-4000-8000-000000000009'"));
        EXPECT_TRUE(q.lastError().text().contains("the board is signed")) << q.lastError().text().toStdString();
        EXPECT_TRUE(q.exec("UPDATE measurement SET synced = 1, sync_error = NULL")) << q.lastError().text().toStdString();
        EXPECT_FALSE(q.exec("UPDATE board SET finished = finished + 1"));
        EXPECT_FALSE(q.exec("UPDATE board SET lot = 'WO-2'"));
        EXPECT_FALSE(q.exec("UPDATE board SET signatures = NULL, signed_at = NULL"));
        EXPECT_FALSE(q.exec("UPDATE board SET signatures = '[]'"));
        EXPECT_TRUE(q.exec("UPDATE board SET synced = 1")) << q.lastError().text().toStdString();
        EXPECT_TRUE(q.exec("UPDATE board SET signatures = substr(signatures, 1, length(signatures) - 1)"
                           " || ',{\"role\":\"approver\"}]', signed_by = 'carl'"))
            << q.lastError().text().toStdString();
        // A result measured before the signature (one restored from a run that died) is taken.
        EXPECT_TRUE(q.exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                           " measured_at, board_uuid) SELECT session_id, 98, 2, 'R1', '4.8', 'kohm', 'OK',"
                           " signed_at - 1, uuid FROM board"))
            << q.lastError().text().toStdString();
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("locked-board");

    // Its serial again is a new attempt, asked first.
    dlg.againAnswers = {true};
    Scan(dlg.m_ctlComponentList, "SN-L");
    EXPECT_EQ(dlg.againAsked.size(), 1);
    EXPECT_EQ(dlg.Boards().Current().attempt, 2);
    EXPECT_FALSE(dlg.Boards().Current().Signed());
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "5.4");
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "5.4");
}
TEST_F(BoardDialog, TheFirstArticleRecordIsKeptWithTheWorkbookAndGoesWithEveryBoard)
{
    OpenWorkbook(Make("board.xls"));
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier); // nothing; keeps the focus in the window
    Scan(dlg.m_ctlComponentList, "SN-F1");
    const FaiRecord record{"PN-7", "Sensor board", "B", "DWG-7", "3", "12", "Acme", "LOT-9", "full", ""};
    dlg.firstArticleAnswers = {record};
    dlg.findChild<QAction *>("FirstArticleAction")->trigger();
    EXPECT_EQ(dlg.Boards().Record(), record);
    // The board being measured takes it, in the journal too.
    EXPECT_EQ(dlg.Boards().Current().fai, record);
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT part_number || '|' || part_name || '|' || part_revision || '|' || drawing_number"
                             " || '|' || drawing_revision || '|' || bom_revision || '|' || customer || '|' || lot || '|'"
                             " || fai_kind || '|' || coalesce(fai_reason, '-') FROM board"),
              QStringList{"PN-7|Sensor board|B|DWG-7|3|12|Acme|LOT-9|full|-"});
    TypeEnter(IDC_ACT_VALUE, "4.8");
    dlg.m_ctlNextBoard->click();
    ASSERT_EQ(SavedCopies().size(), 1);
    // The saved copy keeps it in its sheet FAI, and the report prints it.
    const QString text = PdfText(dir.filePath(QFileInfo(SavedCopies().first()).completeBaseName() + ".pdf"));
    for (const char *line : {"Part number: PN-7", "Part name: Sensor board", "Part revision: B", "Drawing number: DWG-7",
                             "Drawing revision: 3", "BOM revision: 12", "Customer: Acme", "Lot or work order: LOT-9",
                             "FAI: full"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    {
        OfficeLink link;
        link.Start();
        link.Open(dir.filePath(SavedCopies().first()));
        int rows = 0;
        const std::optional<std::vector<CellValue>> cells = link.SheetCells("FAI", 2, &rows);
        link.Quit();
        ASSERT_TRUE(cells.has_value());
        EXPECT_EQ(FaiOfCells(*cells, rows), record);
    }
}

TEST_F(BoardDialog, AWorkbookWithASheetFaiGivesItsRecordToEveryBoard)
{
    std::vector<SheetSpec> sheets = Components();
    // In any order and case; a revision typed as a number; rows it does not know are left alone.
    sheets.push_back(SheetSpec{"FAI", 1,
                               {{"customer", "Acme"}, {"Part number", "PN-8"}, {"Part revision", 3.0},
                                {"Notes", "ignored"}, {"FAI", "Partial"}, {"Reason for partial FAI", "C2 changed"}}});
    OpenWorkbook(Make("fai.xls", sheets));
    EXPECT_EQ(dlg.Boards().Record().partNumber, "PN-8");
    EXPECT_EQ(dlg.Boards().Record().partRevision, "3");
    EXPECT_EQ(dlg.Boards().Record().kind, "partial");
    Scan(dlg.m_ctlComponentList, "SN-F2");
    EXPECT_EQ(dlg.Boards().Current().fai.customer, "Acme");
    EXPECT_EQ(dlg.Boards().Current().fai.reason, "C2 changed");
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT part_number || fai_kind FROM board"), QStringList{"PN-8partial"});
    // The meter the board is measured with, as set, and no correction in force yet.
    EXPECT_EQ(journal.Column("SELECT instrument || '|' || coalesce(corrections, '-') FROM board"),
              QStringList{dlg.Boards().Current().instrument + "|-"});
    EXPECT_FALSE(dlg.Boards().Current().instrument.isEmpty());
}

// The same window with a fake meter on a pty pair, read with F5.
class BoardMeter : public BoardDialog {
protected:
    PtyPair ptys;
    FakeMeter meter;

    void SetUp() override
    {
        qunsetenv("KETRIN_METER_PORT");
        BoardDialog::SetUp();
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        meter.answer = [](const QByteArray &line) -> QList<QByteArray> {
            if (line != "FETC?")
                return {};
            return {"+4.70000E+03,+0,+0\n"};
        };
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 500;
        WriteMeterSettings(s);
    }
    void PressF5()
    {
        const int entered = dlg.m_meter->Entered();
        QTest::keyClick(&dlg, Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_meter->Entered() > entered || !dlg.messages.isEmpty(); }, 15000));
        ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    }
};

TEST_F(BoardMeter, TheBoardNamesTheMeterAsItAnswersItsIdentityElseItsModel)
{
    struct Case {
        const char *serial;
        std::optional<QByteArray> identity;  // none: silent to *IDN?
        QString instrument;
    };
    OpenWorkbook(Make("board.xls"));
    QStringList rows;
    for (const Case &c : {Case{"SN-M1", QByteArray("KEYSIGHT TECHNOLOGIES,E4980A,MY46100123,A.02.10"),
                               "KEYSIGHT TECHNOLOGIES E4980A, serial MY46100123, firmware A.02.10"},
                          Case{"SN-M2", std::nullopt, "generic"}}) {
        meter.identity = c.identity;
        meter.TakeLines();
        // Connect LCR: another meter may be on the line, asked who it is at its first reading.
        dlg.OnConnectLcr();
        dlg.messages.clear();
        Scan(dlg.m_ctlComponentList, c.serial);
        ASSERT_EQ(dlg.Boards().CurrentSerial(), c.serial);
        dlg.m_ctlComponentList->setFocus();
        PressF5();
        PressF5();
        EXPECT_EQ(meter.Queries("*IDN?"), 1) << c.serial;
        EXPECT_EQ(dlg.m_table.Row(0).result, "OK") << c.serial;
        EXPECT_EQ(dlg.Boards().Current().instrument, c.instrument) << c.serial;
        dlg.m_ctlNextBoard->click();
        rows << QString(c.serial) + "|" + c.instrument;
    }
    JournalFile journal(JournalPath());
    EXPECT_EQ(journal.Column("SELECT serial || '|' || instrument FROM board ORDER BY started"), rows);
    // Each board's report names its instrument in its header.
    const QStringList copies = SavedCopies();
    ASSERT_EQ(copies.size(), 2);
    QString reports;
    for (const QString &copy : copies)
        reports += PdfText(dir.filePath(QFileInfo(copy).completeBaseName() + ".pdf"));
    EXPECT_TRUE(reports.contains("Instrument: KEYSIGHT TECHNOLOGIES E4980A, serial MY46100123, firmware A.02.10"))
        << reports.toStdString();
    EXPECT_TRUE(reports.contains("Instrument: generic")) << reports.toStdString();
}

TEST(FirstArticleDialog, APartialInspectionNeedsItsReason)
{
    CFirstArticleDlg dialog(FaiRecord{"PN-1", "", "", "", "", "", "", "", "partial", ""});
    EXPECT_EQ(dialog.findChild<QLineEdit *>("FaiPartnumber")->text(), "PN-1");
    auto *kind = dialog.findChild<QComboBox *>("FaiKind");
    EXPECT_EQ(kind->currentData().toString(), "partial");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QLabel *>("FaiProblem")->text(), "A partial FAI needs its reason.");
    dialog.findChild<QLineEdit *>("FaiReasonforpartialFAI")->setText(" only R7 changed ");
    dialog.findChild<QLineEdit *>("FaiLotorworkorder")->setText("WO-3");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Record().reason, "only R7 changed");
    EXPECT_EQ(dialog.Record().lot, "WO-3");
}
}  // namespace
