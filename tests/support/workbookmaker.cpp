/*
 * Builds spreadsheet files by driving an office process through UNO, then corrects the stored
 * active sheet in the finished file. The constructor starts the process and connects a desktop,
 * which Make uses to load a hidden Calc document, fill it, store it and close it. If a sheet other
 * than the first is to be active, Make goes on to edit the closed file: bytes in place for .xls,
 * one extracted and re-zipped part for .xlsx and .ods. The destructor ends the office, so one
 * object can serve many workbooks. Problems are reported by exceptions.
 */
#include "workbookmaker.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include "sheet/officeprocess.h"
#include "sheet/unobridge.h"
#include "sheet/xlsactivesheet.h"

using namespace com::sun::star;
using rtl::OUString;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

// Keeps the UNO types out of the header. Members are destroyed in reverse order, so desktop, a
// reference into the running office, goes before process.
struct WorkbookMaker::Impl {
    OfficeProcess process;
    Reference<frame::XDesktop2> desktop;
};

WorkbookMaker::WorkbookMaker() : d(std::make_unique<Impl>())
{
    d->process.Start();
    d->desktop = ConnectDesktop(d->process);
}

WorkbookMaker::~WorkbookMaker()
{
    // The call can throw when the office drops the connection while quitting. An exception leaving
    // a destructor would end the test program, so it is swallowed here.
    try {
        d->desktop->terminate();
    } catch (...) {
    }
    // The reference is released before the wait, and Kill follows whatever the wait returned, so a
    // hanging office does not outlive the object.
    d->desktop.clear();
    d->process.WaitForExit(10000);
    d->process.Kill();
}

namespace {
// Picks the office's export filter by the last suffix in lower case, so "Book.XLS" gives the same
// filter as "book.xls". Make also uses the result to choose how the file is patched.
QString FilterFor(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "xls")
        return "MS Excel 97";
    if (suffix == "xlsx")
        return "Calc MS Excel 2007 XML";
    if (suffix == "ods")
        return "calc8";
    throw std::invalid_argument("no filter for " + path.toStdString());
}

// The hidden view's active sheet is not stored, so the .xls file's WINDOW1 record is set
// directly: field itabCur at byte 10 of its data.
void PatchXlsActiveSheet(const QString &path, int sheet)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot patch " + path.toStdString());
    QByteArray bytes = f.readAll();
    // Record number 0x003D and data length 0x0012 (18 bytes), both little-endian. The explicit
    // size 4 is needed because the literal contains zero bytes, at which a plain C string would
    // end.
    const QByteArray head("\x3D\x00\x12\x00", 4);
    const int at = bytes.indexOf(head);
    if (at < 0)
        throw std::runtime_error("no WINDOW1 record in " + path.toStdString());
    // The 4 skips the record header and the 10 leads to the field, which is stored low byte first:
    // sheet 2 gives 02 00, sheet 258 gives 02 01.
    bytes[at + 4 + 10] = char(sheet & 0xFF);
    bytes[at + 4 + 11] = char(sheet >> 8);
    // the selected-sheet count and the first visible tab stay plausible
    f.seek(0);
    // Reading left the position at the end, hence the seek. Bytes were replaced one for one, so
    // the file keeps its length and the offsets inside it stay valid.
    f.write(bytes);
}

// Runs a program to its end in dir. A program that cannot start, takes over 30 seconds or returns
// a non-zero code raises an exception carrying its error output.
void Run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error((program + " failed: " + p.readAllStandardError()).toStdString());
}

// .xlsx and .ods keep the active sheet in a part of the zip: workbook.xml's activeTab, and
// settings.xml's ActiveTable.
void PatchZipActiveSheet(const QString &path, int sheet, const QString &sheetName)
{
    QTemporaryDir dir;
    const bool xlsx = path.endsWith(".xlsx");
    const QString part = xlsx ? "xl/workbook.xml" : "settings.xml";
    // The tool runs inside the temporary directory, so a relative workbook path would be looked up
    // there; it is made absolute first.
    Run("unzip", {"-q", QFileInfo(path).absoluteFilePath(), part}, dir.path());
    QFile f(dir.filePath(part));
    if (!f.open(QIODevice::ReadWrite))
        throw std::runtime_error("no part " + part.toStdString());
    QString xml = QString::fromUtf8(f.readAll());
    if (xlsx) {
        // An old attribute is removed first, since an element with two activeTab attributes is not
        // well-formed XML. The value is a zero-based index.
        xml.replace(QRegularExpression(" activeTab=\"\\d+\""), "");
        xml.replace("<workbookView ", QString("<workbookView activeTab=\"%1\" ").arg(sheet));
    } else {
        // A hidden document stores no view; give it one that names the active table.
        const QString set = "<config:config-item-set config:name=\"ooo:view-settings\">";
        // The new view goes right behind the opening tag of the view settings. This format
        // identifies the active sheet by name, not by index, which is why sheetName is passed in.
        xml.replace(set, set + "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
                               "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>"
                               "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" + sheetName +
                               "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>");
    }
    // Emptying the file first keeps a longer old text from leaving a tail behind the new one.
    f.resize(0);
    f.write(xml.toUtf8());
    // Closing flushes the buffered text to disk before zip reads it.
    f.close();
    // The part is named by the same relative path as in the archive, so zip replaces that entry
    // instead of adding another.
    Run("zip", {"-q", QFileInfo(path).absoluteFilePath(), part}, dir.path());
}
}

