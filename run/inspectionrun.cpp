#include "run/inspectionrun.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>

#include "app/busycursor.h"
#include "board/boardoutcome.h"
#include "board/fairecord.h"
#include "feedback/boardtally.h"
#include "run/cellwriter.h"
#include "journal/journal.h"
#include "results/resultsreplication.h"
#include "results/resultssettings.h"
#include "judge/judgement.h"
#include "judge/textnumber.h"
#include "meter/testconditions.h"
#include "sheet/sheetloader.h"
#include "sheet/savename.h"
#include "visual/checkkind.h"
#include "visual/framekeeper.h"

namespace {
// How a value came, as the journal and the server keep it.
QString SourceName(Measurement::Source source)
{
    switch (source) {
    case Measurement::Source::Typed:
        return QStringLiteral("typed");
    case Measurement::Source::Meter:
        return QStringLiteral("meter");
    case Measurement::Source::HandsFree:
        return QStringLiteral("hands-free");
    case Measurement::Source::Restored:
        return QStringLiteral("restored");
    }
    return QString();
}
}

InspectionRun::InspectionRun(QObject *parent)
    : QObject(parent), m_frames(std::make_unique<FrameKeeper>()), m_linkFactory(CreateOfficeLink),
      m_station(Journal::DefaultStation()),
      m_boards(new BoardTracker(this))
{
    qRegisterMetaType<Measurement>();
    qRegisterMetaType<Measurement::Source>();
    qRegisterMetaType<Board>();
    qRegisterMetaType<RecordedResult>();
    qRegisterMetaType<SavedCopy>();
    // The journal hears every change of a board; the results server takes it from there.
    auto journal = [this](const Board &board) {
        if (m_journal)
            m_journal->RecordBoard(board);
    };
    connect(m_boards, &BoardTracker::BoardStarted, this, journal);
    connect(m_boards, &BoardTracker::BoardSaved, this, journal);
    connect(m_boards, &BoardTracker::BoardDone, this, journal);
    connect(m_boards, &BoardTracker::BoardSignedOff, this, journal);
    connect(m_boards, &BoardTracker::BoardChanged, this, journal);
    // A board's start and end are the run's to tell: a save ends its work with its result, and
    // so does leaving it unsaved; Next board after a save ends nothing more.
    connect(m_boards, &BoardTracker::BoardStarted, this, &InspectionRun::BoardStarted);
    connect(m_boards, &BoardTracker::BoardSaved, this, &InspectionRun::BoardFinished);
    connect(m_boards, &BoardTracker::BoardDone, this, [this](const Board &board) {
        if (board.result == kBoardAbandoned)
            emit BoardFinished(board);
    });
    connect(m_frames.get(), &FrameKeeper::Kept, this,
            [this](qint64 id, const QString &, const QString &sha256) { FrameKept(id, sha256); });
    connect(m_frames.get(), &FrameKeeper::Failed, this, [this](qint64 id, const QString &error) {
        m_pendingFrames.erase(id);
        emit Problem(tr("A picture could not be kept: %1").arg(error));
    });
    m_writer = std::make_unique<CellWriter>([this] {
        QMetaObject::invokeMethod(this, &InspectionRun::CellsSettled, Qt::QueuedConnection);
    });
}

InspectionRun::~InspectionRun()
{
    EndLink();
    m_writer.reset();
}

// --- the record path

void InspectionRun::Record(const Measurement &measurement)
{
    m_queue.push_back(measurement);
    // A record that arrives while one runs (from a slot of Recorded, say) waits for it.
    if (m_recording)
        return;
    m_recording = true;
    while (!m_queue.empty()) {
        const Measurement m = m_queue.front();
        m_queue.pop_front();
        try {
            RecordOne(m);
        } catch (...) {
            m_recording = false;
            m_queue.clear();
            throw;
        }
    }
    m_recording = false;
}

