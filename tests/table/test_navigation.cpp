/*
 * Tests the ways of changing the current row: mouse clicks, arrow keys, looking up a location, and
 * the Enter key that triggers the lookup. The dialog under test collects its messages in a list
 * and counts map drawings, so the tests can tell a refresh from no reaction. Enter handling rests
 * on a counter that advances on key-down and key-up, with the focused field's action running when
 * the count becomes odd. That makes one run per ordinary press, and the later tests shift or wrap
 * the counter to check the rule.
 */
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "res/resource.h"
#include "testdlg.h"

namespace {
// R1 occurs twice, in rows 0 and 2, so that a lookup has to choose between them.
const std::vector<std::vector<QString>> kRows = {
    {"R1", "10", "20", "", "4.7", "4.5", "5.5", "kohm"},
    {"C7", "-5", "3", "", "100", "90", "110", "nF"},
    {"R1", "1", "1", "", "1", "0", "2", "ohm"},
    {"Q3", "2", "2", "", "", "", "", ""},
};

class Navigation : public ::testing::Test {
protected:
    TestDlg dlg;
    // The window is shown and activated before each test, since focus checks and key handling
    // depend on it.
    void SetUp() override
    {
        ASSERT_TRUE(ShowActive(dlg));
    }
    QLineEdit *Edit(int id) { return static_cast<QLineEdit *>(dlg.GetDlgItem(id)); }
    int Selected() const
    {
        const QModelIndexList rows = dlg.m_ctlComponentList->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    void Key(int key)
    {
        // A handled arrow key leaves the focus in the measured value field, so it is returned to
        // the list before the next key.
        dlg.m_ctlComponentList->setFocus();
        QTest::keyClick(dlg.m_ctlComponentList, Qt::Key(key));
    }
    void ClickItem(int item)
    {
        QTableView *list = dlg.m_ctlComponentList;
        // The rectangle is in viewport coordinates, which is why the click goes to the viewport
        // and not to the table view. Column 1 holds the location.
        const QRect r = list->visualRect(list->model()->index(item, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
};

TEST_F(Navigation, ClickMakesTheClickedRowCurrent)
{
    FillRows(dlg, kRows);
    // Later compared with "greater than", so the test asks for a redraw without fixing how many
    // there are.
    const int drawn = dlg.m_nMapDrawings;
    ClickItem(1);
    EXPECT_EQ(dlg.m_nCurRow, 1);
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "C7");
    EXPECT_EQ(Edit(IDC_STD_VALUE)->text(), "100");
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    EXPECT_GT(dlg.m_nMapDrawings, drawn);
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(Navigation, AClickBelowTheLastItemKeepsTheCurrentRow)
{
    FillRows(dlg, kRows);
    // Row 2 is made current first, so that keeping it can be told from a reset to 0.
    ClickItem(2);
    ASSERT_EQ(dlg.m_nCurRow, 2);
    QTableView *list = dlg.m_ctlComponentList;
    const QRect last = list->visualRect(list->model()->index(3, 1));
    // Aims 30 pixels below the last item, where the list has no row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 30));
    EXPECT_EQ(dlg.m_nCurRow, 2);
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "R1");
}

TEST_F(Navigation, UpAndDownMoveOneRowAndRefreshAtTheEnds)
{
    FillRows(dlg, kRows);
    dlg.m_nCurRow = 0;
    int drawn = dlg.m_nMapDrawings;
    Key(Qt::Key_Up);
    EXPECT_EQ(dlg.m_nCurRow, 0);
    EXPECT_GT(dlg.m_nMapDrawings, drawn); // refreshed without moving
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 1);
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "C7");
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    drawn = dlg.m_nMapDrawings;
    // The typed text serves as a probe: at the last row Down cannot move, yet it must show the row
    // again and so bring back "Q3".
    Edit(IDC_LOCATION)->setText("typed");
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "Q3");
    EXPECT_GT(dlg.m_nMapDrawings, drawn);
    Key(Qt::Key_Up);
    EXPECT_EQ(dlg.m_nCurRow, 2);
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(Navigation, OtherKeysChangeNothing)
{
    FillRows(dlg, kRows);
    dlg.m_nCurRow = 1;
    dlg.ShowRow();
    // Here the probe works the other way round: any refresh would overwrite "typed".
    Edit(IDC_LOCATION)->setText("typed");
    const int drawn = dlg.m_nMapDrawings;
    for (int key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_A, Qt::Key_Right}) {
        Key(key);
        EXPECT_EQ(dlg.m_nCurRow, 1) << key;
    }
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "typed");
    EXPECT_EQ(dlg.m_nMapDrawings, drawn);
}

TEST_F(Navigation, KeysWithoutAWorkbookAskForOneFirst)
{
    // FillRows has not been called, so an arrow and a letter each ask for a file and leave the row
    // at 0.
    Key(Qt::Key_Down);
    Key(Qt::Key_A);
    EXPECT_EQ(dlg.messages, (QStringList{"Please Open the Data File!", "Please Open the Data File!"}));
    EXPECT_EQ(dlg.m_nCurRow, 0);
    // Tab belongs to the dialog's own keyboard handling
    Key(Qt::Key_Tab);
    EXPECT_EQ(dlg.messages.size(), 2);
}

