// The real program under Xvfb, shown as it shows itself, keys from xdotool, a fake meter on a
// socat pty: boards one after another, as an operator with a scanner and a meter measures them.
// A preloaded watcher tells what the window shows (see stationwatch.cpp).
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "fakemeter.h"
#include "framenumber.h"
#include "olimexboard.h"
#include "../journal/journaltest.h"
#include "meter/metersettings.h"
#include "ptypair.h"
#include "sheet/officelink.h"
#include "workbookmaker.h"

namespace {
constexpr char kLifted[] = "+9.90000E+37,+9.90000E+37,+1";

// A display of its own, torn down at the end.
class VirtualScreen {
public:
    bool Start(const QString &geometry)
    {
        for (int n = 90 + ::getpid() % 400; n < 990; n += 7) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            display = QStringLiteral(":%1").arg(n);
            server.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"), geometry + "x24",
                                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server.waitForStarted())
                return false;
            if (QTest::qWaitFor([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000))
                return true;
            server.kill();
            server.waitForFinished();
        }
        return false;
    }
    ~VirtualScreen()
    {
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished();
        }
    }
    QString display;
    QProcess server;
};

class Station : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScreen screen;
    PtyPair ptys;
    FakeMeter meter;
    QByteArray reply = kLifted;
    QProcess program;
    QStringList lines;
    QHash<QString, QString> shown;  // the last line of each kind
    QString workbook;

    void SetUp() override
    {
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        meter.answer = [this](const QByteArray &line) -> QList<QByteArray> {
            if (line != "FETC?" || reply.isEmpty())
                return {};
            return {reply + "\n"};
        };
        workbook = dir.filePath("board.xls");
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result",
                                          "Secondary"},
                                         {"R1", -100.0, 50.0, "", "4.7", "4.5", "5.5", "kohm"},
                                         {"R2", -200.0, 20.0, "", "4.7", "4.5", "5.5", "kohm"},
                                         {"C1", -300.0, 10.0, "", "100", "90", "110", "nF"},
                                         {"C2", -400.0, 5.0, "", "100", "90", "110", "nF"}}}});
        QSettings conf(dir.filePath("config/Ketrin/Ketrin.conf"), QSettings::IniFormat);
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 3000; // a loaded machine answers late; nothing here waits for a silence
        s.autoAccept = true;
        s.pollMs = 20;
        WriteMeterSettings(conf, s);
        conf.setValue("board/operator", "Olga");
        // Room for a loaded machine between the keys xdotool sends for a scan: the longest gap
        // the setting allows. What a person types slowly here is a number, never a serial.
        conf.setValue("board/scan_max_gap_ms", 1000);
        conf.sync();
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }
    void Start(const QString &geometry)
    {
        ASSERT_TRUE(screen.Start(geometry));
        Launch();
    }
    // The program on the screen already started (again, after a kill).
    void Launch()
    {
        lines.clear();
        shown.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", screen.display);
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("HOME", dir.path());
        env.insert("KETRIN_LANG", "en");
        env.insert("LD_PRELOAD", STATION_WATCH);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(KETRIN_PROGRAM, {workbook});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(Shows("title", QRegularExpression("board\\.xls")));
    }
    void Read()
    {
        while (program.canReadLine()) {
            const QString line = QString::fromLocal8Bit(program.readLine()).trimmed();
            lines << line;
            const int colon = line.indexOf(": ");
            if (colon > 0)
                shown[line.left(colon)] = line.mid(colon + 2);
            else if (line.endsWith(':'))
                shown[line.chopped(1)] = QString();
        }
    }
    // Waits until the last line of the kind matches.
    bool Shows(const QString &kind, const QRegularExpression &what, int ms = 60000)
    {
        const bool ok = QTest::qWaitFor(
            [&] {
                Read();
                return shown.contains(kind) && what.match(shown[kind]).hasMatch();
            },
            ms);
        if (!ok)
            ADD_FAILURE() << kind.toStdString() << " is \"" << shown.value(kind).toStdString() << "\", not /"
                          << what.pattern().toStdString() << "/\n" << lines.mid(std::max(0, int(lines.size()) - 12)).join("\n").toStdString();
        return ok;
    }
    bool Shows(const QString &kind, const QString &exactly, int ms = 60000)
    {
        return Shows(kind, QRegularExpression("^" + QRegularExpression::escape(exactly) + "$"), ms);
    }
    // Keys through the X server, to the window that has the focus.
    void Keys(const QStringList &args)
    {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", screen.display);
        x.setProcessEnvironment(env);
        // No window manager here: the window the keys are for is given the focus first.
        QTest::qWait(200);
        Read();
        x.start("xdotool", QStringList{"windowfocus", "--sync", shown.value("window")} + args);
        ASSERT_TRUE(x.waitForFinished(20000));
        ASSERT_EQ(x.exitCode(), 0) << args.join(' ').toStdString();
        QTest::qWait(150);
        Read();
    }
    void Key(const QString &key) { Keys({"key", "--delay", "40", key}); }
    // A scanner: every character a few milliseconds after the one before, then Enter.
    void Scan(const QString &serial) { Keys(QStringList{"key", "--delay", "4"} + KeySyms(serial) + QStringList{"Return"}); }
    // One key a character, as xdotool names them.
    static QStringList KeySyms(const QString &text)
    {
        QStringList keys;
        for (const QChar c : text)
            keys << (c == '-' ? QString("minus") : c == '.' ? QString("period") : c == '/' ? QString("slash") : QString(c));
        return keys;
    }
    // A reading under the probe until it is recorded (the current row moves on), then lifted.
    void Touch(const QByteArray &reading, const QString &next)
    {
        reply = reading;
        Shows("location", next, 20000);
        reply = kLifted;
        QTest::qWait(300);
    }
    QStringList Journal(const QString &sql)
    {
        QDirIterator it(dir.filePath("data"), {"journal.db"}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {"no journal"};
        JournalFile j(it.next());
        return j.Column(sql);
    }
    QStringList Saved(const QString &pattern) const
    {
        return QDir(dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }
    // A click on the main window, at its own coordinates.
    void Click(QPoint at)
    {
        Keys({"mousemove", "--window", shown.value("window"), QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    // Where a pixel of a frame of that width is on the window, as the picture shows it.
    QPoint OnScreen(QPointF pixel, int frameWidth)
    {
        const QRegularExpressionMatch m = QRegularExpression("^(-?\\d+),(-?\\d+) (\\d+)x(\\d+)$").match(shown.value("picture"));
        if (!m.hasMatch())
            return {};
        const double k = m.captured(3).toDouble() / frameWidth;
        return QPoint(m.captured(1).toInt() + int(std::lround(pixel.x() * k)), m.captured(2).toInt() + int(std::lround(pixel.y() * k)));
    }
    // The frame number the window shows now.
    int FrameShown()
    {
        Read();
        return shown.value("frame", "-1").toInt();
    }
    // Writes a picture where the camera's pipeline reads it, whole at once.
    static void Put(const QImage &image, const QString &path)
    {
        const QString part = path + ".part.png";
        ASSERT_TRUE(image.save(part, "PNG"));
        ASSERT_EQ(std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()), 0);
    }
    void SetCamera(const QString &pipeline)
    {
        QSettings conf(dir.filePath("config/Ketrin/Ketrin.conf"), QSettings::IniFormat);
        conf.setValue("camera/pipeline", pipeline);
        conf.setValue("meter/auto", false);
    }
};

TEST_F(Station, BoardsOneAfterAnotherWithScannerMeterAndKeysLoseNothing)
{
    Start("1280x800");
    // The window fits the screen, nothing of it off the bottom.
    ASSERT_TRUE(Shows("outside", QString()));
    const QStringList size = shown["size"].split('x');
    EXPECT_LE(size.value(0).toInt(), 1280);
    EXPECT_LE(size.value(1).toInt(), 800);
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    ASSERT_TRUE(Shows("focus", "IDC_ACT_VALUE"));
    ASSERT_TRUE(Shows("location", "R1"));

    // Escape leaves the window as it is.
    Key("Escape");
    QTest::qWait(500);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(Shows("box", QString(), 1000));

    // Board SN-A, hands-free: each settled reading on its row, the next row current.
    Scan("SN-A");
    ASSERT_TRUE(Shows("title", QRegularExpression(" - SN-A - ")));
    Touch("+4.80000E+03,+0,+0", "R2");
    Touch("+4.90000E+03,+0,+0", "C1");
    Touch("+1.00000E-07,+0.01200,+0", "C2");
    reply = "+1.01000E-07,+0.01500,+0";
    ASSERT_TRUE(Shows("banner", QRegularExpression("^OK C2\\|PASS  SN-A$")));
    reply = kLifted;
    ASSERT_TRUE(Shows("title", QRegularExpression(" - PASS")));

    // Next board: saved, every written column emptied, the first part current, the value field
    // ready, no board.
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    ASSERT_TRUE(Shows("location", "R1"));
    ASSERT_TRUE(Shows("focus", "IDC_ACT_VALUE"));
    ASSERT_EQ(Saved("board*-SN-A.xls").size(), 1);

    // An F5 the meter cannot give is told in the banner, not in a box.
    Key("F5");
    ASSERT_TRUE(Shows("banner", QRegularExpression("^NO READING\\|.+")));
    EXPECT_TRUE(Shows("box", QString(), 1000));
    // A reading before any scan goes to the first part, never to the last part of the board before.
    Touch("+4.70000E+03,+0,+0", "R2");

    // A new serial while that board has an unsaved value: Down and Return keep measuring it.
    Scan("SN-B");
    ASSERT_TRUE(Shows("box", QRegularExpression("^SwitchBoardBox\\|Board \\(no serial\\) has 1 unsaved values\\. Save board "
                                                "\\(no serial\\) and start board SN-B\\?\\|&Save\\|&Save$")));
    Key("Down");
    Key("Return");
    ASSERT_TRUE(Shows("box", QString()));
    EXPECT_TRUE(Shows("banner", QRegularExpression("^OK R1\\|")));
    EXPECT_EQ(Journal("SELECT count(*) FROM board WHERE result = 'abandoned'"), QStringList{"0"});
    // Scanned again, Return saves it and starts SN-B.
    Scan("SN-B");
    ASSERT_TRUE(Shows("box", QRegularExpression("^SwitchBoardBox\\|")));
    Key("Return");
    ASSERT_TRUE(Shows("title", QRegularExpression(" - SN-B - ")));
    ASSERT_TRUE(Shows("location", "R1"));

    // A number typed as fast as a scanner is a value, not a serial.
    Keys(QStringList{"key", "--delay", "10"} + KeySyms("4.85") + QStringList{"Return"});
    ASSERT_TRUE(Shows("banner", QRegularExpression("^OK R1\\|INCOMPLETE  1 of 4  SN-B$")));
    EXPECT_TRUE(Shows("title", QRegularExpression(" - SN-B - .* - INCOMPLETE")));

    // Next board on an incomplete board asks; Return goes on measuring, at the first part not measured.
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("box", "IncompleteBox|3 of 4 components of board SN-B are not measured. Save it as incomplete?|"
                             "&Go on measuring|&Go on measuring"));
    Key("Return");
    ASSERT_TRUE(Shows("box", QString()));
    ASSERT_TRUE(Shows("location", "R2"));
    EXPECT_TRUE(Saved("board*-SN-B.xls").isEmpty());
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("box", QRegularExpression("^IncompleteBox\\|")));
    Keys({"key", "alt+s"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    ASSERT_EQ(Saved("board*-SN-B.xls").size(), 1);

    // SN-A again: measuring it again is the default; its save has the attempt in its name.
    Scan("SN-A");
    ASSERT_TRUE(Shows("box", QRegularExpression("^MeasureAgainBox\\|Board SN-A was measured at .+\\. Measure it again\\?\\|&Yes\\|")));
    Key("Return");
    ASSERT_TRUE(Shows("title", QRegularExpression(" - SN-A - ")));
    Touch("+4.80000E+03,+0,+0", "R2");
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("box", QRegularExpression("^IncompleteBox\\|")));
    Keys({"key", "alt+s"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    ASSERT_EQ(Saved("board*-SN-A-a2.xls").size(), 1);
    // No leaves the station with no board, and says so.
    Scan("SN-B");
    ASSERT_TRUE(Shows("box", QRegularExpression("^MeasureAgainBox\\|Board SN-B")));
    Keys({"key", "alt+n"});
    ASSERT_TRUE(Shows("box", QString()));
    EXPECT_TRUE(Shows("title", QRegularExpression("no board")));
    // A serial never measured here is not asked about.
    Scan("SN-C");
    ASSERT_TRUE(Shows("title", QRegularExpression(" - SN-C - ")));
    EXPECT_TRUE(Shows("box", QString(), 1000));
    Touch("+4.80000E+03,+0,+0", "R2");

    // Ctrl+Q with a value unsaved asks; Down and Return never reach Discard.
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(Shows("box", QRegularExpression("^SaveChangesBox\\|The measured values are not saved yet! Save them now\\?\\|")));
    Key("Down");
    Key("Return");
    ASSERT_TRUE(Shows("box", QString()));
    EXPECT_EQ(program.state(), QProcess::Running);
    // Discard is its own choice, by its mnemonic: the board is abandoned.
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(Shows("box", QRegularExpression("^SaveChangesBox\\|")));
    Keys({"key", "alt+d"});
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(Journal("SELECT loc || ' ' || source || ' ' || verdict FROM measurement WHERE board_serial = 'SN-A'"
                      " AND attempt = 1 ORDER BY id"),
              (QStringList{"R1 hands-free OK", "R2 hands-free OK", "C1 hands-free OK", "C2 hands-free OK"}));
    EXPECT_EQ(Journal("SELECT coalesce(serial, '') || ' ' || attempt || ' ' || coalesce(result, '-') || ' ' ||"
                      " coalesce(measured, '-') || '/' || coalesce(total, '-') FROM board ORDER BY id"),
              (QStringList{"SN-A 1 pass 4/4", " 1 incomplete 1/4", "SN-B 1 incomplete 1/4", "SN-A 2 incomplete 1/4",
                           "SN-C 1 abandoned 1/4"}));

    // The saved copies: each board's own values, none of the board before (Secondary included).
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(Saved("board*-SN-A.xls")[0]));
    EXPECT_EQ(link.Cell(4, 12), CellValue::Text("0.01200"));
    link.Close();
    link.Open(dir.filePath(Saved("board*-SN-B.xls")[0]));
    EXPECT_EQ(link.Cell(2, 9), CellValue::Text("4.85"));
    for (int r = 3; r <= 5; ++r)
        for (int c : {9, 10, 11, 12})
            EXPECT_EQ(link.Cell(r, c), CellValue()) << r << "," << c;
    link.Quit();
}

TEST_F(Station, ASerialTooLongForAFileNameIsSavedUnderItsStartAndAHashAndKeptWholeInTheJournal)
{
    {
        QSettings conf(dir.filePath("config/Ketrin/Ketrin.conf"), QSettings::IniFormat);
        conf.setValue("board/serial_pattern", "^[A-Z0-9-]{4,400}$");
        conf.setValue("meter/auto", false);
    }
    QString serial = "LOT-";
    while (serial.size() < 300)
        serial += QString::number(serial.size() % 10);
    Start("1280x800");
    ASSERT_TRUE(Shows("focus", "IDC_ACT_VALUE"));
    Scan(serial);
    ASSERT_TRUE(Shows("title", QRegularExpression(" - " + serial + " - ")));
    Keys(QStringList{"key", "--delay", "60"} + KeySyms("4.8") + QStringList{"Return"});
    ASSERT_TRUE(Shows("banner", QRegularExpression("^OK R1\\|INCOMPLETE")));
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("box", QRegularExpression("^IncompleteBox\\|3 of 4 components of board " + serial)));
    Keys({"key", "alt+s"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    const QStringList saved = Saved("board2*.xls");
    ASSERT_EQ(saved.size(), 1) << shown.value("box").toStdString();
    EXPECT_TRUE(saved[0].contains("-" + serial.left(39) + "-")) << saved[0].toStdString();
    EXPECT_LT(saved[0].toUtf8().size(), 120);
    EXPECT_EQ(Journal("SELECT serial FROM board"), QStringList{serial});
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(Station, TheVerdictIsReadableOnALargeScreen)
{
    Start("1920x1080");
    ASSERT_TRUE(Shows("verdict", QRegularExpression("^\\d+x\\d+ \\d+px$")));
    const QStringList parts = shown["verdict"].split(QRegularExpression("[x ]"));
    EXPECT_GE(parts[0].toInt(), 200);
    EXPECT_GE(parts[1].toInt(), 60);
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
}
}  // namespace

// Rows looked at through the real program, the camera a videotestsrc pipeline: Y records OK, N
// asks for the reason; the saved workbook, the journal and the pictures beside the save hold them,
// each picture matching the hash the journal keeps.
TEST_F(Station, RowsLookedAtAreJudgedWithYAndNAndTheirPicturesKept)
{
    WorkbookMaker maker;
    maker.Make(workbook, {SheetSpec{"Parts", 1,
                                    {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result",
                                      "Check", "Reason"},
                                     {"D1", -100.0, 50.0, "T", "", "", "", "", "", "", "", "polarity"},
                                     {"J1", -200.0, 20.0, "T", "", "", "", "", "", "", "", "presence"},
                                     {"R1", -300.0, 10.0, "T", "4.7", "4.5", "5.5", "kohm", "", "", "", "value"}}}});
    {
        QSettings conf(dir.filePath("config/Ketrin/Ketrin.conf"), QSettings::IniFormat);
        conf.setValue("camera/pipeline", "videotestsrc is-live=true pattern=smpte ! video/x-raw,width=320,height=240,"
                                         "framerate=15/1 ! videoconvert ! appsink");
        conf.setValue("meter/auto", false);
    }
    Start("1280x900");
    ASSERT_TRUE(Shows("focus", "IDC_ACT_VALUE"));
    ASSERT_TRUE(Shows("location", "D1"));
    ASSERT_TRUE(Shows("visual", QRegularExpression("^D1: polarity\\. Y or Enter: OK, N: NG\\|\\|picture$")));
    Key("y");
    ASSERT_TRUE(Shows("banner", QRegularExpression("^OK D1")));
    Key("Down");
    ASSERT_TRUE(Shows("location", "J1"));
    ASSERT_TRUE(Shows("visual", QRegularExpression("^J1: presence")));
    Key("n");
    // The reasons of a presence check: missing, damaged, other; the second chosen.
    ASSERT_TRUE(Shows("dialog", QRegularExpression("^visualReason ")));
    Key("Down");
    Key("Return");
    ASSERT_TRUE(Shows("banner", QRegularExpression("^NG J1")));
    // A value: typed, NG, its picture kept too.
    Key("Down");
    ASSERT_TRUE(Shows("location", "R1"));
    Keys(QStringList{"key", "--delay", "60"} + KeySyms("9") + QStringList{"Return"});
    ASSERT_TRUE(Shows("banner", QRegularExpression("^NG R1")));

    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    const QStringList saved = Saved("board2*.xls");
    ASSERT_EQ(saved.size(), 1);
    // The journal: what each row was checked for, the reason, the picture and its hash.
    QStringList rows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            rows = Journal("SELECT loc || '|' || verdict || '|' || check_kind || '|' || coalesce(reason, '') || '|' ||"
                           " coalesce(image_name, '') || '|' || coalesce(image_sha256, '') FROM measurement ORDER BY id");
            return rows.size() == 3 && !rows.join('\n').contains("||\n") && !rows.last().endsWith('|');
        },
        20000))
        << rows.join('\n').toStdString();
    const QString images = dir.filePath(QFileInfo(saved[0]).completeBaseName() + ".images");
    const QStringList expect = {"D1|OK|polarity||D1.jpg|", "J1|NG|presence|damaged|J1.jpg|", "R1|NG|value||R1.jpg|"};
    for (int i = 0; i < 3; ++i) {
        const QStringList f = rows[i].split('|');
        ASSERT_EQ(f.size(), 6) << rows[i].toStdString();
        EXPECT_EQ(f.mid(0, 5).join('|') + '|', expect[i]);
        QFile jpeg(QDir(images).filePath(f[4]));
        ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly)) << jpeg.fileName().toStdString();
        const QByteArray bytes = jpeg.readAll();
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), f[5]);
        QImage picture;
        EXPECT_TRUE(picture.loadFromData(bytes, "JPEG"));
        EXPECT_EQ(picture.size(), QSize(320, 240));
    }
    // The saved workbook: the verdicts, and the reason in its column.
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved[0]));
    EXPECT_EQ(link.Cell(2, 11).text, "OK");
    EXPECT_EQ(link.Cell(3, 11).text, "NG");
    EXPECT_EQ(link.Cell(3, 13).text, "damaged");
    EXPECT_EQ(link.Cell(4, 9).text, "9");
    EXPECT_EQ(link.Cell(4, 11).text, "NG");
    link.Quit();
}