void InspectionRun::RecordOne(const Measurement &m)
{
    QString reason;
    if (!Check(m, &reason)) {
        emit Refused(m, reason);
        return;
    }
    // Judged before anything is touched: a value refused leaves row, journal and cells as they were.
    const CheckKind kind = RowCheckKind(m_table.Row(m.row).check);
    Judgement judgement;
    if (m.look) {
        if (!kind.IsVisual()) {
            emit Refused(m, tr("%1 is measured, not looked at: its verdict comes from its value.").arg(m.location));
            return;
        }
        judgement.verdict = m.look->ok ? kVerdictOk : kVerdictNg;
    } else if (!kind.value) {
        emit Refused(m, tr("%1 is looked at, not measured: Y or Enter records OK, N records NG.").arg(m.location));
        return;
    } else {
        judgement = JudgeEntry(m_table.Row(m.row), m.value, m.unit);
    }
    if (judgement.Refused()) {
        emit Refused(m, judgement.refusal);
        return;
    }
    const qint64 at = m.measuredAt.isValid() ? m.measuredAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    // The board it belongs to is there before its result: the journal has the board first.
    m_boards->EnsureStarted(m_workbook.sha256, at);
    const ComponentRow before = m_table.Row(m.row);
    Enter(m, judgement);
    // In the journal before the office is asked: a run that dies now still has it.
    JournalEnter(m, judgement, at);
    m_boards->Mark(m.row,
                   m.source == Measurement::Source::Typed      ? ValueSource::Typed
                       : m.source == Measurement::Source::Restored ? ValueSource::Unknown
                                                                   : ValueSource::Meter,
                   at);
    // The verdict as entered: a secondary value outside its limits has made it NG.
    const ComponentRow &entered = m_table.Row(m.row);
    emit Recorded(RecordedResult{m.row, entered.loc, entered.result, entered.note, m.source, at,
                                 m_journal ? m_journal->LastSeq() : 0});
    QueueCells(m.row, !m.look && m.conditions && m.conditions->secondary, m.look.has_value(), before);
}

bool InspectionRun::Holds(int row, const QString &location) const
{
    return m_bFileOpen && row >= 0 && row <= m_nRowCount - 2 && m_table.Row(row).loc == location;
}

bool InspectionRun::Check(const Measurement &m, QString *reason) const
{
    if (!m_bFileOpen) {
        *reason = tr("No workbook is open: the value %1 is not entered.").arg(m.value);
        return false;
    }
    // Restored results come back on the board they were measured on, whatever is set now.
    if (m.source != Measurement::Source::Restored && SerialMissing()) {
        *reason = tr("Scan the board's serial first (or type it: Board..., Ctrl+B). Nothing was recorded.");
        return false;
    }
    // A signed board keeps the values it was signed with; measuring it again is a new attempt.
    if (m.source != Measurement::Source::Restored && m_boards->HasBoard() && m_boards->Current().Signed()) {
        const Board &b = m_boards->Current();
        *reason = tr("Board %1, attempt %2, is signed: its values cannot be entered again. Scan its serial again "
                     "to measure it as a new attempt. The value %3 is not entered.")
                      .arg(b.HasSerial() ? b.serial : tr("without a serial"))
                      .arg(b.attempt)
                      .arg(m.value);
        return false;
    }
    if (!Holds(m.row, m.location)) {
        *reason = tr("The row of %1 holds another component now: the value %2 is not entered.")
                      .arg(m.location, m.value);
        return false;
    }
    return true;
}

void InspectionRun::Enter(const Measurement &m, const Judgement &judgement)
{
    ComponentRow &row = m_table.Row(m.row);
    if (m.look) {
        // The look's verdict; on a row that is measured too, NG when either is.
        row.looked = judgement.verdict;
        row.reason = m.look->ok ? QString() : m.look->reason;
        const bool measured = RowCheckKind(row.check).value && !row.actValue.isEmpty();
        const QString valueVerdict = measured ? JudgeEntry(row, row.actValue, row.actUnit).verdict : QString();
        row.result = judgement.verdict == kVerdictNg || valueVerdict == kVerdictNg ? kVerdictNg : judgement.verdict;
        return;
    }
    // Value and unit as typed: the workbook says what was measured, the verdict how it was judged.
    row.actUnit = MeasuredUnit(m.unit, row.unit);
    row.actValue = m.value;
    row.result = judgement.verdict;
    // A look that was NG keeps the row NG whatever its value.
    if (row.looked == kVerdictNg)
        row.result = kVerdictNg;
    // A secondary value outside its limits makes the component NG whatever its value.
    const std::optional<MeasuredConditions> &c = m.conditions;
    row.note = c ? c->note : QString();
    if (!row.note.isEmpty())
        row.result = kVerdictNg;
    row.testFunction = c && c->conditions ? FunctionName(c->conditions->function) : QString();
    row.testFrequency = c && c->conditions ? FrequencyText(c->conditions->frequency) : QString();
    const bool secondary = c && c->secondary;
    row.secondaryName = secondary ? c->secondaryName : QString();
    if (secondary)
        row.conditions.secondary = c->SecondaryText();
}

