#include "app/cinspectiondlg.h"
#include "visual/framekeeper.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMenu>
#include <QSaveFile>

#include "app/busycursor.h"
#include "meter/metersettings.h"
#include "report/as9102.h"
#include "report/boardpicture.h"
#include "sheet/spreadsheetlink.h"
#include "report/inspectionreport.h"

QString CInspectionDlg::AskSaveFileName(const QString &caption, const QString &suggested, const QString &filter)
{
    QFileDialog dialog(this, caption);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void CInspectionDlg::AddReportEntries()
{
    // On the dialog, so that the shortcut works; at the head of its menu, before Close.
    auto *report = new QAction(tr("Report..."), this);
    report->setObjectName(QStringLiteral("ReportAction"));
    report->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    report->setShortcutContext(Qt::WindowShortcut);
    connect(report, &QAction::triggered, this, [this] { OnReport(); });
    auto *mapImage = new QAction(tr("Save map image..."), this);
    mapImage->setObjectName(QStringLiteral("MapImageAction"));
    connect(mapImage, &QAction::triggered, this, [this] { OnSaveMapImage(); });
    addAction(report);
    addAction(mapImage);
    AddMenuEntry(report);
    AddMenuEntry(mapImage);
    m_actReport = report;
    UpdateReportEntry();
}

void CInspectionDlg::UpdateReportEntry()
{
    // A report is of a workbook: none while no workbook is open.
    if (m_actReport)
        m_actReport->setEnabled(m_bFileOpen);
}

// Where a report or an image is first offered: beside the last saved workbook, else beside
// the opened one, else in the home folder.
static QString SuggestedPath(const QString &saved, const QString &opened, const QString &tail)
{
    const QString base = !saved.isEmpty() ? saved : opened;
    if (base.isEmpty())
        return QDir::home().filePath(QStringLiteral("board") + tail);
    const QFileInfo info(base);
    return info.dir().filePath(info.completeBaseName() + tail);
}

bool CInspectionDlg::WriteReportOf(const QString &path, const QDateTime &when, const ComponentTable &table,
                                   int items, const QString &savedName, const Board *board,
                                   const std::vector<RowMark> &marks, QString *error,
                                   const std::vector<ComponentRow> &refused)
{
    if (!WritePdfReportOf(path, when, table, items, savedName, board, marks, error, refused))
        return false;
    // The AS9102 forms beside the report of a board, when the settings ask for them, through an
    // office of their own (the open workbook stays as it is).
    if (!board || !m_feedbackSettings.as9102)
        return true;
    ReportContent content;
    content.table = &table;
    content.items = m_bFileOpen ? items : 0;
    content.station = m_run->Station();
    content.board = board;
    // The meter the board was measured with, as the board names it (its answer to *IDN?, else
    // its model as set then).
    const QString model = board->instrument.isEmpty() ? ReadMeterSettings(nullptr).model : board->instrument;
    const QString tooling = tr("LCR meter (%1), Ketrin %2").arg(model, QStringLiteral(KETRIN_VERSION));
    const QString forms = As9102PathFor(path);
    try {
        BusyCursor busy;
        std::unique_ptr<SpreadsheetLink> link = CreateOfficeLink();
        link->Start();
        WriteAs9102(*link, forms, As9102Of(content, tooling));
        link->Quit();
    } catch (const SheetError &e) {
        *error = tr("the AS9102 forms \"%1\" could not be written: %2").arg(QDir::toNativeSeparators(forms), e.Description());
        return false;
    }
    return true;
}

bool CInspectionDlg::WritePdfReportOf(const QString &path, const QDateTime &when, const ComponentTable &table,
                                      int items, const QString &savedName, const Board *board,
                                      const std::vector<RowMark> &marks, QString *error,
                                      const std::vector<ComponentRow> &refused)
{
    ReportContent content;
    content.table = &table;
    content.drawing = m_bFileOpen && !m_drawing.IsEmpty() ? &m_drawing : nullptr;
    content.items = m_bFileOpen ? items : 0;
    content.workbookPath = m_bFileOpen ? QDir::toNativeSeparators(m_strFilePath) : QString();
    content.savedWorkbook = m_bFileOpen ? QFileInfo(savedName).fileName() : QString();
    content.when = when;
    content.station = m_run->Station(); // the name the journal keeps for this station
    content.board = board;
    content.marks = marks;
    // The pictures beside the saved workbook, or those still waiting for a save.
    content.imagesFolder = savedName.isEmpty() ? m_run->PendingImagesFolder() : ImagesFolderFor(savedName);
    content.refused = m_bFileOpen ? refused : std::vector<ComponentRow>();
    content.validationNote = board ? CfxReportNote(board->serial) : QString();
    content.mapBackground = m_feedbackSettings.reportMapOnWhite ? MapBackground::White : MapBackground::Screen;
    content.letter = m_feedbackSettings.reportLetter;
    BusyCursor busy;
    return WriteInspectionReport(path, content, error);
}

// The rows as the workbook holds them, and each row's mark: a row whose last value the
// workbook refused shows what it holds, with no mark of this board's.
static std::vector<RowMark> HeldMarks(std::vector<RowMark> marks, const std::vector<int> &held)
{
    for (int row : held)
        if (row >= 0 && static_cast<size_t>(row) < marks.size())
            marks[static_cast<size_t>(row)] = RowMark{};
    return marks;
}

bool CInspectionDlg::WriteReport(const QString &path, const QDateTime &when, QString *error)
{
    const bool board = m_bFileOpen && m_boards->HasBoard();
    const std::vector<int> held = m_run->HeldRows();
    const std::vector<RowMark> marks = board ? HeldMarks(m_boards->Marks(), held) : std::vector<RowMark>();
    if (held.empty())
        return WriteReportOf(path, when, m_table, m_listModel->ItemCount(), m_strSavedName,
                             board ? &m_boards->Current() : nullptr, marks, error, m_run->RefusedValues());
    return WriteReportOf(path, when, m_run->WorkbookTable(), m_listModel->ItemCount(), m_strSavedName,
                         board ? &m_boards->Current() : nullptr, marks, error, m_run->RefusedValues());
}

void CInspectionDlg::WriteSaveReport(const QString &savedName, const QDateTime &when)
{
    m_savedReport.reset();
    // The board as it was saved is kept, to be shown at its sign-off and written again with it,
    // after Next board too; its report path stays empty when no report was written.
    auto keep = [&](const QString &path) {
        if (!m_boards->HasBoard())
            return;
        m_savedReport = std::make_unique<SavedReport>();
        m_savedReport->path = path;
        m_savedReport->savedName = savedName;
        m_savedReport->when = when;
        m_savedReport->table = m_run->WorkbookTable();
        m_savedReport->items = m_listModel->ItemCount();
        m_savedReport->marks = HeldMarks(m_boards->Marks(), m_run->HeldRows());
        m_savedReport->board = m_boards->Current();
        m_savedReport->refused = m_run->RefusedValues();
    };
    if (!m_feedbackSettings.reportOnSave) {
        keep(QString());
        return;
    }
    const QString path = ReportPathFor(savedName);
    QString error;
    if (!WriteReport(path, when, &error)) {
        MessageBox(tr("The inspection report \"%1\" could not be written: %2\nThe workbook is saved as \"%3\".")
                       .arg(QDir::toNativeSeparators(path), error, QDir::toNativeSeparators(savedName)));
        keep(QString());
        return;
    }
    keep(path);
}

void CInspectionDlg::OnReport()
{
    if (!m_bFileOpen)
        return;
    const QString path = AskSaveFileName(tr("Report"), SuggestedPath(m_strSavedName, m_strFilePath, ".pdf"),
                                         tr("PDF documents (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteReport(path, QDateTime::currentDateTime(), &error))
        MessageBox(tr("The inspection report \"%1\" could not be written: %2")
                       .arg(QDir::toNativeSeparators(path), error));
}

void CInspectionDlg::OnSaveMapImage()
{
    const QString path = AskSaveFileName(tr("Save map image"),
                                         SuggestedPath(m_strSavedName, m_strFilePath, "-map.png"),
                                         tr("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    BusyCursor busy;
    const QImage image = WholeBoardImage(m_table, (m_bFileOpen ? m_listModel->ItemCount() : 0) + 1, 2,
                                         m_bFileOpen && !m_drawing.IsEmpty() ? &m_drawing : nullptr);
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(image))
            error = writer.errorString();
        else if (!file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty())
        MessageBox(tr("The map image \"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), error));
}
