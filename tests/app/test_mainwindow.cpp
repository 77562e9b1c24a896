/*
 * Checks the main window as the operator finds it before a workbook is open, and the About box.
 * The fixture gives each test on it a new TestDlg and sets a counting link factory, so a test can
 * tell whether a spreadsheet link was asked for. Tests about focus, tab order and painting show
 * the window first and wait for it. A modal box is closed by a timer queued before the box is
 * opened, since the call that opens it returns after the box is gone.
 */
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/windowlayout.h"

#include "app/caboutdlg.h"
#include "map/mapcanvas.h"
#include "res/resource.h"
#include "testdlg.h"

namespace {
struct ControlCase {
    const char *name;
    const char *text;
    QRect rect; // pixels
    bool enabledAtStart;
};

// Every control with an identifier, where the template puts it (1 dialog unit = 1.5 px) and
// whether the operator can use it before a workbook is open.
const ControlCase kControls[] = {
    {"IDC_COMPONENT_LIST", "", QRect(10, 10, 1137, 88), true},
    {"IDC_MAP_CANVAS", "", QRect(10, 99, 1248, 667), false},
    {"IDC_OPEN_FILE", "Open  File", QRect(1159, 10, 97, 21), true},
    {"IDC_LOCATION", "", QRect(202, 792, 73, 22), false},
    {"IDC_ACT_UNIT", "", QRect(697, 790, 72, 24), false},
    {"IDC_CONNECT_LCR", "Connect LCR", QRect(1159, 33, 97, 21), true},
    {"IDC_SAVE_DATA", "Save Data", QRect(1159, 54, 97, 21), false},
    {"IDC_CLEAR_DATA", "Clear Data", QRect(1159, 76, 97, 19), false},
    {"IDC_ACT_VALUE", "", QRect(777, 790, 132, 22), false},
    {"IDC_RESULT", "", QRect(943, 790, 57, 22), false},
    {"IDC_MIN", "", QRect(442, 790, 75, 24), false},
    {"IDC_MAX", "", QRect(522, 790, 84, 24), false},
    {"IDC_UNIT", "", QRect(609, 790, 78, 24), false},
    {"IDC_STD_VALUE", "", QRect(280, 790, 157, 24), false},
    {"IDC_ZOOM", "", QRect(49, 795, 115, 18), true},
    {"IDC_ORIGIN_SETTING", "Origin setting", QRect(1030, 780, 135, 21), true},
};

// Widgets that are neither button nor line edit give a null string, which compares equal to the
// empty text such rows of kControls hold.
QString TextOf(QWidget *w)
{
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return QString();
}

// The factory is set in SetUp, after dlg is built and before the test body runs; it counts the
// call and then hands on to CreateOfficeLink().
class MainWindow : public ::testing::Test {
protected:
    TestDlg dlg;
    int linksMade = 0;
    void SetUp() override
    {
        dlg.SetLinkFactory([this] {
            ++linksMade;
            return CreateOfficeLink();
        });
    }
};

TEST_F(MainWindow, EveryControlStartsInPlaceWithItsTextAndState)
{
    // At the template's size (a screen with room for it starts there; the test's screen is small).
    const QSize before = dlg.size();
    dlg.resize(1281, 834);
    // A hidden widget gets its resize event when it is shown, and this dialog is not shown here,
    // so the event is sent by hand to have the controls laid out.
    QResizeEvent resized(dlg.size(), before);
    QApplication::sendEvent(&dlg, &resized);
    for (const ControlCase &c : kControls) {
        auto *w = dlg.findChild<QWidget *>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.rect) << c.name;
        EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabledAtStart) << c.name;
    }
    QStringList labels;
    for (QLabel *l : dlg.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        labels << l->text();
    labels.sort();
    // The two banners over the map are empty with no workbook: "No board" comes with one.
    EXPECT_EQ(labels, (QStringList{"", "", "Atc.Value", "Board", "Location", "Max", "Min", "Standard Value", "Unit", "Unit",
                                   "Zoom"}));
    EXPECT_EQ(dlg.findChildren<QGroupBox *>().size(), 3);
    // In a QDialog, Enter presses a default or auto-default button, so no push button placed
    // directly in the window may be either.
    for (auto *b : dlg.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
}

// The starting size is worked out per dimension: an available area of 1280 x 800 less 8 x 40 gives
// 1272 x 760, both below 1281 x 834, so that is taken unless kLeastWindowSize is larger.
TEST_F(MainWindow, CaptionedWindowOfTheTemplateSizeThatGrowsAndMaximises)
{
    EXPECT_EQ(dlg.windowTitle(), "Ketrin");
    // The template's size is where it starts where the screen has room; the least it takes fits
    // a 1280 x 800 screen.
    EXPECT_EQ(dlg.size(), QSize(1281, 834).boundedTo(dlg.screen()->availableGeometry().size() - QSize(8, 40))
                              .expandedTo(kLeastWindowSize));
    EXPECT_EQ(dlg.minimumSize(), kLeastWindowSize);
    EXPECT_GT(dlg.maximumSize().width(), 4000);
    EXPECT_GT(dlg.maximumSize().height(), 4000);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The mask leaves the window type alone; Qt::Dialog, a QDialog's usual type, has a further bit
    // and would not equal Qt::Window.
    EXPECT_EQ(dlg.windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    const QList<QSize> sizes = dlg.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_STREQ(KETRIN_VERSION, "1.0.0.1");
}

TEST_F(MainWindow, TabOrderIsTemplateOrder)
{
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Enable everything so that the whole chain is walked.
    for (QWidget *w : dlg.findChildren<QWidget *>())
        w->setEnabled(true);
    QStringList chain;
    QWidget *w = dlg.m_ctlComponentList;
    // The focus chain is a ring, so the walk ends where it began; the condition stands at the
    // bottom because the first widget is also the stop.
    do {
        // The chain also holds widgets Qt makes inside a control; what takes no Tab or has no
        // dlgId property is passed over.
        if (w->focusPolicy() & Qt::TabFocus && w->property("dlgId").isValid())
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != dlg.m_ctlComponentList);
    EXPECT_EQ(chain, (QStringList{"IDC_COMPONENT_LIST", "IDC_OPEN_FILE", "IDC_LOCATION", "IDC_ACT_UNIT",
                                  "IDC_CONNECT_LCR", "IDC_SAVE_DATA", "IDC_CLEAR_DATA", "IDC_ACT_VALUE",
                                  "IDC_RESULT", "IDC_MIN", "IDC_MAX", "IDC_UNIT", "IDC_STD_VALUE", "IDC_ZOOM",
                                  "IDC_ORIGIN_SETTING"}));
}

TEST_F(MainWindow, ListHasTwelveCentredColumnsGridlinesAndSingleRowSelection)
{
    QTableView *list = dlg.m_ctlComponentList;
    const char *captions[] = {"No.", "Loc.", "X", "Y", "R", "std value", "min value", "max value",
                              "unit", "act. value", "unit", ""};
    const int widths[] = {50, 80, 100, 100, 100, 100, 100, 100, 80, 100, 80, 100};
    ASSERT_EQ(list->model()->columnCount(), 12);
    EXPECT_EQ(list->model()->rowCount(), 0);
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), QString(captions[c]));
        EXPECT_EQ(list->columnWidth(c), widths[c]);
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  Qt::AlignCenter);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(MainWindow, TrackbarAtFiveOfZeroToTenAndFocusOnTheList)
{
    EXPECT_EQ(dlg.m_ctlZoom->minimum(), 0);
    EXPECT_EQ(dlg.m_ctlZoom->maximum(), 10);
    EXPECT_EQ(dlg.m_ctlZoom->value(), 5);
    EXPECT_EQ(dlg.m_nZoom, 5);
    EXPECT_EQ(dlg.m_ctlZoom->tickPosition(), QSlider::NoTicks);
    // FindLocation takes a row count of 1 as no data rows, its last index being 1 - 2 = -1.
    EXPECT_EQ(dlg.m_nRowCount, 1);
    EXPECT_EQ(dlg.m_nCurRow, 0);
    EXPECT_FALSE(dlg.m_bFileOpen);
    // focusWidget() is null while no window of the application is active, so the window is shown
    // and activated first.
    ASSERT_TRUE(ShowActive(dlg));
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);
}