void InspectionRun::JournalEnter(const Measurement &m, const Judgement &judgement, qint64 at)
{
    JournalEntry entry;
    m_frameToKeep = QImage();
    KeepFrame(m, entry);
    // The picture goes to its file behind the verdict, once its entry is journaled.
    const auto keep = qScopeGuard([&] {
        if (m_frameToKeep.isNull())
            return;
        const QString folder = PendingImagesFolder();
        const qint64 id = ++m_nextFrame;
        m_pendingFrames[id] = {m.row, m_table.Row(m.row).loc, m_journal ? m_journal->SessionUuid() : QString(),
                               m_journal ? m_journal->LastSeq() : 0};
        // Handed over once the verdict is told: the encoding never competes with it.
        if (!folder.isEmpty())
            QMetaObject::invokeMethod(this, [this, id, frame = m_frameToKeep, folder, loc = m_table.Row(m.row).loc] {
                m_frames->Keep(id, frame, folder, loc);
            }, Qt::QueuedConnection);
        m_frameToKeep = QImage();
    });
    if (!m_journal)
        return;
    const ComponentRow &row = m_table.Row(m.row);
    entry.sheetRow = m.row + 2;
    entry.loc = row.loc;
    entry.actValue = row.actValue;
    entry.actUnit = row.actUnit;
    entry.verdict = row.result;
    entry.measuredAt = at;
    entry.uuid = m.identity;
    // Where the part stands, read as the map reads it: both or neither, none for empty cells.
    const double x = TextToNumber(row.x), y = TextToNumber(row.y);
    if (!row.x.trimmed().isEmpty() && !row.y.trimmed().isEmpty() && std::isfinite(x) && std::isfinite(y)) {
        entry.x = x;
        entry.y = y;
    }
    if (m_boards->HasBoard()) {
        const Board &board = m_boards->Current();
        entry.boardUuid = board.uuid;
        entry.boardSerial = board.serial;
        entry.attempt = board.attempt;
        entry.operatorName = board.operatorName;
    }
    if (const auto &measured = m.conditions) {
        if (const auto &c = measured->conditions) {
            entry.function = FunctionName(c->function);
            entry.frequency = c->frequency;
            entry.level = c->level;
            entry.bias = c->bias;
        }
        entry.secondary = measured->SecondaryText();
        entry.secondaryName = measured->secondary ? measured->secondaryName : QString();
        entry.note = measured->note;
    }
    // The row as judged, for the statistics read from the server.
    entry.valueNum = judgement.valueNum;
    entry.stdValue = row.stdValue;
    entry.minValue = row.minValue;
    entry.maxValue = row.maxValue;
    entry.unit = row.unit;
    entry.source = SourceName(m.source);
    entry.checkKind = RowCheckKind(row.check).Text();
    if (m.look) {
        // The look's own verdict and reason, with no value: a restored entry tells a look by it.
        entry.actValue.clear();
        entry.actUnit.clear();
        entry.verdict = row.looked;
        entry.reason = row.reason;
        entry.valueNum.reset();
    }
    m_journal->Record(entry);
}

void InspectionRun::KeepFrame(const Measurement &m, JournalEntry &entry)
{
    ComponentRow &row = m_table.Row(m.row);
    // A visual verdict and an NG value keep the picture shown at the verdict; an OK value none.
    const QImage frame = !m.frame.isNull() || m.source == Measurement::Source::Restored || !m_frameSource
        ? m.frame
        : m_frameSource();
    const bool keep = !frame.isNull() && (m.look || row.result == kVerdictNg);
    if (!keep) {
        row.imageName.clear();
        row.imageSha256.clear();
        return;
    }
    // Encoded, hashed and written behind the verdict; the hash follows into the journal.
    row.imageName = ImageFileName(row.loc);
    row.imageSha256.clear();
    entry.imageName = row.imageName;
    m_frameToKeep = frame;
}

void InspectionRun::FrameKept(qint64 id, const QString &sha256)
{
    const auto it = m_pendingFrames.find(id);
    if (it == m_pendingFrames.end())
        return;
    const PendingFrame f = it->second;
    m_pendingFrames.erase(it);
    if (m_journal)
        m_journal->RecordImage(f.session, f.seq, sha256);
    if (Holds(f.row, f.location) && m_table.Row(f.row).imageName == ImageFileName(f.location))
        m_table.Row(f.row).imageSha256 = sha256;
}