TEST_F(Navigation, LookUpFindsTheFirstExactMatch)
{
    FillRows(dlg, kRows);
    // Starting from the last row shows that the search begins at the top, not at the current row.
    dlg.m_nCurRow = 3;
    dlg.m_strLocation = "R1";
    dlg.LookUpLocation();
    EXPECT_EQ(dlg.m_nCurRow, 0); // the first of two rows named R1
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
    dlg.m_strLocation = "C7";
    dlg.LookUpLocation();
    EXPECT_EQ(dlg.m_nCurRow, 1);
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(Navigation, LookUpIgnoresLetterCaseButAnExactMatchComesFirst)
{
    std::vector<std::vector<QString>> rows = kRows;
    // Row 3 holds "Q3" and row 4 "q3". Looking up "q3" must give 4, although row 3 comes earlier
    // and matches when case is ignored.
    rows.push_back({"q3", "2", "2", "", "", "", "", ""});
    FillRows(dlg, rows);
    struct {
        const char *text;
        int row;
    } cases[] = {{"r1", 0}, {"c7", 1}, {"Q3", 3}, {"q3", 4}, {"C7", 1}};
    for (const auto &c : cases) {
        dlg.m_strLocation = c.text;
        dlg.LookUpLocation();
        EXPECT_EQ(dlg.m_nCurRow, c.row) << c.text;
        EXPECT_EQ(Selected(), c.row) << c.text;
    }
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(Navigation, LookUpNeedsTheSameCharacters)
{
    FillRows(dlg, kRows);
    dlg.m_nCurRow = 1;
    // Covers a trailing space, leading spaces, a mere beginning of a name and an empty text: none
    // may match, and each gives exactly one message.
    for (const char *text : {"R1 ", " r1", " R1", "R", ""}) {
        dlg.messages.clear();
        dlg.m_strLocation = text;
        dlg.LookUpLocation();
        EXPECT_EQ(dlg.m_nCurRow, 1) << text;
        ASSERT_EQ(dlg.messages.size(), 1) << text;
        EXPECT_EQ(dlg.messages.first(), QString("Not found ") + text + "!");
        EXPECT_EQ(Edit(IDC_LOCATION)->text(), "C7"); // back to the current row
    }
}

TEST_F(Navigation, LookUpInAnEmptyTableSaysNothing)
{
    // A workbook without rows differs from no workbook at all: neither the lookup nor the key may
    // produce a message.
    FillRows(dlg, {});
    dlg.m_strLocation = "R1";
    dlg.LookUpLocation();
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(dlg.m_nCurRow, 0);
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "");
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 0);
}

// The Enter filter: what reaches it, and what it runs.
class EnterFilter : public Navigation {};

// One sequence of key messages and the number of lookups expected from it. The senders below
// ignore their argument and use the captured field.
struct EnterCase {
    const char *what;
    std::function<void(QWidget *)> send;
    int runs; // lookups run by the messages sent
};

TEST_F(EnterFilter, RunsTheFocusedFieldsActionOncePerPress)
{
    FillRows(dlg, kRows);
    QLineEdit *location = Edit(IDC_LOCATION);
    // Each message goes to the location field holding an unknown location, so every lookup
    // that runs says "Not found" once.
    auto ready = [&] {
        // Repeated before each key message, because a failed lookup puts the current row's
        // location back into the field.
        location->setFocus();
        location->setText("nowhere");
    };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        ready();
        QTest::keyPress(location, key, mods);
    };
    auto release = [&](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        ready();
        QTest::keyRelease(location, key, mods);
    };
    const std::vector<EnterCase> cases = {
        {"Return", [&](QWidget *) { press(Qt::Key_Return); release(Qt::Key_Return); }, 1},
        {"keypad Enter", [&](QWidget *) { press(Qt::Key_Enter, Qt::KeypadModifier); release(Qt::Key_Enter, Qt::KeypadModifier); }, 1},
        {"Shift+Return", [&](QWidget *) { press(Qt::Key_Return, Qt::ShiftModifier); release(Qt::Key_Return, Qt::ShiftModifier); }, 1},
        {"Ctrl+Return", [&](QWidget *) { press(Qt::Key_Return, Qt::ControlModifier); release(Qt::Key_Return, Qt::ControlModifier); }, 1},
        {"Alt+Return", [&](QWidget *) { press(Qt::Key_Return, Qt::AltModifier); release(Qt::Key_Return, Qt::AltModifier); }, 1},
        {"two presses",
         [&](QWidget *) {
             press(Qt::Key_Return);
             release(Qt::Key_Return);
             press(Qt::Key_Return);
             release(Qt::Key_Return);
         },
         2},
        {"held down: three key-downs, one key-up",
         [&](QWidget *) {
             press(Qt::Key_Return);
             press(Qt::Key_Return);
             press(Qt::Key_Return);
             release(Qt::Key_Return);
         },
         2},
    };
    for (const EnterCase &c : cases) {
        // Each case starts from an even count, so its first key-down runs the action whatever the
        // previous case left.
        dlg.m_nEnterCount.SetValue(0);
        dlg.messages.clear();
        c.send(location);
        EXPECT_EQ(dlg.messages.size(), c.runs) << c.what;
        // An even count at the end means that the next press again runs on its key-down.
        EXPECT_EQ(dlg.m_nEnterCount.Value() % 2, 0) << c.what;
    }
}