// The Olimex board's top side imported with its visual checks, photographed from its drawing
// through a pipeline that reads the photograph again for each frame: the camera lined up with a
// click on each of the two parts the program names, the first board accepted part by part, then
// the second (D1 turned, BUT1 missing, R13 that must not be fitted fitted): the hint beside the
// picture flags exactly these three, each in its words.
TEST_F(Station, TheHintOnTheSecondBoardFlagsExactlyItsTurnedMissingAndFittedParts)
{
    OlimexTop board(dir.path());
    ASSERT_TRUE(board.prepared.ok) << board.prepared.error.toStdString();
    board.options.linkFactory = [] { return CreateOfficeLink(); };
    {
        QString text;
        QTextStream out(&text);
        ASSERT_EQ(RunImportCommand(board.options, out, out), 0) << text.toStdString();
    }
    workbook = board.options.output;
    const struct {
        const char *location;
        Fit fit;
        const char *hint;
    } faults[] = {{"D1", Fit::Turned, "reversed?"}, {"BUT1", Fit::Empty, "missing?"}, {"R13", Fit::Fitted, "fitted?"}};
    QHash<QString, Fit> second = board.Fitted();
    QStringList expected;
    for (const QString &loc : board.rows) {
        if (!board.checks.value(loc).IsVisual())
            continue;
        QString hint;
        for (const auto &f : faults)
            if (loc == f.location) {
                second.insert(loc, f.fit);
                hint = f.hint;
            }
        expected << loc + " " + hint;
    }
    const QSize size(960, 720);
    const BoardCamera camera(board.prepared.drawing, size, 8);
    const QString photo = dir.filePath("board.png");
    Put(camera.Photo(board.Fitted(), board.Polarised(), 1, 1, 1.0), photo);
    SetCamera("multifilesrc location=" + photo + " loop=true caps=image/png,framerate=(fraction)4/1 ! pngdec ! videoconvert"
              " ! identity sync=true ! appsink");
    Start("1280x900");
    ASSERT_TRUE(Shows("focus", "IDC_ACT_VALUE"));
    ASSERT_TRUE(Shows("frame", "1"));

    // Lined up: the program names a part, the operator clicks its middle in the picture, twice.
    const QStringList align = shown.value("align").split(',');
    ASSERT_EQ(align.size(), 2);
    Click(QPoint(align[0].toInt(), align[1].toInt()));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Shows("visual", QRegularExpression("^Click the middle of \\S+ in the picture\\|")));
        const QString part = QRegularExpression("^Click the middle of (\\S+) ").match(shown["visual"]).captured(1);
        ASSERT_TRUE(board.rows.contains(part)) << part.toStdString();
        Click(OnScreen(camera.ToPixel(camera.Middle(part)), size.width()));
    }
    ASSERT_TRUE(Shows("visual", QRegularExpression("^" + QRegularExpression::escape(board.rows[0]) + "[:|]")));

    // A board gone through: each part looked at accepted (the hint read first, when asked for),
    // each value typed as the drawing's nominal; Down in the list, where a verdict leaves the
    // keys, to the next row.
    const std::vector<QStringList> sheet = WorkbookRows(board.prepared.result, nullptr, true);
    const auto goThrough = [&](QStringList *hints) {
        for (size_t i = 1; i < sheet.size(); ++i) {
            const QString &loc = sheet[i][0];
            ASSERT_TRUE(Shows("location", loc));
            const CheckKind kind = board.checks.value(loc);
            if (kind.IsVisual()) {
                ASSERT_TRUE(Shows("visual", QRegularExpression("^" + QRegularExpression::escape(loc) + ": ")));
                if (hints) {
                    // A few frames: the hint of each.
                    QTest::qWait(800);
                    Read();
                    *hints << loc + " " + shown["visual"].section('|', 1, 1);
                }
                Key("y");
                ASSERT_TRUE(Shows("banner", QRegularExpression("^OK " + QRegularExpression::escape(loc) + "\\|")));
            } else {
                Keys(QStringList{"key", "--delay", "60"} + KeySyms(sheet[i][4]) + QStringList{"Return"});
                ASSERT_TRUE(Shows("banner", QRegularExpression("^OK " + QRegularExpression::escape(loc) + "\\|")));
            }
            if (i + 1 < sheet.size())
                Key("Down");
        }
        // Every row judged: saved at once.
        Keys({"key", "ctrl+n"});
        ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    };
    ASSERT_NO_FATAL_FAILURE(goThrough(nullptr));

    // The second board under the camera: what the hint says at each part looked at.
    Put(camera.Photo(second, board.Polarised(), 2, 2, 0.85), photo);
    ASSERT_TRUE(Shows("frame", "2"));
    QStringList hints;
    ASSERT_NO_FATAL_FAILURE(goThrough(&hints));
    EXPECT_EQ(hints, expected);
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
}

