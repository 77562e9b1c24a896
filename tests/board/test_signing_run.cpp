// Signing through the real program: started as a user starts it, with PAM and the system's
// groups answered by pam_wrapper and nss_wrapper (test accounts only, tests/board/pam), driven
// through its own widgets by a preloaded operator: the board measured and saved, the sign-off
// dialog with the operator as inspector, a wrong and a right password, the approver after three
// wrong passwords, then a value for the signed board.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../journal/journaltest.h"
#include "sheet/officelink.h"
#include "workbookmaker.h"

namespace {
// Collects what the program writes to its standard output until it ends or 240 s have passed.
// After a timeout the program is still running, which the caller has to check through its state.
QStringList ReadUntilEnd(QProcess &program)
{
    QStringList lines;
    QDeadlineTimer deadline(240000);
    while (!deadline.hasExpired() && program.state() != QProcess::NotRunning) {
        // Waits at most a second at a time, so the deadline and the program's state are looked at
        // again even when nothing is written.
        program.waitForReadyRead(1000);
        // Only whole lines are taken here; a line written in part stays in the buffer for the next
        // round.
        while (program.canReadLine())
            lines << QString::fromLocal8Bit(program.readLine()).trimmed();
    }
    // Picks up what was still buffered when the loop ended, including a last line without a line
    // break.
    lines += QString::fromLocal8Bit(program.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines;
}

// The "-" makes pdftotext write to its standard output. If the tool cannot run, the text is empty
// and the checks on the report fail.
QString PdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

TEST(SigningRun, TheProgramSignsWithAnAccountsPasswordAndLocksTheSignedBoard)
{
    // Workbook, settings, journal, saved copy and report all lie below this directory, which is
    // removed at the end of the test.
    QTemporaryDir dir;
    const QString workbook = dir.filePath("board.xls");
    {
        WorkbookMaker maker;
        // The columns Act, ActUnit and Result are left empty for the program to fill. C2 has
        // neither limits nor unit.
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "r1", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "", "ABC"},
                                         {"V3", -300.0, 10.0, "", "5", "4", "6", "V"}}}});
    }
    const QString config = dir.filePath("config");
    // The directory has to exist first, since opening a file for writing does not create it.
    ASSERT_TRUE(QDir().mkpath(config + "/Ketrin"));
    {
        QFile settings(config + "/Ketrin/Ketrin.conf");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // No group is given for the inspector, so its default applies. The as9102 entry asks for
        // the forms that are read back at the end.
        settings.write("[signoff]\nroles=inspector, approver\ngroup_approver=ketrin-approver\n[report]\nas9102=true\n");
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // With its own settings and data directories the program neither reads nor changes those of
    // the user who runs the test.
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    // PAM_WRAPPER=1 always with the preload (without it pam_authenticate spins).
    env.insert("LD_PRELOAD", QString(OPERATOR_DRIVER) + " libpam_wrapper.so libnss_wrapper.so");
    env.insert("PAM_WRAPPER", "1");
    env.insert("PAM_WRAPPER_SERVICE_DIR", KETRIN_PAM_TEST_DIR);
    env.insert("NSS_WRAPPER_PASSWD", KETRIN_PAM_TEST_DIR "/passwd");
    env.insert("NSS_WRAPPER_GROUP", KETRIN_PAM_TEST_DIR "/group");
    // AddressSanitizer stops a program when another library is loaded before its runtime, as the
    // preload does. The option is appended so that those already set stay in force.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    env.insert("KETRIN_DRIVE", "sign");
    env.insert("KETRIN_DRIVE_WORKBOOK", workbook);
    env.insert("KETRIN_DRIVE_SERIAL", "SN-E2E-1");
    env.insert("KETRIN_DRIVE_OPERATOR", "olga");
    // A bar separates one opening of the dialog from the next, a semicolon the tries within it,
    // and each try is role, account and password. So the first dialog gets three tries and the
    // second five.
    env.insert("KETRIN_DRIVE_SIGN",
               "inspector,olga,olga-secret;inspector,ada,ada-wrong;inspector,ada,ada-secret"
               "|approver,ada,ada-secret;approver,carl,x1;approver,carl,x2;approver,carl,x3;approver,carl,carl-secret");
    program.setProcessEnvironment(env);
    program.start(KETRIN_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    const QStringList lines = ReadUntilEnd(program);
    // Fails if the deadline passed first. The return destroys the QProcess, which kills the
    // program.
    ASSERT_EQ(program.state(), QProcess::NotRunning) << lines.join("\n").toStdString();
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    const QString all = lines.join("\n");

    // The refusal of ada as approver does not count as a wrong password: x1 and x2 get the plain
    // answer, and the wait starts with x3. The program runs on real time, so the last try is told
    // 30 s because it follows x3 within a second.
    const QStringList expected = {
        "sign off",
        "sign-off refused: olga measured this board and cannot sign it as inspector.",
        "sign-off refused: The account or its password is wrong.",
        "signed as inspector by ada",
        "sign off",
        "sign-off refused: ada may not sign as Approver: the account is not in the group ketrin-approver "
        "(signoff/group_approver).",
        "sign-off refused: The account or its password is wrong.",
        "sign-off refused: The account or its password is wrong.",
        "sign-off refused: The account or its password is wrong. Too many wrong passwords: wait 30 s before the next "
        "try.",
        "sign-off refused: Too many wrong passwords: wait 30 s before the next try.",
        "sign-off cancelled",
        "entered R1 5.0",
        "box: Board SN-E2E-1, attempt 1, is signed: its values cannot be entered again. Scan its serial again to "
        "measure it as a new attempt. The value 5.0 is not entered.",
        "close",
    };
    // What the program says before the first sign-off is not compared. From there to the end the
    // lines must match exactly, so an additional one fails too.
    const qsizetype first = lines.indexOf("sign off");
    ASSERT_GE(first, 0) << all.toStdString();
    EXPECT_EQ(lines.mid(first), expected) << all.toStdString();

    // The journal has the one signature; the report beside the saved copy says so, with its time.
    const QString journalPath = dir.filePath("data/ketrin/journal.db");
    JournalFile journal(journalPath);
    // One string tells the number of signatures, the first one's account and role, the board's
    // decision, and 1 if it was signed after it was started.
    EXPECT_EQ(journal.Column("SELECT json_array_length(signatures) || '|' || json_extract(signatures, '$[0].account')"
                             " || '|' || json_extract(signatures, '$[0].role') || '|' || decision || '|' ||"
                             " (signed_at > started) FROM board"),
              QStringList{"1|ada|inspector|Rejected|1"});
    // The value measured before signing is still there; the refused 5.0 did not reach the journal.
    EXPECT_EQ(journal.Column("SELECT act_value FROM measurement WHERE loc = 'R1'"), QStringList{"4.8"});
    const QStringList pdfs = QDir(dir.path()).entryList({"board*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1) << all.toStdString();
    const QString text = PdfText(dir.filePath(pdfs.first()));
    // The signature table at the end: its one row, with its role, account, decision and time.
    const QString signatures = text.mid(text.indexOf("Signatures: 1"));
    // The signature table has to come after the component count. Below, the words are looked for
    // from the table on, so a match earlier in the report does not count.
    ASSERT_LT(text.indexOf("Components: 3"), text.indexOf("Signatures: 1")) << text.toStdString();
    for (const char *expected : {"Role", "Name", "Decision", "Date and time", "Inspector", "ada", "Rejected"})
        EXPECT_TRUE(signatures.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(signatures.contains(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"))) << text.toStdString();
    EXPECT_FALSE(text.contains("not signed yet"));

    // The saved copy keeps the board's record in its sheet Record.
    const QStringList copies = QDir(dir.path()).entryList({"board2*.xls"}, QDir::Files);
    // The digit in the pattern keeps the source workbook board.xls out of the list.
    ASSERT_EQ(copies.size(), 1);
    {
        OfficeLink link;
        link.Start();
        link.Open(dir.filePath(copies.first()));
        int rows = 0;
        // The cells come as one flat list, row after row. With two columns, row r has its label at
        // 2 * r and its value at 2 * r + 1.
        const std::optional<std::vector<CellValue>> cells = link.SheetCells("Record", 2, &rows);
        // The office is ended before the checks, because a failing ASSERT leaves the test at once.
        link.Quit();
        ASSERT_TRUE(cells.has_value());
        ASSERT_GE(rows, 9);
        QStringList lines;
        for (int r = 0; r < 9; ++r)
            lines << CellText((*cells)[size_t(2 * r)]) + "=" + CellText((*cells)[size_t(2 * r + 1)]);
        // The rows at 2, 4 and 5 are not compared.
        EXPECT_EQ(lines.mid(0, 2), (QStringList{"Serial=SN-E2E-1", "Attempt=1"}));
        EXPECT_EQ(lines[3], "Operator=olga");
        EXPECT_EQ(lines.mid(6), (QStringList{"Result=fail", "Measured=3", "Total=3"}));
    }

    // The AS9102 forms beside the report, written again with the signature: read back through the office.
    const QString forms = dir.filePath(QFileInfo(pdfs.first()).completeBaseName() + "-AS9102.xlsx");
    ASSERT_TRUE(QFileInfo::exists(forms)) << QDir(dir.path()).entryList().join(" ").toStdString();
    {
        OfficeLink link;
        link.Start();
        link.Open(forms);
        int rows1 = 0, rows3 = 0;
        const std::optional<std::vector<CellValue>> form1 = link.SheetCells("Form 1", 3, &rows1);
        const std::optional<std::vector<CellValue>> form3 = link.SheetCells("Form 3", 8, &rows3);
        link.Quit();
        ASSERT_TRUE(form1 && form3);
        // Form 1 as label and value, from the first two of its three columns. If a label came
        // twice, the later row would win.
        QHash<QString, QString> fields;
        for (int r = 0; r < rows1; ++r)
            fields.insert(CellText((*form1)[size_t(3 * r)]), CellText((*form1)[size_t(3 * r + 1)]));
        EXPECT_EQ(fields.value("3. Serial Number"), "SN-E2E-1");
        // The report number is the serial and the attempt, joined by a hyphen: SN-E2E-1 and 1.
        EXPECT_EQ(fields.value("4. FAI Report Number"), "SN-E2E-1-1");
        EXPECT_EQ(fields.value("19. Signature (FAI complete)"), "ada (Rejected)");
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$").match(fields.value("20. Date")).hasMatch());
        EXPECT_EQ(fields.value("Result"), "FAIL");
        // Form 3: its header with the field numbers, then one row per component.
        ASSERT_EQ(rows3, 6 + 3);
        // With eight columns the header in the sixth row starts at cell 40, and V3, the third
        // component, in the ninth row at cell 64.
        QStringList header, v3;
        for (int c = 0; c < 8; ++c) {
            header << CellText((*form3)[size_t(5 * 8 + c)]);
            v3 << CellText((*form3)[size_t(8 * 8 + c)]);
        }
        EXPECT_EQ(header.first(), "5. Char. No.");
        EXPECT_EQ(header[7], "12. Additional Data / Comments");
        EXPECT_EQ(v3.mid(0, 2), (QStringList{"3", "V3"}));
        // Nominal value with its limits. The measured 7 V lies above 6 V, so the row is NG, and
        // its number is the report number followed by the place.
        EXPECT_EQ(v3[3], "5 V (4 V .. 6 V)");
        EXPECT_EQ(v3[4], "7 V");
        EXPECT_TRUE(v3[5].startsWith("LCR meter (generic), Ketrin ")) << v3[5].toStdString();
        EXPECT_EQ(v3[6], "NG SN-E2E-1-1-V3");
    }

    // No password is in what the program wrote or said.
    QByteArray written = all.toUtf8() + err.toUtf8();
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        if (QFile f(dir.filePath(name)); f.open(QIODevice::ReadOnly))
            written += f.readAll();
    for (const QString &name : {journalPath, journalPath + "-wal", config + "/Ketrin/Ketrin.conf"})
        if (QFile f(name); f.open(QIODevice::ReadOnly))
            written += f.readAll();
    for (const char *secret : {"ada-secret", "ada-wrong", "carl-secret", "olga-secret"})
        EXPECT_FALSE(written.contains(secret)) << secret;
}
}  // namespace
