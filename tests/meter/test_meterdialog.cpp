// The meter's entries of the window menu, the settings read from the file, and the settings
// dialog with its Test button against a fake meter on a pty pair.
#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "app/caboutdlg.h"
#include "app/settingsfile.h"
#include "board/boardoutcome.h"
#include "board/csignoffdlg.h"
#include "board/signing.h"
#include "cad/cimportdlg.h"
#include "fakemeter.h"
#include "map/corigindlg.h"
#include "meter/metersettingsdlg.h"
#include "meter/metercontroller.h"
#include "meterpackets.h"
#include "ptypair.h"
#include "testdlg.h"

namespace {

// The main dialog, with the settings dialog answered by the test.
class SettingsTestDlg : public TestDlg {
public:
    // Counts the calls, so a test can tell that the menu entry really reached the dialog even when
    // the answer is Cancel.
    int edited = 0;
    // A copy taken before the answer edits anything: what the user would have seen on opening, not
    // what was handed back.
    MeterSettings shown;
    std::function<void(MeterSettings &)> answer;  // none: Cancel
    // Stands in for the modal dialog, so triggering the menu entry returns at once. The answer
    // edits the settings in place, and true plays the part of OK.
    bool EditMeterSettings(MeterSettings &settings) override
    {
        ++edited;
        shown = settings;
        if (!answer)
            return false;
        answer(settings);
        return true;
    }
};

// The file outlives a test, so the menu tests empty it first as well as last: an ASSERT that stops
// a test skips the clearing at its end. The sync writes the removal out before anything else reads
// the file.
void ClearSettingsFile()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.clear();
    settings.sync();
}

// Finds an entry by object name, not by its text. Gives null when there is no menu or no such
// entry, so a caller has to check before using it.
QAction *MenuEntry(CInspectionDlg &dlg, const char *name)
{
    return dlg.m_sysMenu ? dlg.m_sysMenu->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
}

TEST(MeterMenu, TheWindowMenuReadsTheMeterAndOpensItsSettings)
{
    ClearSettingsFile();
    SettingsTestDlg dlg;
    QAction *read = MenuEntry(dlg, "ReadMeter");
    QAction *settings = MenuEntry(dlg, "MeterSettings");
    ASSERT_TRUE(read && settings);
    EXPECT_EQ(read->text(), "Read meter  F5");
    EXPECT_EQ(settings->text(), "Meter settings...");
    const QList<QAction *> actions = dlg.m_sysMenu->actions();
    // Among the dialog's own entries, before Close and About.
    const qsizetype at = actions.indexOf(read);
    // indexOf gives -1 for an absent entry, and at + 1 would then point at the first action of the
    // menu.
    ASSERT_GE(at, 0);
    EXPECT_EQ(actions.value(at + 1), settings);
    EXPECT_EQ(actions.value(at + 2), MenuEntry(dlg, "Correction"));
    EXPECT_EQ(actions.value(at + 2)->text(), "Correction...");
    // The boards' entries follow, then the gage study's; then Close.
    const qsizetype close = actions.indexOf(dlg.findChild<QAction *>("GageStudyAction")) + 1;
    EXPECT_EQ(actions.indexOf(dlg.findChild<QAction *>("SignOffAction")) + 1, close - 1);
    ASSERT_GT(close, at + 2);
    EXPECT_TRUE(actions.value(close)->isSeparator());
    EXPECT_EQ(actions.value(close + 1)->text(), "关闭(&C)");
    EXPECT_EQ(actions.last()->text(), "关于 Ketrin(&A)...");
    read->trigger();
    EXPECT_EQ(dlg.messages, QStringList{"Please Open the Data File!"});  // no workbook yet

    settings->trigger();
    EXPECT_EQ(dlg.edited, 1);
    EXPECT_EQ(dlg.shown, MeterSettings());
    // A new QSettings is made here to look at what is stored; an empty list of groups means that
    // not even a default was written.
    EXPECT_EQ(QSettings(kSettingsOrganization, kSettingsApplication).childGroups(), QStringList());  // Cancel stores nothing

    dlg.answer = [](MeterSettings &s) {
        s.protocol = "es51919";
        s.port = "/dev/ttyUSB1";
        s.autoAccept = true;
        s.settleCount = 4;
    };
    settings->trigger();
    // The controller has to take over the new settings at once, besides their being stored.
    EXPECT_EQ(dlg.m_meter->Settings().protocol, "es51919");
    QSettings file(kSettingsOrganization, kSettingsApplication);
    file.beginGroup("meter");
    EXPECT_EQ(file.value("protocol").toString(), "es51919");
    EXPECT_EQ(file.value("port").toString(), "/dev/ttyUSB1");
    EXPECT_EQ(file.value("auto").toBool(), true);
    EXPECT_EQ(file.value("settle_count").toInt(), 4);
    // The answer left baud alone, yet it is in the file: OK stores unchanged values too.
    EXPECT_EQ(file.value("baud").toInt(), 9600);
    // Still only the message about the missing workbook; storing the settings added none.
    EXPECT_EQ(dlg.messages.size(), 1);
    ClearSettingsFile();
}

