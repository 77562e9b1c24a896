// Signatures with an identity: passwords through the real PAM (pam_wrapper's test service and
// accounts, tests/board/pam), groups through nss_wrapper, the wait after wrong passwords, and the
// sign-off dialog over them.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <security/pam_appl.h>

#include "board/csignoffdlg.h"
#include "board/signing.h"
#include "judge/judgement.h"

namespace {
// The accounts of the test service: ada (inspector), olga (inspector, operator), carl
// (approver), zed (another service's). Their passwords are "<name>-secret".
TEST(Pam, RightAndWrongPasswordsUnknownAccountsAndAnotherServicesAccount)
{
    // The rest of this test rests on the preloaded wrapper. Without it the calls below would go to
    // the machine's own PAM services, so a missing variable ends the test at once.
    ASSERT_EQ(qgetenv("PAM_WRAPPER"), "1") << "run through ctest: pam_wrapper is preloaded there";
    PamPasswordCheck pam;
    EXPECT_EQ(pam.Check("ada", "ada-secret"), PAM_SUCCESS);
    EXPECT_NE(pam.Check("ada", "ada-secreT"), PAM_SUCCESS);
    // PAM itself has to refuse the empty password here. SignatureAuthority answers an empty one
    // with its own message, as the next suite shows.
    EXPECT_NE(pam.Check("ada", ""), PAM_SUCCESS);
    EXPECT_NE(pam.Check("nobody-here", "ada-secret"), PAM_SUCCESS);
    // Listed for another service: its password is right there, not for signing here.
    EXPECT_NE(pam.Check("zed", "zed-secret"), PAM_SUCCESS);
    // A service without a file is no way in.
    EXPECT_NE(PamPasswordCheck("ketrin-none").Check("ada", "ada-secret"), PAM_SUCCESS);
}

// Membership counts in both forms, by the group's member list and by the account's primary group.
// An unknown group or account gives false, not an error.
TEST(Pam, GroupMembershipIsReadFromTheSystemsGroups)
{
    EXPECT_TRUE(AccountInGroup("ada", "ketrin-inspector"));
    EXPECT_TRUE(AccountInGroup("ada", "ada")); // the primary group
    EXPECT_FALSE(AccountInGroup("carl", "ketrin-inspector"));
    EXPECT_TRUE(AccountInGroup("carl", "ketrin-approver"));
    EXPECT_FALSE(AccountInGroup("ada", "no-such-group"));
    EXPECT_FALSE(AccountInGroup("no-such-account", "ketrin-inspector"));
}

// A hand-set clock in milliseconds, so that a wait of 30 s is tested without waiting.
struct Clock {
    qint64 now = 1000;
    // The function reads now through this, so later changes to now are seen. The Clock must
    // therefore outlive the authority and stay where it is; each test declares it first.
    SignatureAuthority::Clock Fn() { return [this] { return now; }; }
};

// One authority serves the whole test because it holds the count of wrong passwords and the end of
// the wait. Each step starts from the state the step before left, so the order matters.
TEST(SignatureAuthorityTest, PasswordGroupAndTheWaitAfterThreeWrongPasswords)
{
    Clock clock;
    SignoffSettings settings;
    settings.roles = {"inspector", "approver"};
    // Only the approver's group is set. The inspector's falls back to ketrin-inspector, the name
    // the refusal of carl shows below.
    settings.groups.insert("approver", "ketrin-approver");
    SignatureAuthority authority(settings, std::make_unique<PamPasswordCheck>(), clock.Fn());
    // Blanks around the account's name are dropped before it is checked.
    EXPECT_EQ(authority.Authenticate("inspector", " ada ", "ada-secret"), "");
    EXPECT_EQ(authority.Authenticate("inspector", "carl", "carl-secret"),
              "carl may not sign as Inspector: the account is not in the group ketrin-inspector "
              "(signoff/group_inspector).");
    EXPECT_EQ(authority.Authenticate("approver", "carl", "carl-secret"), "");
    // Neither a missing name nor a missing password counts as a wrong password. If these two did,
    // the wrong one that follows would be the third in a row and its answer would announce the
    // wait.
    EXPECT_EQ(authority.Authenticate("inspector", "", "x"), "The account's name is missing.");
    EXPECT_EQ(authority.Authenticate("inspector", "ada", ""), "The password is missing.");

    // Two wrong passwords, then a right one: the count starts again.
    EXPECT_EQ(authority.Authenticate("inspector", "ada", "wrong"), "The account or its password is wrong.");
    // An unknown account gets the same words as a wrong password, so the answer does not tell
    // which of the two was wrong.
    EXPECT_EQ(authority.Authenticate("inspector", "nobody", "wrong"), "The account or its password is wrong.");
    EXPECT_EQ(authority.Authenticate("inspector", "ada", "ada-secret"), "");
    // Three in a row: every try within 30 s of the last is refused, the right password too.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(authority.Authenticate("inspector", "ada", "wrong"), "The account or its password is wrong.");
    // The third wrong try starts the wait at now = 1000, so it ends at 31000.
    EXPECT_EQ(authority.Authenticate("inspector", "ada", "wrong"),
              "The account or its password is wrong. Too many wrong passwords: wait 30 s before the next try.");
    clock.now += 1;
    // At 1001 there are 29999 ms left. The message rounds up to whole seconds and still says 30 s.
    EXPECT_EQ(authority.WaitLeft(), 29999);
    EXPECT_EQ(authority.Authenticate("inspector", "ada", "ada-secret"),
              "Too many wrong passwords: wait 30 s before the next try.");
    clock.now += 20000;
    // The wait holds for the authority as a whole: carl is refused for ada's wrong passwords. At
    // 21001 there are 9999 ms left, told as 10 s.
    EXPECT_EQ(authority.Authenticate("approver", "carl", "carl-secret"),
              "Too many wrong passwords: wait 10 s before the next try.");
    // The refused tries did not lengthen the wait; after it the right password is taken.
    clock.now += 9999;
    // now is 31000 here, exactly 30 s after the third wrong try, and that moment is already free.
    EXPECT_EQ(authority.WaitLeft(), 0);
    EXPECT_EQ(authority.Authenticate("inspector", "ada", "ada-secret"), "");
    // And after the wait a wrong password counts from one again.
    EXPECT_EQ(authority.Authenticate("inspector", "ada", "wrong"), "The account or its password is wrong.");
    EXPECT_EQ(authority.WaitLeft(), 0);
}

// A board of four components: R1 OK, C2 NG with a note, V3 unmeasured, L4 NG.
ComponentTable FourRows()
{
    // The columns of each line are place, standard value, minimum, maximum, unit, measured value
    // and result, in the order the loop copies them.
    ComponentTable table;
    const char *rows[][7] = {{"R1", "4.7", "4.5", "5.5", "kohm", "4.8", "OK"},
                             {"C2", "10", "9", "11", "uF", "12", "NG"},
                             {"V3", "5", "4", "6", "V", "", ""},
                             {"L4", "1", "0.9", "1.1", "uH", "NG", "NG"}};
    for (int i = 0; i < 4; ++i) {
        ComponentRow &r = table.Row(i);
        r.loc = rows[i][0];
        r.stdValue = rows[i][1];
        r.minValue = rows[i][2];
        r.maxValue = rows[i][3];
        r.unit = rows[i][4];
        r.actValue = rows[i][5];
        // The unit goes with a measured number only. V3 has no value and L4 has the word NG for
        // one, so both stay without a unit; C2 gets uF and is shown as "12 uF".
        r.actUnit = r.actValue.isEmpty() || r.actValue == "NG" ? QString() : r.unit;
        r.result = rows[i][6];
    }
    table.Row(1).note = "D 0.3 above 0.1";
    return table;
}

TEST(SignOffDialog, ShowsWhatIsSignedAndTakesOnlyAnAccountAllowedToSign)
{
    const ComponentTable table = FourRows();
    // L4 counts as measured although its value is the word NG. V3 has neither value nor result,
    // which leaves 3 of 4, and one NG is enough for "fail".
    const BoardOutcome outcome = OutcomeOf(table, 4);
    EXPECT_EQ(outcome.result, "fail");
    EXPECT_EQ(outcome.measured, 3);
    Board board;
    board.serial = "SN-9";
    board.attempt = 3;
    // Written with a capital on purpose for the check below: the account olga is still recognised
    // as the operator, so the comparison ignores case.
    board.operatorName = "Olga";
    Clock clock;
    SignoffSettings settings;
    settings.roles = {"inspector", "approver"};
    SignatureAuthority authority(settings, std::make_unique<PamPasswordCheck>(), clock.Fn());
    CSignOffDlg dialog(board, outcome, table, settings.roles, &authority);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.findChild<QLabel *>("SignOffBoard")->text(), "Board SN-9, attempt 3: 2 NG");
    EXPECT_EQ(dialog.findChild<QLabel *>("SignOffResult")->text(), "Result: FAIL (3 of 4 measured)");
    auto *parts = dialog.findChild<QTreeWidget *>("SignOffParts");
    // R1 is OK and is not listed. The NG rows come first and the unmeasured ones after them, so L4
    // stands before V3 although its row comes later in the table.
    ASSERT_EQ(parts->topLevelItemCount(), 3);
    auto line = [&](int i) {
        QStringList cells;
        for (int c = 0; c < parts->columnCount(); ++c)
            cells << parts->topLevelItem(i)->text(c);
        return cells.join('|');
    };
    EXPECT_EQ(line(0), "C2|NG: D 0.3 above 0.1|12 uF|10 uF|9 .. 11");
    EXPECT_EQ(line(1), "L4|NG|NG|1 uH|0.9 .. 1.1");
    EXPECT_EQ(line(2), "V3|not measured||5 V|4 .. 6");

