// The meter reading in the real dialog, over real workbooks in the real office, with a fake
// meter on a pty pair: F5, the refusals, hands-free acceptance and a meter that vanishes.
#include <QItemSelectionModel>

#include "dialogsession.h"
#include "fakemeter.h"
#include "meter/metercontroller.h"
#include "meterpackets.h"
#include "ptypair.h"
#include "res/resource.h"

namespace {

class MeterSession : public DialogSession {
protected:
    PtyPair ptys;
    FakeMeter meter;
    // The meter looks at this member at each query, so a test changes what is measured by
    // assigning to it, even in the middle of a run.
    QByteArray reply = "+4.70000E+03,+0,+0";  // what the meter answers now; empty: silence

    void SetUp() override
    {
        qunsetenv("KETRIN_METER_PORT");
        DialogSession::SetUp();
        // An F5 reading the meter cannot give is told in the banner, not in a box: here it is
        // taken with what the boxes told, and the banner is checked to hold it.
        QObject::connect(dlg.m_meter, &MeterController::ReadingFailed, &dlg, [this](const QString &m) {
            dlg.messages << m;
            QMetaObject::invokeMethod(&dlg, [this, m] { EXPECT_EQ(dlg.m_strMeterFailure, m); }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        meter.answer = [this](const QByteArray &line) -> QList<QByteArray> {
            if (line != "FETC?" || reply.isEmpty())
                return {};
            return {reply + "\n"};
        };
        UseSettings([](MeterSettings &) {});
    }
    void UseSettings(const std::function<void(MeterSettings &)> &change)
    {
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 500;
        change(s);
        WriteMeterSettings(s);
    }
    int Entered() const { return dlg.m_meter->Entered(); }
    // F5 as the operator presses it, and the wait for its outcome: a value or a message.
    void PressF5()
    {
        const int entered = Entered();
        const qsizetype messages = dlg.messages.size();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(&dlg), Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Entered() > entered || dlg.messages.size() > messages; }, 15000));
    }
    void GoToRow(int row)
    {
        dlg.m_ctlComponentList->setFocus();
        while (dlg.m_nCurRow > row)
            QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Up);
        while (dlg.m_nCurRow < row)
            QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Down);
        ASSERT_EQ(dlg.m_nCurRow, row);
    }
    QStringList RowTexts(int row) const
    {
        const ComponentRow &r = dlg.m_table.Row(row);
        return {r.actValue, r.actUnit, r.result, Item(row, 9), Item(row, 10), Item(row, 11), dlg.m_strResult};
    }
};

TEST_F(MeterSession, AReadingRecordsWhatTypingItsValueRecords)
{
    struct Case {
        int row;
        const char *reply;
        const char *field;
        const char *verdict;
    };
    const QString path = Make("meter.xls");
    OpenWorkbook(path);
    // The value is converted to the unit of the row and keeps the meter's digits: +4.70000E+03 ohm
    // becomes 4.70000 in a kohm row, and +2.0E+00 stays 2.0 in an ohm row. Each row is measured
    // twice, so the second reading also shows that a recorded value is replaced.
    for (const Case &c : {Case{0, "+4.70000E+03,+1.2E-3,+0", "4.70000", "OK"},
                          Case{0, "+5.60000E+03,+1.2E-3,+0", "5.60000", "NG"},
                          Case{3, "+1.50000E+00,+0,+0", "1.50000", "OK"}, Case{3, "+2.0E+00,+0,+0", "2.0", "NG"}}) {
        GoToRow(c.row);
        reply = c.reply;
        const int written = int(dlg.m_run->m_writes.size());
        PressF5();
        ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
        ASSERT_EQ(int(dlg.m_run->m_writes.size()), written + 1);
        // A copy, not a reference: typing the value below appends to the same vector and may move
        // its elements.
        const InspectionRun::CellWrite byMeter = dlg.m_run->m_writes.back();
        const QStringList metered = RowTexts(c.row);
        EXPECT_EQ(metered[0], c.field);
        EXPECT_EQ(metered[2], c.verdict);
        EXPECT_EQ(Edit(IDC_ACT_UNIT)->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlComponentList);

        // The same text typed over the same row must lead to the same cells, texts and verdict as
        // the reading did. That makes typing the yardstick for the meter.
        TypeEnter(IDC_ACT_VALUE, c.field);
        const InspectionRun::CellWrite byHand = dlg.m_run->m_writes.back();
        EXPECT_EQ(byHand.row, byMeter.row);
        EXPECT_EQ(byHand.column, byMeter.column);
        EXPECT_EQ(byHand.texts, byMeter.texts);
        EXPECT_EQ(RowTexts(c.row), metered);
        EXPECT_EQ(dlg.m_nCurRow, c.row);
    }
    // In the saved workbook, the cells of the last reading.
    GoToRow(0);
    reply = "+4.70000E+03,+1.2E-3,+0";
    PressF5();
    dlg.m_ctlSaveData->click();
    const QStringList saved = Saved("meter", ".xls");
    ASSERT_EQ(saved.size(), 1);
    // The header takes the first line of the sheet, so table row 0 is sheet row 2 and table row 3
    // is sheet row 5.
    const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), 5);
    EXPECT_EQ(At(cells, 2, 9).text, "4.70000");
    EXPECT_EQ(At(cells, 2, 10).text, "kohm");
    EXPECT_EQ(At(cells, 2, 11).text, "OK");
    EXPECT_EQ(At(cells, 5, 9).text, "2.0");
    EXPECT_EQ(At(cells, 5, 10).text, "ohm");
    EXPECT_EQ(At(cells, 5, 11).text, "NG");
    // Four cases and the reading before saving; the values typed in between are not counted.
    EXPECT_EQ(Entered(), 5);
}

