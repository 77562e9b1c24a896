#pragma once

#include <memory>

#include "sheet/spreadsheetlink.h"

class OfficeProcess;

// The link to LibreOffice Calc through UNO, over an office process of its own.
// Made by CreateOfficeLink(); the type is here for tests that look at the process.
class OfficeLink : public SpreadsheetLink {
public:
    OfficeLink();
    ~OfficeLink() override;

    void Start() override;
    void Open(const QString &path) override;
    int UsedRowCount() override;
    CellValue Cell(int row, int column) override;
    std::vector<CellValue> Block(int firstRow, int lastRow, int firstColumn, int lastColumn) override;
    void PutTexts(int row, int firstColumn, const QStringList &texts) override;
    void PutBlock(int firstRow, int firstColumn, const std::vector<QStringList> &rows) override;
    void PutValues(int firstRow, int firstColumn, const std::vector<std::vector<CellValue>> &rows) override;
    void PutSheet(const QString &name, const std::vector<QStringList> &rows) override;
    std::optional<std::vector<CellValue>> SheetCells(const QString &name, int columns, int *rows) override;
    QString SaveAs(const QString &path) override;
    void NewWorkbook() override;
    void NameActiveSheet(const QString &name) override;
    void SaveAsFormat(const QString &path, WorkbookFormat format) override;
    void Close() override;
    void Quit() override;
    bool IsAlive() override;

    // How long one call may take before the office is taken as frozen and ended; opening a
    // workbook may take longer.
    void SetCallBound(int ms);

    // The most the parts of a workbook may unpack to before the office is given it: 0 for the
    // bound by the file's size (UnpackBound), -1 for none.
    void SetUnpackBound(qint64 bytes);
    // The office's memory limit in bytes (0: none); the setting office/memory_percent unless set.
    void SetMemoryLimit(qint64 bytes);

    // The office process itself, 0 before it runs.
    int OfficePid() const;
    QString ProfileDir() const;
    QString PipeName() const;
    QString OwnPipe() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
