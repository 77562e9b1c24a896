// The station without a window, as a station without a screen would run: a workbook loaded
// through the real office, a value from each source (typed, the meter on a pty, a look), the
// board saved. The journal, the saved workbook's cells and the CFX messages on a real broker hold
// each of them, and no widget is ever made: the program is a QGuiApplication, which has none.
#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/settingsfile.h"
#include "board/boardtracker.h"
#include "cfx/cfxpublisher.h"
#include "cfxreceiver.h"
#include "cfxschema.h"
#include "fakemeter.h"
#include "journal/journal.h"
#include "journaltest.h"
#include "meter/metercontroller.h"
#include "ptypair.h"
#include "rabbitserver.h"
#include "report/inspectionreport.h"
#include "run/inspectionrun.h"
#include "sheet/officelink.h"
#include "station/station.h"
#include "workbookmaker.h"

namespace {
// Milliseconds allowed for each wait on the broker. The wait for the meter's reading has its own
// limit of 10000.
constexpr int kWait = 60000;

// A body that is not a JSON object gives an empty object here, whose MessageName reads as an empty
// text, so Work passes over it.
QJsonObject Json(const ReceivedMessage &m) { return QJsonDocument::fromJson(m.body).object(); }
// The messages of the boards' work (production, tests, inspections), by their short name.
QList<QPair<QString, QJsonObject>> Work(CfxReceiver &receiver)
{
    // Built anew from the messages kept so far, so a wait can call it again until the one it looks
    // for has come. The short name is the part after the last dot: CFX.Production.WorkStarted
    // becomes WorkStarted.
    QList<QPair<QString, QJsonObject>> work;
    for (const ReceivedMessage &m : receiver.Messages()) {
        const QString name = Json(m)["MessageName"].toString();
        if (name.startsWith("CFX.Production."))
            work.append({name.section('.', -1), Json(m)["MessageBody"].toObject()});
    }
    return work;
}
QString PdfText(const QString &path)
{
    QProcess pdftotext;
    // The lone dash sends the text to standard output, and -layout keeps the cells of a printed
    // row on one line. If the program cannot start the result is empty, which the caller asserts
    // against before it looks for words.
    pdftotext.start("pdftotext", {"-enc", "UTF-8", "-layout", path, "-"});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}
qint64 TimeOf(const QJsonValue &text) { return QDateTime::fromString(text.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(); }

SheetSpec Parts()
{
    // The order counts: Act, ActUnit and Result stand at columns 9, 10 and 11, where the test
    // reads them back from the saved workbook.
    std::vector<QVariant> header;
    for (const char *h : {"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result", "Check", "Marking",
                          "Reason"})
        header.push_back(QString::fromLatin1(h));
    const QVariant none;
    // The header is the first row, so R1, R2 and D3 come to sheet rows 2, 3 and 4. The loaded
    // table counts the same parts as 0, 1 and 2.
    SheetSpec sheet{"Parts", 1, {header}};
    sheet.rows.push_back({"R1", -10.0, 10.0, "T", "4.7", "4.5", "5.5", "kohm"});
    sheet.rows.push_back({"R2", -20.0, 20.0, "T", "4.7", "4.5", "5.5", "kohm"});
    // Seven empty cells from Std to Result put "polarity" into column 12, Check. The part has no
    // limits and no unit; its verdict comes from a look.
    sheet.rows.push_back({"D3", -30.0, 30.0, "T", none, none, none, none, none, none, none, "polarity"});
    return sheet;
}

TEST(StationWithoutAWindow, RecordsFromEachSourceSavesAndEverySinkHasIt)
{
    // With a QApplication the later check for widgets would say little, so the test first makes
    // sure that main made the plain kind.
    ASSERT_EQ(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    RabbitServer broker;
    if (!broker.Available())
        GTEST_SKIP() << broker.Problem().toStdString();
    QTemporaryDir dir;
    const QString address = QStringLiteral("/queue/station-headless");
    {
        // The settings object ends with this block, and its destructor writes the values out
        // before the station is made. They go into the temporary home that main sets up.
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.setValue(QStringLiteral("cfx/broker"), broker.Url());
        s.setValue(QStringLiteral("cfx/address"), address);
        s.setValue(QStringLiteral("cfx/handle"), QStringLiteral("ketrin.headless-1"));
        s.setValue(QStringLiteral("cfx/user"), QStringLiteral("guest"));
    }
    qputenv("KETRIN_CFX_PASSWORD", "guest");
    const QString path = dir.filePath("parts.xls");
    WorkbookMaker().Make(path, {Parts()});

    PtyPair ptys;
    ASSERT_TRUE(ptys.Start());
    FakeMeter meter;
    ASSERT_TRUE(meter.Open(ptys.peer));
    // Only FETC? is answered. The reading is 4800 in the base unit; the row's unit is kohm, so
    // 4.80000 is what the journal and the workbook must hold.
    meter.answer = [](const QByteArray &line) -> QList<QByteArray> {
        return line == "FETC?" ? QList<QByteArray>{"+4.80000E+03,+0,+0\n"} : QList<QByteArray>{};
    };
    // Linked before the station exists, so that its first message already finds a receiver.
    CfxReceiver receiver(broker.Url(), address, "guest", "guest", CfxReceiver::Keep::All);
    ASSERT_TRUE(receiver.Linked(kWait)) << receiver.Error().toStdString();

    // These three outlive the station: the slot below fills results by reference, and the checks
    // after the block still read them.
    QString saved;
    std::vector<RecordedResult> results;
    QList<QPair<QString, QJsonObject>> work;
    {
        Station station;
        InspectionRun &run = station.Run();
        run.SetJournalFolder(dir.filePath("journal"));
        MeterSettings settings;
        settings.port = ptys.port;
        settings.timeoutMs = 500;
        settings.pollMs = 20;
        station.Meter().SetSettings(settings);
        ASSERT_TRUE(station.StartCfx().Enabled());
        QObject::connect(&run, &InspectionRun::Recorded, &run, [&](const RecordedResult &r) { results.push_back(r); });

        run.StartLink();
        ASSERT_EQ(run.Load(path), 0);
        EXPECT_TRUE(run.Offers().empty());
        station.Boards().SetOperatorName(QStringLiteral("Ada"));
        station.Boards().Start(QStringLiteral("SN-42"), 1, run.WorkbookSha256(), QDateTime::currentMSecsSinceEpoch());

        // Typed.
        run.Record(Measurement{0, "R1", "4.7", QString(), QDateTime::currentDateTime(), Measurement::Source::Typed,
                               std::nullopt, QString(), std::nullopt, QImage()});
        // F5 on the meter, for the row current when it was asked.
        const ComponentRow &r2 = run.m_table.Row(1);
        // Row 1 of the table is R2. The callback refers to r2 inside the run's table, so the table
        // must stay loaded for as long as the meter may ask.
        station.Meter().SetCurrentComponent([&]() -> std::optional<MeterController::Component> {
            return MeterController::Component{1, r2.loc, r2.unit, r2.stdValue, r2.conditions};
        });
        station.Meter().ReadOnce();
        // The reading comes through the event loop. Waiting for the second result keeps the order
        // R1, R2, D3, on which results[0] and results[1] rely further down.
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 10000));
        // Looked at.
        Measurement look{2, "D3", QString(), QString(), QDateTime::currentDateTime(), Measurement::Source::Typed,
                         std::nullopt, QString(), std::nullopt, QImage()};
        look.look = Measurement::Look{true, QString()};
        run.Record(look);
        saved = run.Save(QDateTime::currentDateTime());
        run.EndSession(false);

        // The test for an empty list must come first, as last() needs an element. Waiting until
        // WorkCompleted is the last message means the list copied below is whole.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Work(receiver).isEmpty() && Work(receiver).last().first == "WorkCompleted"; },
                                    kWait))
            << receiver.Error().toStdString();
        // A message can reach the receiver before the station has noted it as sent, so the query
        // for unsent messages has to wait for this.
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.Cfx().Pending() == 0; }, kWait));
        work = Work(receiver);

        // The journal: each value with its source, the save, and every CFX message sent.
        const JournalFile journal(run.JournalFilePath());
        // In SQL, joining with NULL gives NULL, so the D3 line also shows that its value and unit
        // are stored as empty texts.
        EXPECT_EQ(journal.Column("SELECT loc || '|' || act_value || '|' || act_unit || '|' || verdict || '|' || source"
                                 " FROM measurement ORDER BY seq"),
                  QStringList({"R1|4.7|kohm|OK|typed", "R2|4.80000|kohm|OK|meter", "D3|||OK|typed"}));
        EXPECT_EQ(journal.Column("SELECT path FROM save"), QStringList{saved});
        EXPECT_EQ(journal.Column("SELECT count(*) FROM cfx_message WHERE sent = 0"), QStringList{"0"});
        station.End();
    }
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
    ASSERT_EQ(results.size(), 3u);

    // The saved workbook, read back through the office.
    std::unique_ptr<SpreadsheetLink> office = CreateOfficeLink();
    office->Start();
    office->Open(saved);
    QStringList cells;
    // Nine texts, row by row: value, unit and result of sheet rows 2 to 4. D3 gives two empty ones
    // and its OK.
    for (int row = 2; row <= 4; ++row)
        for (int column = 9; column <= 11; ++column)
            cells << office->Cell(row, column).text;
    office->Quit();
    EXPECT_EQ(cells, QStringList({"4.7", "kohm", "OK", "4.80000", "kohm", "OK", "", "", "OK"}));

    // The save's report beside the saved workbook: the board's serial and each row's value.
    const QString report = PdfText(ReportPathFor(saved));
    ASSERT_FALSE(report.isEmpty()) << ReportPathFor(saved).toStdString();
    for (const char *shown : {"SN-42", "4.7 kohm", "4.80000", "meter", "D3", "parts.xls"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(shown))) << shown << "\n" << report.toStdString();

    // CFX: the board's work with the serial, its two tests at their own times, the look as an
    // inspection, its end.
    const CfxSchema schema;
    // This goes through all messages received, not just the five of the board's work. An empty
    // list from Check means no complaint.
    for (const ReceivedMessage &m : receiver.Messages())
        EXPECT_EQ(schema.Check(m.body), QStringList()) << m.body.toStdString();
    QStringList names;
    for (const auto &[name, body] : work)
        names << name;
    EXPECT_EQ(names, QStringList({"OperatorActivated", "WorkStarted", "UnitsTested", "UnitsInspected", "WorkCompleted"}));
    ASSERT_EQ(work.size(), 5);
    EXPECT_EQ(work[1].second["PrimaryIdentifier"].toString(), "SN-42");
    const QJsonObject unit = work[2].second["TestedUnits"].toArray()[0].toObject();
    EXPECT_EQ(unit["UnitIdentifier"].toString(), "SN-42");
    QStringList tests;
    // One text per test: name, result, value and start time in milliseconds. The times are
    // compared with those of the recorded results, so a test stamped when it was sent would fail.
    for (const QJsonValue &t : unit["Tests"].toArray())
        tests << QStringLiteral("%1 %2 %3 %4")
                     .arg(t.toObject()["TestName"].toString(), t.toObject()["Result"].toString())
                     .arg(t.toObject()["Measurements"].toArray()[0].toObject()["MeasuredValue"].toObject()["Value"].toDouble())
                     .arg(TimeOf(t.toObject()["TestStartTime"]));
    EXPECT_EQ(tests, QStringList({QStringLiteral("R1 Passed 4.7 %1").arg(results[0].measuredAt),
                                  QStringLiteral("R2 Passed 4.8 %1").arg(results[1].measuredAt)}));
    const QJsonArray inspections = work[3].second["InspectedUnits"].toArray()[0].toObject()["Inspections"].toArray();
    ASSERT_EQ(inspections.size(), 1);
    // The name is the location and the text of the row's Check cell.
    EXPECT_EQ(inspections[0].toObject()["InspectionName"].toString(), "D3 polarity");
    EXPECT_EQ(work[4].second["Result"].toString(), "Completed");
    QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("cfx"));
}
}  // namespace

int main(int argc, char **argv)
{
    // The environment must be set before the application object, which picks its platform on
    // construction, and before the first QSettings looks for its folder. The temporary home is
    // declared before the application, so it is removed after it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and data of its own: no test reads the user's settings or writes into the user's journal.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ketrin-test-home-XXXXXX"));
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ketrin"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
