#include "run/inspectionrun.h"

#include <QDir>
#include <QTimer>

#include "app/busycursor.h"
#include "journal/journal.h"
#include "journal/resultsreplication.h"
#include "judge/judgement.h"
#include "sheet/sheetloader.h"
#include "sheet/savename.h"

InspectionRun::InspectionRun(QObject *parent) : QObject(parent), m_linkFactory(CreateOfficeLink)
{
    qRegisterMetaType<Measurement>();
    qRegisterMetaType<Measurement::Source>();
}

InspectionRun::~InspectionRun()
{
    EndLink();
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
    const Judgement judgement = JudgeEntry(m_table.Row(m.row), m.value, m.unit);
    if (judgement.Refused()) {
        emit Refused(m, judgement.refusal);
        return;
    }
    Enter(m, judgement);
    // In the journal before the office is asked: a run that dies now still has it.
    JournalEnter(m);
    emit Recorded(m.row, judgement.verdict, m.source);
    QueueCells(m.row);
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
    // Value and unit as typed: the workbook says what was measured, the verdict how it was judged.
    row.actUnit = MeasuredUnit(m.unit, row.unit);
    row.actValue = m.value;
    row.result = judgement.verdict;
}

void InspectionRun::JournalEnter(const Measurement &m)
{
    if (!m_journal)
        return;
    const ComponentRow &row = m_table.Row(m.row);
    JournalEntry entry;
    entry.sheetRow = m.row + 2;
    entry.loc = row.loc;
    entry.actValue = row.actValue;
    entry.actUnit = row.actUnit;
    entry.verdict = row.result;
    entry.measuredAt = (m.measuredAt.isValid() ? m.measuredAt : QDateTime::currentDateTime()).toMSecsSinceEpoch();
    m_journal->Record(entry);
}

void InspectionRun::QueueCells(int row)
{
    const ComponentRow &r = m_table.Row(row);
    // Value, unit and verdict go in one call: the sheet row gets all three or none.
    m_writes.push_back({row + 2, 9, {r.actValue, r.actUnit, r.result}, m_journal ? m_journal->LastSeq() : 0});
    m_bUnsaved = true;
    ScheduleCells();
}

// --- cells behind

void InspectionRun::ScheduleCells()
{
    if (m_cellsScheduled)
        return;
    m_cellsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_cellsScheduled = false;
        try {
            WriteCells();
        } catch (const SheetError &e) {
            emit CellsFailed(e.Description());
        }
    });
}

void InspectionRun::WriteCells()
{
    QStringList refused;
    while (m_bFileOpen && m_nWritten < m_writes.size()) {
        const CellWrite w = m_writes[m_nWritten];
        try {
            WithLiveLink([&] { m_link->PutTexts(w.row, w.column, w.texts); });
        } catch (const SheetError &e) {
            if (e.LinkDead())
                throw; // the office could not be started again: the cells wait for the next try
            // The workbook refuses these cells (a protected sheet): they never go in, and no
            // save holds their value.
            m_writes.erase(m_writes.begin() + static_cast<std::ptrdiff_t>(m_nWritten));
            m_bUnwritten = true;
            if (w.seq > 0 && (m_nFirstUnwrittenSeq == 0 || w.seq < m_nFirstUnwrittenSeq))
                m_nFirstUnwrittenSeq = w.seq;
            refused << e.Description();
            continue;
        }
        ++m_nWritten;
    }
    if (!refused.isEmpty()) {
        refused.removeDuplicates();
        emit CellsFailed(tr("%1\nThe value is kept in the journal but is not in the workbook, and no save will "
                            "hold it.").arg(refused.join(QLatin1Char('\n'))));
    }
}

void InspectionRun::WaitForCells()
{
    WriteCells();
}

// --- the workbook and its link

void InspectionRun::StartLink()
{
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
        m_nRowCount = rows;
        ForgetWrites();
        return cut;
    } catch (...) {
        // Nothing half-loaded stays behind.
        m_table.EmptyRows(m_table.Capacity());
        m_bFileOpen = false;
        throw;
    }
}

void InspectionRun::RestartLink()
{
    {
        BusyCursor busy;
        if (m_link)
            m_link->Quit();
        m_link.reset();
        try {
            m_link = m_linkFactory();
            m_link->Start();
            m_link->Open(m_strFilePath);
            for (size_t i = 0; i < m_nWritten; ++i)
                m_link->PutTexts(m_writes[i].row, m_writes[i].column, m_writes[i].texts);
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
    QString name = SaveName(m_strFilePath, when);
    {
        BusyCursor busy;
        // The name actually taken: a name in use gets a number.
        name = WithLiveLink([&] { return m_link->SaveAs(name); });
    }
    // Values the workbook refused are still saved nowhere but in the journal.
    m_bUnsaved = m_bUnwritten;
    m_strSavedName = name;
    // Recorded only now that the file is in place under its name.
    if (m_journal)
        m_journal->RecordSave(name, FileSha256(name), m_nFirstUnwrittenSeq ? m_nFirstUnwrittenSeq - 1 : -1);
    return name;
}

void InspectionRun::CloseWorkbook()
{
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
    if (!m_link)
        return;
    BusyCursor busy;
    m_link->Quit();
    m_link.reset();
}

void InspectionRun::ForgetWrites()
{
    m_writes.clear();
    m_nWritten = 0;
    m_bUnsaved = false;
    m_bUnwritten = false;
    m_nFirstUnwrittenSeq = 0;
    m_strSavedName.clear();
}

// --- the journal

void InspectionRun::SetJournalFolder(const QString &folder)
{
    m_journal.reset();
    m_journalFolder = folder;
}

void InspectionRun::SetResults(ResultsReplication *replication)
{
    m_replication = replication;
}

Journal *InspectionRun::OpenJournal()
{
    if (m_journalFolder.isEmpty())
        return nullptr;
    if (!m_journal) {
        m_journal = std::make_unique<Journal>(m_journalFolder);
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
