/*
 * Drives the dialog through its edit fields and checks that a typed value ends up the same in the
 * component table, the list, the journal and the workbook saved to disk. A test builds a workbook
 * with Make, opens it, types with TypeEnter and then reads the state of dlg; tests that save click
 * m_ctlSaveData and read the file back with ReadBack. Entering the value is the step that judges
 * and records, so the location and the unit have to be entered before it. Table and list rows
 * count from 0 while sheet rows count from 1 below a header, so table row i is sheet row i + 2.
 */
#include <QItemSelectionModel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <clocale>
#include <cstdio>

#include "../journal/journaltest.h"
#include "dialogsession.h"
#include "journal/journal.h"
#include "res/resource.h"

namespace {
using Measurement = DialogSession;

TEST_F(Measurement, LookUpTypeAValueAndEnterRecordsTheVerdictEverywhere)
{
    const QString path = Make("measure.xls");
    OpenWorkbook(path);

    // V3 is the third component, so the lookup makes row 2 current. It also leaves the old value
    // selected, which lets the next typing replace it instead of adding to it.
    TypeEnter(IDC_LOCATION, "V3");
    ASSERT_EQ(dlg.m_nCurRow, 2);
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    EXPECT_EQ(dlg.m_ctlActValue->selectedText(), "old");

    // Taken after the lookup has done its drawing and compared before Settle(), so a redraw caused
    // by recording the value itself would show as a difference.
    const int drawn = dlg.m_nMapDrawings;
    TypeEnter(IDC_ACT_VALUE, " 5", false);
    EXPECT_EQ(dlg.m_nMapDrawings, drawn); // the map waits for the next move
    Settle();
    const ComponentRow &row = dlg.m_table.Row(2);
    // The leading blank stays in the record although the value is judged as a number: what is kept
    // is the text as typed.
    EXPECT_EQ(row.actValue, " 5");
    EXPECT_EQ(row.actUnit, "V");
    EXPECT_EQ(row.result, "OK");
    EXPECT_EQ(dlg.m_strResult, "OK");
    EXPECT_EQ(Edit(IDC_RESULT)->text(), "OK");
    EXPECT_EQ(Item(2, 9), " 5");
    EXPECT_EQ(Item(2, 10), "V");
    EXPECT_EQ(Item(2, 11), "OK");
    // Recording hands the focus to the list but does not advance: row 2 stays selected until the
    // next lookup.
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);
    EXPECT_EQ(dlg.m_ctlComponentList->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_TRUE(dlg.errors.isEmpty());
}

TEST_F(Measurement, TheUnitRuleThroughTheFields)
{
    OpenWorkbook(Make("units.xls"));
    // R1 (kohm, 4.5 .. 5.5): the unit field left empty records the row's unit, and stays empty
    TypeEnter(IDC_ACT_VALUE, "4.7");
    // 4.7 lies strictly between 4.5 and 5.5.
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(0).actUnit, "kohm");
    EXPECT_EQ(Edit(IDC_ACT_UNIT)->text(), "");
    // a typed unit is recorded as typed and moves on to the value field
    TypeEnter(IDC_ACT_UNIT, "ohm");
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    // 4700 ohm is 4.7 kohm. Only the recorded unit is checked here, which must stay as typed and
    // not turn into the row's kohm; the verdict after conversion is checked in the table of typed
    // cases below.
    TypeEnter(IDC_ACT_VALUE, "4700");
    EXPECT_EQ(dlg.m_table.Row(0).actUnit, "ohm");
    EXPECT_EQ(Item(0, 10), "ohm");
}

