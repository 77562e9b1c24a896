#pragma once

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "linkspy.h"
#include "sheet/officelink.h"
#include "testdlg.h"
#include "workbooksuite.h"

// The real dialog, shown and active, over real workbooks opened through the real office.
class DialogSession : public WorkbookSuite {
protected:
    QTemporaryDir dir;
    TestDlg dlg;
    LinkSpy spy;

    void SetUp() override
    {
        dlg.SetLinkFactory(spy.Factory());
        ASSERT_TRUE(ShowActive(dlg));
    }
    void TearDown() override
    {
        dlg.m_bUnsaved = false;
        dlg.OnClose();
    }

    // The component sheet most tests use.
    static std::vector<SheetSpec> Components()
    {
        return {SheetSpec{"Parts", 1,
                          {ComponentHeader(),
                           {"R1", -100.0, 50.0, "r1", "4.7", "4.5", "5.5", "kohm", QVariant(), QVariant(), QVariant(), "keep12"},
                           {"C2", -200.0, 20.0, "", "ABC", QVariant(), QVariant(), QVariant()},
                           {"V3", -300.0, 10.0, "", "5", "4", "6", "V", "old", "V", "NG"},
                           {"R1", -400.0, 5.0, "dup", "1", "0", "2", "ohm"}}}};
    }
    QString Make(const QString &name, const std::vector<SheetSpec> &sheets = Components(), int activeSheet = 0)
    {
        const QString path = dir.filePath(name);
        Maker()->Make(path, sheets, activeSheet);
        return path;
    }
    // Clicks "Open  File" and answers the file dialog with path ("" cancels).
    void Open(const QString &path)
    {
        dlg.openAnswers = {path};
        dlg.m_ctlOpenFile->click();
    }
    void OpenWorkbook(const QString &path)
    {
        Open(path);
        Settle();
        ASSERT_TRUE(dlg.m_bFileOpen) << dlg.errors.join("; ").toStdString();
    }
    // Lets the work behind the last action end, as the operator's next key would find it: the
    // cells written behind are in the office, and what the run had to tell is shown.
    void Settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.m_run->CellsBusy(); }, 120000));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QLineEdit *Edit(int id) { return static_cast<QLineEdit *>(dlg.GetDlgItem(id)); }
    // Types text into a field that has the focus and presses Enter, as the operator does.
    void TypeEnter(int id, const QString &text, bool settle = true)
    {
        QLineEdit *edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        for (const QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClick(edit, ch.toLatin1());
            } else {
                // A key of another script, as an input method delivers it.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &press);
            }
        }
        if (text.isEmpty())
            edit->clear();
        // A person, not a barcode scanner: the keys come at once here, so the Enter comes later
        // than a scanner's would (a scan is the board's serial, never a value).
        if (text.size() >= ScanDetector::kMinLength)
            QTest::qWait(dlg.m_boardSettings.scanMaxGapMs + 10);
        QTest::keyClick(edit, Qt::Key_Return);
        if (settle)
            Settle();
    }
    QString Item(int item, int column) const
    {
        return dlg.m_ctlComponentList->model()->index(item, column).data().toString();
    }
    // Every cell of a saved workbook's rows 1 .. rows, columns 1 .. 12, read back through the office.
    static std::vector<CellValue> ReadBack(const QString &path, int rows)
    {
        OfficeLink link;
        link.Start();
        link.Open(path);
        std::vector<CellValue> cells;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 12; ++c)
                cells.push_back(link.Cell(r, c));
        return cells;
    }
    static const CellValue &At(const std::vector<CellValue> &cells, int row, int column)
    {
        return cells[static_cast<size_t>(row - 1) * 12 + (column - 1)];
    }
    // Saved workbooks beside the opened one: its stem, fourteen digits, its extension.
    QStringList Saved(const QString &stem, const QString &suffix) const
    {
        QStringList names = QDir(dir.path()).entryList({stem + "??????????????" + suffix}, QDir::Files, QDir::Name);
        return names;
    }
};
