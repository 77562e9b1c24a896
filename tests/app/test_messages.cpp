/*
 * Opens the dialog's real message boxes and file dialog, reads them while they are modal, and
 * answers them so that the blocked call returns. A zero-delay timer does the reading: it has to be
 * armed before the call, because the modal event loop is what fires it. Calls spelled
 * dlg.CInspectionDlg:: run the base class's version whatever TestDlg overrides. The handler tests
 * open no box and read the texts gathered in dlg.errors.
 */
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

#include "testdlg.h"

namespace {
// What the operator would see: the real message boxes and the real file dialog, looked at
// while they are open and then answered.
struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

class Messages : public ::testing::Test {
protected:
    TestDlg dlg;
    // Shared with the timer's lambda, so the record outlives the fixture if the timer fires late.
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    void Answer(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        auto s = seen;
        QTimer::singleShot(0, [s, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // With no message box open nothing is recorded, and the defaults left in seen make the
            // caller's checks fail.
            if (!box)
                return;
            s->title = box->windowTitle();
            s->text = box->text();
            s->icon = box->icon();
            s->buttons = box->standardButtons();
            // Clicked last, because it closes the box. The answer must be among the box's buttons:
            // button() gives null for one it lacks.
            box->button(answer)->click();
        });
    }
};

TEST_F(Messages, MessagesHaveOkTheExclamationAndTheApplicationTitle)
{
    Answer();
    dlg.CInspectionDlg::MessageBox("Please Open the Data File!");
    EXPECT_EQ(seen->text, "Please Open the Data File!");
    EXPECT_EQ(seen->title, QCoreApplication::applicationName());
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->buttons, QMessageBox::Ok);
}

TEST_F(Messages, SpreadsheetFailuresShowTheStopIcon)
{
    Answer();
    dlg.CInspectionDlg::ErrorBox("The file could not be opened");
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_EQ(seen->buttons, QMessageBox::Ok);
    EXPECT_EQ(seen->title, QCoreApplication::applicationName());
}

TEST_F(Messages, TheHandlerBoundaryShowsTheDescriptionAndKeepsWhatWasDone)
{
    int steps = 0;
    // RunHandler catches the SheetError itself; the step counted before the throw is not undone,
    // and the text arrives unchanged.
    dlg.RunHandler([&] {
        ++steps;
        throw SheetError("the office's own words");
    });
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(dlg.errors, QStringList{"the office's own words"});
}

TEST_F(Messages, TheUnsavedQuestionHasThreeAnswers)
{
    const struct {
        QMessageBox::StandardButton button;
        CInspectionDlg::SaveAnswer answer;
    } cases[] = {{QMessageBox::Save, CInspectionDlg::SaveAnswer::Save},
                 {QMessageBox::Discard, CInspectionDlg::SaveAnswer::Discard},
                 {QMessageBox::Cancel, CInspectionDlg::SaveAnswer::Cancel}};
    for (const auto &c : cases) {
        // The timer fires once, so each round arms a new one; seen is overwritten each time.
        Answer(c.button);
        EXPECT_EQ(dlg.CInspectionDlg::AskSaveChanges(), c.answer);
        EXPECT_EQ(seen->buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_TRUE(seen->text.contains("not saved"));
    }
}

TEST_F(Messages, TheFileDialogOffersExcelFirst)
{
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Capturing locals by reference works because AskOpenFileName does not return until the dialog
    // is closed.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        // Rejecting ends the modal call, which then returns an empty name.
        dialog->reject();
    });
    EXPECT_EQ(dlg.CInspectionDlg::AskOpenFileName(), QString());
    // Fatal, because first() and at(1) below need entries to read.
    ASSERT_FALSE(filters.isEmpty());
    // Every kind of workbook first, then each kind on its own.
    EXPECT_EQ(filters.first(), "Workbooks (*.xls *.xlsx *.ods)");
    EXPECT_EQ(filters.at(1), "Excel文档(*.xls)");
    EXPECT_TRUE(filters.contains("Excel 工作簿(*.xlsx)"));
    EXPECT_TRUE(filters.contains("OpenDocument 电子表格(*.ods)"));
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

TEST(Handlers, AStandardExceptionInAHandlerIsShownAndTheDialogGoesOn)
{
    TestDlg dlg;
    int made = 0;
    // Not even the link can be made: memory has run out.
    dlg.SetLinkFactory([&]() -> std::unique_ptr<SpreadsheetLink> {
        ++made;
        throw std::bad_alloc();
    });
    dlg.m_ctlOpenFile->click();
    EXPECT_EQ(made, 1);
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors[0].contains("not enough memory")) << dlg.errors[0].toStdString();
    EXPECT_TRUE(dlg.errors[0].contains("save them now")) << dlg.errors[0].toStdString();
    // Open stays usable.
    EXPECT_TRUE(dlg.m_ctlOpenFile->isEnabled());
    dlg.m_ctlOpenFile->click();
    EXPECT_EQ(made, 2);

    dlg.RunHandler([] { throw std::runtime_error("the disk is full"); });
    // The two clicks left one error each, so this is the third, at index 2.
    ASSERT_EQ(dlg.errors.size(), 3);
    EXPECT_TRUE(dlg.errors[2].contains("the disk is full")) << dlg.errors[2].toStdString();
}
}