// A unit without a value shows in the table and the list but queues no cell write and does not
// mark the workbook as unsaved.
TEST_F(Measurement, EnterInTheUnitFieldAloneWritesNothingToTheSheet)
{
    const QString path = Make("unitonly.xls");
    OpenWorkbook(path);
    TypeEnter(IDC_ACT_UNIT, "mV");
    EXPECT_EQ(dlg.m_table.Row(0).actUnit, "mV");
    EXPECT_EQ(Item(0, 10), "mV");
    EXPECT_TRUE(dlg.m_run->m_writes.empty());
    EXPECT_FALSE(dlg.m_bUnsaved);
    // Saving with nothing unsaved still produces one file. Row 0 is sheet row 2, and its unit cell
    // in column 10 must come out empty although the list shows mV.
    dlg.m_ctlSaveData->click();
    const QStringList saved = Saved("unitonly", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), 2);
    EXPECT_EQ(At(cells, 2, 10), CellValue());
}

TEST_F(Measurement, SavedWorkbookHoldsTheJudgedCellsAndEverythingElseUnchanged)
{
    const QString path = Make("board.xls");
    // Read before the dialog opens the file, as the baseline for the cells that must not change.
    const std::vector<CellValue> before = ReadBack(path, 5);
    OpenWorkbook(path);
    TypeEnter(IDC_ACT_VALUE, "5.5"); // R1: NG at the limit
    TypeEnter(IDC_LOCATION, "C2");
    // Text can be judged OK here because the row of C2 has no unit, so the value is compared as
    // text and not as a number.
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
    // One entry for each of the sheet rows 2 to 4, holding columns 9 to 11: value, unit, verdict.
    // An empty string stands for an empty cell, not for a cell with empty text.
    const QStringList expected[] = {{"5.5", "kohm", "NG"}, {"ABC", "", "OK"}, {"5.1", "V", "OK"}};
    for (int r = 2; r <= 4; ++r) {
        for (int c = 9; c <= 11; ++c) {
            const QString want = expected[r - 2][c - 9];
            EXPECT_EQ(At(after, r, c), want.isEmpty() ? CellValue() : CellValue::Text(want)) << r << "," << c;
        }
    }
    // The range goes one row below the judged rows and one column past the verdict, so a write
    // that lands next to its target is noticed as well.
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
        // localedef exits with 1 when it wrote the locale but had warnings, so only higher codes
        // count as failure here. If the program cannot be started, execute returns -2, which
        // passes the comparison; the missing target then ends the constructor with m_ok still
        // false.
        if (QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", target}) > 1 || !QFileInfo::exists(target))
            return;
        // qgetenv returns a null array for a variable that is not set and an empty one for a
        // variable set to nothing, and isNull can tell the two apart.
        m_oldLocpath = qgetenv("LOCPATH");
        m_oldLcAll = qgetenv("LC_ALL");
        // The C library searches this folder for locales, so it must be set before setlocale
        // below. It names the parent folder, not the folder of the locale itself.
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        // the office started from here runs in it too
        qputenv("LC_ALL", "de_DE.UTF-8");
        // The environment reaches only child processes and later setlocale calls; this call
        // switches the running process. It returns null when the locale cannot be loaded.
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (m_oldLcAll.isNull())
            qunsetenv("LC_ALL");
        else
            qputenv("LC_ALL", m_oldLcAll);
        if (m_oldLocpath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", m_oldLocpath);
    }
    // The constructor reports failure only through this, so a test must check it before relying on
    // the comma.
    bool Ok() const { return m_ok; }

private:
    // Members are destroyed after the destructor's body, so the locale's files stay on disk until
    // the C locale is back.
    QTemporaryDir m_dir;
    QByteArray m_oldLocpath;
    QByteArray m_oldLcAll;
    bool m_ok = false;
};

// Limits stored as numbers read with the point under a comma locale too: 4.2 within 4.5 .. 5.5
// is NG and 5.2 OK, in the table, the journal and the saved workbook.
TEST_F(Measurement, NumbersReadWithThePointWhateverTheLocale)
{
    // Created first, so the workbook is made, opened, judged and saved under the comma. As a local
    // object it is also undone when an ASSERT leaves the test early.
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
    // A number cell reaches the table as text with six decimals. The same 4.5 printed by snprintf
    // above gives a comma, so this text must be made without the C locale.
    EXPECT_EQ(dlg.m_table.Row(0).minValue, "4.500000");
    EXPECT_EQ(dlg.m_table.Row(0).maxValue, "5.500000");
    EXPECT_EQ(dlg.m_table.Row(0).x, "1.500000");
    // Limits read only up to the separator would be 4 and 5 and would turn both verdicts round:
    // 4.2 would be OK and 5.2 NG.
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
    // The limit must still be a number cell after saving, not the text shown in the table.
    EXPECT_EQ(At(cells, 2, 6), CellValue::Number(4.5));

    // A connection name of its own keeps this reader apart from other connections in the process;
    // adding a database under a name in use would replace that one.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "comma-journal");
    db.setDatabaseName(dlg.m_journal->FilePath());
    ASSERT_TRUE(db.open());
    QStringList verdicts;
    {
        // The query lives in its own block because it must be gone before its connection is
        // removed.
        QSqlQuery q(db);
        q.prepare("SELECT verdict FROM measurement WHERE session_id = (SELECT id FROM session WHERE uuid = ?) ORDER BY seq");
        q.addBindValue(dlg.m_journal->SessionUuid());
        ASSERT_TRUE(q.exec());
        while (q.next())
            verdicts << q.value(0).toString();
    }
    db.close();
    // Drops the last reference held here; removeDatabase warns when a connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("comma-journal");
    EXPECT_EQ(verdicts, (QStringList{"NG", "OK"}));
}
}

