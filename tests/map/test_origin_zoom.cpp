/*
 * Drives the main dialog's origin offsets and map zoom, and checks the stored values, the number
 * of map drawings and, for the zoom, the pixels drawn. The origin tests queue a zero-delay timer
 * and then call OnOriginSetting, which returns only once the dialog closes, so the timer's code
 * acts as the user while it is open. The zoom tests work the slider or set the members directly,
 * then read the canvas image. Each test gets a fresh TestDlg from its fixture, so no offset or
 * zoom carries over.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "map/corigindlg.h"
#include "map/mapcanvas.h"
#include "testdlg.h"

namespace {
class OriginDialog : public ::testing::Test {
protected:
    TestDlg dlg;
    QStringList refusals;
    void SetUp() override
    {
        dlg.m_dlgOrigin.m_showMessage = [this](const QString &t) { refusals << t; };
    }

    // The defaults describe an accepted entry. The focus pointer can still be read after the
    // dialog closes, because the dialog is a member of dlg and lives as long as the fixture.
    struct Outcome {
        bool keptOpen = false;
        QWidget *focus = nullptr;
        QString selected;
    };
    // Opens the origin dialog through the main dialog's button handler, types x and y and
    // presses OK; if the dialog stays open, notes where the focus is and cancels.
    Outcome Enter(const QString &x, const QString &y)
    {
        Outcome out;
        // This must be queued before OnOriginSetting is called, since nothing after that call runs
        // until the dialog closes. For the same reason capturing the locals by reference works.
        QTimer::singleShot(0, [&] {
            COriginDlg &o = dlg.m_dlgOrigin;
            o.m_ctlOffsetX->setText(x);
            o.m_ctlOffsetY->setText(y);
            o.findChild<QPushButton *>("IDOK")->click();
            // Still visible after OK means the entry was refused. Focus and selection are noted
            // before Cancel, and without that click OnOriginSetting would not return.
            if (o.isVisible()) {
                out.keptOpen = true;
                out.focus = o.focusWidget();
                if (auto *e = qobject_cast<QLineEdit *>(out.focus))
                    out.selected = e->selectedText();
                o.findChild<QPushButton *>("IDCANCEL")->click();
            }
        });
        dlg.OnOriginSetting();
        return out;
    }
};

TEST_F(OriginDialog, TemplateControlsAndOkFirst)
{
    COriginDlg &o = dlg.m_dlgOrigin;
    EXPECT_EQ(o.windowTitle(), "对话");
    EXPECT_EQ(o.size(), QSize(280, 115));
    EXPECT_EQ(o.findChild<QPushButton *>("IDOK")->text(), "确定");
    EXPECT_EQ(o.findChild<QPushButton *>("IDCANCEL")->text(), "取消");
    EXPECT_EQ(o.m_ctlOffsetX->geometry(), QRect(36, 36, 85, 18));
    EXPECT_EQ(o.m_ctlOffsetY->geometry(), QRect(160, 36, 93, 18));
    QStringList labels;
    for (QLabel *l : o.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{"X offset", "Y offset"}));
    // tab order: OK, Cancel, X, Y
    QWidget *ok = o.findChild<QPushButton *>("IDOK");
    QStringList chain;
    QWidget *w = ok;
    // Follows the focus ring from OK until it comes round again, skipping widgets that Tab does
    // not reach. Only the first four names are compared.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != ok && chain.size() < 8);
    EXPECT_EQ(chain.mid(0, 4), (QStringList{"IDOK", "IDCANCEL", "IDC_OFFSET_X", "IDC_OFFSET_Y"}));
}

TEST_F(OriginDialog, AcceptsTheBoundsAndRedrawsOnOk)
{
    const int drawn = dlg.m_nMapDrawings;
    EXPECT_FALSE(Enter("1215", "635").keptOpen);
    EXPECT_EQ(dlg.m_nOffsetX, 1215);
    EXPECT_EQ(dlg.m_nOffsetY, 635);
    EXPECT_EQ(dlg.m_nMapDrawings, drawn + 1);
    // Zero is the lower bound, and the blanks around 7 are ignored.
    EXPECT_FALSE(Enter("0", " 7 ").keptOpen);
    EXPECT_EQ(dlg.m_nOffsetX, 0);
    EXPECT_EQ(dlg.m_nOffsetY, 7);
    EXPECT_TRUE(refusals.isEmpty());
}

TEST_F(OriginDialog, RefusesOutOfRangeAndNonIntegersAndKeepsTheOffsets)
{
    dlg.m_nOffsetX = 10;
    dlg.m_nOffsetY = 20;
    struct {
        const char *x, *y;
        const char *message;
        const char *focus;
        const char *selected;
    } cases[] = {
        {"1216", "0", "请输入一个在 0 和 1215 之间的整数。", "IDC_OFFSET_X", "1216"},
        {"0", "636", "请输入一个在 0 和 635 之间的整数。", "IDC_OFFSET_Y", "636"},
        {"-1", "0", "请输入一个在 0 和 1215 之间的整数。", "IDC_OFFSET_X", "-1"},
        {"0", "-1", "请输入一个在 0 和 635 之间的整数。", "IDC_OFFSET_Y", "-1"},
        {"", "0", "请输入一个整数。", "IDC_OFFSET_X", ""},
        {"5", "", "请输入一个整数。", "IDC_OFFSET_Y", ""},
        {"abc", "0", "请输入一个整数。", "IDC_OFFSET_X", "abc"},
        {"2000", "abc", "请输入一个在 0 和 1215 之间的整数。", "IDC_OFFSET_X", "2000"}, // X first
    };
    for (const auto &c : cases) {
        refusals.clear();
        // Taken anew for each case, because every cancelled dialog adds one drawing.
        const int drawn = dlg.m_nMapDrawings;
        const Outcome out = Enter(c.x, c.y);
        EXPECT_TRUE(out.keptOpen) << c.x << "," << c.y;
        // Stops the test here if there is no refusal, as first() needs a non-empty list.
        ASSERT_EQ(refusals.size(), 1) << c.x << "," << c.y;
        EXPECT_EQ(refusals.first(), QString::fromUtf8(c.message));
        ASSERT_NE(out.focus, nullptr);
        EXPECT_EQ(out.focus->objectName(), QString(c.focus));
        EXPECT_EQ(out.selected, QString(c.selected));
        // cancelled after the refusal: offsets as they were, the map redrawn all the same
        EXPECT_EQ(dlg.m_nOffsetX, 10);
        EXPECT_EQ(dlg.m_nOffsetY, 20);
        EXPECT_EQ(dlg.m_nMapDrawings, drawn + 1);
    }
}

TEST_F(OriginDialog, OpensShowingTheOffsetsInForceAndEnterAcceptsThem)
{
    dlg.m_nOffsetX = 321;
    dlg.m_nOffsetY = 123;
    QString shownX, shownY;
    QTimer::singleShot(0, [&] {
        COriginDlg &o = dlg.m_dlgOrigin;
        shownX = o.m_ctlOffsetX->text();
        shownY = o.m_ctlOffsetY->text();
        QTest::keyClick(o.focusWidget() ? o.focusWidget() : &o, Qt::Key_Return);
        // Closes the dialog if Return did not, so that a failure cannot hang the test.
        if (o.isVisible())
            o.reject();
    });
    dlg.OnOriginSetting();
    EXPECT_EQ(shownX, "321");
    EXPECT_EQ(shownY, "123");
    EXPECT_EQ(dlg.m_nOffsetX, 321);
    EXPECT_EQ(dlg.m_nOffsetY, 123);
    // The offsets would read 321 and 123 after a cancel too; only the result shows that Return
    // accepted them.
    EXPECT_EQ(dlg.m_dlgOrigin.result(), QDialog::Accepted);
}

TEST_F(OriginDialog, CancelKeepsTheOffsetsWhateverWasTyped)
{
    QTimer::singleShot(0, [&] {
        dlg.m_dlgOrigin.m_ctlOffsetX->setText("500");
        dlg.m_dlgOrigin.findChild<QPushButton *>("IDCANCEL")->click();
    });
    const int drawn = dlg.m_nMapDrawings;
    dlg.OnOriginSetting();
    EXPECT_EQ(dlg.m_nOffsetX, 0);
    EXPECT_EQ(dlg.m_nMapDrawings, drawn + 1);
}

class Zoom : public ::testing::Test {
protected:
    TestDlg dlg;
    // Forces the alpha to opaque so that the value compares equal to qRgb, whatever alpha the
    // image holds.
    QRgb Pixel(int x, int y) { return dlg.m_ctlMapCanvas->Image()->pixel(x, y) | 0xFF000000u; }
};

TEST_F(Zoom, EachTrackbarStepSetsTheZoomAndRedraws)
{
    ASSERT_TRUE(ShowActive(dlg));
    dlg.m_ctlZoom->setFocus();
    const int drawn = dlg.m_nMapDrawings;
    QTest::keyClick(dlg.m_ctlZoom, Qt::Key_Right);
    EXPECT_EQ(dlg.m_nZoom, 6);
    EXPECT_GT(dlg.m_nMapDrawings, drawn);
    QTest::keyClick(dlg.m_ctlZoom, Qt::Key_End);
    EXPECT_EQ(dlg.m_nZoom, 10);
    // Already at the maximum, so a further step leaves 10.
    QTest::keyClick(dlg.m_ctlZoom, Qt::Key_Right);
    EXPECT_EQ(dlg.m_nZoom, 10);
}

TEST_F(Zoom, ZoomScalesPositionsAndZeroPutsAllOnTheShiftedOrigin)
{
    // A row lands at x = 1215 - offset + X * zoom and y = 635 - offset - Y * zoom, so A at zoom 2
    // is at (1015, 535).
    FillRows(dlg, {{"A", "-100", "50", "", "", "", "", "", "", "", ""}, {"B", "-200", "20", "", "", "", "", "", "", "", "OK"}});
    dlg.m_nCurRow = 0;
    dlg.m_nZoom = 2;
    dlg.DrawBoardMap();
    // Sampled 3 pixels left of the centre, because the current row's marker is yellow there but
    // blue in the middle.
    EXPECT_EQ(Pixel(1015 - 3, 535), qRgb(255, 255, 0)); // current row A at (1215-200, 635-100)
    EXPECT_EQ(Pixel(815, 595 + 1), qRgb(0, 255, 0));    // B, OK, at (1215-400, 635-40)

    dlg.m_nZoom = 0;
    dlg.m_nOffsetX = 100;
    dlg.m_nOffsetY = 100;
    dlg.DrawBoardMap();
    EXPECT_EQ(Pixel(1115 - 3, 535), qRgb(255, 255, 0)); // both at (1115, 535), the current on top
    EXPECT_EQ(Pixel(1115, 535), qRgb(0, 0, 255));
    // A's place at zoom 2 is blue again, so the redraw wiped the earlier marker.
    EXPECT_EQ(Pixel(1015 - 3, 535), qRgb(0, 0, 255));
}

TEST_F(Zoom, ZoomAndOffsetsSurviveClearData)
{
    FillRows(dlg, {{"A", "1", "1"}});
    // Sets the zoom through the slider, so the checks below cover both the member and the control.
    dlg.m_ctlZoom->setValue(3);
    dlg.m_nOffsetX = 40;
    dlg.m_nOffsetY = 50;
    dlg.OnClearData();
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_EQ(dlg.m_nZoom, 3);
    EXPECT_EQ(dlg.m_ctlZoom->value(), 3);
    EXPECT_EQ(dlg.m_nOffsetX, 40);
    EXPECT_EQ(dlg.m_nOffsetY, 50);
}
}