TEST(MeterMenu, BadValuesInTheFileGiveOneMessageAndTheirDefaults)
{
    ClearSettingsFile();
    {
        // The inner block destroys this object before the dialog exists, so the values are in
        // place when the settings are first read.
        QSettings file(kSettingsOrganization, kSettingsApplication);
        file.setValue("meter/baud", 0);
        file.setValue("meter/protocol", "sigrok");
        file.setValue("meter/query", ":MEAS?");
        file.sync();
    }
    SettingsTestDlg dlg;
    MenuEntry(dlg, "MeterSettings")->trigger();
    // Two values are bad, but they share one message, which has to name both.
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().contains("baud \"0\"")) << dlg.messages.first().toStdString();
    EXPECT_TRUE(dlg.messages.first().contains("protocol \"sigrok\""));
    EXPECT_EQ(dlg.shown.baud, 9600);
    EXPECT_EQ(dlg.shown.protocol, "scpi");
    EXPECT_EQ(dlg.shown.query, ":MEAS?");  // the good ones are kept
    MenuEntry(dlg, "MeterSettings")->trigger();
    EXPECT_EQ(dlg.messages.size(), 1);  // read once
    ClearSettingsFile();
}

class SettingsDialog : public ::testing::Test {
protected:
    PtyPair ptys;
    FakeMeter meter;
    void SetUp() override
    {
        // A port name left in the environment must not compete with the pty set in these tests.
        qunsetenv("KETRIN_METER_PORT");
        // The pair has to exist before the fake meter can open its peer end; the code under test
        // gets the other end, ptys.port.
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
    }
};

TEST_F(SettingsDialog, EveryDialogFitsA1280By800Screen)
{
    // Each with its frame and title bar (about 40 pixels) inside the screen, its buttons in sight.
    const QSize screen(1280, 800 - 40);
    // This local dialog hides the fixture's fake meter of the same name for the rest of the test.
    MeterSettingsDlg meter(MeterSettings{});
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    EXPECT_LE(meter.width(), screen.width());
    EXPECT_LE(meter.height(), screen.height());
    for (const char *name : {"ok", "cancel", "test"}) {
        auto *b = meter.findChild<QPushButton *>(name);
        ASSERT_NE(b, nullptr) << name;
        // A button's own position is relative to its parent widget, so its corner is mapped to the
        // dialog first. The whole button has to lie inside, not just its corner.
        EXPECT_TRUE(meter.rect().contains(QRect(b->mapTo(&meter, QPoint(0, 0)), b->size()))) << name;
    }
    // Every field is still there, in the scrolling part.
    EXPECT_NE(meter.findChild<QScrollArea *>("fieldsScroll"), nullptr);
    EXPECT_NE(meter.findChild<QWidget *>("settle_ms"), nullptr);

    Board board;
    board.serial = "SN-1";
    ComponentTable table;
    SignoffSettings signing;
    // Declared before the sign-off dialog, which gets its address: locals are destroyed in reverse
    // order, so the authority outlives the dialog.
    SignatureAuthority authority(signing, std::make_unique<PamPasswordCheck>());
    CSignOffDlg signOff(board, OutcomeOf(table, 0), table, signing.roles, &authority);
    COriginDlg origin;
    CAboutDlg about;
    CImportDlg import;
    for (QDialog *d : std::initializer_list<QDialog *>{&signOff, &origin, &about, &import}) {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        EXPECT_LE(d->width(), screen.width()) << d->metaObject()->className();
        EXPECT_LE(d->height(), screen.height()) << d->metaObject()->className();
        d->hide();
    }
}

