/*
 * Tests the handling of a board from the scan of its serial to its sign-off. The scan detector is
 * fed keys with made-up times and tells a scanner's fast burst from typing; the settings decide
 * what counts as a serial, and the serial goes into the saved file's name. BoardTracker keeps the
 * current board and the last saved one: a board is started, saved, signed and finished, and
 * QSignalSpy records the signals on the way. Times are passed in as numbers, so nothing here waits
 * for a clock. The settings test clears the stored board group at both ends.
 */
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/settingsfile.h"
#include "board/board.h"
#include "board/boardsettings.h"
#include "board/boardtracker.h"
#include "board/scandetector.h"
#include "sheet/savename.h"

namespace {
// --- the scanner detector: keys with their times

struct Key {
    QString text; // "\n" is the Enter
    qint64 at;
};

struct ScanCase {
    const char *name;
    std::vector<Key> keys;
    const char *serial; // nullptr: none
};

// Spaces the characters gap apart and puts the Enter enterGap after the last one. After the loop
// at is one gap too far, hence the subtraction: "A12" from 1000 with gap 2 gives 1000, 1002 and
// 1004, at is 1006, and an enterGap of 400 puts the Enter at 1404.
std::vector<Key> Burst(const char *text, qint64 from, qint64 gap, qint64 enterGap)
{
    std::vector<Key> keys;
    qint64 at = from;
    for (const char *c = text; *c; ++c) {
        keys.push_back({QString(QLatin1Char(*c)), at});
        at += gap;
    }
    keys.push_back({"\n", at - gap + enterGap});
    return keys;
}

class ScanDetection : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanDetection, TellsAScanFromTyping)
{
    // A gap of exactly 30 still belongs to a scan and 31 does not, as scanAtTheGap and
    // oneGapTooLong show.
    ScanDetector detector(30, QRegularExpression(BoardSettings::kDefaultSerialPattern));
    std::optional<QString> serial;
    int enters = 0;
    for (const Key &k : GetParam().keys) {
        if (k.text == "\n") {
            serial = detector.Enter(k.at);
            ++enters;
        } else {
            detector.Key(k.text, k.at);
        }
    }
    // One Enter per case, so serial holds that Enter's answer; Join() has to drop the first
    // part's.
    ASSERT_EQ(enters, 1);
    if (GetParam().serial) {
        ASSERT_TRUE(serial.has_value());
        EXPECT_EQ(*serial, QString::fromUtf8(GetParam().serial));
    } else {
        // The message is evaluated on failure alone, when serial does hold a value.
        EXPECT_FALSE(serial.has_value()) << serial->toStdString();
    }
}