namespace {

// The real dialog with its journal: what a typed value records, or that it records nothing.
class TypedValue : public DialogSession {
protected:
    QString journalDir;
    void SetUp() override
    {
        journalDir = dir.filePath("journal");
        // Set before the base SetUp, so the folder is already known when the dialog is brought up.
        dlg.SetJournalFolder(journalDir);
        DialogSession::SetUp();
    }
    // The journal's entries for a sheet row: "value|unit|verdict".
    QStringList Journalled(int sheetRow) const
    {
        // In SQL, joining with a NULL gives NULL, so a missing unit has to be stored as empty text
        // for an entry to read "ABC||OK". Ordering by id would show a value recorded twice as two
        // entries.
        return JournalFile(journalDir + "/journal.db")
            .Column(QStringLiteral("SELECT act_value || '|' || act_unit || '|' || verdict FROM measurement"
                                   " WHERE sheet_row = %1 ORDER BY id")
                        .arg(sheetRow));
    }
};

// The unit recorded: the one typed, else the row's.
QString Recorded(const QString &unitField, const char *rowUnit)
{
    // Only a truly empty field falls back to the row's unit. A unit with blanks around it, such as
    // " kohm ", is recorded with its blanks.
    return unitField.isEmpty() ? QString::fromUtf8(rowUnit) : unitField;
}

struct TypedCase {
    const char *value;    // typed into the value field
    const char *unitField; // typed into the unit field; "" leaves it empty
    const char *rowUnit;
    const char *std, *min, *max;
    const char *verdict;  // "OK" or "NG"; nullptr: refused
    // Refused: texts the message must hold (what was typed, or both units).
    std::vector<const char *> told = {};
};

// The first pass types each case on its own row and checks the dialog and the journal; the second
// saves once and checks the same rows in the file.
TEST_F(TypedValue, AValueIsJudgedAsMeantOrRefusedWithNothingRecorded)
{
    // Worked through: 10 nF is 0.01 uF, below 8, so NG, while 10000 nF is 10 uF and OK. The limits
    // themselves are outside: 3760 pF is exactly 3.76 nF and NG. V is accepted on a V row because
    // the units are equal, but mV is refused there. An empty value on a row with a unit is refused
    // although 0 would lie between -1 and 1.
    const TypedCase cases[] = {
        // a unit of the same quantity is converted exactly into the row's
        {"10", "nF", "uF", "10", "8", "12", "NG"},
        {"10000", "nF", "uF", "10", "8", "12", "OK"},
        {"0.0081", "mF", "uF", "10", "8", "12", "OK"},
        {"4700", "ohm", "kohm", "4.7", "4.5", "5.5", "OK"},
        {"4.7", "K\u03A9", "kohm", "4.7", "4.5", "5.5", "OK"},
        {"3760", "pF", "nF", "4.7", "3.76", "5.64", "NG"},  // exactly the lower limit
        {"3761", "pF", "nF", "4.7", "3.76", "5.64", "OK"},
        {"4.7", " kohm ", "kohm", "4.7", "4.5", "5.5", "OK"},
        // the row's own unit, or none typed, as it always was
        {"5", "V", "V", "5", "4", "6", "OK"},
        {" 5 ", "", "V", "5", "4", "6", "OK"},
        {"+4.7e0", "", "kohm", "4.7", "4.5", "5.5", "OK"},
        {"5.5", "", "kohm", "4.7", "4.5", "5.5", "NG"},
        {"-0.01", "", "ohm", "0", "-0.5", "0.5", "OK"},
        // a unit that cannot be converted: both units named
        {"4.7", "uF", "kohm", "4.7", "4.5", "5.5", nullptr, {"\"uF\"", "\"kohm\"", "capacitance", "resistance"}},
        {"4.7", "V", "kohm", "4.7", "4.5", "5.5", nullptr, {"\"V\"", "\"kohm\""}},
        {"5", "mV", "V", "5", "4", "6", nullptr, {"\"mV\"", "\"V\""}},
        // not a whole decimal number on a row with a unit
        {"95abc", "", "nF", "100", "80", "120", nullptr, {"\"95abc\""}},
        {"5,9", "", "nF", "4.7", "3.76", "5.64", nullptr, {"\"5,9\"", "point"}},
        {"abc", "", "V", "0", "-0.5", "0.5", nullptr, {"\"abc\""}},
        {"--5", "", "V", "5", "4", "6", nullptr, {"\"--5\""}},
        {"0x10", "", "V", "16", "4", "20", nullptr, {"\"0x10\""}},
        {"inf", "", "V", "5", "4", "6", nullptr, {"\"inf\""}},
        {"nan", "", "V", "5", "4", "6", nullptr, {"\"nan\""}},
        {"1e999", "", "V", "5", "-1e999", "1e999", nullptr, {"\"1e999\""}},
        {"4.7k", "", "kohm", "4.7", "4.5", "5.5", nullptr, {"\"4.7k\""}},
        {"1e308", "F", "pF", "1", "0", "1e999", nullptr, {"\"1e308\""}},
        {"", "", "V", "0", "-1", "1", nullptr, {"NG"}},
        // the operator's mark for a part that cannot be measured
        {"NG", "", "kohm", "4.7", "4.5", "5.5", "NG"},
        {"ng", "nF", "uF", "10", "8", "12", "NG"},
        // a row without a unit compares the text, exactly
        {"ABC", "", "", "ABC", "", "", "OK"},
        {"abc", "", "", "ABC", "", "", "NG"},
        {"95abc", "", "", "95", "90", "100", "NG"},
        {"", "", "", "ABC", "-1", "1", "OK"},
    };
    const int n = static_cast<int>(std::size(cases));
    std::vector<QVariant> header = ComponentHeader();
    std::vector<std::vector<QVariant>> rows = {header};
    for (int i = 0; i < n; ++i) {
        const TypedCase &c = cases[i];
        // "prior" fills the actual value and the two cells after it stay empty, so a refused entry
        // can be told from one that was written. Case i is found by its location P<i>.
        rows.push_back({QStringLiteral("P%1").arg(i), -10.0 * (i + 1), 10.0, "", c.std, c.min, c.max,
                        QString::fromUtf8(c.rowUnit), "prior", QVariant(), QVariant()});
    }
    const QString path = Make("typed.xls", {SheetSpec{"Parts", 1, rows}});
    OpenWorkbook(path);

    for (int i = 0; i < n; ++i) {
        const TypedCase &c = cases[i];
        const QString value = QString::fromUtf8(c.value);
        const QString unitField = QString::fromUtf8(c.unitField);
        const std::string what = "case " + std::to_string(i) + ": '" + c.value + "' '" + c.unitField + "' on a '" +
                                 c.rowUnit + "' row";
        // The lookup must also leave the unit field empty, since cases without a unit expect the
        // row's own and not the one typed for the case before.
        TypeEnter(IDC_LOCATION, QStringLiteral("P%1").arg(i));
        ASSERT_EQ(dlg.m_nCurRow, i) << what;
        if (!unitField.isEmpty())
            TypeEnter(IDC_ACT_UNIT, unitField);
        // Counted after the lookup and the unit, so only what the value entry adds is measured:
        // one tone and no message when accepted, one message and no tone when refused.
        const qsizetype messages = dlg.messages.size();
        const size_t tones = dlg.tones.size();
        TypeEnter(IDC_ACT_VALUE, value);
        const ComponentRow &row = dlg.m_table.Row(i);
        if (c.verdict) {
            // value() gives an empty string when there is no such message, so the text can be
            // built even when nothing was added.
            EXPECT_EQ(dlg.messages.size(), messages) << what << ": " << dlg.messages.value(messages).toStdString();
            EXPECT_EQ(row.result, c.verdict) << what;
            EXPECT_EQ(row.actValue, value) << what;
            EXPECT_EQ(Item(i, 11), c.verdict) << what;
            EXPECT_EQ(dlg.tones.size(), tones + 1) << what;
            EXPECT_EQ(Journalled(i + 2),
                      QStringList{value + "|" + Recorded(unitField, c.rowUnit) + "|" + c.verdict})
                << what;
        } else {
            // An ASSERT, because last() below needs a list that is not empty.
            ASSERT_EQ(dlg.messages.size(), messages + 1) << what;
            for (const char *part : c.told)
                EXPECT_TRUE(dlg.messages.last().contains(QString::fromUtf8(part)))
                    << what << ": " << dlg.messages.last().toStdString();
            EXPECT_EQ(row.actValue, "prior") << what;
            EXPECT_EQ(row.result, "") << what;
            EXPECT_EQ(Item(i, 9), "prior") << what;
            EXPECT_EQ(dlg.m_strResult, "") << what;
            EXPECT_EQ(dlg.tones.size(), tones) << what;
            EXPECT_EQ(Journalled(i + 2), QStringList()) << what;
            EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue) << what; // to type it again
        }
    }