// activeSheet is a zero-based index and must lie within sheets, because the zip branch at the end
// reads that sheet's name.
void WorkbookMaker::Make(const QString &path, const std::vector<SheetSpec> &sheets, int activeSheet,
                         const QString &password)
{
    Reference<lang::XComponent> doc = d->desktop->loadComponentFromURL(
        "private:factory/scalc", "_blank", 0, Properties({Property("Hidden", uno::Any(true))}));
    Reference<sheet::XSpreadsheetDocument> sdoc(doc, UNO_QUERY_THROW);
    Reference<sheet::XSpreadsheets> all = sdoc->getSheets();
    Reference<container::XIndexAccess> index(all, UNO_QUERY_THROW);
    for (size_t s = 0; s < sheets.size(); ++s) {
        const OUString name = ToOUString(sheets[s].name.isEmpty() ? QStringLiteral("Sheet%1").arg(s + 1) : sheets[s].name);
        // A new document already has at least one sheet. Existing ones are renamed and further
        // ones inserted at position s, so sheet s can be fetched by index afterwards.
        if (static_cast<sal_Int32>(s) < index->getCount()) {
            Reference<container::XNamed> named(index->getByIndex(s), UNO_QUERY);
            if (named.is())
                named->setName(name);
        } else {
            all->insertNewByName(name, static_cast<sal_Int16>(s));
        }
        Reference<sheet::XSpreadsheet> sheet(index->getByIndex(s), UNO_QUERY_THROW);
        const auto &rows = sheets[s].rows;
        // Rows may differ in length, but the block must be rectangular: rows of 11 and 3 cells
        // give width 11, and the shorter one is padded.
        size_t width = 0;
        for (const auto &row : rows)
            width = std::max(width, row.size());
        // Without cells there is no range to address, as its last column would be -1. Protection
        // still has to be applied before moving on.
        if (rows.empty() || width == 0) {
            if (sheets[s].protect)
                Reference<util::XProtectable>(sheet, UNO_QUERY_THROW)->protect(OUString());
            continue;
        }
        // Plain values go in as one block; formulas and truth values one by one after it.
        uno::Sequence<uno::Sequence<uno::Any>> block(static_cast<sal_Int32>(rows.size()));
        std::vector<std::pair<QPoint, OUString>> formulas;
        for (size_t r = 0; r < rows.size(); ++r) {
            uno::Sequence<uno::Any> line(static_cast<sal_Int32>(width));
            for (size_t c = 0; c < width; ++c) {
                const QVariant v = c < rows[r].size() ? rows[r][c] : QVariant();
                uno::Any &cell = line.getArray()[c];
                if (!v.isValid()) {
                    cell <<= OUString();
                } else if (v.typeId() == QMetaType::Bool) {
                    // A data array carries just numbers and text, so a truth value leaves a
                    // placeholder here and is set later as a formula.
                    cell <<= OUString();
                    formulas.push_back({QPoint(int(c), int(r)), v.toBool() ? OUString("=TRUE()") : OUString("=FALSE()")});
                } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int) {
                    cell <<= v.toDouble();
                } else if (v.toString().startsWith('=')) {
                    // Within the block a text beginning with "=" would be stored as text, not
                    // calculated.
                    cell <<= OUString();
                    formulas.push_back({QPoint(int(c), int(r)), ToOUString(v.toString())});
                } else {
                    cell <<= ToOUString(v.toString());
                }
            }
            block.getArray()[r] = line;
        }
        // Turns the 1-based row into UNO's zero-based one: firstRow 3 with two rows of 11 cells
        // gives top 2, columns 0 to 10 and rows 2 to 3.
        const sal_Int32 top = sheets[s].firstRow - 1;
        Reference<table::XCellRange> range = sheet->getCellRangeByPosition(
            0, top, static_cast<sal_Int32>(width) - 1, top + static_cast<sal_Int32>(rows.size()) - 1);
        Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(block);
        // Positions in the list are relative to the block, so top is added to the row.
        for (const auto &f : formulas)
            sheet->getCellByPosition(f.first.x(), top + f.first.y())->setFormula(f.second);
        // Protection comes last, because locked cells would refuse the writes above.
        if (sheets[s].protect)
            Reference<util::XProtectable>(sheet, UNO_QUERY_THROW)->protect(OUString());
    }
    Reference<frame::XModel> model(doc, UNO_QUERY_THROW);
    Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
    if (view.is() && activeSheet < index->getCount()) {
        Reference<sheet::XSpreadsheet> active(index->getByIndex(activeSheet), UNO_QUERY_THROW);
        view->setActiveSheet(active);
    }
    Reference<frame::XStorable> storable(doc, UNO_QUERY_THROW);
    uno::Sequence<beans::PropertyValue> store = Properties(
        {Property("FilterName", uno::Any(ToOUString(FilterFor(path)))), Property("Overwrite", uno::Any(true))});
    if (!password.isEmpty()) {
        // Growing the sequence keeps the first two properties; the password takes the new index 2.
        store.realloc(3);
        store.getArray()[2] = Property("Password", uno::Any(ToOUString(password)));
    }
    storable->storeToURL(FileUrl(path), store);
    // The document is closed before the file is patched, so the office no longer holds it.
    Reference<util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
    if (activeSheet == 0)
        return;
    if (FilterFor(path) == "MS Excel 97") {
        // The file is read back first and patched only if the office recorded another sheet.
        if (XlsActiveSheet(path) != activeSheet)
            PatchXlsActiveSheet(path, activeSheet);
    } else {
        // Must follow the same default naming as the fill loop, or the settings would name a sheet
        // that does not exist: index 1 gives "Sheet2".
        const QString name = sheets[activeSheet].name.isEmpty() ? QStringLiteral("Sheet%1").arg(activeSheet + 1)
                                                                : sheets[activeSheet].name;
        PatchZipActiveSheet(path, activeSheet, name);
    }
}

std::vector<QVariant> ComponentHeader()
{
    return {"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"};
}