QString InspectionRun::PendingImagesFolder()
{
    // Beside the journal, by session, so that a run that dies keeps them with its results.
    if (m_journal && m_journal->HasSession())
        return QDir(m_journal->Folder()).filePath(QStringLiteral("images/") + m_journal->SessionUuid());
    if (!m_tempImages)
        m_tempImages = std::make_unique<QTemporaryDir>();
    return m_tempImages->isValid() ? m_tempImages->path() : QString();
}

void InspectionRun::TakeImagesInto(const QString &savedPath)
{
    m_frames->WaitForDone();
    const QString pending = PendingImagesFolder();
    const QStringList files = pending.isEmpty() ? QStringList()
                                                : QDir(pending).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    m_savedImages.clear();
    if (files.isEmpty())
        return;
    const QString folder = ImagesFolderFor(savedPath);
    QDir().mkpath(folder);
    for (const QString &f : files) {
        const QString to = QDir(folder).filePath(f);
        QFile::remove(to);
        if (!QFile::copy(QDir(pending).filePath(f), to))
            emit Problem(tr("The picture %1 could not be put beside the saved workbook.").arg(QDir::toNativeSeparators(to)));
    }
    m_savedImages = folder;
}

void InspectionRun::QueueCells(int row, bool secondary, bool look, const ComponentRow &before)
{
    const ComponentRow &r = m_table.Row(row);
    const int seq = m_journal ? m_journal->LastSeq() : 0;
    const bool reasonColumn = m_table.columns.reason > 0;
    const bool measured = RowCheckKind(r.check).value;
    for (const int column : WrittenColumns()) {
        // Value, unit and verdict go in one call: the sheet row gets all three or none. A row only
        // looked at has no value: its reason stands in the value's cell where the workbook has
        // no Reason column.
        if (column == 9)
            m_writes.push_back({row + 2, 9,
                                {measured || reasonColumn ? r.actValue : r.reason, r.actUnit, r.result}, {}, seq, before});
        else if (column == m_table.columns.reason && look)
            m_writes.push_back({row + 2, column, {r.reason}, {}, seq, before});
        // The measured secondary value, when the workbook has a column for it.
        else if (column == m_table.columns.secondary && secondary)
            m_writes.push_back({row + 2, column, {r.conditions.secondary}, {}, seq, before});
    }
    m_bUnsaved = true;
    SubmitCells();
}

// --- cells behind

void InspectionRun::SubmitCells()
{
    // A writer that failed, or an office that could not be started again, is dealt with from the
    // event loop, never inside a record.
    if (!m_bFileOpen || m_writer->Now().failed)
        return;
    if (!m_link) {
        if (!m_retryPosted) {
            m_retryPosted = true;
            QMetaObject::invokeMethod(this, &InspectionRun::RetryCells, Qt::QueuedConnection);
        }
        return;
    }
    for (; m_nSubmitted < m_writes.size(); ++m_nSubmitted) {
        const CellWrite &w = m_writes[m_nSubmitted];
        m_writer->Put(m_link.get(), {m_nSubmitted, w.row, w.column, w.texts});
    }
}

void InspectionRun::RetryCells()
{
    m_retryPosted = false;
    if (!m_bFileOpen || m_link)
        return;
    // Each new value tries once more to bring the office back.
    try {
        RestartLink();
    } catch (const SheetError &e) {
        emit CellsFailed(e.Description());
        return;
    }
    SubmitCells();
}

bool InspectionRun::TakeWriterState(bool wait, QString *error)
{
    const CellWriter::State state = wait ? m_writer->Wait() : m_writer->Now();
    const size_t written = std::max(m_nWritten, std::min(state.done, m_writes.size()));
    // A row's value now in the workbook: it holds the table's row again.
    for (size_t i = m_nWritten; i < written; ++i)
        if (m_writes[i].before && m_writes[i].column == 9)
            m_held.erase(m_writes[i].row - 2);
    m_nWritten = written;
    if (!state.failed)
        return false;
    m_writer->Reset(m_nWritten);
    m_nSubmitted = m_nWritten;
    if (!state.linkDead) {
        // The office refused this write (a protected sheet): it is not tried again; the table and
        // the journal keep the value, and no save holds it.
        const int seq = m_nWritten < m_writes.size() ? m_writes[m_nWritten].seq : 0;
        if (m_nWritten < m_writes.size())
            HoldRefused(m_writes[m_nWritten]);
        m_writes.erase(m_writes.begin() + static_cast<std::ptrdiff_t>(m_nWritten));
        m_bUnwritten = true;
        if (seq > 0 && (m_nFirstUnwrittenSeq == 0 || seq < m_nFirstUnwrittenSeq))
            m_nFirstUnwrittenSeq = seq;
        *error = tr("%1\nThe value is kept in the journal but is not in the workbook, and no save will hold it.")
                     .arg(state.error);
        return true;
    }
    // The office died: it is started again with the cells written so far, and the rest follow.
    try {
        RestartLink();
    } catch (const SheetError &e) {
        *error = e.Description();
        return true;
    }
    return true;
}