TEST_F(MainWindow, FirstPaintDrawsTheMapAndDisablesConnectLcr)
{
    EXPECT_TRUE(dlg.m_ctlConnectLcr->isEnabled());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(20);
    EXPECT_GT(dlg.m_nMapDrawings, 0);
    EXPECT_FALSE(dlg.m_ctlConnectLcr->isEnabled());
    ASSERT_NE(dlg.m_ctlMapCanvas->Image(), nullptr);
    // The alpha bits are set so that colour alone is compared, qRgb() being opaque.
    EXPECT_EQ(dlg.m_ctlMapCanvas->Image()->pixel(1, 1) | 0xFF000000u, qRgb(0, 0, 255));
    // Showing a new map repaints the canvas, not the dialog behind it, so drawing settles.
    const int drawn = dlg.m_nMapDrawings;
    QTest::qWait(100);
    // One more drawing may still have been pending when the count was taken; a paint that set off
    // the next would go well past that in 100 ms.
    EXPECT_LE(dlg.m_nMapDrawings, drawn + 1);
}

TEST_F(MainWindow, MenuEndsWithASeparatorAndTheAboutEntry)
{
    ASSERT_NE(dlg.m_sysMenu, nullptr);
    const QList<QAction *> actions = dlg.m_sysMenu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.last()->text(), "关于 Ketrin(&A)...");

    int seen = 0;
    // Queued before trigger(): the box runs its own event loop inside that call, where this timer
    // finds it and presses OK. Without it trigger() would not return, and seen shows that the
    // active box was the About box.
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget());
        if (about) {
            ++seen;
            about->findChild<QPushButton *>("IDOK")->click();
        }
    });
    actions.last()->trigger();
    EXPECT_EQ(dlg.aboutShown, 1);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_EQ(dlg.m_ctlZoom->value(), 5);
}

