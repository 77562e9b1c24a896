/*
 * Tests how the dialog moves data between its table, its member variables and its controls.
 * FillRows loads rows into the dialog, ShowRow copies the row at m_nCurRow to the eight text
 * fields, and UpdateData moves texts and zoom from controls to members (true) or back (false).
 * Tests that look at keyboard focus show the window first; the others work on a hidden dialog.
 */
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "res/resource.h"
#include "testdlg.h"

namespace {
// The cast is unchecked, so id must belong to a line edit.
QString Text(CInspectionDlg &dlg, int id) { return static_cast<QLineEdit *>(dlg.GetDlgItem(id))->text(); }
void Type(CInspectionDlg &dlg, int id, const QString &text) { static_cast<QLineEdit *>(dlg.GetDlgItem(id))->setText(text); }

// Texts stand in sheet column order: index 4 is the standard value, index 8 the measured one and
// index 10 the result.
const std::vector<std::vector<QString>> kRows = {
    {"R1", "10", "20", "r", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"},
    {"C7", "-5", "3", "", "100", "90", "110", "nF", "", "", ""},
    {"R1", "1", "1", "", "1", "0", "2", "ohm", "", "", ""},
    {" R2", "0", "0", "", "ABC", "", "", "", "", "", ""},
};

class DialogTable : public ::testing::Test {
protected:
    TestDlg dlg;
    void Show()
    {
        ASSERT_TRUE(ShowActive(dlg));
    }
    // Gives -1 both when nothing is selected and when several rows are, so a comparison with a row
    // also proves that the selection is single.
    int SelectedItem() const
    {
        const QModelIndexList rows = dlg.m_ctlComponentList->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
};

TEST_F(DialogTable, ShowRowBeforeAnyLoadShowsEightEmptyTexts)
{
    // The fields are filled beforehand; otherwise empty texts would not prove that ShowRow wrote
    // them.
    for (int id : {IDC_LOCATION, IDC_STD_VALUE, IDC_MIN, IDC_MAX, IDC_UNIT, IDC_ACT_UNIT, IDC_ACT_VALUE, IDC_RESULT})
        Type(dlg, id, "typed");
    dlg.ShowRow();
    for (int id : {IDC_LOCATION, IDC_STD_VALUE, IDC_MIN, IDC_MAX, IDC_UNIT, IDC_ACT_UNIT, IDC_ACT_VALUE, IDC_RESULT})
        EXPECT_EQ(Text(dlg, id), "") << id;
}

TEST_F(DialogTable, ShowRowCopiesTheCurrentRowIntoTheEightFields)
{
    FillRows(dlg, kRows);
    dlg.m_nCurRow = 0;
    dlg.ShowRow();
    EXPECT_EQ(Text(dlg, IDC_LOCATION), "R1");
    EXPECT_EQ(Text(dlg, IDC_STD_VALUE), "4.7");
    EXPECT_EQ(Text(dlg, IDC_MIN), "4.5");
    EXPECT_EQ(Text(dlg, IDC_MAX), "5.5");
    EXPECT_EQ(Text(dlg, IDC_UNIT), "kohm");
    EXPECT_EQ(Text(dlg, IDC_ACT_UNIT), "kohm");
    EXPECT_EQ(Text(dlg, IDC_ACT_VALUE), "4.8");
    EXPECT_EQ(Text(dlg, IDC_RESULT), "OK");
    // ShowRow has to update the member as well as the control.
    EXPECT_EQ(dlg.m_strStdValue, "4.7");
}

TEST_F(DialogTable, UpdateDataMovesAllEightTextsAndTheZoomBothWays)
{
    FillRows(dlg, kRows);
    // The trailing space checks that the text is moved untrimmed.
    Type(dlg, IDC_LOCATION, "C7 ");
    Type(dlg, IDC_ACT_VALUE, "99");
    dlg.m_ctlZoom->setValue(8);
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_strLocation, "C7 ");
    EXPECT_EQ(dlg.m_strActValue, "99");
    // No unit was typed, so this text comes from row 0, which FillRows has already displayed.
    EXPECT_EQ(dlg.m_strUnit, "kohm");
    EXPECT_EQ(dlg.m_nZoom, 8);

    dlg.m_nZoom = 2;
    dlg.m_strResult = "NG";
    dlg.UpdateData(false);
    EXPECT_EQ(dlg.m_ctlZoom->value(), 2);
    EXPECT_EQ(Text(dlg, IDC_RESULT), "NG");
    EXPECT_EQ(Text(dlg, IDC_LOCATION), "C7 "); // the member still holds what was typed

    // a typed location lasts until the next ShowRow
    dlg.ShowRow();
    EXPECT_EQ(Text(dlg, IDC_LOCATION), "R1");
}

TEST_F(DialogTable, SelectListRowSelectsAndFocusesTheCurrentItem)
{
    // Qt reports a focus widget only while a window of the application is active, so the dialog
    // must be shown first.
    Show();
    FillRows(dlg, kRows);
    dlg.m_nCurRow = 2;
    dlg.SelectListRow();
    EXPECT_EQ(SelectedItem(), 2);
    EXPECT_EQ(dlg.m_ctlComponentList->currentIndex().row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);
    dlg.m_nCurRow = 0;
    dlg.SelectListRow();
    EXPECT_EQ(SelectedItem(), 0); // single selection: the other item lost it
}

TEST_F(DialogTable, FocusActValueSelectsTheWholeText)
{
    Show();
    FillRows(dlg, kRows);
    Type(dlg, IDC_ACT_VALUE, "12.5");
    dlg.FocusActValue();
    auto *edit = static_cast<QLineEdit *>(dlg.GetDlgItem(IDC_ACT_VALUE));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), "12.5");
    // With the whole text selected, the key replaces "12.5" rather than adding to it.
    QTest::keyClicks(edit, "3");
    EXPECT_EQ(edit->text(), "3"); // typing overwrites
}

TEST_F(DialogTable, EmptyRowsEmptiesTableAndListButKeepsTheCounters)
{
    FillRows(dlg, kRows);
    dlg.m_nCurRow = 3;
    dlg.EmptyRows();
    EXPECT_EQ(dlg.m_listModel->rowCount(), 0);
    // The count is one more than the four rows loaded, and emptying the rows must leave it alone.
    EXPECT_EQ(dlg.m_nRowCount, 5);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    for (int i = 0; i < 4; ++i)
        for (int c = 1; c <= 11; ++c)
            EXPECT_TRUE(dlg.m_table.Row(i).Field(c).isEmpty());
    // The current row is still 3, but its fields are now blank, so the display follows.
    dlg.ShowRow();
    EXPECT_EQ(Text(dlg, IDC_LOCATION), "");
    dlg.EmptyRows(); // again, on an empty list
    EXPECT_EQ(dlg.m_listModel->rowCount(), 0);
}

TEST_F(DialogTable, AFullTableShowsItsLastItem)
{
    // Rows of a single text are enough here; the last one is renamed to tell it from the rest.
    std::vector<std::vector<QString>> rows(kMaxRows, std::vector<QString>{"L"});
    rows.back()[0] = "LAST";
    FillRows(dlg, rows);
    EXPECT_EQ(dlg.m_listModel->rowCount(), 5002);
    EXPECT_EQ(dlg.m_listModel->ItemText(5001, 0), "5002");
    EXPECT_EQ(dlg.m_listModel->ItemText(5001, 1), "LAST");
}
}