    auto *role = dialog.findChild<QComboBox *>("SignOffRole");
    auto *account = dialog.findChild<QLineEdit *>("SignOffAccount");
    auto *password = dialog.findChild<QLineEdit *>("SignOffPassword");
    auto *decision = dialog.findChild<QComboBox *>("SignOffDecision");
    auto *comment = dialog.findChild<QPlainTextEdit *>("SignOffComment");
    auto *problem = dialog.findChild<QLabel *>("SignOffProblem");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(role->count(), 2);
    EXPECT_EQ(role->currentData().toString(), "inspector");
    // A board with an NG is offered Rejected first.
    EXPECT_EQ(decision->currentData().toInt(), static_cast<int>(BoardDecision::Rejected));
    // With no account typed the dialog stays open and names the chosen role. The authority's own
    // wording for an empty name is a different one.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(problem->text(), "The inspector's name is missing.");

    // The operator who measured, with the right password: refused before the password is asked.
    account->setText("olga");
    password->setText("olga-secret");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(problem->text(), "olga measured this board and cannot sign it as inspector.");
    EXPECT_EQ(password->text(), ""); // emptied after every try

    account->setText(" ada ");
    password->setText("not-it");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(problem->text(), "The account or its password is wrong.");
    // The entry is looked up by its decision value, so the test does not depend on the order of
    // the list.
    decision->setCurrentIndex(decision->findData(static_cast<int>(BoardDecision::Accepted)));
    // The password has to be typed again before every accept, since each try empties the field.
    password->setText("ada-secret");
    dialog.accept();
    EXPECT_EQ(problem->text(), "The board has 2 NG results: it can be Accepted only with a comment.");
    comment->setPlainText("C2 and L4 replaced; see rework 17");
    password->setText("ada-secret");
    // Taken just before the accept as a lower bound. The signature's time comes from the system's
    // clock, not from the authority's, which still stands at 1000.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible()) << problem->text().toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const Signature &s = dialog.Given();
    EXPECT_EQ(s.role, "inspector");
    // The signature holds the account without the blanks it was typed with.
    EXPECT_EQ(s.account, "ada");
    EXPECT_EQ(s.decision, BoardDecision::Accepted);
    EXPECT_EQ(s.comment, "C2 and L4 replaced; see rework 17");
    EXPECT_GE(s.at, before);
    EXPECT_EQ(password->text(), "");
}