void InspectionRun::HoldRefused(const CellWrite &w)
{
    if (!w.before)
        return;  // no measured value's cells
    const int row = w.row - 2;
    const bool value = w.column == 9;
    // The values refused, as they were entered.
    ComponentRow entered = m_table.Row(row);
    if (value && w.texts.size() == 3) {
        entered.actValue = w.texts[0];
        entered.actUnit = w.texts[1];
        entered.result = w.texts[2];
        entered.conditions.secondary = QString();
        entered.secondaryName = QString();
    } else if (!value && !w.texts.isEmpty()) {
        // Its value went in with it, or was refused a moment ago (then both are one entry).
        if (!m_refused.empty() && m_refused.back().loc == entered.loc && m_refused.back().actValue == entered.actValue
            && m_refused.back().conditions.secondary.isEmpty()) {
            m_refused.back().conditions.secondary = w.texts[0];
            m_refused.back().secondaryName = entered.secondaryName;
        } else {
            entered.actValue = entered.actUnit = entered.result = QString();
            entered.conditions.secondary = w.texts[0];
            m_refused.push_back(entered);
        }
    }
    if (value)
        m_refused.push_back(entered);
    // The workbook keeps what it held before the first value it refused.
    auto it = m_held.find(row);
    if (it == m_held.end()) {
        ComponentRow held = value ? *w.before : m_table.Row(row);
        if (!value) {
            held.conditions.secondary = w.before->conditions.secondary;
            held.secondaryName = w.before->secondaryName;
        }
        m_held.emplace(row, held);
    }
}

ComponentTable InspectionRun::WorkbookTable() const
{
    ComponentTable table = m_table;
    for (const auto &[row, held] : m_held)
        if (row >= 0 && row < table.Capacity())
            table.Row(row) = held;
    return table;
}

std::vector<int> InspectionRun::HeldRows() const
{
    std::vector<int> rows;
    for (const auto &entry : m_held)
        rows.push_back(entry.first);
    return rows;
}

void InspectionRun::CellsSettled()
{
    if (!m_writer->Idle() && !m_writer->Now().failed)
        return;  // more came meanwhile: their own settling follows
    QString error;
    if (TakeWriterState(false, &error)) {
        if (!error.isEmpty())
            emit CellsFailed(error);
        if (m_link)
            SubmitCells();
    }
}

void InspectionRun::WaitForCells()
{
    if (!m_bFileOpen)
        return;
    for (;;) {
        if (!m_link)
            RestartLink();  // throws when it cannot
        SubmitCells();
        QString error;
        const bool failed = TakeWriterState(true, &error);
        if (!error.isEmpty())
            throw SheetError(error, !m_link);
        if (!failed && m_nWritten == m_writes.size())
            return;
    }
}

void InspectionRun::StopCells()
{
    const CellWriter::State state = m_writer->Wait();
    m_nWritten = std::max(m_nWritten, std::min(state.done, m_writes.size()));
    m_writer->Reset(m_nWritten);
    m_nSubmitted = m_nWritten;
}

// --- the workbook and its link

void InspectionRun::StartLink()
{
    StopCells();
    m_link = m_linkFactory();
    m_link->Start();
}

