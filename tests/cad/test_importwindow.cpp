/*
 * Drives the import of CAD placement and BOM files through the window's menu entry, and the import
 * dialog by itself. The window tests queue the dialog's answers in dlg.importAnswers, trigger the
 * entry, then read what the session recorded: messages, summaries, the file on disk and the opened
 * table. trigger() returns with the import finished, so nothing has to wait. The recorded lists
 * and counters run on through a test, so later checks expect growing sizes and the steps cannot be
 * reordered freely. The last test compares a lone CImportDlg's widgets with the ImportOptions it
 * yields.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>

#include "cad/cimportdlg.h"
#include "dialogsession.h"
#include "res/resource.h"

namespace {

// KETRIN_CAD_DATA has to expand to a string literal, since the path is formed by joining adjacent
// literals.
QString Data(const char *name) { return QStringLiteral(KETRIN_CAD_DATA "/") + QString::fromUtf8(name); }

class ImportWindow : public DialogSession {
protected:
    // Found by its exact label, so a renamed entry gives nullptr; the tests assert on that before
    // they trigger it.
    QAction *ImportEntry()
    {
        for (QAction *a : dlg.m_sysMenu->actions())
            if (a->text() == "Import CAD...")
                return a;
        return nullptr;
    }
    // Fields not set here keep the defaults of ImportOptions. Among them force stays false, on
    // which the refusal to replace an existing workbook depends.
    ImportOptions Answer(const char *placement, const char *bom, const QString &output)
    {
        ImportOptions o;
        o.placement = Data(placement);
        // An empty name must stay empty: through Data() it would become the path of the data
        // directory instead of "no BOM".
        o.bom = *bom ? Data(bom) : QString();
        o.output = output;
        return o;
    }
};

TEST_F(ImportWindow, TheMenuEntryWritesShowsTheSummaryAndOpensTheWorkbook)
{
    QAction *entry = ImportEntry();
    ASSERT_NE(entry, nullptr);
    const QString out = dir.filePath("board.xlsx");
    // These two files give R1 different values, 10k and 4k7, which is the difference the summary
    // has to report.
    dlg.importAnswers.push_back(Answer("jlc-cpl-values.csv", "jlc-bom.csv", out));
    entry->trigger();

    EXPECT_EQ(dlg.importAsked, 1);
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    ASSERT_EQ(dlg.summaries.size(), 1);
    EXPECT_TRUE(dlg.summaries[0].contains("  R1: \"10k\" in the placement file, \"4k7\" in the BOM; the BOM's value is used"))
        << dlg.summaries[0].toStdString();
    EXPECT_TRUE(dlg.summaries[0].contains("Written: " + out + " (5 components)")) << dlg.summaries[0].toStdString();
    EXPECT_TRUE(QFile::exists(out));

    // Opened as Open File opens a workbook.
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(dlg.m_strFilePath, out);
    // One more than the 5 components in the list. Rows passed to Item() and Row() count components
    // from 0, so C1 is row 0 and R1 is row 1.
    EXPECT_EQ(dlg.m_nRowCount, 6);
    EXPECT_EQ(dlg.m_listModel->ItemCount(), 5);
    EXPECT_EQ(Item(1, 1), "R1");
    EXPECT_EQ(Item(1, 5), "4.700000"); // a numeric cell, read as one
    EXPECT_EQ(dlg.m_strLocation, "C1");
    EXPECT_EQ(dlg.m_strUnit, "nF");
    EXPECT_FALSE(dlg.m_ctlOpenFile->isEnabled());
    EXPECT_TRUE(dlg.m_ctlSaveData->isEnabled());
    EXPECT_EQ(spy.made, 1);
    // With the test condition columns of the defaults, read back as the workbook opens.
    EXPECT_EQ(dlg.m_table.columns.function, 12);
    EXPECT_EQ(dlg.m_table.columns.secondaryMax, 18);
    EXPECT_EQ(dlg.m_table.Row(0).conditions.function, "CP-D");  // C1, 100 nF
    EXPECT_EQ(dlg.m_table.Row(0).conditions.frequency, "1000");
    EXPECT_EQ(dlg.m_table.Row(1).conditions.function, "R-X");   // R1

    // Measuring goes into the new workbook like into any other.
    TypeEnter(1008, "100");
    // This result is what makes the next import ask about saving.
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");

    // Another import first settles the unsaved result: Cancel keeps the open workbook.
    const QString second = dir.filePath("second.ods");
    dlg.importAnswers.push_back(Answer("eagle.mnt", "", second));
    // The save question comes before the import dialog. With Cancel importAsked stays at 1 and the
    // eagle.mnt answer remains queued, so the Discard attempt below uses it without another
    // push_back.
    dlg.saveAnswers = {TestDlg::SaveAnswer::Cancel};
    entry->trigger();
    EXPECT_EQ(dlg.saveAsked, 1);
    EXPECT_EQ(dlg.importAsked, 1);
    EXPECT_EQ(dlg.m_strFilePath, out);
    EXPECT_TRUE(dlg.m_bFileOpen);
    // Discard closes it, and the new workbook takes its place.
    dlg.saveAnswers = {TestDlg::SaveAnswer::Discard};
    entry->trigger();
    EXPECT_EQ(dlg.importAsked, 2);
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(dlg.m_strFilePath, second);
    EXPECT_EQ(dlg.m_nRowCount, 4);
    EXPECT_EQ(Item(2, 1), "L2");
    EXPECT_EQ(Item(2, 8), "uH");
    EXPECT_TRUE(dlg.m_table.columns.Any());

    // Without the test condition columns, as the check box in the dialog asks.
    const QString plain = dir.filePath("plain.ods");
    ImportOptions without = Answer("eagle.mnt", "", plain);
    without.conditions = false;
    without.visual = false;
    dlg.importAnswers.push_back(without);
    dlg.saveAnswers = {TestDlg::SaveAnswer::Discard};
    entry->trigger();
    EXPECT_EQ(dlg.m_strFilePath, plain);
    EXPECT_FALSE(dlg.m_table.columns.Any());
}

TEST_F(ImportWindow, CancelAndBadInputLeaveNothingBehind)
{
    QAction *entry = ImportEntry();
    ASSERT_NE(entry, nullptr);
    // No answer is queued, which the session takes as a cancelled dialog. It still counts as
    // asked, but gives no message.
    entry->trigger();  // cancelled
    EXPECT_EQ(dlg.importAsked, 1);
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_TRUE(dlg.m_ctlOpenFile->isEnabled());
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(spy.made, 1);
    EXPECT_EQ(dlg.m_link, nullptr);  // the office started for the dialog is ended

    const QString out = dir.filePath("board.ods");
    dlg.importAnswers.push_back(Answer("notes.txt", "", out));
    entry->trigger();
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].contains("is not a placement file")) << dlg.messages[0].toStdString();
    EXPECT_TRUE(dlg.summaries.isEmpty());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_TRUE(dlg.m_ctlOpenFile->isEnabled());

    // An existing workbook is not replaced unless the dialog was told to.
    {
        // The block closes the file before the import runs, so "keep" is on disk by then, and
        // frees the name f for the reading below.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    dlg.importAnswers.push_back(Answer("kicad4.pos", "", out));
    entry->trigger();
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_TRUE(dlg.messages[1].contains("exists already")) << dlg.messages[1].toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the bytes also catches a file that was emptied or rewritten, which QFile::exists()
    // would not.
    EXPECT_EQ(f.readAll(), "keep");
    EXPECT_FALSE(dlg.m_bFileOpen);
}

TEST_F(ImportWindow, ABomOfAnotherBoardIsRefusedAndTheSummaryShowsTheFirstTenDifferences)
{
    QAction *entry = ImportEntry();
    ASSERT_NE(entry, nullptr);
    // R1 .. R14 at 1 kohm, two jumpers, R17 .. R24 at 1 kohm; a BOM that gives R1 .. R12 another
    // value, and one that lacks R17 .. R24 so that most of the values it shares disagree.
    QByteArray placement = "Ref,Val,Package,PosX,PosY,Rot,Side\n";
    QByteArray bom = "Reference,Value\n";
    // R1 .. R12 differ between the two files, 1k against 2k; R13 and R14 agree.
    for (int i = 1; i <= 14; ++i) {
        placement += QStringLiteral("\"R%1\",\"1k\",\"R_0603\",%2,-20.0,0,top\n").arg(i).arg(10 + i).toUtf8();
        bom += QStringLiteral("R%1,%2\n").arg(i).arg(i <= 12 ? "2k" : "1k").toUtf8();
    }
    // Zero ohms in two spellings, 0R and 0, each the same in both files, so both jumpers count as
    // agreeing.
    placement += "\"R15\",\"0R\",\"R_0603\",30.0,-25.0,0,top\n\"R16\",\"0\",\"R_0603\",31.0,-25.0,0,top\n";
    bom += "R15,0R\nR16,0\n";
    // The copy must be taken before the next loop adds R17 .. R24 to bom: it holds 16 references,
    // of which R13 .. R16 agree.
    const QByteArray mostlyOther = bom;
    for (int i = 17; i <= 24; ++i) {
        placement += QStringLiteral("\"R%1\",\"1k\",\"R_0603\",%2,-30.0,0,top\n").arg(i).arg(10 + i).toUtf8();
        bom += QStringLiteral("R%1,1k\n").arg(i).toUtf8();
    }
    // Returns the full path for use in the options; the file is closed when the lambda ends,
    // before an import reads it. EXPECT_TRUE and not ASSERT_TRUE, since a failing ASSERT returns
    // without a value and this lambda returns a QString.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    ImportOptions o;
    o.placement = write("board-pos.csv", placement);
    o.bom = Data("jlc-bom.csv");  // another board's: R1, R2, C1, C2, C9
    o.output = dir.filePath("board.ods");
    dlg.importAnswers.push_back(o);
    entry->trigger();
    ASSERT_EQ(dlg.messages.size(), 1);
    // C1, C2 and C9 are not on this board, which leaves R1 and R2: 2 of 24.
    EXPECT_TRUE(dlg.messages[0].contains("the BOM shares 2 of 24 references with the placement file"))
        << dlg.messages[0].toStdString();
    EXPECT_TRUE(dlg.summaries.isEmpty());
    // All three attempts write to this path without force, so a file left by a refusal would make
    // the next one fail for another reason.
    EXPECT_FALSE(QFile::exists(o.output));
    EXPECT_FALSE(dlg.m_bFileOpen);

    // 16 of the 24 shared, but only R13 .. R16 of them alike.
    o.bom = write("other-bom.csv", mostlyOther);
    dlg.importAnswers.push_back(o);
    entry->trigger();
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_TRUE(dlg.messages[1].contains("is not the BOM of this board: only 4 of the 16 resistors, capacitors and "
                                         "inductors that both it and the placement file give a value have the same value"))
        << dlg.messages[1].toStdString();
    EXPECT_TRUE(dlg.summaries.isEmpty());
    EXPECT_FALSE(QFile::exists(o.output));
    EXPECT_FALSE(dlg.m_bFileOpen);

    // The full BOM shares all 24 references; 12 values agree and 12 differ. That is enough to be
    // accepted, where 4 of 16 was not.
    o.bom = write("board-bom.csv", bom);
    dlg.importAnswers.push_back(o);
    entry->trigger();
    ASSERT_EQ(dlg.messages.size(), 2) << dlg.messages.join("; ").toStdString();
    // The short text stops after ten differences: 12 less R1 .. R10 leaves the "2 more", so R11
    // must be absent from it while the full summary still reaches R12.
    ASSERT_EQ(dlg.shortSummaries.size(), 1);
    const QString shortText = dlg.shortSummaries[0];
    EXPECT_TRUE(shortText.contains("BOM differences: 12\n"
                                   "  R1: \"1k\" in the placement file, \"2k\" in the BOM; the BOM's value is used\n"))
        << shortText.toStdString();
    EXPECT_TRUE(shortText.contains("  R10: \"1k\" in the placement file, \"2k\" in the BOM; the BOM's value is used\n"
                                   "  and 2 more (Show Details lists them all)"))
        << shortText.toStdString();
    EXPECT_FALSE(shortText.contains("  R11:")) << shortText.toStdString();
    EXPECT_TRUE(shortText.contains("Written: " + o.output + " (24 components)")) << shortText.toStdString();
    EXPECT_TRUE(dlg.summaries[0].contains("  R12: \"1k\" in the placement file, \"2k\" in the BOM; the BOM's value is used"))
        << dlg.summaries[0].toStdString();
    EXPECT_FALSE(dlg.summaries[0].contains("more (Show Details")) << dlg.summaries[0].toStdString();
    ASSERT_TRUE(dlg.m_bFileOpen);

    // The jumpers as the office read them back, judged at 0 and a little below it.
    struct Jumper {
        int row;
        const char *typed, *verdict;
    };
    // The limits themselves fail: with -0.5 to 0.5, 0.49 is OK but 0.5 and -0.5 are NG. Slightly
    // negative readings pass. Rows count from 0, so row 14 is R15.
    for (const Jumper &j : {Jumper{14, "0", "OK"}, Jumper{14, "-0.01", "OK"}, Jumper{15, "0", "OK"},
                            Jumper{15, "-0.01", "OK"}, Jumper{15, "0.49", "OK"}, Jumper{15, "0.5", "NG"},
                            Jumper{14, "-0.5", "NG"}}) {
        ASSERT_EQ(Item(j.row, 1), j.row == 14 ? "R15" : "R16");
        EXPECT_EQ(Item(j.row, 6), "-0.500000");
        EXPECT_EQ(Item(j.row, 7), "0.500000");
        EXPECT_EQ(Item(j.row, 8), "ohm");
        // Entering the location selects the row that the value typed next is judged against, hence
        // the check of m_nCurRow in between.
        TypeEnter(IDC_LOCATION, Item(j.row, 1));
        ASSERT_EQ(dlg.m_nCurRow, j.row);
        TypeEnter(IDC_ACT_VALUE, j.typed);
        EXPECT_EQ(dlg.m_table.Row(j.row).result, j.verdict) << j.typed;
    }
    // Still the two refusals from above: no reading raised a message, not even the NG ones.
    EXPECT_EQ(dlg.messages.size(), 2) << dlg.messages.join("; ").toStdString();
}

TEST(ImportDialog, GivesTheChoicesAndWantsAPlacementFileAndAWorkbook)
{
    CImportDlg d;
    EXPECT_FALSE(d.m_btnOk->isEnabled());
    // The trailing separator and blank must not count as a second file; Options() gives the bare
    // path below.
    d.m_editPlacement->setText("/tmp/a-pos.csv; ");
    EXPECT_FALSE(d.m_btnOk->isEnabled());
    d.m_editOutput->setText("/tmp/out.xlsx");
    // Enabled while the BOM field is still empty: a BOM is optional.
    EXPECT_TRUE(d.m_btnOk->isEnabled());
    d.m_comboSide->setCurrentIndex(2);
    d.m_editBom->setText(" /tmp/bom.csv ");
    // A copy of the state at this point. Later changes to the widgets do not reach it, and it is
    // the base of the options given back below.
    const ImportOptions o = d.Options();
    EXPECT_EQ(o.placement, "/tmp/a-pos.csv");
    EXPECT_EQ(o.bom, "/tmp/bom.csv");
    EXPECT_EQ(o.output, "/tmp/out.xlsx");
    ASSERT_TRUE(o.side.has_value());
    EXPECT_EQ(*o.side, CadSide::Bottom);
    EXPECT_FALSE(o.force);
    EXPECT_EQ(o.bottomMirror, BottomMirror::Auto);
    EXPECT_TRUE(o.conditions) << "the test condition columns unless unchecked";
    d.m_checkConditions->setChecked(false);
    EXPECT_FALSE(d.Options().conditions);
    // Index 0 stands for no choice of side and gives an empty optional, where index 2 gave Bottom.
    d.m_comboSide->setCurrentIndex(0);
    d.m_comboBottomMirror->setCurrentIndex(2);
    EXPECT_FALSE(d.Options().side.has_value());
    EXPECT_EQ(d.Options().bottomMirror, BottomMirror::AsIs);
    // The choices given come back as they were.
    ImportOptions given = o;
    given.bottomMirror = BottomMirror::Mirrored;
    given.side = CadSide::Top;
    d.SetOptions(given);
    EXPECT_TRUE(d.Options().conditions);
    EXPECT_EQ(d.Options().bottomMirror, BottomMirror::Mirrored);
    EXPECT_EQ(*d.Options().side, CadSide::Top);
    EXPECT_EQ(d.Options().bom, "/tmp/bom.csv");
    // Top and bottom files together.
    d.m_editPlacement->setText("/tmp/b.mnt; /tmp/b.mnb");
    EXPECT_EQ(d.Options().placement, "/tmp/b.mnt");
    EXPECT_EQ(d.Options().otherPlacements, QStringList{"/tmp/b.mnb"});
}

}  // namespace