    // What the office saved: the cells as typed, or untouched.
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    const QStringList saved = Saved("typed", ".xls");
    ASSERT_EQ(saved.size(), 1);
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), n + 1);
    // An empty text is expected back as an empty cell.
    const auto text = [](const QString &t) { return t.isEmpty() ? CellValue() : CellValue::Text(t); };
    for (int i = 0; i < n; ++i) {
        const TypedCase &c = cases[i];
        const int r = i + 2;
        const std::string what = "case " + std::to_string(i) + ": '" + c.value + "'";
        if (c.verdict) {
            EXPECT_EQ(At(cells, r, 9), text(QString::fromUtf8(c.value))) << what;
            EXPECT_EQ(At(cells, r, 10), text(Recorded(QString::fromUtf8(c.unitField), c.rowUnit)))
                << what;
            EXPECT_EQ(At(cells, r, 11), CellValue::Text(c.verdict)) << what;
        } else {
            EXPECT_EQ(At(cells, r, 9), CellValue::Text("prior")) << what;
            // Empty even for cases that typed a unit such as uF: a unit entered before a refused
            // value does not reach the file.
            EXPECT_EQ(At(cells, r, 10), CellValue()) << what;
            EXPECT_EQ(At(cells, r, 11), CellValue()) << what;
        }
    }
}
}