int InspectionRun::Load(const QString &path)
{
    m_strFilePath = path;
    try {
        BusyCursor busy;
        m_link->Open(m_strFilePath);
        m_bFileOpen = true;
        const int rows = m_link->UsedRowCount();
        const int cut = LoadRows(*m_link, rows, m_table);
        LoadOptionalColumns(*m_link, rows, m_table);
        m_nRowCount = rows;
        ForgetWrites();
        m_workbook = WorkbookIdentity::Of(m_strFilePath);
        m_boards->Clear();
        // What the first article is of, kept with the workbook; none when it has no such sheet.
        int faiRows = 0;
        const std::optional<std::vector<CellValue>> fai = m_link->SheetCells(kFaiSheetName, 2, &faiRows);
        m_boards->SetRecord(fai ? FaiOfCells(*fai, faiRows) : FaiRecord());
        OpenSession();
        return cut;
    } catch (...) {
        // Nothing half-loaded stays behind.
        m_table.EmptyRows(m_table.Capacity());
        m_table.columns = OptionalColumns();
        m_bFileOpen = false;
        throw;
    }
}

void InspectionRun::RestartLink()
{
    StopCells();
    {
        BusyCursor busy;
        if (m_link)
            m_link->Quit();
        m_link.reset();
        try {
            m_link = m_linkFactory();
            m_link->Start();
            m_link->Open(m_strFilePath);
            for (size_t i = 0; i < m_nWritten; ++i) {
                const CellWrite &w = m_writes[i];
                if (w.block.empty())
                    m_link->PutTexts(w.row, w.column, w.texts);
                else
                    m_link->PutBlock(w.row, w.column, w.block);
            }
        } catch (const SheetError &e) {
            // No half-restarted link stays: the next write or save tries again from the start.
            if (m_link)
                m_link->Quit();
            m_link.reset();
            throw SheetError(tr("The spreadsheet application had stopped and could not take the "
                                "workbook \"%1\" again: %2\nThe table keeps every value.")
                                 .arg(m_strFilePath, e.Description()),
                             true);
        }
    }
    emit OfficeRestarted(tr("The spreadsheet application had stopped and was started again! "
                            "The workbook is open again with every value entered."));
}

QString InspectionRun::Save(const QDateTime &when)
{
    WaitForCells();
    QString name = SaveName(m_strFilePath, when, m_boards->CurrentSerial(),
                            m_boards->HasBoard() ? m_boards->Current().attempt : 1);
    {
        BusyCursor busy;
        // The board's record goes with its values: serial, attempt, station, operator, times,
        // result and the signatures it has.
        const std::vector<QStringList> record = RecordSheetRows(
            m_boards->HasBoard() ? &m_boards->Current() : nullptr, m_station, OutcomeOf(m_table, m_nRowCount - 1),
            when.toMSecsSinceEpoch());
        WithLiveLink([&] { m_link->PutSheet(kRecordSheetName, record); });
        // The name actually taken: a name in use gets a number.
        name = WithLiveLink([&] { return m_link->SaveAs(name); });
    }
    // Values the workbook refused are still saved nowhere but in the journal.
    m_bUnsaved = m_bUnwritten;
    m_strSavedName = name;
    TakeImagesInto(name);
    // Recorded only now that the file is in place under its name.
    if (m_journal)
        m_journal->RecordSave(name, FileSha256(name), m_nFirstUnwrittenSeq ? m_nFirstUnwrittenSeq - 1 : -1);
    if (m_boards->HasBoard()) {
        const BoardTally tally = Tally();
        m_boards->Saved(when.toMSecsSinceEpoch(), tally.ng, tally.measured, tally.components);
    }
    emit Saved(SavedCopy{name, when, Tally()});
    return name;
}

void InspectionRun::CloseWorkbook()
{
    StopCells();
    if (m_link) {
        try {
            BusyCursor busy;
            m_link->Close();
        } catch (const SheetError &e) {
            // A spreadsheet application that is gone has nothing left to close.
            if (!e.LinkDead())
                throw;
        }
    }
}

void InspectionRun::EndLink()
{
    StopCells();
    if (!m_link)
        return;
    BusyCursor busy;
    m_link->Quit();
    m_link.reset();
}

// --- boards

void InspectionRun::SetFirstArticle(const FaiRecord &record)
{
    // Kept with the workbook (its next save keeps it) and given to the board being measured.
    WithLiveLink([&] { m_link->PutSheet(kFaiSheetName, FaiSheetRows(record)); });
    m_bUnsaved = true;
    m_boards->SetRecord(record);
}

BoardHistory InspectionRun::History(const QString &serial)
{
    BoardHistory history = OpenJournal() ? m_journal->History(serial) : BoardHistory{};
    history.attempts = std::max(history.attempts, m_boards->AttemptsThisRun(serial));
    history.lastAt = std::max(history.lastAt, m_boards->LastThisRun(serial));
    if (const qint64 at = m_boards->MeasuredThisRun(serial)) {
        history.measured = true;
        history.measuredAt = std::max(history.measuredAt, at);
    }
    return history;
}

