// What an operator met on the real program, hands-free and with F5, over the real office and a
// fake meter on a pty: a box open while the probe settles (the office started again; the journal
// locked by another program) and a meter that answers late. Afterwards the table, the list, the
// saved workbook, its report and the journal agree on every row, no row that was never current
// holds a value, and no reading of another quantity is recorded.
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <csignal>

#include "../journal/journaltest.h"
#include "dialogsession.h"
#include "fakemeter.h"
#include "meter/metercontroller.h"
#include "meter/metersettings.h"
#include "ptypair.h"
#include "res/resource.h"

namespace {

constexpr char kLifted[] = "+9.90000E+37,+9.90000E+37,+1";
constexpr char kCapacitor[] = "+1.00000E-07,+0,+0"; // 100 nF, a plain number as SCPI meters give it

std::vector<SheetSpec> Resistors()
{
    SheetSpec sheet{"Parts", 1, {ComponentHeader()}};
    for (int i = 1; i <= 4; ++i)
        sheet.rows.push_back({QString("R%1").arg(i), -10.0 * i, 10.0 * i, "", "4.7", "4.5", "5.5", "kohm"});
    return {sheet};
}

class Scenario : public DialogSession {
protected:
    PtyPair ptys;
    FakeMeter meter;
    QByteArray reply = kLifted;  // what the meter shows now
    QTemporaryDir journalDir;
    QSet<int> current;            // every row that was current at some time

    void SetUp() override
    {
        qunsetenv("KETRIN_METER_PORT");
        dlg.SetJournalFolder(journalDir.path());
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
    }
    void UseSettings(bool handsFree)
    {
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 500;
        s.autoAccept = handsFree;
        s.pollMs = 20;
        WriteMeterSettings(s);
    }
    void Queried(int n)
    {
        const int now = meter.Queries("FETC?");
        ASSERT_TRUE(QTest::qWaitFor([&] { return meter.Queries("FETC?") >= now + n; }, 15000));
    }
    void Mark() { current.insert(dlg.m_nCurRow); }
    void Down()
    {
        dlg.m_ctlComponentList->setFocus();
        QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Down);
        Mark();
    }
    void LookUp(const QString &loc)
    {
        TypeEnter(IDC_LOCATION, loc);
        Mark();
    }

    // The last journal entry of every sheet row of the running session: "value|unit|verdict".
    QMap<int, QString> JournalRows()
    {
        JournalFile file(journalDir.filePath("journal.db"));
        QSqlQuery q(file.Db());
        q.prepare("SELECT sheet_row, act_value || '|' || act_unit || '|' || verdict FROM measurement m"
                  " JOIN session s ON s.id = m.session_id WHERE s.uuid = ? ORDER BY seq");
        q.addBindValue(dlg.m_journal->SessionUuid());
        EXPECT_TRUE(q.exec());
        QMap<int, QString> rows;
        while (q.next())
            rows[q.value(0).toInt() - 2] = q.value(1).toString();
        return rows;
    }
    static QStringList ReportLines(const QString &pdf)
    {
        QProcess text;
        text.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        EXPECT_TRUE(text.waitForFinished(60000));
        return QString::fromUtf8(text.readAllStandardOutput()).split('\n');
    }
    // Saves, then holds every view of every row against the table. `expected` gives the rows
    // measured, as "value|unit|verdict"; every other row is empty everywhere.
    void SaveAndAgree(const QMap<int, QString> &expected, const QString &never)
    {
        dlg.m_ctlSaveData->click();
        Settle();
        ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
        const QStringList saved = Saved("board", ".xls");
        ASSERT_EQ(saved.size(), 1);
        const int rows = dlg.m_nRowCount - 1;
        const std::vector<CellValue> cells = ReadBack(dir.filePath(saved.first()), rows + 1);
        const QStringList report = ReportLines(dir.filePath(QFileInfo(saved.first()).completeBaseName() + ".pdf"));
        ASSERT_GT(report.size(), 5);
        const QMap<int, QString> journal = JournalRows();
        for (int r = 0; r < rows; ++r) {
            const ComponentRow &row = dlg.m_table.Row(r);
            const QString table = row.actValue + "|" + row.actUnit + "|" + row.result;
            const QString want = expected.value(r, "||");
            EXPECT_EQ(table, want) << row.loc.toStdString();
            EXPECT_EQ(Item(r, 9) + "|" + Item(r, 10) + "|" + Item(r, 11), want) << row.loc.toStdString();
            EXPECT_EQ(CellText(At(cells, r + 2, 9)) + "|" + CellText(At(cells, r + 2, 10)) + "|"
                          + CellText(At(cells, r + 2, 11)),
                      want)
                << row.loc.toStdString();
            EXPECT_EQ(journal.value(r, "||"), want) << row.loc.toStdString();
            // The report's line of the component, in the list of every component.
            const QStringList parts = want.split('|');
            bool found = false;
            for (const QString &line : report) {
                const QStringList words = line.simplified().split(' ');
                if (!words.contains(row.loc))
                    continue;
                found = found || (want == "||" ? line.contains("not measured")
                                               : words.contains(parts[0]) && words.contains(parts[1])
                                                     && words.contains(parts[2]));
            }
            EXPECT_TRUE(found) << row.loc.toStdString() << " " << want.toStdString() << "\n"
                               << report.join("\n").toStdString();
            if (!current.contains(r)) {
                EXPECT_EQ(want, "||") << row.loc.toStdString() << " was never current";
            }
            EXPECT_FALSE(table.contains(never)) << row.loc.toStdString();
        }
        for (const QString &line : report)
            EXPECT_FALSE(line.contains(never)) << line.toStdString();
    }
};

