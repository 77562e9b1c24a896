/*
 * Drives a separate office process over UNO and keeps one workbook open in it, whose active sheet
 * is read, written and saved. Nearly all work on the office goes through Impl::Call, which bounds
 * it with a watchdog, turns office failures into SheetError and marks the link dead once the
 * process is gone; from then on calls fail at once, until Quit and a new Start. Start comes before
 * Open or NewWorkbook, which connect on first use, and cell access needs one of those two to have
 * succeeded. Callers count rows and columns from 1, the office from 0. SaveAs writes into a
 * staging folder and renames the finished file into place.
 */
#include "sheet/officelink.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include "sheet/callwatchdog.h"
#include "sheet/filesafety.h"
#include "sheet/officeprocess.h"
#include "sheet/officesettings.h"
#include "sheet/workbookbounds.h"
#include "sheet/unobridge.h"
#include "sheet/xlsactivesheet.h"

using namespace com::sun::star;
using rtl::OUString;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {
// Matches by prefix, so that one entry covers a family: "calc8" also takes "calc8_template", and
// "MS Excel" takes "MS Excel 97" as well as "MS Excel 2003 XML". A filter that matches none makes
// Open refuse the document, as happens to a .csv, which the office reads through "Text - txt - csv
// (StarCalc)".
bool IsSpreadsheetFilter(const QString &filter)
{
    static const char *const kPrefixes[] = {
        "MS Excel",       "Calc MS Excel",   "Calc Office Open XML", "calc8",
        "calc_StarOffice", "StarOffice XML (Calc)", "Lotus", "Quattro Pro",
        "Gnumeric",       "calc_MS_Excel",   "Microsoft Works Calc", "Apple Numbers",
    };
    for (const char *p : kPrefixes) {
        if (filter.startsWith(QLatin1String(p)))
            return true;
    }
    return false;
}

// A truth value reads as the spreadsheet shows it; an .xls formula result shows its number,
// where the workbook's own program shows TRUE or FALSE.
CellValue TruthValue(double value, const QString &shown)
{
    // The shown text is kept when it is a word, such as "WAHR" from a localised workbook. When it
    // is empty or parses as a number, the value decides: shown "1" with value 1 gives "TRUE",
    // shown "0" gives "FALSE". Both ways end as Other, so a truth value is not mistaken for a
    // measured number.
    bool numeric = false;
    shown.toDouble(&numeric);
    if (!shown.isEmpty() && !numeric)
        return CellValue::Other(shown);
    return CellValue::Other(value != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

// True for the binary .xls formats, the ones whose file Open asks for its active sheet. "MS Excel
// 97" passes; "MS Excel 2003 XML" has the prefix but is XML, and "Calc MS Excel 2007 XML" does not
// begin with it.
bool IsBiffFilter(const QString &filter)
{
    return filter.startsWith(QLatin1String("MS Excel")) && !filter.contains(QLatin1String("XML"));
}

// A template filter opens a file untitled; saving goes through the plain format.
QString SaveFilter(const QString &filter)
{
    // Needs a case of its own: the name ends in "/Template", without the space that the general
    // rule below looks for.
    if (filter == QLatin1String("MS Excel 97 Vorlage/Template"))
        return QStringLiteral("MS Excel 97");
    if (filter == QLatin1String("calc8_template"))
        return QStringLiteral("calc8");
    // " Template" is nine characters, so "Calc MS Excel 2007 XML Template" becomes "Calc MS Excel
    // 2007 XML".
    if (filter.endsWith(QLatin1String(" Template")))
        return filter.chopped(9);
    return filter;
}
}

// An office that stops answering is ended after this long in one call; opening a workbook
// may take longer, the more the larger it is.
constexpr int kCallBoundMs = 30000;
// Bounds the whole of ConnectDesktop, which is longer than one ordinary call is given.
constexpr int kConnectBoundMs = 120000;
// The base of Open's bound, to which the file's size adds. Whole megabytes count: a file of 2.5 MB
// gets 120000 + 2 * 30000 = 180000 ms. A call bound set higher than the result wins.
constexpr int kOpenBoundMs = 120000;
constexpr int kOpenBoundPerMegabyteMs = 30000;

// The state behind the link. The workbook, its sheet, the number formats and the filter describe
// one document and are replaced together; the desktop outlives them and serves one workbook after
// another.
struct OfficeLink::Impl {
    OfficeProcess process;
    // Set once the process has been started and cleared by Quit. A started link ignores another
    // Start, so a dead one has to Quit first.
    bool started = false;
    // Set when the office was ended by the watchdog or found gone. Call checks it before touching
    // the office; Start resets it.
    bool dead = false;
    CallWatchdog watchdog;
    int callBoundMs = kCallBoundMs;
    // The most a file may unpack to when opened: 0 derives the bound from the file's size, a
    // positive value is the bound itself, a negative one skips the check.
    qint64 unpackBound = 0;
    qint64 memoryLimit = -1; // -1: from the settings

    // Ends the office when the call that follows has not come back within boundMs: the call
    // then fails, the office is gone, and the link is dead.
    void ArmWatchdog(int boundMs)
    {
        // The pid is read when the bound is reached: an office started again on a fresh
        // profile has a new one.
        watchdog.Arm(boundMs, [this] {
            // Runs on the watchdog's thread while the caller is still blocked. Killing the process
            // breaks the connection, and that makes the blocked call come back with an exception.
            // The check for a positive pid matters, because kill() takes 0 as the caller's own
            // process group and -1 as every process it may signal.
            const pid_t pid = process.OfficePid();
            if (pid > 0)
                ::kill(pid, SIGKILL);
        });
    }
    // Disarms on every way out of a scope. If the action ran, the link is marked dead even when
    // the call itself returned normally, so that the next call does not go to a killed office.
    struct Watch {
        Impl &d;
        ~Watch()
        {
            if (d.watchdog.Disarm())
                d.dead = true;
        }
    };
    // Builds the error and marks the link dead in one step; the caller throws what it returns. The
    // second argument of SheetError carries the same news to the outside, where it is read through
    // LinkDead().
    SheetError TimedOut(const QString &what, int boundMs)
    {
        dead = true;
        return SheetError(SheetError::tr("%1: the spreadsheet application did not answer within %2 seconds "
                                         "and was ended.").arg(what).arg(boundMs / 1000), true);
    }
    // Null until Connect has reached the office; its presence is what makes later Connect calls
    // return at once.
    Reference<frame::XDesktop2> desktop;
    Reference<lang::XComponent> workbook;
    // The sheet that cell access works on. PutSheet and SheetCells look up theirs by name and
    // leave this one as it is.
    Reference<sheet::XSpreadsheet> sheet;
    // Fetched by IsLogical when first needed and kept, which saves a round trip for each cell.
    // Format keys belong to one document, so it is cleared whenever the workbook changes.
    Reference<util::XNumberFormats> formats;
    // The office's name of the format the workbook was loaded from or last stored in. SaveAs falls
    // back on it when the new name does not tell a format.
    QString filter;

    void Connect();
    // Stores the workbook as path through the filter; the workbook then is that file.
    // Messages name `shown` (the name the operator asked for) when given.
    void Store(const QString &path, const QString &storeFilter, const QString &shown = QString());
    // The same, whole or not at all and never over an existing file; returns the name taken.
    QString StoreWhole(const QString &path, const QString &storeFilter);
    CellValue Classify(const Reference<table::XCell> &cell);
    bool IsLogical(const Reference<beans::XPropertySet> &props);
    // A write the sheet refused because it is protected is told as that.
    void RefusedWrite(const QString &what, const uno::Exception &e)
    {
        // Returns normally when the sheet is not protected, or cannot say; the caller then
        // rethrows the office's own exception. It is meant for use inside a Call, which lets the
        // SheetError thrown here through unchanged.
        Reference<util::XProtectable> protectable(sheet, UNO_QUERY);
        if (!protectable.is() || !protectable->isProtected())
            return;
        OUString name;
        Reference<container::XNamed> named(sheet, UNO_QUERY);
        if (named.is())
            name = named->getName();
        qWarning().noquote() << what << QStringLiteral("(office:") << ToQString(e.Message) << QStringLiteral(")");
        throw SheetError(SheetError::tr("%1: the sheet \"%2\" is protected against changes. Remove its protection in "
                                        "the workbook's own program, then open the workbook again.")
                             .arg(what, ToQString(name)));
    }
    void RequireSheet() const
    {
        if (!sheet.is())
            throw SheetError(SheetError::tr("No workbook is open."));
    }

    // Runs one office call; its failures come out as SheetError in the operator's words: what
    // failed (what names the file or the cells), and what to do (advice, when given). The
    // office's own text, which means nothing to an operator, goes to standard error.
    // Every call is bounded by the watchdog: boundMs, or the link's bound for one call.
    template <typename F>
    auto Call(const QString &what, F &&f, int boundMs = 0, const QString &advice = QString()) -> decltype(f())
    {
        // Nothing is sent to an office that is gone. The flag passed as true tells the caller that
        // the link, not just this call, has failed.
        if (dead)
            throw SheetError(SheetError::tr("%1: the spreadsheet application is no longer running.").arg(what), true);
        const int bound = boundMs > 0 ? boundMs : callBoundMs;
        // There is one watchdog with one deadline, so f must not use Call itself: the inner call
        // would replace the outer bound and then disarm it.
        ArmWatchdog(bound);
        // Stands outside the try block, so it is still alive while the handlers below run. They
        // disarm first on their own account, to learn whether the exception is only the echo of
        // the kill.
        Watch watch{*this};
        // Logs the office's text and returns the operator's message. It does not throw, because
        // the handlers decide whether the link counts as dead.
        auto refused = [&](const uno::Exception &e) {
            qWarning().noquote() << what << QStringLiteral("(office:") << ToQString(e.Message) << QStringLiteral(")");
            return advice.isEmpty()
                ? SheetError::tr("%1: the spreadsheet application refused it.").arg(what)
                : SheetError::tr("%1: %2").arg(what, advice);
        };
        try {
            return f();
        } catch (const lang::DisposedException &e) {
            // The handlers go from the most derived exception to the base: DisposedException is a
            // RuntimeException, which is an Exception. Each asks the watchdog first; otherwise a
            // call that ran out of time would be reported as a refusal or as an office that ended
            // by itself.
            if (watchdog.Disarm())
                throw TimedOut(what, bound);
            dead = true;
            qWarning().noquote() << what << QStringLiteral("(office:") << ToQString(e.Message) << QStringLiteral(")");
            throw SheetError(SheetError::tr("%1: the spreadsheet application is no longer running.").arg(what), true);
        } catch (const uno::RuntimeException &e) {
            if (watchdog.Disarm())
                throw TimedOut(what, bound);
            // A RuntimeException can mean a refused request or a broken connection. Asking the
            // process tells them apart: with the office still running, the link stays usable and
            // the error is an ordinary refusal.
            if (!process.IsRunning())
                dead = true;
            if (dead) {
                qWarning().noquote() << what << QStringLiteral("(office:") << ToQString(e.Message) << QStringLiteral(")");
                throw SheetError(SheetError::tr("%1: the spreadsheet application is no longer running.").arg(what), true);
            }
            throw SheetError(refused(e), false);
        } catch (const uno::Exception &e) {
            if (watchdog.Disarm())
                throw TimedOut(what, bound);
            // A checked UNO exception is an answer from the office, so the link stays alive.
            throw SheetError(refused(e), false);
        } catch (const SheetError &) {
            // Thrown by f itself with its message ready, for instance by RefusedWrite. It passes
            // through as it is, unless the time ran out meanwhile.
            if (watchdog.Disarm())
                throw TimedOut(what, bound);
            throw;
        }
    }
};

// Connects once, on the first Open or NewWorkbook, so that Start can return while the office is
// still coming up. It cannot use Call, which would report a refused action rather than a failed
// connection; it arms and disarms the watchdog in the same way.
void OfficeLink::Impl::Connect()
{
    if (desktop.is())
        return;
    if (!started)
        throw SheetError(SheetError::tr("The spreadsheet application has not been started."));
    try {
        ArmWatchdog(kConnectBoundMs);
        // Its scope ends with the try block. The destructor has therefore run, and may have set
        // dead, before the handler and before the check below read it.
        Watch watch{*this};
        desktop = ConnectDesktop(process);
    } catch (const SheetError &e) {
        // Keeps a dead that the watch has just set, even when the error itself does not say that
        // the link is lost.
        dead = e.LinkDead() || dead;
        throw;
    }
    // The bound was reached although ConnectDesktop returned. The desktop then belongs to a killed
    // process and is dropped, so that it is not taken for a working connection.
    if (dead) {
        desktop.clear();
        throw SheetError(SheetError::tr("The spreadsheet application did not answer within %1 seconds and was ended.")
                             .arg(kConnectBoundMs / 1000), true);
    }
}

// Tells whether a cell, or a range of one format, is formatted as a truth value. The cell holds
// only a key; the document's format table turns it into a type. Without such a table the answer is
// false and the value reads as a plain number.
bool OfficeLink::Impl::IsLogical(const Reference<beans::XPropertySet> &props)
{
    if (!formats.is()) {
        Reference<util::XNumberFormatsSupplier> supplier(workbook, UNO_QUERY);
        if (!supplier.is())
            return false;
        formats = supplier->getNumberFormats();
    }
    sal_Int32 key = 0;
    props->getPropertyValue("NumberFormat") >>= key;
    Reference<beans::XPropertySet> format = formats->getByKey(key);
    sal_Int16 type = 0;
    if (format.is())
        format->getPropertyValue("Type") >>= type;
    // The type is a set of flags: a user-defined truth format carries another bit beside LOGICAL,
    // so a comparison for equality would miss it.
    return (type & util::NumberFormat::LOGICAL) != 0;
}

// The full reading of one cell, at several round trips to the office. Cell uses it directly, and
// Block only for the cells that its bulk read cannot tell apart.
CellValue OfficeLink::Impl::Classify(const Reference<table::XCell> &cell)
{
    Reference<text::XTextRange> text(cell, UNO_QUERY_THROW);
    Reference<beans::XPropertySet> props(cell, UNO_QUERY_THROW);
    switch (cell->getType()) {
    case table::CellContentType_EMPTY:
        return CellValue();
    case table::CellContentType_TEXT:
        return CellValue::Text(ToQString(text->getString()));
    case table::CellContentType_VALUE:
        // The spreadsheet stores a truth value as 1 or 0; only the number format tells it from a
        // measured 1 or 0.
        if (IsLogical(props))
            return TruthValue(cell->getValue(), ToQString(text->getString()));
        return CellValue::Number(cell->getValue());
    case table::CellContentType_FORMULA: {
        // Comes before the result type is looked at: a formula in error has no usable value, and
        // its shown text, such as "#DIV/0!", goes out as Other.
        if (cell->getError() != 0)
            return CellValue::Other(ToQString(text->getString()));
        sal_Int32 type = 0;
        props->getPropertyValue("FormulaResultType2") >>= type;
        if (type == sheet::FormulaResult::STRING)
            return CellValue::Text(ToQString(text->getString()));
        // The bare functions are recognised by their text too, for a cell whose number format does
        // not say that it holds a truth value.
        const OUString formula = cell->getFormula();
        if (IsLogical(props) || formula.equalsIgnoreAsciiCase("=TRUE()") || formula.equalsIgnoreAsciiCase("=FALSE()"))
            return TruthValue(cell->getValue(), ToQString(text->getString()));
        return CellValue::Number(cell->getValue());
    }
    default:
        return CellValue::Other(ToQString(text->getString()));
    }
}

OfficeLink::OfficeLink() : d(std::make_unique<Impl>()) {}

// Quit can run at any stage: it returns at once for a link that was never started or has already
// quit.
OfficeLink::~OfficeLink() { Quit(); }

void OfficeLink::Start()
{
    if (d->started)
        return;
    // A limit set with SetMemoryLimit, 0 included, goes before the one from the settings. It is
    // handed over before the process starts, so a later change has no effect until the next Start.
    d->process.SetMemoryLimit(d->memoryLimit >= 0 ? d->memoryLimit : OfficeSettings::Load().MemoryLimit(PhysicalMemory()));
    d->process.Start();
    // Set after process.Start(), so that a start that throws leaves the link unstarted and can be
    // tried again.
    d->started = true;
    d->dead = false;
}

void OfficeLink::Open(const QString &path)
{
    // Connecting comes first, so an office that cannot be reached is reported before the workbook
    // in hand is given up. From the Close on, a failing Open, even one for a file that does not
    // exist, leaves no workbook open.
    d->Connect();
    Close(); // one workbook at a time
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw SheetError(SheetError::tr("The file \"%1\" could not be opened: it does not exist.").arg(path));
    const QString what = SheetError::tr("The file \"%1\" could not be opened").arg(path);
    // Measured before the office sees it: a zip bomb would take the office's memory first.
    if (d->unpackBound >= 0) {
        // The check runs in this process and gives back a message, which is empty when the file
        // may be opened.
        const QString problem = UnpackProblem(path, d->unpackBound > 0 ? d->unpackBound : UnpackBound(info.size()));
        if (!problem.isEmpty())
            throw SheetError(problem);
    }
    d->Call(what, [&] {
        const uno::Sequence<beans::PropertyValue> args = Properties({
            Property("Hidden", uno::Any(true)),
            // Workbooks are data here: their macros and links are never run.
            Property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
            Property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
        });
        Reference<lang::XComponent> component =
            d->desktop->loadComponentFromURL(FileUrl(path), "_blank", 0, args);
        // The office can answer an unreadable file with a null component instead of an exception.
        if (!component.is())
            throw SheetError(SheetError::tr("%1: the spreadsheet application cannot read it.").arg(what));
        Reference<frame::XModel> model(component, UNO_QUERY);
        QString filter;
        if (model.is()) {
            // The load arguments name the filter that the office chose for the content, which need
            // not match the file's extension.
            const uno::Sequence<beans::PropertyValue> loaded = model->getArgs();
            for (const beans::PropertyValue &p : loaded) {
                OUString name;
                if (p.Name == "FilterName" && (p.Value >>= name))
                    filter = ToQString(name);
            }
        }
        Reference<sheet::XSpreadsheetDocument> document(component, UNO_QUERY);
        // The office also opens texts, drawings and the like. Both the document's interface and
        // its filter must say spreadsheet.
        if (!document.is() || !IsSpreadsheetFilter(filter)) {
            Reference<util::XCloseable> closeable(component, UNO_QUERY);
            try {
                // The document was loaded hidden, so it would stay open in the office with nobody
                // to close it. A failure to close is swallowed, because the reason for the refusal
                // below is what the operator needs.
                if (closeable.is())
                    closeable->close(true);
            } catch (const uno::Exception &) {
            }
            throw SheetError(SheetError::tr("%1: it is not a spreadsheet workbook (read as \"%2\").")
                                 .arg(what, filter.isEmpty() ? SheetError::tr("unknown") : filter));
        }

        Reference<container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        Reference<sheet::XSpreadsheet> active;
        if (IsBiffFilter(filter)) {
            // The hidden view of an .xls reports its first sheet; the file itself knows better,
            // unless it is encrypted.
            const int index = XlsActiveSheet(path);
            // An index outside the workbook is not used; active then stays null and the next two
            // steps choose: the view's active sheet, and failing that the first one.
            if (index >= 0 && index < sheets->getCount())
                sheets->getByIndex(index) >>= active;
        }
        if (!active.is() && model.is()) {
            Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            if (view.is())
                active = view->getActiveSheet();
        }
        if (!active.is())
            sheets->getByIndex(0) >>= active;
        if (!active.is())
            throw SheetError(SheetError::tr("%1: the workbook has no sheet.").arg(what));
        // Assigned only when everything above has succeeded, so the link never holds a workbook
        // without its sheet.
        d->workbook = component;
        d->sheet = active;
        d->formats.clear();
        d->filter = filter;
    }, std::max<qint64>(d->callBoundMs, kOpenBoundMs + info.size() / (1024 * 1024) * kOpenBoundPerMegabyteMs),
       SheetError::tr("the spreadsheet application cannot read it. Check that it is a whole workbook (.xls, .xlsx or "
                      ".ods) that its own program opens."));
}

int OfficeLink::UsedRowCount()
{
    d->RequireSheet();
    return d->Call(SheetError::tr("The used range could not be read"), [&] {
        Reference<sheet::XSheetCellCursor> cursor = d->sheet->createCursor();
        Reference<sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        // The first move sets the cursor to the start of the used area, the second stretches it to
        // the end.
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        Reference<sheet::XCellRangeAddressable> address(cursor, UNO_QUERY_THROW);
        // Counted from row 1, wherever the used range begins: a sheet whose first rows are
        // empty still has every row up to its last used one read.
        const table::CellRangeAddress a = address->getRangeAddress();
        // EndRow counts from 0: with rows 3 to 10 in use it is 9 and the result is 10. The result
        // is at least 1, since a range has at least one cell.
        return static_cast<int>(a.EndRow + 1);
    });
}

CellValue OfficeLink::Cell(int row, int column)
{
    d->RequireSheet();
    return d->Call(SheetError::tr("The cell (%1, %2) could not be read").arg(row).arg(column), [&] {
        // The office takes the column first and counts from 0: row 3, column 2 becomes position
        // (1, 2), which is B3.
        return d->Classify(d->sheet->getCellByPosition(column - 1, row - 1));
    });
}

// Gives the cells row by row, with columns values to each row. The range is read in one round
// trip, then the kinds that this loses are put right. All of it runs within a single call's bound,
// so a block with many formulas uses up far more of that time than one of plain values.
std::vector<CellValue> OfficeLink::Block(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    d->RequireSheet();
    const int rows = lastRow - firstRow + 1;
    const int columns = lastColumn - firstColumn + 1;
    std::vector<CellValue> cells;
    if (rows <= 0 || columns <= 0)
        return cells;
    // Starts with every cell empty; whatever the office does not deliver stays so.
    cells.resize(static_cast<size_t>(rows) * columns);
    d->Call(SheetError::tr("The rows %1 to %2 could not be read").arg(firstRow).arg(lastRow), [&] {
        Reference<table::XCellRange> range =
            d->sheet->getCellRangeByPosition(firstColumn - 1, firstRow - 1, lastColumn - 1, lastRow - 1);
        Reference<sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
        const uno::Sequence<uno::Sequence<uno::Any>> values = data->getDataArray();
        for (int r = 0; r < rows && r < values.getLength(); ++r) {
            const uno::Sequence<uno::Any> &line = values[r];
            for (int c = 0; c < columns && c < line.getLength(); ++c) {
                CellValue &cell = cells[static_cast<size_t>(r) * columns + c];
                double number = 0;
                OUString text;
                // The extraction converts between number types but does not parse text, so "0402"
                // stays a text. An empty cell arrives as an empty string and keeps its empty
                // value.
                if (line[c] >>= number)
                    cell = CellValue::Number(number);
                else if ((line[c] >>= text) && !text.isEmpty())
                    cell = CellValue::Text(ToQString(text));
            }
        }
        // The block gives plain values only: formula cells and truth values are read again
        // one by one, so that the block reads exactly as the cells do.
        auto reread = [&](const table::CellRangeAddress &a) {
            // The addresses are the sheet's own, counted from 0, and are brought back to the
            // block. With firstRow 5, firstColumn 2 and 3 columns, D6 is r = 5, c = 3 and lands at
            // (5 - 4) * 3 + (3 - 1) = 5. They stay inside the block because both queries below are
            // made on its range.
            for (sal_Int32 r = a.StartRow; r <= a.EndRow; ++r)
                for (sal_Int32 c = a.StartColumn; c <= a.EndColumn; ++c)
                    cells[static_cast<size_t>(r - (firstRow - 1)) * columns + (c - (firstColumn - 1))] =
                        d->Classify(d->sheet->getCellByPosition(c, r));
        };
        Reference<sheet::XCellRangesQuery> query(range, UNO_QUERY_THROW);
        // Formula cells are read again for their errors, their empty text results and their truth
        // values, none of which the data array tells reliably.
        Reference<sheet::XSheetCellRanges> formulas = query->queryContentCells(sheet::CellFlags::FORMULA);
        if (formulas.is()) {
            for (const table::CellRangeAddress &a : formulas->getRangeAddresses())
                reread(a);
        }
        Reference<sheet::XCellFormatRangesSupplier> formatRanges(range, UNO_QUERY);
        if (formatRanges.is()) {
            // Each part is a set of cells that share one format, so a single look at its format
            // decides for all of them. This finds the truth values that are constants, which the
            // formula query does not return.
            Reference<container::XIndexAccess> parts = formatRanges->getCellFormatRanges();
            for (sal_Int32 i = 0; parts.is() && i < parts->getCount(); ++i) {
                Reference<beans::XPropertySet> props(parts->getByIndex(i), UNO_QUERY);
                Reference<sheet::XCellRangeAddressable> address(props, UNO_QUERY);
                if (props.is() && address.is() && d->IsLogical(props))
                    reread(address->getRangeAddress());
            }
        }
    });
    return cells;
}

void OfficeLink::PutTexts(int row, int firstColumn, const QStringList &texts)
{
    d->RequireSheet();
    if (texts.isEmpty())
        return;
    const QString what = SheetError::tr("The cells of row %1 could not be written").arg(row);
    d->Call(what, [&] {
        const int n = static_cast<int>(texts.size());
        // The range must have exactly the shape of the data, or the office refuses it. Three texts
        // from column 5 fill positions 4 to 6, E to G.
        Reference<table::XCellRange> range =
            d->sheet->getCellRangeByPosition(firstColumn - 1, row - 1, firstColumn - 1 + n - 1, row - 1);
        uno::Sequence<uno::Any> line(n);
        // A string given through setDataArray is stored as text: "0402" keeps its zero and "=A1"
        // does not become a formula.
        for (int i = 0; i < n; ++i)
            line.getArray()[i] <<= ToOUString(texts.at(i));
        uno::Sequence<uno::Sequence<uno::Any>> block(1);
        block.getArray()[0] = line;
        Reference<sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
        try {
            // Caught inside the Call, while the sheet can still be asked whether it is protected.
            // If it is not, the exception goes on to Call's own handlers.
            data->setDataArray(block);
        } catch (const uno::Exception &e) {
            d->RefusedWrite(what, e);
            throw;
        }
    });
}

void OfficeLink::PutBlock(int firstRow, int firstColumn, const std::vector<QStringList> &rows)
{
    // Texts are values of their own kind: one way of writing a block serves both.
    std::vector<std::vector<CellValue>> values;
    values.reserve(rows.size());
    for (const QStringList &texts : rows) {
        std::vector<CellValue> &line = values.emplace_back();
        line.reserve(static_cast<size_t>(texts.size()));
        for (const QString &t : texts)
            line.push_back(CellValue::Text(t));
    }
    PutValues(firstRow, firstColumn, values);
}

void OfficeLink::PutValues(int firstRow, int firstColumn, const std::vector<std::vector<CellValue>> &rows)
{
    d->RequireSheet();
    // The block written is a rectangle as wide as the longest row. Shorter rows are filled up with
    // empty cells, which overwrite what stood there: rows of 3 and 1 values also blank the second
    // row's last two cells.
    int width = 0;
    for (const auto &r : rows)
        width = std::max(width, static_cast<int>(r.size()));
    if (rows.empty() || width == 0)
        return;
    const int height = static_cast<int>(rows.size());
    const QString what = SheetError::tr("The rows %1 to %2 could not be written").arg(firstRow).arg(firstRow + height - 1);
    d->Call(what, [&] {
        uno::Sequence<uno::Sequence<uno::Any>> block(height);
        uno::Sequence<uno::Any> *lines = block.getArray();
        for (int r = 0; r < height; ++r) {
            uno::Sequence<uno::Any> line(width);
            uno::Any *cells = line.getArray();
            const std::vector<CellValue> &values = rows[static_cast<size_t>(r)];
            for (int c = 0; c < width; ++c) {
                const CellValue v = c < static_cast<int>(values.size()) ? values[static_cast<size_t>(c)] : CellValue();
                // Only numbers go in as numbers. Text and Other are written as their text, so a
                // truth value read as Other comes back as the word "TRUE", not as a logical cell.
                if (v.kind == CellValue::Kind::Number)
                    cells[c] <<= v.number;
                else
                    cells[c] <<= ToOUString(v.kind == CellValue::Kind::Empty ? QString() : v.text);
            }
            lines[r] = line;
        }
        Reference<table::XCellRange> range = d->sheet->getCellRangeByPosition(
            firstColumn - 1, firstRow - 1, firstColumn - 1 + width - 1, firstRow - 1 + height - 1);
        Reference<sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
        try {
            data->setDataArray(block);
        } catch (const uno::Exception &e) {
            d->RefusedWrite(what, e);
            throw;
        }
    });
}

namespace {
// Rows per call when a whole sheet is written or read: a modest reply, few calls.
constexpr int kSheetRowsPerCall = 5000;
}

// Makes the named sheet hold just these rows, starting at A1. Rows are written in portions, each a
// call with its own bound, so a failure part way leaves the earlier portions in the sheet.
void OfficeLink::PutSheet(const QString &name, const std::vector<QStringList> &rows)
{
    d->RequireSheet();
    const QString what = SheetError::tr("The sheet \"%1\" could not be written").arg(name);
    Reference<sheet::XSpreadsheet> target = d->Call(what, [&] {
        Reference<sheet::XSpreadsheetDocument> document(d->workbook, UNO_QUERY_THROW);
        Reference<sheet::XSpreadsheets> sheets = document->getSheets();
        const OUString n = ToOUString(name);
        Reference<sheet::XSpreadsheet> s;
        if (sheets->hasByName(n)) {
            sheets->getByName(n) >>= s;
            Reference<sheet::XSheetOperation> clear(s, UNO_QUERY_THROW);
            // Clears the old contents, since a shorter table would otherwise leave rows of the
            // longer one below it. The flags cover contents only, so the cells' formatting stays.
            clear->clearContents(sheet::CellFlags::VALUE | sheet::CellFlags::STRING | sheet::CellFlags::FORMULA
                                 | sheet::CellFlags::DATETIME);
        } else {
            Reference<container::XIndexAccess> all(sheets, UNO_QUERY_THROW);
            // Added behind the last sheet, so the positions of the others do not change.
            sheets->insertNewByName(n, static_cast<sal_Int16>(all->getCount()));
            sheets->getByName(n) >>= s;
        }
        if (!s.is())
            throw SheetError(SheetError::tr("%1: the workbook gave no such sheet.").arg(what));
        return s;
    });
    int width = 0;
    for (const QStringList &r : rows)
        width = std::max(width, static_cast<int>(r.size()));
    // Without any cell to write, the sheet has still been created or cleared.
    if (width == 0)
        return;
    for (size_t first = 0; first < rows.size(); first += kSheetRowsPerCall) {
        // 12000 rows go in three calls, of 5000, 5000 and 2000.
        const int height = static_cast<int>(std::min<size_t>(kSheetRowsPerCall, rows.size() - first));
        d->Call(what, [&] {
            uno::Sequence<uno::Sequence<uno::Any>> block(height);
            uno::Sequence<uno::Any> *lines = block.getArray();
            for (int r = 0; r < height; ++r) {
                uno::Sequence<uno::Any> line(width);
                uno::Any *cells = line.getArray();
                const QStringList &texts = rows[first + static_cast<size_t>(r)];
                // Short rows are filled up, as in PutValues, because the data must fit the
                // rectangle of the range.
                for (int c = 0; c < width; ++c)
                    cells[c] <<= c < texts.size() ? ToOUString(texts.at(c)) : OUString();
                lines[r] = line;
            }
            Reference<table::XCellRange> range = target->getCellRangeByPosition(
                0, static_cast<sal_Int32>(first), width - 1, static_cast<sal_Int32>(first) + height - 1);
            Reference<sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
            data->setDataArray(block);
        });
    }
}

// Reads a sheet by name, from A1 to its last used row and columns wide. A missing sheet gives
// nullopt and *rows 0. Unlike Block, it does not read formula cells and truth values again: they
// come as the plain values of the data array.
std::optional<std::vector<CellValue>> OfficeLink::SheetCells(const QString &name, int columns, int *rows)
{
    d->RequireSheet();
    *rows = 0;
    const QString what = SheetError::tr("The sheet \"%1\" could not be read").arg(name);
    Reference<sheet::XSpreadsheet> source;
    // -1 stands for no such sheet, which cannot be confused with a count, as that is at least 1.
    const int used = d->Call(what, [&] {
        Reference<sheet::XSpreadsheetDocument> document(d->workbook, UNO_QUERY_THROW);
        Reference<sheet::XSpreadsheets> sheets = document->getSheets();
        const OUString n = ToOUString(name);
        if (!sheets->hasByName(n))
            return -1;
        sheets->getByName(n) >>= source;
        if (!source.is())
            return -1;
        Reference<sheet::XSheetCellCursor> cursor = source->createCursor();
        Reference<sheet::XUsedAreaCursor> area(cursor, UNO_QUERY_THROW);
        area->gotoEndOfUsedArea(false);
        Reference<sheet::XCellRangeAddressable> address(cursor, UNO_QUERY_THROW);
        return static_cast<int>(address->getRangeAddress().EndRow + 1);
    });
    if (used < 0)
        return std::nullopt;
    std::vector<CellValue> cells(static_cast<size_t>(used) * columns);
    for (int first = 0; first < used && columns > 0; first += kSheetRowsPerCall) {
        const int height = std::min(kSheetRowsPerCall, used - first);
        d->Call(what, [&] {
            Reference<table::XCellRange> range = source->getCellRangeByPosition(0, first, columns - 1, first + height - 1);
            Reference<sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
            const uno::Sequence<uno::Sequence<uno::Any>> values = data->getDataArray();
            for (int r = 0; r < height && r < values.getLength(); ++r) {
                const uno::Sequence<uno::Any> &line = values[r];
                for (int c = 0; c < columns && c < line.getLength(); ++c) {
                    // The row index runs over the whole sheet: row r of this portion is row first
                    // + r of the result.
                    CellValue &cell = cells[static_cast<size_t>(first + r) * columns + c];
                    double number = 0;
                    OUString text;
                    if (line[c] >>= number)
                        cell = CellValue::Number(number);
                    else if ((line[c] >>= text) && !text.isEmpty())
                        cell = CellValue::Text(ToQString(text));
                }
            }
        });
    }
    *rows = used;
    return cells;
}

// Writes straight to path and replaces a file of that name. SaveAsFormat calls it as it is;
// StoreWhole calls it with a path in the staging folder and passes the wanted name as shown, so
// that messages do not name the temporary file.
void OfficeLink::Impl::Store(const QString &path, const QString &storeFilter, const QString &shown)
{
    Impl &d = *this;
    d.RequireSheet();
    const QString what = SheetError::tr("The workbook could not be saved as \"%1\"").arg(shown.isEmpty() ? path : shown);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw SheetError(SheetError::tr("%1: the folder \"%2\" does not exist.").arg(what, info.absolutePath()));
    d.Call(what, [&] {
        Reference<frame::XStorable> storable(d.workbook, UNO_QUERY_THROW);
        const uno::Sequence<beans::PropertyValue> args = Properties({
            Property("FilterName", uno::Any(ToOUString(storeFilter))),
            Property("Overwrite", uno::Any(true)),
        });
        storable->storeAsURL(FileUrl(path), args);
    }, 0, SheetError::tr("the spreadsheet application could not write it. Check that the folder can be written and "
                         "that the disk has room, then save again."));
    // Reached only after a successful store, so a failed one leaves the remembered format as it
    // was.
    d.filter = storeFilter;
}

QString OfficeLink::Impl::StoreWhole(const QString &path, const QString &storeFilter)
{
    RequireSheet();
    const QFileInfo info(path);
    const QString wanted = info.absoluteFilePath();
    const QString what = SheetError::tr("The workbook could not be saved as \"%1\"").arg(wanted);
    // Checked before the staging folder is made, so that a missing folder and one that cannot be
    // written get different messages.
    if (!info.absoluteDir().exists())
        throw SheetError(SheetError::tr("%1: the folder \"%2\" does not exist.").arg(what, info.absolutePath()));
    // The office writes the file, and its own scratch files, into a folder of the save's own
    // beside the target; only the whole file leaves it, by a rename.
    const QString stage = MakeStagingFolder(wanted);
    if (stage.isEmpty())
        throw SheetError(SheetError::tr("%1: the folder \"%2\" cannot be written. Check that the folder can be "
                                        "written and that the disk has room, then save again.")
                             .arg(what, info.absolutePath()));
    const QString temporary = QDir(stage).filePath(info.fileName());
    // A run that ends during the save leaves only that folder: the office's guard removes it.
    // (The note is read line by line: a name with a line break in it is not noted.)
    QFile note(process.ProfileDir() + QStringLiteral("/saving"));
    if (!stage.contains(QLatin1Char('\n')) && note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        note.write(QFile::encodeName(stage) + '\n');
        note.close();
    }
    auto removeStage = [&] {
        // The folder goes before the note: if the run ends between the two, the note still names
        // what is left over.
        QDir(stage).removeRecursively();
        note.remove();
    };
    try {
        Store(temporary, storeFilter, wanted);
        // The content is flushed before the rename, so that the wanted name does not appear on a
        // file whose data has not reached the disk.
        SyncFile(temporary);
        // With false an existing file is kept and the new one gets a number: "board.xls" may end
        // up as "board-2.xls". The caller therefore has to use the name returned.
        const QString placed = PlaceFile(temporary, wanted, false);
        removeStage();
        return placed;
    } catch (...) {
        // Covers failures of the store, the flush and the renaming alike; the unfinished file goes
        // with its folder.
        removeStage();
        throw;
    }
}

namespace {
QString FilterOf(WorkbookFormat format)
{
    switch (format) {
    case WorkbookFormat::Xls: return QStringLiteral("MS Excel 97");
    case WorkbookFormat::Xlsx: return QStringLiteral("Calc MS Excel 2007 XML");
    case WorkbookFormat::Ods: return QStringLiteral("calc8");
    }
    return QString();
}
}

QString OfficeLink::SaveAs(const QString &path)
{
    // The format the name says, whatever the opened file's content was (an .xls named .xlsx is
    // saved as .xlsx); a name that says none keeps the workbook's own.
    const std::optional<WorkbookFormat> named = WorkbookFormatOf(path);
    // The remembered filter may be that of a template, and SaveFilter turns it into the plain
    // format, so the result is not saved as a template.
    return d->StoreWhole(path, named ? FilterOf(*named) : SaveFilter(d->filter));
}

// Unlike SaveAs, it writes in place and over an existing file, in the given format whatever the
// name's extension says.
void OfficeLink::SaveAsFormat(const QString &path, WorkbookFormat format) { d->Store(path, FilterOf(format)); }

void OfficeLink::NewWorkbook()
{
    d->Connect();
    Close(); // one workbook at a time
    d->Call(SheetError::tr("A new workbook could not be made"), [&] {
        Reference<lang::XComponent> component = d->desktop->loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, Properties({Property("Hidden", uno::Any(true))}));
        Reference<sheet::XSpreadsheetDocument> document(component, UNO_QUERY);
        if (!document.is())
            throw SheetError(SheetError::tr("A new workbook could not be made: the spreadsheet application gave none."));
        Reference<container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        Reference<sheet::XSpreadsheet> first;
        sheets->getByIndex(0) >>= first;
        if (!first.is())
            throw SheetError(SheetError::tr("A new workbook could not be made: it has no sheet."));
        d->workbook = component;
        d->sheet = first;
        d->formats.clear();
        // A new workbook has no file format yet. This makes it an .ods workbook when SaveAs gets a
        // name that tells none.
        d->filter = QStringLiteral("calc8");
    });
}

void OfficeLink::NameActiveSheet(const QString &name)
{
    d->RequireSheet();
    d->Call(SheetError::tr("The sheet could not be named \"%1\"").arg(name), [&] {
        Reference<container::XNamed> named(d->sheet, UNO_QUERY_THROW);
        named->setName(ToOUString(name));
    });
}

void OfficeLink::Close()
{
    if (!d->workbook.is())
        return;
    // The members are cleared before the office is asked, so that even a failing close leaves the
    // link without a workbook. This copy keeps the document reachable for the call.
    Reference<lang::XComponent> workbook = d->workbook;
    d->sheet.clear();
    d->formats.clear();
    d->workbook.clear();
    d->Call(SheetError::tr("The workbook could not be closed"), [&] {
        Reference<util::XCloseable> closeable(workbook, UNO_QUERY);
        // With true, whoever objects to the close takes over the duty of closing the document
        // later. A component that does not know this protocol is disposed of directly.
        if (closeable.is())
            closeable->close(true);
        else
            workbook->dispose();
    });
}

// Ends the office in any state, without saving. It asks politely first, if there is a connection
// that still answers, and calls Kill in either case.
void OfficeLink::Quit()
{
    if (!d->started)
        return;
    d->sheet.clear();
    d->formats.clear();
    d->workbook.clear();
    if (d->desktop.is() && !d->dead) {
        try {
            d->ArmWatchdog(d->callBoundMs);
            // Ends with the try block, so a terminate that ran out of time has set dead before
            // terminated is worked out below; the wait for a process already killed is then
            // skipped.
            Impl::Watch watch{*d};
            d->desktop->terminate();
        } catch (const uno::Exception &) {
            // Gone already, or going: the process is ended below either way.
        }
    }
    // Terminate ends the office in a few tens of milliseconds; the guard then cleans up.
    // An office never reached, or one that did not end, is killed by breaking the lifeline.
    const bool terminated = d->desktop.is() && !d->dead;
    d->desktop.clear();
    if (terminated)
        d->process.WaitForExit(10000);
    d->process.Kill();
    // Allows a new Start on the same object; dead is left as it is until then.
    d->started = false;
}

// Applies from the next call on. Open uses it only when it exceeds the bound worked out from the
// file's size.
void OfficeLink::SetCallBound(int ms) { d->callBoundMs = ms; }
void OfficeLink::SetUnpackBound(qint64 bytes) { d->unpackBound = bytes; }
void OfficeLink::SetMemoryLimit(qint64 bytes) { d->memoryLimit = bytes; }

// False before Start and after Quit, and also when the process has ended by itself without a call
// having noticed yet.
bool OfficeLink::IsAlive() { return d->started && !d->dead && d->process.IsRunning(); }

int OfficeLink::OfficePid() const { return d->process.OfficePid(); }
QString OfficeLink::ProfileDir() const { return d->process.ProfileDir(); }
QString OfficeLink::PipeName() const { return d->process.PipeName(); }
QString OfficeLink::OwnPipe() const { return d->process.OwnPipe(); }

std::unique_ptr<SpreadsheetLink> CreateOfficeLink() { return std::make_unique<OfficeLink>(); }