// The first part must have at least one key, and its times must lie before the second's, as
// nothing is sorted.
std::vector<Key> Join(std::vector<Key> a, const std::vector<Key> &b)
{
    a.pop_back(); // the first part's Enter
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The default pattern takes 4 to 64 characters, beginning with a letter or digit. "ABCD1" fits it,
// but its gaps of 60 are over 30; in enterLate the last key is at 1018 and the Enter at 1418. In
// scanThenSlowKey the scan ends at 1024 and "9" follows at 1500, so a burst of one character is
// left. A case's name becomes part of a test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanDetection,
    ::testing::Values(
        ScanCase{"scan", Burst("SN12345", 1000, 3, 3), "SN12345"},
        ScanCase{"scanAtTheGap", Burst("PCB-7/A.2", 1000, 30, 30), "PCB-7/A.2"},
        ScanCase{"oneGapTooLong", Burst("SN12345", 1000, 31, 5), nullptr},
        ScanCase{"typist", Burst("4.7", 1000, 120, 150), nullptr},
        ScanCase{"fastTypistSerialShape", Burst("ABCD1", 1000, 60, 60), nullptr},
        ScanCase{"enterLate", Burst("SN12345", 1000, 3, 400), nullptr},
        ScanCase{"threeCharacters", Burst("A12", 1000, 2, 2), nullptr},
        ScanCase{"fourCharacters", Burst("A123", 1000, 2, 2), "A123"},
        ScanCase{"patternRefuses", Burst("-SN123", 1000, 2, 2), nullptr},
        ScanCase{"blankInside", Burst("SN 123", 1000, 2, 2), nullptr},
        // Typed slowly, then a scan: only the scan's characters are the serial.
        ScanCase{"typedThenScan", Join(Burst("47", 1000, 200, 200), Burst("LOT0042", 2000, 4, 4)), "LOT0042"},
        // A scan, then one more key slowly: the burst is broken.
        ScanCase{"scanThenSlowKey", Join(Burst("LOT0042", 1000, 4, 4), Burst("9", 1500, 4, 4)), nullptr}),
    [](const ::testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

TEST(ScanDetector, AKeyWithoutTextIsNoCharacterAndAControlCharacterBreaksTheBurst)
{
    ScanDetector detector(30, QRegularExpression(BoardSettings::kDefaultSerialPattern));
    // Key() answers true for the character that begins a burst: here, and for "X" after the Enter
    // below.
    EXPECT_TRUE(detector.Key("S", 100));
    EXPECT_FALSE(detector.Key("", 110)); // Shift
    EXPECT_FALSE(detector.Key("N", 112));
    detector.Key("1", 114);
    detector.Key("2", 116);
    EXPECT_EQ(detector.Enter(118), std::optional<QString>("SN12"));
    detector.Key("S", 200);
    detector.Key("N", 202);
    detector.Key("\b", 204); // Backspace
    detector.Key("1", 206);
    detector.Key("2", 208);
    // Were the Backspace passed over, "SN12" would be a serial again; the "12" after it is two
    // characters, too short for the pattern.
    EXPECT_FALSE(detector.Enter(210).has_value());
    // After an Enter the next key begins anew, at any gap.
    EXPECT_TRUE(detector.Key("X", 211));
}

TEST(ScanDetector, TheGapAndThePatternAreSettings)
{
    ScanDetector slow(80, QRegularExpression("^[0-9]{6}$"));
    // Keys at 1000, 1070 and so on to 1350 and the Enter at 1420: 70 ms apart, inside the gap of
    // 80 set here but too slow for the default 30.
    for (int i = 0; i < 6; ++i)
        slow.Key(QString::number(i), 1000 + 70 * i);
    EXPECT_EQ(slow.Enter(1000 + 70 * 5 + 70), std::optional<QString>("012345"));
    for (const char *c : {"A", "1", "2", "3", "4", "5"})
        slow.Key(c, 5000);
    EXPECT_FALSE(slow.Enter(5001).has_value());
}

// --- names, rules, settings

TEST(BoardSerial, OnlySafeCharactersReachAFileName)
{
    // Dots stay and separators become underscores, so "../.." turns into a single name without a
    // path; the one character outside ASCII becomes one underscore too.
    const struct {
        const char *serial, *name;
    } cases[] = {{"SN12345", "SN12345"}, {"PCB-7/A.2", "PCB-7_A.2"}, {"a b\\c", "a_b_c"},
                 {"../..", ".._.."},     {"板1234", "_1234"},       {"x:y*z?", "x_y_z_"}};
    for (const auto &c : cases)
        EXPECT_EQ(SerialForFileName(QString::fromUtf8(c.serial)), QString::fromUtf8(c.name)) << c.serial;
}

TEST(BoardSerial, TheSavedNameCarriesIt)
{
    const QDateTime when(QDate(2013, 5, 7), QTime(9, 5, 41), Qt::LocalTime);
    EXPECT_EQ(SaveName("/data/board.xls", when, "SN/7"), "/data/board20130507090541-SN_7.xls");
    // The dot in the folder's name must not be taken for the start of an extension.
    EXPECT_EQ(SaveName("/lot.7/board", when, "A1234"), "/lot.7/board20130507090541-A1234");
    EXPECT_EQ(SaveName("/data/board.ods", when, ""), "/data/board20130507090541.ods");
    // Whatever a serial holds, the copy stays in the opened file's folder.
    EXPECT_TRUE(SaveName("/data/board.xls", when, "../../etc/x").startsWith("/data/board20130507090541-"));
    // mid(6) cuts off "/data/", after which no separator may be left.
    EXPECT_FALSE(SaveName("/data/board.xls", when, "../../etc/x").mid(6).contains('/'));
}

TEST(BoardSerial, ALongSerialKeepsItsStartAndAHashOfTheWholeInTheName)
{
    const QString first = QString(300, 'A');
    const QString second = QString(299, 'A') + 'B';
    const QString a = SerialForFileName(first), b = SerialForFileName(second);
    EXPECT_EQ(a.size(), kMaxSerialInFileName);
    // The last 9 characters are the dash and 8 of the hash, which brings the name to the bound
    // exactly.
    EXPECT_TRUE(a.startsWith(QString(kMaxSerialInFileName - 9, 'A') + '-')) << a.toStdString();
    EXPECT_NE(a, b);  // alike at the start, told apart by the hash
    EXPECT_EQ(SerialForFileName(first), a);
    // Up to the bound a serial stands whole; one over, it is cut.
    EXPECT_EQ(SerialForFileName(QString(kMaxSerialInFileName, 'x')), QString(kMaxSerialInFileName, 'x'));
    EXPECT_EQ(SerialForFileName(QString(kMaxSerialInFileName + 1, 'x')).size(), kMaxSerialInFileName);
    // Unsafe characters of a long serial are still replaced.
    EXPECT_TRUE(SerialForFileName(QString(100, '/')).startsWith(QString(kMaxSerialInFileName - 9, '_')));
    const QDateTime when(QDate(2013, 5, 7), QTime(9, 5, 41), Qt::LocalTime);
    const QString name = SaveName("/data/board.xls", when, first, 3);
    EXPECT_EQ(name, "/data/board20130507090541-" + a + "-a3.xls");
    EXPECT_LT(QFileInfo(name).fileName().toUtf8().size(), 100);
}

TEST(BoardSerial, AnAttemptFromTheSecondOnIsInTheSavedName)
{
    const QDateTime when(QDate(2013, 5, 7), QTime(9, 5, 41), Qt::LocalTime);
    EXPECT_EQ(SaveName("/data/board.xls", when, "SN/7", 1), "/data/board20130507090541-SN_7.xls");
    EXPECT_EQ(SaveName("/data/board.xls", when, "SN/7", 2), "/data/board20130507090541-SN_7-a2.xls");
    EXPECT_EQ(SaveName("/data/board.xls", when, "SN/7", 12), "/data/board20130507090541-SN_7-a12.xls");
    // A board without a serial has no attempt in its name.
    EXPECT_EQ(SaveName("/data/board.xls", when, "", 2), "/data/board20130507090541.xls");
}

TEST(BoardResult, PassFailIncomplete)
{
    // One NG decides at once: 1 of 4 measured with 1 NG is a fail, not incomplete. With no NG,
    // what is unmeasured decides, so 0 of 0 is a pass.
    const struct {
        int measured, total, ng;
        const char *result;
    } cases[] = {{4, 4, 0, "pass"}, {4, 4, 1, "fail"}, {1, 4, 1, "fail"},  {3, 4, 0, "incomplete"},
                 {0, 4, 0, "incomplete"}, {0, 0, 0, "pass"}};
    for (const auto &c : cases)
        EXPECT_EQ(BoardResultOf(c.measured, c.total, c.ng), c.result) << c.measured << "/" << c.total << " " << c.ng;
    EXPECT_EQ(BoardResultText("incomplete"), "INCOMPLETE");
}

TEST(BoardTrackerTest, ASavedBoardHasItsResultAndALeftOneIsAbandoned)
{
    BoardTracker tracker;
    // A spy records from its making on, so both stand before the first call to the tracker that
    // could signal.
    QSignalSpy saved(&tracker, &BoardTracker::BoardSaved), done(&tracker, &BoardTracker::BoardDone);
    tracker.Start("SN-1", 1, "sha", 1000);
    tracker.Saved(2000, 0, 3, 4);
    ASSERT_EQ(saved.size(), 1);
    const Board b = saved.first().first().value<Board>();
    EXPECT_EQ(b.result, "incomplete");
    EXPECT_EQ(b.measured, 3);
    EXPECT_EQ(b.total, 4);
    // All 4 are measured by now and none was NG at the save, yet leaving the board gives
    // "abandoned" and not "pass".
    tracker.Abandon(4, 4);
    ASSERT_EQ(done.size(), 1);
    const Board left = done.first().first().value<Board>();
    EXPECT_EQ(left.result, "abandoned");
    EXPECT_EQ(left.measured, 4);
    EXPECT_TRUE(left.done);
    EXPECT_FALSE(tracker.HasBoard());
    // Nothing to abandon without a board.
    tracker.Abandon(0, 4);
    EXPECT_EQ(done.size(), 1);
}

TEST(BoardSettingsTest, WithTheDefaultPatternANumberIsNeverASerial)
{
    BoardSettings s;
    for (const char *value : {"2.205", "4700", "-1e-3", " 12.5 ", "+0.0047"})
        EXPECT_FALSE(s.IsSerial(value)) << value;
    for (const char *serial : {"SN-0001", "2205A", "1.2.3.4", "0047/B"})
        EXPECT_TRUE(s.IsSerial(serial)) << serial;
    // A pattern of the station's own says itself what a serial is: all-digit serials included.
    s.serialPattern = "^[0-9]{4,}$";
    EXPECT_TRUE(s.IsSerial("4700"));
}

TEST(SignOff, ANgBoardIsAcceptedOnlyWithAComment)
{
    const struct {
        const char *inspector;
        BoardDecision decision;
        const char *comment;
        int ng;
        bool allowed;
    } cases[] = {
        {"Ada", BoardDecision::Accepted, "", 0, true},
        {"Ada", BoardDecision::Rejected, "", 0, true},
        {"Ada", BoardDecision::Rejected, "", 3, true},
        {"Ada", BoardDecision::Accepted, "", 1, false},
        {"Ada", BoardDecision::Accepted, "   ", 1, false},
        {"Ada", BoardDecision::Accepted, "R7 replaced, measured again by hand", 1, true},
        {"", BoardDecision::Accepted, "", 0, false},
        {"  ", BoardDecision::Rejected, "x", 0, false},
        {"Ada", BoardDecision::None, "x", 0, false},
    };
    // An empty answer means the sign-off may go ahead. Blanks count as no name and no comment, and
    // a rejection needs no comment even with 3 NG.
    for (const auto &c : cases) {
        const QString problem = SignOffProblem(c.inspector, c.decision, c.comment, c.ng);
        EXPECT_EQ(problem.isEmpty(), c.allowed) << c.inspector << "/" << c.comment << "/" << c.ng << ": "
                                                << problem.toStdString();
    }
    EXPECT_EQ(SignOffProblem("Ada", BoardDecision::Accepted, "", 2),
              "The board has 2 NG results: it can be Accepted only with a comment.");
}

TEST(BoardSettingsTest, DefaultsAndValuesThatAreNotAllowed)
{
    {
        // The block ends the QSettings object, whose destructor writes what is pending, before
        // Load() reads.
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        settings.remove("board");
    }
    QStringList problems;
    BoardSettings s = BoardSettings::Load(&problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(s.scanMaxGapMs, 30);
    EXPECT_EQ(s.serialPattern, "^[0-9A-Za-z][0-9A-Za-z._/-]{3,63}$");
    EXPECT_FALSE(s.requireSerial);
    EXPECT_TRUE(s.operatorName.isEmpty());
    EXPECT_TRUE(s.IsSerial("SN-0001/B"));
    // One character too few, and the 65 below one too many: the pattern asks for 1 and then 3 to
    // 63.
    EXPECT_FALSE(s.IsSerial("SN1"));
    EXPECT_FALSE(s.IsSerial(QString(65, 'A')));
    {
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        settings.setValue("board/scan_max_gap_ms", "45");
        settings.setValue("board/serial_pattern", "^LOT[0-9]+$");
        settings.setValue("board/require_serial", "yes");
        settings.setValue("board/operator", " Olga ");
    }
    s = BoardSettings::Load(&problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(s.scanMaxGapMs, 45);
    EXPECT_TRUE(s.IsSerial("LOT42"));
    EXPECT_FALSE(s.IsSerial("SN0042"));
    EXPECT_TRUE(s.requireSerial);
    EXPECT_EQ(s.operatorName, "Olga");
    {
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        settings.setValue("board/scan_max_gap_ms", "0");
        settings.setValue("board/serial_pattern", "([unclosed");
        settings.setValue("board/require_serial", "maybe");
    }
    s = BoardSettings::Load(&problems);
    // Each refused value is named by its key and replaced by its default, so one bad entry does
    // not stop the load.
    EXPECT_EQ(problems, (QStringList{"board/scan_max_gap_ms", "board/serial_pattern", "board/require_serial"}));
    EXPECT_EQ(s.scanMaxGapMs, 30);
    EXPECT_EQ(s.serialPattern, BoardSettings::kDefaultSerialPattern);
    EXPECT_FALSE(s.requireSerial);
    // Leaves no board settings behind for tests that expect the defaults.
    QSettings(kSettingsOrganization, kSettingsApplication).remove("board");
}

// --- one board after another

TEST(BoardTrackerTest, BoardsBeginAreSavedSignedOffAndGoOn)
{
    BoardTracker boards;
    // Set before Start(), so that the new board takes the name.
    boards.SetOperatorName("Olga");
    QSignalSpy started(&boards, &BoardTracker::BoardStarted);
    QSignalSpy saved(&boards, &BoardTracker::BoardSaved);
    QSignalSpy signedOff(&boards, &BoardTracker::BoardSignedOff);
    QSignalSpy done(&boards, &BoardTracker::BoardDone);

    EXPECT_FALSE(boards.HasBoard());
    const QStringList needed{"inspector", "approver"};
    auto sig = [](const char *role, const char *account, BoardDecision d, const char *comment, qint64 at) {
        return Signature{role, account, d, comment, at};
    };
    EXPECT_FALSE(boards.SignOff(sig("inspector", "ada", BoardDecision::Accepted, "", 1), needed).isEmpty()); // nothing saved yet
    // A copy, since its uuid is compared at the end, when the tracker has gone on to another
    // board.
    const Board first = boards.Start("SN1", 1, "sha", 1000);
    EXPECT_EQ(first.operatorName, "Olga");
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().first().value<Board>().serial, "SN1");
    boards.Mark(3, ValueSource::Meter, 1500);
    EXPECT_EQ(boards.MarkOf(3).source, ValueSource::Meter);
    EXPECT_EQ(boards.MarkOf(2).measuredAt, 0);
    // The same board again is the board there is; none is started.
    boards.EnsureStarted("sha", 1600);
    EXPECT_EQ(started.size(), 1);

    // The one NG given here is why the Accepted without a comment is refused next.
    boards.Saved(2000, 1);
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(boards.HasSaved());
    EXPECT_EQ(boards.LastSaved().finishedAt, 2000);
    EXPECT_EQ(boards.SignOff(sig("inspector", "ada", BoardDecision::Accepted, "", 2100), needed),
              "The board has 1 NG results: it can be Accepted only with a comment.");
    // The operator who measured is no inspector of the board, whatever the case of the name.
    EXPECT_EQ(boards.SignOff(sig("inspector", "olga", BoardDecision::Rejected, "", 2100), needed),
              "olga measured this board and cannot sign it as inspector.");
    // A role the board does not need.
    EXPECT_EQ(boards.SignOff(sig("operator", "olga", BoardDecision::Rejected, "", 2100), needed),
              "This board is not signed as Operator: the roles it needs are inspector, approver.");
    EXPECT_EQ(signedOff.size(), 0);
    EXPECT_FALSE(boards.LastSaved().Signed());
    EXPECT_EQ(boards.SignOff(sig("inspector", "ada", BoardDecision::Accepted, " R7 reworked ", 2200), needed), "");
    ASSERT_EQ(signedOff.size(), 1);
    EXPECT_EQ(boards.LastSaved().comment, "R7 reworked");
    EXPECT_EQ(boards.LastSaved().signedAt, 2200);
    // The saved board is still the current one, so the signature is on both.
    EXPECT_EQ(boards.Current().decision, BoardDecision::Accepted);
    EXPECT_TRUE(boards.Current().Signed());
    EXPECT_EQ(RolesToSign(boards.LastSaved(), needed), QStringList{"approver"});
    // The role is what is taken, so another account cannot sign it either.
    EXPECT_EQ(boards.SignOff(sig("inspector", "bob", BoardDecision::Accepted, "again", 2300), needed),
              "This board is signed as Inspector already.");

    // Saved again, the signed board keeps its time and its signatures: its values cannot change.
    boards.Saved(3000, 1);
    EXPECT_TRUE(boards.LastSaved().Signed());
    EXPECT_EQ(boards.LastSaved().finishedAt, 2000);
    EXPECT_EQ(boards.LastSaved().signatures.size(), 1);

    // Ends the current board and clears its marks, so MarkOf(3) is back to 0, but keeps the last
    // saved one for the signature still due.
    boards.Finish();
    EXPECT_EQ(done.size(), 1);
    EXPECT_TRUE(done.first().first().value<Board>().done);
    EXPECT_FALSE(boards.HasBoard());
    EXPECT_EQ(boards.MarkOf(3).measuredAt, 0);
    // The board just saved is still the one a sign-off is for, after Next board.
    EXPECT_EQ(boards.SignOff(sig("approver", "carl", BoardDecision::Rejected, "", 4500), needed), "");
    ASSERT_EQ(boards.LastSaved().signatures.size(), 2);
    EXPECT_EQ(boards.LastSaved().signedBy, "carl"); // the decision as it stands: the latest
    EXPECT_EQ(boards.LastSaved().signedAt, 2200);   // locked since the first
    EXPECT_TRUE(RolesToSign(boards.LastSaved(), needed).isEmpty());
    // The journal's and the server's text of them reads back as given.
    const QList<Signature> back = SignaturesOfJson(SignaturesJson(boards.LastSaved().signatures));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].role, "inspector");
    EXPECT_EQ(back[0].account, "ada");
    EXPECT_EQ(back[0].comment, "R7 reworked");
    EXPECT_EQ(back[1].decision, BoardDecision::Rejected);
    EXPECT_EQ(back[1].at, 4500);
    EXPECT_EQ(SignaturesJson({}), "");
    EXPECT_EQ(boards.LastSaved().serial, "SN1");
    // Saved twice but started once: one attempt.
    EXPECT_EQ(boards.AttemptsThisRun("SN1"), 1);
    EXPECT_GE(boards.LastThisRun("SN1"), 1500);

    // After Finish() there is no board, so this starts one, without a serial and with a uuid of
    // its own.
    const Board &second = boards.EnsureStarted("sha", 4000);
    EXPECT_FALSE(second.HasSerial());
    EXPECT_NE(second.uuid, first.uuid);
    // Clear() drops the last saved board as well, unlike Finish(). second is a reference, so it is
    // not read after this.
    boards.Clear();
    EXPECT_FALSE(boards.HasSaved());
    EXPECT_FALSE(boards.HasBoard());
}
}  // namespace