TEST_F(MainWindow, SystemCommandsSixteenToThirtyOneOpenAbout)
{
    auto closeAbout = [] {
        QTimer::singleShot(0, [] {
            if (auto *w = QApplication::activeModalWidget())
                w->close();
        });
    };
    // Sixteen ids, those that give 16 once the low four bits are cleared: 31 becomes 16, while 32
    // stays 32 and 0 stays 0.
    for (int id = 16; id <= 31; ++id) {
        closeAbout();
        dlg.OnSysCommand(id);
    }
    EXPECT_EQ(dlg.aboutShown, 16);
    dlg.OnSysCommand(32);
    dlg.OnSysCommand(0);
    EXPECT_EQ(dlg.aboutShown, 16);
}

TEST_F(MainWindow, F1OpensAbout)
{
    ASSERT_TRUE(ShowActive(dlg));
    QTimer::singleShot(0, [] {
        if (auto *w = QApplication::activeModalWidget())
            w->close();
    });
    // The key goes to the list, the control that has the focus at the start, not to the dialog
    // itself.
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F1);
    EXPECT_EQ(dlg.aboutShown, 1);
}

TEST(AboutBox, ShowsNameVersionIconAndOk)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "关于 Ketrin");
    EXPECT_EQ(about.size(), QSize(352, 82));
    auto *text = about.findChild<QLabel *>("AboutText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Ketrin 1.0 版");
    EXPECT_EQ(text->geometry(), QRect(60, 15, 178, 12));
    auto *icon = about.findChild<QLabel *>("IDI_MAIN");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->geometry(), QRect(16, 25, 30, 30));
    auto *ok = about.findChild<QPushButton *>("IDOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "确定");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(267, 10, 75, 21));
}

// Processes this test program has started and not yet reaped.
int ChildProcesses()
{
    int children = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        // A directory without a stat file, or a process that has ended since the listing, fails to
        // open and is skipped.
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // the parent's pid is the second field after the command, which stands in parentheses
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // The last parenthesis is searched for because a command may hold one itself: "42 (a) b) S
        // 7" leaves "S 7", so fields[0] is the state and fields[1] the parent, 7.
        if (fields.size() > 1 && fields[1].toInt() == QCoreApplication::applicationPid())
            ++children;
    }
    return children;
}

TEST_F(MainWindow, ClosingBeforeAnyLoadStartsNoSpreadsheetApplication)
{
    // Compared with a count from before, since the test program may have other children already.
    const int before = ChildProcesses();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(linksMade, 0);
    EXPECT_EQ(dlg.m_link, nullptr);
    EXPECT_EQ(ChildProcesses(), before);
}

TEST_F(MainWindow, EscapeNeverClosesCtrlQDoes)
{
    ASSERT_TRUE(ShowActive(dlg));
    // QDialog by itself rejects on Escape, so the window has to keep this key from it.
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(linksMade, 0);
}
}
