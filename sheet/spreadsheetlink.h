#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// Every failing spreadsheet operation throws this, with the spreadsheet application's own
// description of what went wrong. Its texts are translated in the context "SheetError".
class SheetError : public std::exception {
    Q_DECLARE_TR_FUNCTIONS(SheetError)
public:
    explicit SheetError(QString description, bool linkDead = false)
        : m_description(std::move(description)), m_what(m_description.toUtf8()), m_linkDead(linkDead)
    {
    }
    const QString &Description() const { return m_description; }
    // The spreadsheet application is gone: every further call on this link fails too.
    bool LinkDead() const { return m_linkDead; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
    bool m_linkDead;
};

// A cell's value as the spreadsheet gives it. Kinds other than text, number and empty
// (truth values, error values) come as Other with the text the spreadsheet shows.
struct CellValue {
    enum class Kind { Empty, Text, Number, Other };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0.0;

    static CellValue Text(QString t) { return {Kind::Text, std::move(t), 0.0}; }
    static CellValue Number(double v) { return {Kind::Number, QString(), v}; }
    static CellValue Other(QString shown) { return {Kind::Other, std::move(shown), 0.0}; }
    bool operator==(const CellValue &o) const
    {
        return kind == o.kind && text == o.text && (kind != Kind::Number || number == o.number);
    }
};

// The text a cell is held as in the component table: texts as they are, numbers with "%f",
// empty cells as "", other kinds as shown.
QString CellText(const CellValue &value);

// The formats a workbook is stored in, by the extension of its name.
enum class WorkbookFormat { Xls, Xlsx, Ods };
inline std::optional<WorkbookFormat> WorkbookFormatOf(const QString &path)
{
    if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return WorkbookFormat::Xls;
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return WorkbookFormat::Xlsx;
    if (path.endsWith(QLatin1String(".ods"), Qt::CaseInsensitive))
        return WorkbookFormat::Ods;
    return std::nullopt;
}

// The spreadsheet application, driven from outside. Rows and columns are 1-based sheet
// coordinates. One workbook at a time; its active sheet is the working sheet.
class SpreadsheetLink {
public:
    virtual ~SpreadsheetLink() = default;

    // Starts the application. Returns at once; the first call that needs it waits for it.
    virtual void Start() = 0;
    virtual void Open(const QString &path) = 0;
    // Row count of the active sheet up to the last row of its used range, counted from row 1
    // whatever empty rows the used range begins with.
    virtual int UsedRowCount() = 0;
    virtual CellValue Cell(int row, int column) = 0;
    // The cells of a block, row by row, in as few calls as the application allows.
    virtual std::vector<CellValue> Block(int firstRow, int lastRow, int firstColumn, int lastColumn) = 0;
    // Puts texts into consecutive cells of one row, in one call: all of them or none.
    virtual void PutTexts(int row, int firstColumn, const QStringList &texts) = 0;
    void PutText(int row, int column, const QString &text) { PutTexts(row, column, {text}); }
    // Puts texts into a block of cells from (firstRow, firstColumn) on, a list per row; short
    // rows leave the rest of the block empty. Applications that can do it in one call do.
    virtual void PutBlock(int firstRow, int firstColumn, const std::vector<QStringList> &rows)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            PutTexts(firstRow + static_cast<int>(i), firstColumn, rows[i]);
    }
    // Puts values into a block of cells as PutBlock does: a number is a numeric cell, a text a text
    // cell, an empty value an empty cell.
    virtual void PutValues(int firstRow, int firstColumn, const std::vector<std::vector<CellValue>> &rows) = 0;
    // Puts rows (row 1 first, column 1 first) into the sheet of that name, which is made after
    // the last sheet when the workbook has none and emptied first when it has one; the active
    // sheet stays the working sheet.
    virtual void PutSheet(const QString &name, const std::vector<QStringList> &rows) = 0;
    // The cells of the sheet of that name, from row 1 to its last used row (*rows of them) and
    // columns 1 to columns, row by row; none when the workbook has no sheet of that name.
    virtual std::optional<std::vector<CellValue>> SheetCells(const QString &name, int columns, int *rows) = 0;
    // Stores the workbook under a new name in its own format; the workbook then is that file.
    // The file is whole under its name or absent: it is written under a temporary name beside
    // it, flushed to the disk and renamed. An existing file is never replaced: a name that is
    // taken gets -2, -3, ... before its extension. Returns the name the workbook was saved as.
    virtual QString SaveAs(const QString &path) = 0;
    // Opens a new, empty workbook in place of any open one; its first sheet is the active sheet.
    virtual void NewWorkbook() = 0;
    // Gives the active sheet a name.
    virtual void NameActiveSheet(const QString &name) = 0;
    // Stores the workbook under a new name in the format given; the workbook then is that file.
    virtual void SaveAsFormat(const QString &path, WorkbookFormat format) = 0;
    // Closes the workbook without saving.
    virtual void Close() = 0;
    // Ends the application; also when it is already gone.
    virtual void Quit() = 0;
    virtual bool IsAlive() = 0;
};

std::unique_ptr<SpreadsheetLink> CreateOfficeLink();