TEST_F(MeterSession, NoValueIsEnteredWhenTheReadingCannotGoIntoTheRow)
{
    struct Case {
        int row;
        const char *reply;
        const char *message;
    };
    dlg.m_ctlComponentList->setFocus();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
    EXPECT_EQ(dlg.messages, QStringList{"Please Open the Data File!"});
    dlg.messages.clear();

    OpenWorkbook(Make("refused.xls"));
    // The first two cases fail because of the row, the others because of what the meter says. The
    // last one answers each query with "no data yet", so it ends at the timeout although the meter
    // does talk.
    for (const Case &c : {Case{1, "+4.70000E+03,+0,+0", "compared as text"}, Case{2, "+4.70000E+03,+0,+0", "\"V\""},
                          Case{0, "10.0nF,+0,+0", "measures capacitance, but the unit \"kohm\""},
                          Case{0, "+9.90000E+37,+9.90000E+37,+1", "overload (OL)"},
                          Case{0, "+4.70000E+03,+0,+4", "error status +4"}, Case{0, "garbage", "cannot be read"},
                          Case{0, "", "did not answer within 500 ms"},
                          Case{0, "+9.90000E+37,+9.90000E+37,-1", "no value ready within 500 ms"}}) {
        GoToRow(c.row);
        reply = c.reply;
        const QStringList before = RowTexts(c.row);
        const size_t written = dlg.m_run->m_writes.size();
        // Cleared before the key is pressed, so that exactly the message of this case is counted.
        dlg.messages.clear();
        PressF5();
        // Leaves time for a second message or a late entry, which the checks below would then
        // catch.
        QTest::qWait(50);
        ASSERT_EQ(dlg.messages.size(), 1) << c.reply;
        EXPECT_TRUE(dlg.messages.first().contains(QString::fromLatin1(c.message))) << dlg.messages.first().toStdString();
        EXPECT_EQ(dlg.m_run->m_writes.size(), written) << c.reply;
        EXPECT_EQ(RowTexts(c.row), before) << c.reply;
    }
    // The messages still hold the last case here, and an operator needs the port's name to look
    // for the cable.
    EXPECT_TRUE(dlg.messages.first().contains(ptys.port));
    EXPECT_EQ(Entered(), 0);
}