TEST_F(EnterFilter, EnterIsConsumedAndNeverPressesAButton)
{
    FillRows(dlg, kRows);
    int clicks = 0;
    QObject::connect(dlg.m_ctlOpenFile, &QPushButton::clicked, [&] { ++clicks; });
    // A disabled button would ignore keys anyway and make the check meaningless, so the test
    // enables it itself.
    dlg.m_ctlOpenFile->setEnabled(true);
    dlg.m_ctlOpenFile->setFocus();
    QTest::keyClick(dlg.m_ctlOpenFile, Qt::Key_Return);
    QTest::keyClick(dlg.m_ctlOpenFile, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(dlg.isVisible());
    // Two clicks of one key-down and one key-up each: the messages are counted even though the
    // button does not see them.
    EXPECT_EQ(dlg.m_nEnterCount.Value(), 4);
    QTest::keyClick(dlg.m_ctlOpenFile, Qt::Key_Space); // other keys pass
    EXPECT_EQ(clicks, 1);
    dlg.m_ctlOpenFile->setEnabled(false);
}

TEST_F(EnterFilter, EnterElsewhereRunsNothingButReadsTheFieldsBack)
{
    FillRows(dlg, kRows);
    Edit(IDC_LOCATION)->setText("C7");
    Edit(IDC_ACT_VALUE)->setText("4.9");
    // With signals blocked, no slider handler can copy the 9 to m_nZoom, so finding it there
    // proves that Enter read the controls.
    dlg.m_ctlZoom->blockSignals(true);
    dlg.m_ctlZoom->setValue(9);
    dlg.m_ctlZoom->blockSignals(false);
    // Focus is in the list, not in the location field, so the "C7" typed above must be read
    // without being looked up.
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Return);
    EXPECT_EQ(dlg.m_strLocation, "C7");
    EXPECT_EQ(dlg.m_strActValue, "4.9");
    EXPECT_EQ(dlg.m_nZoom, 9);
    EXPECT_EQ(dlg.m_nCurRow, 0); // no lookup ran
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(dlg.m_nEnterCount.Value(), 2);
}

TEST_F(EnterFilter, ALoneCarriageReturnCharacterShiftsTheAlternation)
{
    FillRows(dlg, kRows);
    QLineEdit *location = Edit(IDC_LOCATION);
    location->setFocus();
    location->setText("zz");
    // Ctrl+M brings the character 13 without the Enter key: it counts once, and runs.
    QTest::sendKeyEvent(QTest::Press, location, Qt::Key_M, QStringLiteral("\r"), Qt::ControlModifier);
    // The key-up carries the same character but adds nothing, which leaves the count odd at 1.
    QTest::sendKeyEvent(QTest::Release, location, Qt::Key_M, QStringLiteral("\r"), Qt::ControlModifier);
    EXPECT_EQ(dlg.m_nEnterCount.Value(), 1);
    EXPECT_EQ(dlg.messages.size(), 1);
    // From now on the action runs on the key-up of each press: still once per press.
    location->setFocus();
    location->setText("zz");
    // This key-down makes the count 2, which is even, so no message is added.
    QTest::keyPress(location, Qt::Key_Return);
    EXPECT_EQ(dlg.messages.size(), 1);
    location->setFocus();
    location->setText("zz");
    // The key-up makes it 3, which is odd, so the lookup runs now.
    QTest::keyRelease(location, Qt::Key_Return);
    EXPECT_EQ(dlg.messages.size(), 2);
}

TEST_F(EnterFilter, TheCountReturnsToZeroAtOneThousandAndStillRuns)
{
    FillRows(dlg, kRows);
    // Set just below the wrap and even, so that a normal press crosses it.
    dlg.m_nEnterCount.SetValue(998);
    QLineEdit *location = Edit(IDC_LOCATION);
    location->setFocus();
    location->setText("C7");
    QTest::keyClick(location, Qt::Key_Return); // 999 runs, 1000 becomes 0
    EXPECT_EQ(dlg.m_nCurRow, 1);
    EXPECT_EQ(dlg.m_nEnterCount.Value(), 0);
    location->setFocus();
    location->setText("Q3");
    // The count restarts from 0, so this key-down makes it 1 and the lookup moves to row 3.
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_EQ(dlg.m_nCurRow, 3);
}

TEST_F(EnterFilter, KeysOfAnotherWindowDoNotPassTheFilter)
{
    // A dialog of its own, not a child of dlg, so its Enter must leave dlg's counter untouched.
    QDialog other;
    QLineEdit edit(&other);
    other.show();
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(dlg.m_nEnterCount.Value(), 0);
}
}