// The camera plays numbered frames, one every two seconds, the number drawn in the corner: at
// each verdict (OK, NG with the reason box open over several frames, an NG value) the picture
// kept holds the number the window showed when the key came, and the hash the journal keeps is
// its file's. Then the next board is judged halfway and the program killed: started again, it
// restores the verdicts, the list shows them and the saved workbook holds them with the reason.
TEST_F(Station, TheFrameKeptIsTheOneShownAtTheVerdictAndLooksComeBackAfterAKill)
{
    WorkbookMaker maker;
    maker.Make(workbook, {SheetSpec{"Parts", 1,
                                    {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result",
                                      "Check", "Reason"},
                                     {"D1", -100.0, 50.0, "T", "", "", "", "", "", "", "", "polarity"},
                                     {"J1", -200.0, 20.0, "T", "", "", "", "", "", "", "", "presence"},
                                     {"R1", -300.0, 10.0, "T", "4.7", "4.5", "5.5", "kohm", "", "", "", "value"}}}});
    constexpr int kFrames = 400;
    for (int i = 0; i < kFrames; ++i) {
        QImage frame(320, 240, QImage::Format_RGB888);
        frame.fill(QColor(40 + i % 7 * 20, 90, 60));
        DrawFrameNumber(&frame, i + 1);
        ASSERT_TRUE(frame.save(dir.filePath(QString::asprintf("f%03d.png", i)), "PNG"));
    }
    SetCamera("multifilesrc location=" + dir.filePath("f%03d.png") + " index=0 caps=image/png,framerate=(fraction)1/2"
              " ! pngdec ! videoconvert ! identity sync=true ! appsink");
    Start("1280x900");
    ASSERT_TRUE(Shows("focus", "IDC_ACT_VALUE"));
    ASSERT_TRUE(Shows("frame", QRegularExpression("^[1-9]\\d*$")));

    // The keys right after a new frame came: the numbers shown just before and just after them.
    const auto onNewFrame = [&](const QStringList &keys) {
        const int was = FrameShown();
        EXPECT_TRUE(QTest::qWaitFor([&] { return FrameShown() != was; }, 10000));
        const int before = FrameShown();
        Keys(keys);
        return QPair<int, int>(before, FrameShown());
    };
    QHash<QString, QPair<int, int>> atVerdict;
    ASSERT_TRUE(Shows("location", "D1"));
    atVerdict["D1"] = onNewFrame({"key", "y"});
    ASSERT_TRUE(Shows("banner", QRegularExpression("^OK D1")));
    Key("Down");
    ASSERT_TRUE(Shows("location", "J1"));
    atVerdict["J1"] = onNewFrame({"key", "n"});
    ASSERT_TRUE(Shows("dialog", QRegularExpression("^visualReason ")));
    // The reason chosen frames later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameShown() >= atVerdict["J1"].second + 2; }, 15000));
    Key("Down");
    Key("Return");
    ASSERT_TRUE(Shows("banner", QRegularExpression("^NG J1")));
    Key("Down");
    ASSERT_TRUE(Shows("location", "R1"));
    atVerdict["R1"] = onNewFrame({"key", "--delay", "30", "9", "Return"});
    ASSERT_TRUE(Shows("banner", QRegularExpression("^NG R1")));
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));

    const QStringList saved = Saved("board2*.xls");
    ASSERT_EQ(saved.size(), 1);
    const QString images = dir.filePath(QFileInfo(saved[0]).completeBaseName() + ".images");
    QStringList rows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            rows = Journal("SELECT loc || '|' || coalesce(image_name, '') || '|' || coalesce(image_sha256, '') FROM measurement"
                           " ORDER BY id");
            return rows.size() == 3 && !rows.join('\n').contains("||");
        },
        20000))
        << rows.join('\n').toStdString();
    for (const QString &row : rows) {
        const QStringList f = row.split('|');
        ASSERT_EQ(f.size(), 3) << row.toStdString();
        QFile jpeg(QDir(images).filePath(f[1]));
        ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly)) << jpeg.fileName().toStdString();
        const QByteArray bytes = jpeg.readAll();
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), f[2]) << f[0].toStdString();
        const int kept = ReadFrameNumber(QImage::fromData(bytes, "JPEG"));
        const QPair<int, int> seen = atVerdict.value(f[0], {-1, -1});
        // Shown when the key came: the number before the key, or, should a frame have come
        // while the key was on its way, the one after it.
        EXPECT_TRUE(kept == seen.first || kept == seen.second)
            << f[0].toStdString() << " kept frame " << kept << ", shown " << seen.first << " then " << seen.second;
    }

    // The next board, judged halfway: OK, and NG with its reason. Then the kill.
    ASSERT_TRUE(Shows("location", "D1"));
    Key("y");
    ASSERT_TRUE(Shows("banner", QRegularExpression("^OK D1")));
    Key("Down");
    ASSERT_TRUE(Shows("location", "J1"));
    Key("n");
    ASSERT_TRUE(Shows("dialog", QRegularExpression("^visualReason ")));
    Key("Return");
    ASSERT_TRUE(Shows("banner", QRegularExpression("^NG J1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Journal("SELECT count(*) FROM measurement") == QStringList{"5"}; }, 20000));
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    Launch();
    ASSERT_TRUE(Shows("box", QRegularExpression("^RestoreBox\\|2 results measured on .+ were not saved\\. Restore them\\?\\|")));
    Key("Return");
    ASSERT_TRUE(Shows("box", QString()));
    EXPECT_TRUE(Shows("row 1", QRegularExpression("^1\\|D1\\|.*\\|OK$")));
    EXPECT_TRUE(Shows("row 2", QRegularExpression("^2\\|J1\\|.*\\|NG$")));
    EXPECT_TRUE(Shows("row 3", QRegularExpression("^3\\|R1\\|.*\\|$")));
    // An NG restored fails the board: the next one saves it at once.
    EXPECT_TRUE(Shows("title", QRegularExpression(" - 2/3 measured, 1 NG - FAIL$")));
    Keys({"key", "ctrl+n"});
    ASSERT_TRUE(Shows("title", QRegularExpression("no board")));
    const QStringList both = Saved("board2*.xls");
    ASSERT_EQ(both.size(), 2);
    Keys({"key", "ctrl+q"});
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(both.last()));
    EXPECT_EQ(link.Cell(2, 11).text, "OK");
    EXPECT_EQ(link.Cell(3, 11).text, "NG");
    EXPECT_EQ(link.Cell(3, 13).text, "missing");
    EXPECT_EQ(link.Cell(4, 11), CellValue());
    link.Quit();
}