// A meter that floods the line with binary bytes: the box shows a short piece of it, every
// byte that is no printable text written as \xNN, and how long it was.
TEST_F(MeterSession, AFloodOfBinaryBytesIsShownEscapedAndCut)
{
    OpenWorkbook(Make("flood.xls"));
    QByteArray flood;
    // Runs through the byte values again and again, with CR and LF replaced by zero. Either of
    // them would end the line, and the flood would arrive as several short replies instead of one
    // of 3000 bytes.
    for (int i = 0; i < 3000; ++i)
        flood += static_cast<char>(i % 256 == '\n' || i % 256 == '\r' ? 0 : i % 256);
    reply = flood;
    GoToRow(0);
    dlg.messages.clear();
    PressF5();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.messages.isEmpty(); }, 15000));
    const QString &m = dlg.messages.first();
    EXPECT_TRUE(m.contains("cannot be read")) << m.toStdString();
    // The doubled backslashes match the escaped form, four printable characters for each byte, and
    // not the bytes themselves.
    EXPECT_TRUE(m.contains("\\x00\\x01\\x02")) << m.toStdString();
    EXPECT_TRUE(m.contains("bytes in all")) << m.toStdString();
    EXPECT_LT(m.size(), 400) << m.toStdString();
    // Line breaks belong to the message's own layout; any other character that is not printable
    // must have come through from the meter unescaped.
    for (const QChar c : m)
        EXPECT_TRUE(c == u'\n' || c.isPrint()) << "a raw byte " << int(c.unicode()) << " in the box";
    EXPECT_EQ(Entered(), 0);
}

TEST_F(MeterSession, ASecondF5WhileAReadingIsInFlightIsIgnored)
{
    OpenWorkbook(Make("twice.xls"));
    reply.clear();  // the first query stays unanswered until its deadline
    // Pressed directly and not through PressF5, which would wait for the outcome and so never have
    // two requests at once.
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.messages.isEmpty(); }, 15000));
    // A second request would have asked or reported by now.
    QTest::qWait(100);
    EXPECT_EQ(meter.Queries("FETC?"), 1);
    EXPECT_EQ(dlg.messages.size(), 1);
}

// Four resistors, for hands-free runs.
std::vector<SheetSpec> Resistors()
{
    // All four rows have the same limits, so the verdict depends on the reading alone: 4.7 and 4.9
    // kohm pass, 5.8 kohm lies above 5.5 and fails.
    SheetSpec sheet{"Parts", 1, {ComponentHeader()}};
    for (int i = 1; i <= 4; ++i)
        sheet.rows.push_back({QString("R%1").arg(i), -10.0 * i, 10.0 * i, "", "4.7", "4.5", "5.5", "kohm"});
    return {sheet};
}

// A polled and a streaming meter under the probe: each touch, its value, its field.
struct HandsFreeCase {
    const char *protocol;
    QList<QByteArray> touches;  // four parts, one after another
    // The text expected in the value field, with as many digits as that meter sends: 4.70000 from
    // the polled one, 4.700 from the streaming one.
    QStringList fields;
    // What the meter shows with the probe in the air, an overload for both kinds.
    QByteArray lifted;
};

class HandsFree : public MeterSession, public ::testing::WithParamInterface<HandsFreeCase> {
protected:
    bool Streams() const { return QByteArray(GetParam().protocol) != "scpi"; }
    // The probe on a part (or lifted): what the meter shows from now on.
    void Probe(const QByteArray &shown)
    {
        if (Streams())
            meter.StartStream({shown}, 20);
        else
            reply = shown;
    }
    // The two counters start at different values and mean different things, so only their growth
    // is of use.
    int Shown() const { return Streams() ? meter.packetsSent : meter.Queries("FETC?"); }
    // Waits until the meter has shown the present state at least n more times.
    void Shows(int n)
    {
        // Counts what went over the line, not what the dialog has already dealt with, so the
        // callers ask for a few more than the dialog should need.
        const int now = Shown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() >= now + n; }, 15000));
    }
};