BoardTally InspectionRun::Tally() const
{
    return m_bFileOpen ? TallyRows(m_table, std::max(0, m_nRowCount - 1)) : BoardTally{};
}

void InspectionRun::AbandonBoard()
{
    const BoardTally tally = Tally();
    m_boards->Abandon(tally.measured, tally.components);
}

std::vector<int> InspectionRun::WrittenColumns() const
{
    // Every sheet column a record writes: value, unit, verdict, and the secondary value where the
    // workbook has its column. Writes and emptying both go by this list.
    std::vector<int> columns{9, 10, 11};
    if (m_table.columns.secondary > 0)
        columns.push_back(m_table.columns.secondary);
    if (m_table.columns.reason > 0)
        columns.push_back(m_table.columns.reason);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

void InspectionRun::EmptyValues()
{
    WaitForCells();
    // The last board's pictures are in its saved folder (or given up with it).
    m_frames->WaitForDone();
    if (const QString pending = PendingImagesFolder(); !pending.isEmpty())
        for (const QString &f : QDir(pending).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            QFile::remove(QDir(pending).filePath(f));
    const int items = std::max(0, m_nRowCount - 1);
    bool any = false;
    for (int i = 0; i < items; ++i) {
        ComponentRow &row = m_table.Row(i);
        any = any || !row.actValue.isEmpty() || !row.actUnit.isEmpty() || !row.result.isEmpty()
            || !row.conditions.secondary.isEmpty() || !row.reason.isEmpty() || !row.looked.isEmpty();
        row.reason.clear();
        row.looked.clear();
        row.imageName.clear();
        row.imageSha256.clear();
        row.actValue.clear();
        row.actUnit.clear();
        row.result.clear();
        // What the measurement was taken under goes with it.
        row.conditions.secondary.clear();
        row.secondaryName.clear();
        row.testFunction.clear();
        row.testFrequency.clear();
        row.note.clear();
    }
    if (any && m_bFileOpen) {
        // The writer is idle after the wait: each run of written columns goes in here, one call
        // each; together they stand for every write before.
        StopCells();
        std::vector<CellWrite> blocks;
        const std::vector<int> columns = WrittenColumns();
        for (size_t i = 0; i < columns.size();) {
            size_t j = i + 1;
            while (j < columns.size() && columns[j] == columns[j - 1] + 1)
                ++j;
            const int width = static_cast<int>(j - i);
            QStringList empty;
            for (int k = 0; k < width; ++k)
                empty << QString();
            blocks.push_back({2, columns[i], {}, std::vector<QStringList>(static_cast<size_t>(items), empty)});
            i = j;
        }
        {
            BusyCursor busy;
            for (const CellWrite &b : blocks)
                WithLiveLink([&] { m_link->PutBlock(b.row, b.column, b.block); });
        }
        m_writes = std::move(blocks);
        m_nWritten = m_nSubmitted = m_writes.size();
        m_writer->Reset(m_writes.size());
    }
    // The next board: what the workbook refused of the last one is in that board's report.
    m_held.clear();
    m_refused.clear();
    m_bUnsaved = false;
}

void InspectionRun::ForgetWrites()
{
    StopCells();
    m_writes.clear();
    m_nWritten = 0;
    m_nSubmitted = 0;
    m_writer->Reset(0);
    m_bUnsaved = false;
    m_bUnwritten = false;
    m_nFirstUnwrittenSeq = 0;
    m_strSavedName.clear();
    m_held.clear();
    m_refused.clear();
}

// --- the journal

void InspectionRun::SetJournalFolder(const QString &folder)
{
    m_journal.reset();
    m_journalFolder = folder;
}

void InspectionRun::SetResults(ResultsReplication *replication, const ResultsSettings &settings)
{
    m_replication = replication;
    m_station = settings.station;
    m_keepUnsent = settings.Enabled();
}

Journal *InspectionRun::OpenJournal()
{
    if (m_journalFolder.isEmpty())
        return nullptr;
    if (!m_journal) {
        m_journal = std::make_unique<Journal>(m_journalFolder, Journal::Options{m_station, m_keepUnsent});
        connect(m_journal.get(), &Journal::Problem, this, &InspectionRun::Problem);
        m_journal->Open();
        if (m_replication) {
            // Every commit that stored measurements wakes the worker (queued: nothing waits for it).
            connect(m_journal.get(), &Journal::Committed, m_replication, &ResultsReplication::Wake);
            // The journal may live in another folder than the one the worker was started on.
            if (m_replication->Running() && m_replication->JournalPath() != m_journal->FilePath())
                m_replication->Retarget(m_journal->FilePath());
            m_replication->Wake();
        }
    }
    return m_journal.get();
}

QString InspectionRun::JournalFilePath() const
{
    return m_journal ? m_journal->FilePath() : QDir(m_journalFolder).filePath(QStringLiteral("journal.db"));
}

void InspectionRun::OpenSession()
{
    m_offers.clear();
    if (Journal *journal = OpenJournal()) {
        m_offers = journal->Offers(m_workbook);
        journal->OpenSession(m_workbook, m_nRowCount - 1);
    }
    emit Opened(m_strFilePath);
}

void InspectionRun::EndSession(bool discarded)
{
    // The sinks end what they have of the workbook before its session ends.
    emit Closed();
    m_offers.clear();
    if (m_journal)
        m_journal->EndSession(discarded ? Journal::End::Discarded : Journal::End::Closed);
}

namespace {
// A journal entry as the measurement it was.
Measurement RestoredMeasurement(const JournalEntry &e)
{
    Measurement m;
    m.row = e.sheetRow - 2;
    m.location = e.loc;
    m.value = e.actValue;
    m.unit = e.actUnit;
    m.measuredAt = QDateTime::fromMSecsSinceEpoch(e.measuredAt, Qt::UTC);
    m.source = Measurement::Source::Restored;
    m.identity = e.uuid;
    // A look comes back as the operator's verdict; it has no value.
    if (RowCheckKind(e.checkKind).IsVisual() && e.actValue.isEmpty())
        m.look = Measurement::Look{e.verdict == kVerdictOk, e.reason};
    // What the meter gave with the value comes back with it.
    if (!e.function.isEmpty() || !e.secondary.isEmpty() || !e.note.isEmpty()) {
        MeasuredConditions c;
        if (const auto f = ParseFunction(e.function); f && e.frequency)
            c.conditions = TestConditions{*f, *e.frequency, e.level.value_or(0), e.bias.value_or(0)};
        c.secondaryName = e.secondaryName;
        c.secondary = ParseExactDecimal(e.secondary);
        c.note = e.note;
        m.conditions = c;
    }
    return m;
}
}

RestoreOutcome InspectionRun::Restore(const std::vector<const JournalOffer *> &offers)
{
    RestoreOutcome outcome;
    if (!m_journal || offers.empty())
        return outcome;
    // The restored entries and the end of the sessions they come from go into the journal in one
    // commit: a run that dies halfway through leaves the old sessions to be offered again.
    m_journal->BeginRestore();
    // Entries journalled before values were checked as they are now ("abc" as a counted NG) are
    // refused by the record; they are listed, not judged.
    bool refused = false;
    const QMetaObject::Connection listRefused =
        connect(this, &InspectionRun::Refused, this, [&](const Measurement &m, const QString &) {
            if (m.source == Measurement::Source::Restored) {
                outcome.refused.push_back({m.location, m.value, m.row + 2});
                refused = true;
            }
        });
    const auto stopListing = qScopeGuard([&] { disconnect(listRefused); });
    try {
        // Oldest first, so that the newest value of a row is the one that stays. Each goes the
        // way of a typed value, judged again.
        for (auto it = offers.rbegin(); it != offers.rend(); ++it) {
            // The results come back on the board they were measured on, its serial with them.
            if (!(*it)->board.uuid.isEmpty())
                m_boards->Resume((*it)->board);
            for (const JournalEntry &e : (*it)->entries) {
                const int row = e.sheetRow - 2;
                if (!Holds(row, e.loc)) {
                    outcome.skipped.push_back({e.loc, e.actValue, e.sheetRow});
                    continue;
                }
                refused = false;
                Record(RestoredMeasurement(e));
                if (!refused) {
                    outcome.lastRow = row;
                    ++outcome.restored;
                }
            }
            outcome.sessions << (*it)->uuid;
        }
    } catch (...) {
        m_journal->EndRestore(outcome.sessions);
        throw;
    }
    m_journal->EndRestore(outcome.sessions);
    return outcome;
}