TEST(SignOffDialog, TheApproverSignsAfterTheInspectorAndABoardFullySignedTakesNone)
{
    const ComponentTable table = FourRows();
    Board board;
    board.serial = "SN-9";
    // The inspector's signature is already there, so the inspector's role is no longer open.
    board.signatures = {Signature{"inspector", "ada", BoardDecision::Rejected, "", 5}};
    board.signedAt = 5;
    Clock clock;
    SignoffSettings settings;
    settings.roles = {"inspector", "approver"};
    SignatureAuthority authority(settings, std::make_unique<PamPasswordCheck>(), clock.Fn());
    {
        CSignOffDlg dialog(board, OutcomeOf(table, 4), table, settings.roles, &authority);
        auto *role = dialog.findChild<QComboBox *>("SignOffRole");
        ASSERT_EQ(role->count(), 1);
        EXPECT_EQ(role->currentData().toString(), "approver");
        EXPECT_TRUE(dialog.findChild<QLabel *>("SignOffSignatures")->text().startsWith("Signed: Inspector: ada, Rejected"));
        // ada is no approver.
        dialog.findChild<QLineEdit *>("SignOffAccount")->setText("ada");
        // The password is right, so the refusal can come from the missing group alone.
        dialog.findChild<QLineEdit *>("SignOffPassword")->setText("ada-secret");
        dialog.accept();
        EXPECT_EQ(dialog.findChild<QLabel *>("SignOffProblem")->text(),
                  "ada may not sign as Approver: the account is not in the group ketrin-approver "
                  "(signoff/group_approver).");
        // This dialog was not shown, so its result is checked here instead of its visibility.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    board.signatures << Signature{"approver", "carl", BoardDecision::Rejected, "", 6};
    CSignOffDlg full(board, OutcomeOf(table, 4), table, settings.roles, &authority);
    // With both roles signed there is none left to choose, and the OK button is disabled.
    EXPECT_EQ(full.findChild<QComboBox *>("SignOffRole")->count(), 0);
    EXPECT_EQ(full.findChild<QLabel *>("SignOffProblem")->text(), "This board has every signature it needs.");
    EXPECT_FALSE(full.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
}
}  // namespace