TEST_F(Scenario, TheProbeSettlesWhileTheOfficeStartedAgainIsTold)
{
    UseSettings(true);
    OpenWorkbook(Make("board.xls", Resistors()));
    Mark();
    Queried(3);
    const int pid = spy.last->OfficePid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(ProcessGone(pid));

    Down();
    ASSERT_EQ(dlg.m_nCurRow, 1);
    // While the box says the office was started again, the probe touches a capacitor and
    // stays there long enough to settle several times.
    bool told = false;
    dlg.onMessage = [&](const QString &text) {
        if (!text.contains("started again"))
            return;
        told = true;
        reply = kCapacitor;
        Queried(10);
    };
    TypeEnter(IDC_ACT_VALUE, "5.6");
    ASSERT_TRUE(told) << dlg.messages.join("; ").toStdString();
    dlg.onMessage = nullptr;
    // The box is gone, the probe still on the capacitor: nothing is taken until it is lifted.
    Queried(10);
    EXPECT_EQ(dlg.m_meter->Entered(), 0);
    reply = kLifted;
    Queried(3);
    EXPECT_EQ(dlg.m_nCurRow, 1);
    // The fake meter plays in this program's thread: a poll in flight while the office starts
    // again goes unanswered, and that is told. Nothing else is.
    ASSERT_GE(dlg.messages.size(), 1);
    for (const QString &m : dlg.messages)
        EXPECT_TRUE(m.contains("started again") || m.contains("did not answer")) << m.toStdString();
    EXPECT_EQ(dlg.messages.filter("started again").size(), 1);
    SaveAndAgree({{1, "5.6|kohm|NG"}}, "0.000000000100000");
}

TEST_F(Scenario, TheProbeSettlesWhileTheLockedJournalIsTold)
{
    UseSettings(true);
    OpenWorkbook(Make("board.xls", Resistors()));
    Mark();
    JournalFile other(journalDir.filePath("journal.db"));
    QSqlQuery hold(other.Db());
    ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE")) << hold.lastError().text().toStdString();

    bool told = false;
    dlg.onMessage = [&](const QString &text) {
        if (!text.contains("locked"))
            return;
        told = true;
        reply = "+4.70000E+03,+0,+0";  // a resistor under the probe, while the box is open
        Queried(10);
    };
    TypeEnter(IDC_ACT_VALUE, "4.8");
    LookUp("R3");  // R2 is never current
    TypeEnter(IDC_ACT_VALUE, "9.3");
    LookUp("R4");
    TypeEnter(IDC_ACT_VALUE, "4.9");
    ASSERT_TRUE(told) << dlg.messages.join("; ").toStdString();
    dlg.onMessage = nullptr;
    Queried(10);
    EXPECT_EQ(dlg.m_meter->Entered(), 0);
    reply = kLifted;
    Queried(3);
    EXPECT_EQ(dlg.m_nCurRow, 3);
    ASSERT_TRUE(hold.exec("ROLLBACK"));
    SaveAndAgree({{0, "4.8|kohm|OK"}, {2, "9.3|kohm|NG"}, {3, "4.9|kohm|OK"}}, "4.70000");
}

TEST_F(Scenario, ALateAnswerForR1IsNotR2s)
{
    UseSettings(false);
    int asked = 0;
    meter.answer = [&](const QByteArray &line) -> QList<QByteArray> {
        if (line != "FETC?")
            return {};
        if (++asked == 1) {
            // R1's answer comes after the timeout, while the operator is already on R2.
            QTimer::singleShot(800, &meter, [&] { meter.Send("+5.90000E+03,+0,+0\n"); });
            return {};
        }
        return {"+5.10000E+03,+0,+0\n"};
    };
    OpenWorkbook(Make("board.xls", Resistors()));
    Mark();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.messages.isEmpty(); }, 15000));
    EXPECT_TRUE(dlg.messages[0].contains("did not answer within 500 ms")) << dlg.messages[0].toStdString();
    Down();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_meter->Entered() == 1; }, 15000));
    Settle();
    ASSERT_EQ(dlg.messages.size(), 2) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.messages[1], "Another row became current while the meter was read: no value is entered.");
    EXPECT_EQ(dlg.m_nCurRow, 1);
    SaveAndAgree({{1, "5.10000|kohm|OK"}}, "5.90000");
}

}  // namespace
