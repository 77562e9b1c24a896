#include "report/savereport.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "app/busycursor.h"
#include "feedback/feedbacksettings.h"
#include "map/boarddrawing.h"
#include "meter/metersettings.h"
#include "report/as9102.h"
#include "report/inspectionreport.h"
#include "run/inspectionrun.h"
#include "sheet/spreadsheetlink.h"
#include "visual/framekeeper.h"

namespace {
// The rows as the workbook holds them, and each row's mark: a row whose last value the
// workbook refused shows what it holds, with no mark of this board's.
std::vector<RowMark> HeldMarks(std::vector<RowMark> marks, const std::vector<int> &held)
{
    for (int row : held)
        if (row >= 0 && static_cast<size_t>(row) < marks.size())
            marks[static_cast<size_t>(row)] = RowMark{};
    return marks;
}
}

SaveReport::SaveReport(InspectionRun &run, const BoardDrawing &drawing, const FeedbackSettings &settings,
                       QObject *parent)
    : QObject(parent), m_run(run), m_drawing(drawing), m_settings(settings)
{
    connect(&run, &InspectionRun::Saved, this, &SaveReport::Saved);
}

SaveReport::~SaveReport() = default;

int SaveReport::Items() const { return m_run.m_bFileOpen ? m_run.m_nRowCount - 1 : 0; }

bool SaveReport::Write(const QString &path, const QDateTime &when, const ComponentTable &table, int items,
                       const QString &savedName, const Board *board, const std::vector<RowMark> &marks,
                       QString *error, const std::vector<ComponentRow> &refused)
{
    if (!WritePdf(path, when, table, items, savedName, board, marks, error, refused))
        return false;
    // The AS9102 forms beside the report of a board, when the settings ask for them, through an
    // office of their own (the open workbook stays as it is).
    if (!board || !m_settings.as9102)
        return true;
    ReportContent content;
    content.table = &table;
    content.items = m_run.m_bFileOpen ? items : 0;
    content.station = m_run.Station();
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

bool SaveReport::WritePdf(const QString &path, const QDateTime &when, const ComponentTable &table, int items,
                          const QString &savedName, const Board *board, const std::vector<RowMark> &marks,
                          QString *error, const std::vector<ComponentRow> &refused)
{
    const bool open = m_run.m_bFileOpen;
    ReportContent content;
    content.table = &table;
    content.drawing = open && !m_drawing.IsEmpty() ? &m_drawing : nullptr;
    content.items = open ? items : 0;
    content.workbookPath = open ? QDir::toNativeSeparators(m_run.m_strFilePath) : QString();
    content.savedWorkbook = open ? QFileInfo(savedName).fileName() : QString();
    content.when = when;
    content.station = m_run.Station(); // the name the journal keeps for this station
    content.board = board;
    content.marks = marks;
    // The pictures beside the saved workbook, or those still waiting for a save.
    content.imagesFolder = savedName.isEmpty() ? m_run.PendingImagesFolder() : ImagesFolderFor(savedName);
    content.refused = open ? refused : std::vector<ComponentRow>();
    content.validationNote = board && m_note ? m_note(board->serial) : QString();
    content.mapBackground = m_settings.reportMapOnWhite ? MapBackground::White : MapBackground::Screen;
    content.letter = m_settings.reportLetter;
    BusyCursor busy;
    return WriteInspectionReport(path, content, error);
}

bool SaveReport::WriteCurrent(const QString &path, const QDateTime &when, QString *error)
{
    BoardTracker &boards = m_run.Boards();
    const bool board = m_run.m_bFileOpen && boards.HasBoard();
    const std::vector<int> held = m_run.HeldRows();
    const std::vector<RowMark> marks = board ? HeldMarks(boards.Marks(), held) : std::vector<RowMark>();
    // The rows as the workbook holds them; with no row held back that is the run's own table,
    // reported without a copy.
    std::optional<ComponentTable> workbook;
    if (!held.empty())
        workbook = m_run.WorkbookTable();
    return Write(path, when, workbook ? *workbook : m_run.m_table, Items(), m_run.m_strSavedName,
                 board ? &boards.Current() : nullptr, marks, error, m_run.RefusedValues());
}

void SaveReport::Saved(const SavedCopy &copy)
{
    m_kept.reset();
    m_problem.clear();
    BoardTracker &boards = m_run.Boards();
    // The board as it was saved is kept, to be shown at its sign-off and written again with it,
    // after Next board too; its report path stays empty when no report was written.
    auto keep = [&](const QString &path) {
        if (!boards.HasBoard())
            return;
        m_kept = std::make_unique<Kept>();
        m_kept->path = path;
        m_kept->savedName = copy.name;
        m_kept->when = copy.when;
        m_kept->table = m_run.WorkbookTable();
        m_kept->items = Items();
        m_kept->marks = HeldMarks(boards.Marks(), m_run.HeldRows());
        m_kept->board = boards.Current();
        m_kept->refused = m_run.RefusedValues();
    };
    if (!m_settings.reportOnSave) {
        keep(QString());
        return;
    }
    const QString path = ReportPathFor(copy.name);
    QString error;
    if (!WriteCurrent(path, copy.when, &error)) {
        m_problem = tr("The inspection report \"%1\" could not be written: %2\nThe workbook is saved as \"%3\".")
                        .arg(QDir::toNativeSeparators(path), error, QDir::toNativeSeparators(copy.name));
        keep(QString());
        return;
    }
    keep(path);
}