TEST_P(HandsFree, EachTouchGivesOneResultAndMovesOn)
{
    const HandsFreeCase &c = GetParam();
    // Written before the workbook is opened, because that is when the hands-free run begins.
    UseSettings([&](MeterSettings &s) {
        s.protocol = c.protocol;
        s.autoAccept = true;
        s.pollMs = 20;
    });
    Probe(c.lifted);
    OpenWorkbook(Make("handsfree.xls", Resistors()));
    Shows(3);
    // An overload with no part under the probe is neither entered nor reported, however often it
    // is repeated.
    EXPECT_EQ(Entered(), 0);

    for (int i = 0; i < 3; ++i) {
        Probe(c.touches[i]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Entered() == i + 1; }, 15000)) << "touch " << i;
        // The next row becomes current once the record is done, from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.m_nCurRow == i + 1; }, 1000)) << "touch " << i;
        Shows(6);  // the probe stays on the part: no second result
        EXPECT_EQ(Entered(), i + 1);
        // The probe is lifted between two parts, and the dialog gets several such readings before
        // the next touch.
        Probe(c.lifted);
        Shows(4);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dlg.m_table.Row(i).actValue, c.fields[i]) << i;
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    // A part outside its limits moves on like a good one; the run does not stop for the operator.
    EXPECT_EQ(dlg.m_table.Row(1).result, "NG");
    EXPECT_EQ(dlg.m_table.Row(2).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(3).result, "");
    EXPECT_EQ(dlg.m_nCurRow, 3);
    EXPECT_EQ(dlg.m_ctlComponentList->selectionModel()->selectedRows().value(0).row(), 3);
    EXPECT_EQ(Edit(IDC_LOCATION)->text(), "R4");

    // The last row takes its value and stays current.
    Probe(c.touches[3]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Entered() == 4; }, 15000));
    EXPECT_EQ(dlg.m_table.Row(3).actValue, c.fields[3]);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    EXPECT_EQ(int(dlg.m_run->m_writes.size()), 4);
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();

    // Clear Data ends the hands-free run.
    dlg.saveAnswers = {CInspectionDlg::SaveAnswer::Discard};
    dlg.m_ctlClearData->click();
    ASSERT_FALSE(dlg.m_bFileOpen);
    Probe(c.touches[0]);
    // The streaming meter goes on sending whether or not anybody listens, so packets can be
    // counted. A polled one is no longer asked, and waiting for further queries would run into the
    // time limit.
    if (Streams())
        Shows(6);
    else
        QTest::qWait(200);
    // At a poll every 20 ms, 100 ms would add about five queries if polling went on. The streaming
    // meter is never queried, so for it the count of entries below is the real check.
    const int queried = meter.Queries("FETC?");
    QTest::qWait(100);
    EXPECT_EQ(meter.Queries("FETC?"), queried);
    EXPECT_EQ(Entered(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, HandsFree,
    ::testing::Values(
        HandsFreeCase{"scpi",
                      {"+4.70000E+03,+0,+0", "+5.80000E+03,+0,+0", "+4.71000E+03,+0,+0", "+4.90000E+03,+0,+0"},
                      {"4.70000", "5.80000", "4.71000", "4.90000"},
                      "+9.90000E+37,+9.90000E+37,+1"},
        HandsFreeCase{"es51919",
                      {Es51919Packet(3, 4700, 3, 2), Es51919Packet(3, 5800, 3, 2), Es51919Packet(3, 4710, 3, 2),
                       Es51919Packet(3, 4900, 3, 2)},
                      {"4.700", "5.800", "4.710", "4.900"},
                      Es51919Packet(3, 0, 0, 2, 3)}));

TEST_F(MeterSession, AMeterThatVanishesGivesOneMessageAndF5WorksWhenItIsBack)
{
    OpenWorkbook(Make("vanish.xls"));
    PressF5();
    ASSERT_EQ(Entered(), 1);
    ASSERT_TRUE(dlg.messages.isEmpty());

    // The port was opened by the first reading and is still open, so its loss is noticed and
    // reported with no key pressed.
    meter.Close();
    ptys.Stop();  // the cable is pulled
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.messages.isEmpty(); }, 15000));
    QTest::qWait(200);
    // One loss gives one message, even after a further wait.
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().contains("is gone")) << dlg.messages.first().toStdString();
    EXPECT_TRUE(dlg.messages.first().contains(ptys.port));

    PressF5();  // still gone: the operator is told
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_TRUE(dlg.messages.last().contains("cannot be opened")) << dlg.messages.last().toStdString();

    // The stored settings still name the first port, so the pair has to come back under the same
    // path for this reading to succeed.
    ASSERT_TRUE(ptys.Start());
    ASSERT_TRUE(meter.Open(ptys.peer));
    reply = "+5.00000E+03,+0,+0";
    PressF5();
    EXPECT_EQ(dlg.messages.size(), 2);
    EXPECT_EQ(Entered(), 2);
    // F5 without automatic acceptance stays on its row, so the second reading replaces the first
    // one in row 0.
    EXPECT_EQ(dlg.m_table.Row(0).actValue, "5.00000");
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
}

}  // namespace