TEST_F(SettingsDialog, OkRefusesValuesThatAreNotAllowedAndHandsBackTheRest)
{
    MeterSettings start;
    start.setup = ":FORM ASC";
    MeterSettingsDlg dlg(start);
    EXPECT_EQ(dlg.Settings(), start);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    dlg.m_baud->setCurrentText("0");
    dlg.findChild<QPushButton *>("ok")->click();
    EXPECT_TRUE(dlg.isVisible());
    // A dialog that is still open has not been accepted; together with isVisible this shows that
    // OK was refused.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.Status().contains("baud 0")) << dlg.Status().toStdString();
    dlg.m_baud->setCurrentText("fast");
    dlg.findChild<QPushButton *>("ok")->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.m_okStatus->setText("0,x");
    // Baud is made valid again, so the bad status list is the only fault left to report.
    dlg.m_baud->setCurrentText("19200");
    dlg.findChild<QPushButton *>("ok")->click();
    EXPECT_TRUE(dlg.Status().contains("ok_status")) << dlg.Status().toStdString();

    dlg.m_okStatus->setText("0, 16");
    dlg.m_protocol->setCurrentIndex(dlg.m_protocol->findData("fs9721"));
    dlg.m_port->setCurrentText(ptys.port);  // a pty is not in the list: typed
    dlg.m_terminator->setCurrentIndex(1);
    dlg.findChild<QPushButton *>("ok")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const MeterSettings got = dlg.Settings();
    EXPECT_EQ(got.protocol, "fs9721");
    EXPECT_EQ(got.port, ptys.port);
    EXPECT_EQ(got.baud, 19200);
    EXPECT_EQ(got.okStatus, "0, 16");
    EXPECT_EQ(got.terminator, "\r\n");
    // Not touched in this test, so it has to come through the dialog unchanged.
    EXPECT_EQ(got.setup, ":FORM ASC");
}

// The keys of the test conditions come back from the dialog as they went in, and as edited.
TEST_F(SettingsDialog, TheConditionKeysAreShownAndHandedBack)
{
    MeterSettings start;
    start.model = "th2829";
    start.frequencyCmd = "FREQ {}HZ";
    start.triggerCmd = "*TRG";
    start.settleMs = 350;
    start.secondaryField = 3;
    MeterSettingsDlg dlg(start);
    EXPECT_EQ(dlg.Settings(), start);
    EXPECT_EQ(dlg.m_model->currentText(), "th2829");
    dlg.m_model->setCurrentIndex(dlg.m_model->findData("e4980a"));
    // The blanks at both ends are to be trimmed, while the one inside the command stays.
    dlg.m_biasCmd->setText(" BIAS:VOLT {} ");
    // A spin box clamps to its range, so getting -1 back also proves that the range reaches down
    // to it.
    dlg.m_secondaryField->setValue(-1);
    const MeterSettings got = dlg.Settings();
    EXPECT_EQ(got.model, "e4980a");
    EXPECT_EQ(got.biasCmd, "BIAS:VOLT {}");
    EXPECT_EQ(got.frequencyCmd, "FREQ {}HZ");
    EXPECT_EQ(got.triggerCmd, "*TRG");
    EXPECT_EQ(got.settleMs, 350);
    EXPECT_EQ(got.secondaryField, -1);
    EXPECT_EQ(dlg.m_model->count(), 4);
}

TEST_F(SettingsDialog, TestTakesOneReadingOrShowsTheFault)
{
    struct Case {
        const char *protocol;
        bool streams;
        const char *shown;
    };
    for (const Case &c : {Case{"es51919", true, "Reading: 10.00 nF (capacitance)"},
                          Case{"scpi", false, "Reading: 4.70000 kohm (resistance)"},
                          Case{"scpi", false, "did not answer within 300 ms"}}) {
        MeterSettings s;
        s.protocol = c.protocol;
        s.port = ptys.port;
        s.timeoutMs = 300;
        // The expected text also steers the fake meter: the third case contains "did not", so no
        // answer is sent and the 300 ms timeout runs out. Rewording that text changes what the
        // case does.
        const bool silent = QByteArray(c.shown).contains("did not");
        meter.answer = [&](const QByteArray &) -> QList<QByteArray> {
            if (silent)
                return {};
            return {"4.70000kohm,+0,+0\n"};
        };
        if (c.streams)
            meter.StartStream({Es51919Packet(2, 1000, 2, 10)});
        MeterSettingsDlg dlg(s);
        dlg.m_test->click();
        // The button being enabled again marks the end of the reading, and only then is the status
        // compared. The 15 s are just an upper limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_test->isEnabled(); }, 15000));
        // The stream has to end before the next case, which expects answers to queries on the same
        // pty.
        meter.StopStream();
        EXPECT_TRUE(dlg.Status().contains(QString::fromLatin1(c.shown))) << dlg.Status().toStdString();
        if (silent) {
            EXPECT_TRUE(dlg.Status().contains(ptys.port));
        }
    }
    MeterSettings bad;
    bad.baud = 0;
    MeterSettingsDlg dlg(bad);
    // No wait follows: baud 0 is refused within the click itself, before a reading starts.
    dlg.m_test->click();
    EXPECT_TRUE(dlg.Status().contains("Cannot test")) << dlg.Status().toStdString();
}

}  // namespace
