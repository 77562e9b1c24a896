/*
 * Writes lists of text rows as a new .xls, .xlsx or .ods workbook through a SpreadsheetLink. The
 * path and the row counts are checked first, so a refused request touches neither the disk nor the
 * link. The cells are then typed, put into a new workbook and saved under a temporary name in the
 * target folder. Only after the link is closed and the data synced does the file get its final
 * name, and a failure up to then is thrown as a SheetError.
 */
#include "cad/workbookwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cad/cadreader.h"
#include "sheet/filesafety.h"

// The checks run from the name to the disk and the first one that fails gives the message. A
// folder is refused before force is looked at, so force cannot replace one.
QString OutputPathProblem(const QString &path, bool force)
{
    if (path.isEmpty())
        return CadImportText::tr("No workbook to write was named.");
    if (!WorkbookFormatOf(path))
        return CadImportText::tr("The workbook \"%1\" must end in .xls, .xlsx or .ods: its extension names its format.").arg(path);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return CadImportText::tr("The workbook \"%1\" cannot be written: the folder \"%2\" does not exist.")
            .arg(path, info.absolutePath());
    if (info.exists() && info.isDir())
        return CadImportText::tr("The workbook \"%1\" cannot be written: it is a folder.").arg(path);
    if (info.exists() && !force)
        return CadImportText::tr("The workbook \"%1\" exists already; it is kept (--force replaces it).").arg(path);
    return QString();
}

// An extension that names no format also gets the larger limit here, so OutputPathProblem has to
// reject such a path first, as WriteWorkbook does.
int FormatRowLimit(const QString &path)
{
    return WorkbookFormatOf(path) == WorkbookFormat::Xls ? kXlsMaxRows : 1048576;
}

// rows counts the header: 65,536 rows still fit an .xls sheet, while 65,537 are refused and
// reported as 65,536 components and the header.
QString RowLimitProblem(const QString &path, int rows)
{
    const int limit = FormatRowLimit(path);
    if (rows <= limit)
        return QString();
    return CadImportText::tr("The workbook \"%1\" would need %2 rows (%3 components and the header), but a sheet of "
                             "this format holds at most %4 rows. Nothing is written: name an .ods or .xlsx workbook "
                             "instead, which hold up to 1,048,576 rows.")
        .arg(path)
        .arg(rows)
        .arg(rows - 1)
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(limit));
}

CellValue ImportedCell(int row, int column, const QString &text)
{
    // At most 9 digits before the point and 6 after it make 15, which a double holds without
    // changing a digit. "12.50" matches; "1e3", ".5" and "1,5" do not and stay text.
    static const QRegularExpression plain(QStringLiteral("^[+-]?[0-9]{1,9}(\\.[0-9]{1,6})?$"));
    const bool numeric = row > 1 && (column == 2 || column == 3 || column == 5 || column == 6 || column == 7);
    if (text.isEmpty())
        return CellValue();
    if (numeric && plain.match(text).hasMatch()) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok)
            return CellValue::Number(v);
    }
    return CellValue::Text(text);
}

void WriteWorkbook(SpreadsheetLink &link, const std::vector<QStringList> &rows, const QString &path, bool force,
                   bool cellByCell, const QString &drawingSheet, const std::vector<QStringList> &drawing,
                   const std::vector<QStringList> &fai)
{
    QString problem = OutputPathProblem(path, force);
    if (problem.isEmpty())
        problem = RowLimitProblem(path, static_cast<int>(rows.size()));
    if (!problem.isEmpty())
        throw SheetError(problem);
    // RowLimitProblem has already held the component rows to the limit, so what this adds is the
    // check of the drawing's rows.
    if (WorkbookFormatOf(path) == WorkbookFormat::Xls && std::max(rows.size(), drawing.size()) > size_t(kXlsMaxRows))
        throw SheetError(CadImportText::tr("The workbook \"%1\" cannot be written: its sheets would have %2 rows, and an "
                                        ".xls sheet holds %3; write an .xlsx or .ods workbook instead.")
                             .arg(path).arg(std::max(rows.size(), drawing.size())).arg(kXlsMaxRows));
    const QFileInfo info(path);
    // A name of its own beside the workbook, so that the rename stays on one file system.
    QTemporaryFile temporary(info.absoluteDir().filePath(QStringLiteral(".%1-XXXXXX.%2").arg(info.completeBaseName(), info.suffix())));
    if (!temporary.open())
        throw SheetError(CadImportText::tr("The workbook \"%1\" cannot be written: %2").arg(path, temporary.errorString()));
    temporary.close();
    // The name has its placeholder filled in by open(): "board.xlsx" gives ".board-", six random
    // characters and ".xlsx".
    const QString temporaryPath = temporary.fileName();
    // Only the name is kept: the office makes the file itself, with the usual permissions.
    QFile::remove(temporaryPath);
    try {
        link.NewWorkbook();
        std::vector<std::vector<CellValue>> values(rows.size());
        // Sheet rows and columns count from 1, the vectors from 0. ImportedCell needs the sheet's
        // numbers to know the header and the numeric columns.
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                values[r].push_back(ImportedCell(static_cast<int>(r) + 1, c + 1, rows[r][c]));
        if (cellByCell) {
            for (size_t r = 0; r < values.size(); ++r)
                for (size_t c = 0; c < values[r].size(); ++c)
                    link.PutValues(static_cast<int>(r) + 1, static_cast<int>(c) + 1, {{values[r][c]}});
        } else {
            link.PutValues(1, 1, values);
        }
        if (!drawing.empty())
            link.PutSheet(drawingSheet, drawing);
        if (!fai.empty())
            link.PutSheet(QStringLiteral("FAI"), fai);
        // The format can be dereferenced because OutputPathProblem refused a path without one. The
        // link is closed before the sync and the rename, so the file is complete by then.
        link.SaveAsFormat(temporaryPath, *WorkbookFormatOf(path));
        link.Close();
        // On the disk before its name is: a power cut never leaves half a workbook under it.
        SyncFile(temporaryPath);
    } catch (const SheetError &) {
        // A second failure while closing is dropped, so that the caller gets the error that
        // stopped the writing.
        try {
            link.Close();
        } catch (const SheetError &) {
        }
        throw;
    }
    const QByteArray from = QFile::encodeName(temporaryPath);
    const QByteArray to = QFile::encodeName(info.absoluteFilePath());
    // rename() replaces an existing target in one step. The temporary name is gone afterwards, so
    // its automatic removal is switched off.
    if (force) {
        if (::rename(from.constData(), to.constData()) != 0)
            throw SheetError(CadImportText::tr("The workbook \"%1\" could not be put in place: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        temporary.setAutoRemove(false);
        return;
    }
    // link() refuses to replace a file that appeared meanwhile; the temporary name then goes.
    if (::link(from.constData(), to.constData()) != 0) {
        // Saved at once, because the calls below may change errno before the message is made.
        const int error = errno;
        if (error == EEXIST)
            throw SheetError(CadImportText::tr("The workbook \"%1\" exists already; it is kept (--force replaces it).").arg(path));
        // These three errors mean that a hard link cannot be made here, as on file systems without
        // them. Then rename() is used instead, after another look that nothing has taken the name.
        if ((error != EPERM && error != EOPNOTSUPP && error != EXDEV) || QFileInfo::exists(path)
            || ::rename(from.constData(), to.constData()) != 0)
            throw SheetError(CadImportText::tr("The workbook \"%1\" could not be put in place: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        temporary.setAutoRemove(false);
    }
}
