#include <QItemSelectionModel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <clocale>
#include <cstdio>

#include "dialogsession.h"
#include "journal/journal.h"
#include "res/resource.h"

namespace {
using Measurement = DialogSession;

TEST_F(Measurement, LookUpTypeAValueAndEnterRecordsTheVerdictEverywhere)
{
    const QString path = Make("measure.xls");
    OpenWorkbook(path);

    TypeEnter(IDC_LOCATION, "V3");
    ASSERT_EQ(dlg.m_nCurRow, 2);
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    EXPECT_EQ(dlg.m_ctlActValue->selectedText(), "old");

    const int drawn = dlg.m_nMapDrawings;
    TypeEnter(IDC_ACT_VALUE, " 5");
    const ComponentRow &row = dlg.m_table.Row(2);
    EXPECT_EQ(row.actValue, " 5");
    EXPECT_EQ(row.actUnit, "V");
    EXPECT_EQ(row.result, "OK");
    EXPECT_EQ(dlg.m_strResult, "OK");
    EXPECT_EQ(Edit(IDC_RESULT)->text(), "OK");
    EXPECT_EQ(Item(2, 9), " 5");
    EXPECT_EQ(Item(2, 10), "V");
    EXPECT_EQ(Item(2, 11), "OK");
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);
    EXPECT_EQ(dlg.m_ctlComponentList->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(dlg.m_nMapDrawings, drawn); // the map waits for the next move
    EXPECT_TRUE(dlg.errors.isEmpty());
}

TEST_F(Measurement, TheUnitRuleAndTextJudgementThroughTheFields)
{
    OpenWorkbook(Make("units.xls"));
    // R1 (kohm, 4.5 .. 5.5): the unit field left empty records the row's unit, and stays empty
    TypeEnter(IDC_ACT_VALUE, "4.7k");
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(0).actUnit, "kohm");
    EXPECT_EQ(Edit(IDC_ACT_UNIT)->text(), "");
    // a typed unit is recorded and takes no part in the judgement
    TypeEnter(IDC_ACT_UNIT, "ohm");
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    TypeEnter(IDC_ACT_VALUE, "4700");
    EXPECT_EQ(dlg.m_table.Row(0).result, "NG");
    EXPECT_EQ(dlg.m_table.Row(0).actUnit, "ohm");
    EXPECT_EQ(Item(0, 10), "ohm");
    // C2 has no unit: text comparison with the standard value
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_UNIT, "");
    TypeEnter(IDC_ACT_VALUE, "abc");
    EXPECT_EQ(dlg.m_table.Row(1).result, "NG");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
}

TEST_F(Measurement, EnterInTheUnitFieldAloneWritesNothingToTheSheet)
{
    const QString path = Make("unitonly.xls");
    OpenWorkbook(path);
    TypeEnter(IDC_ACT_UNIT, "mV");
    EXPECT_EQ(dlg.m_table.Row(0).actUnit, "mV");
    EXPECT_EQ(Item(0, 10), "mV");
    EXPECT_TRUE(dlg.m_writes.empty());
    EXPECT_FALSE(dlg.m_bUnsaved);
    dlg.m_ctlSaveData->click();
    const QStringList saved = Saved("unitonly", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), 2);
    EXPECT_EQ(At(cells, 2, 10), CellValue());
}

TEST_F(Measurement, SavedWorkbookHoldsTheJudgedCellsAndEverythingElseUnchanged)
{
    const QString path = Make("board.xls");
    const std::vector<CellValue> before = ReadBack(path, 5);
    OpenWorkbook(path);
    TypeEnter(IDC_ACT_VALUE, "5.5"); // R1: NG at the limit
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABC");
    TypeEnter(IDC_LOCATION, "V3");
    TypeEnter(IDC_ACT_VALUE, "7");   // judged twice: the last entry wins
    TypeEnter(IDC_ACT_VALUE, "5.1");
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);

    const QStringList saved = Saved("board", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> after = ReadBack(dir.filePath(saved.first()), 5);
    const QStringList expected[] = {{"5.5", "kohm", "NG"}, {"ABC", "", "OK"}, {"5.1", "V", "OK"}};
    for (int r = 2; r <= 4; ++r) {
        for (int c = 9; c <= 11; ++c) {
            const QString want = expected[r - 2][c - 9];
            EXPECT_EQ(At(after, r, c), want.isEmpty() ? CellValue() : CellValue::Text(want)) << r << "," << c;
        }
    }
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 12; ++c) {
            if (!(r >= 2 && r <= 4 && c >= 9 && c <= 11)) {
                EXPECT_EQ(At(after, r, c), At(before, r, c)) << r << "," << c;
            }
        }
    }
}

// A comma locale, made for the test with localedef into a folder of its own, set for the whole
// process as the environment would set it; the C locale again afterwards.
class CommaLocale {
public:
    CommaLocale()
    {
        const QString target = m_dir.filePath("de_DE.UTF-8");
        if (QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", target}) > 1 || !QFileInfo::exists(target))
            return;
        m_oldLocpath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (m_oldLocpath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", m_oldLocpath);
    }
    bool Ok() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldLocpath;
    bool m_ok = false;
};

// Limits stored as numbers read with the point under a comma locale too: 4.2 within 4.5 .. 5.5
// is NG and 5.2 OK, in the table, the journal and the saved workbook.
TEST_F(Measurement, NumbersReadWithThePointWhateverTheLocale)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << "no comma locale could be made";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 4.5);
    ASSERT_STREQ(probe, "4,500000"); // the locale is in force for the C library

    const QString path = Make("comma.xlsx", {SheetSpec{"Parts", 1,
                                                       {ComponentHeader(),
                                                        {"R4", 1.5, 2.5, "", 5.0, 4.5, 5.5, "kohm"},
                                                        {"R5", 3.5, 4.5, "", 5.0, 4.5, 5.5, "kohm"}}}});
    OpenWorkbook(path);
    EXPECT_EQ(dlg.m_table.Row(0).minValue, "4.500000");
    EXPECT_EQ(dlg.m_table.Row(0).maxValue, "5.500000");
    EXPECT_EQ(dlg.m_table.Row(0).x, "1.500000");
    TypeEnter(IDC_ACT_VALUE, "4.2");
    EXPECT_EQ(dlg.m_table.Row(0).result, "NG");
    TypeEnter(IDC_LOCATION, "R5");
    TypeEnter(IDC_ACT_VALUE, "5.2");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    ASSERT_FALSE(dlg.m_strSavedName.isEmpty());
    const auto cells = ReadBack(dlg.m_strSavedName, 3);
    EXPECT_EQ(At(cells, 2, 11), CellValue::Text("NG"));
    EXPECT_EQ(At(cells, 3, 11), CellValue::Text("OK"));
    EXPECT_EQ(At(cells, 2, 6), CellValue::Number(4.5));

    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "comma-journal");
    db.setDatabaseName(dlg.m_journal->FilePath());
    ASSERT_TRUE(db.open());
    QStringList verdicts;
    {
        QSqlQuery q(db);
        q.prepare("SELECT verdict FROM measurement WHERE session_id = (SELECT id FROM session WHERE uuid = ?) ORDER BY seq");
        q.addBindValue(dlg.m_journal->SessionUuid());
        ASSERT_TRUE(q.exec());
        while (q.next())
            verdicts << q.value(0).toString();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("comma-journal");
    EXPECT_EQ(verdicts, (QStringList{"NG", "OK"}));
}
}
