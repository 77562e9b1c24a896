#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "board/boardtracker.h"
#include "feedback/boardtally.h"
#include "journal/journal.h"
#include "run/measurement.h"
#include "run/runevents.h"
#include "sheet/spreadsheetlink.h"
#include "table/componenttable.h"

class Journal;
struct JournalEntry;
struct BoardHistory;
struct Judgement;
class ResultsReplication;
struct ResultsSettings;
class CellWriter;
class FrameKeeper;
class QTemporaryDir;

// The run of one open workbook, without a window: the component table, the link to the
// spreadsheet application with the cells it still has to take, the save state and the journal
// session. Every measured value, whatever its source, is recorded by Record, and only there.
//
// Record never shows anything and is never re-entered: what the operator must be told comes
// out as signals (the window connects them queued and shows them once the record is over), and
// a Record that arrives while another runs waits its turn.
class InspectionRun : public QObject {
    Q_OBJECT
public:
    using LinkFactory = std::function<std::unique_ptr<SpreadsheetLink>()>;

    explicit InspectionRun(QObject *parent = nullptr);
    ~InspectionRun() override;

    // A cell write: texts into consecutive cells of one sheet row.
    struct CellWrite {
        int row;
        int column;
        QStringList texts;
        std::vector<QStringList> block = {}; // a block from (row, column) on, in place of texts
        int seq = 0; // the journal entry the cells are of (0: none)
        // A measured value's cells: the row as it was before the value (what the workbook still
        // holds should it refuse them).
        std::optional<ComponentRow> before = std::nullopt;
    };

    // --- the record path
    // Bind and check, judge (or refuse), journal, tell (Recorded), then the cells behind.
    void Record(const Measurement &measurement);
    // The pictures kept with the verdicts wait here until a save takes them into its own folder
    // (`<saved name>.images`); they are written behind the verdict.
    QString PendingImagesFolder();
    FrameKeeper &Frames() { return *m_frames; }
    // Where a measurement that brings no picture takes the camera's frame at its verdict from.
    void SetFrameSource(std::function<QImage()> source) { m_frameSource = std::move(source); }
    // The picture folder of the last save (empty: none saved, or no picture kept).
    QString SavedImagesFolder() const { return m_savedImages; }
    // Whether data row `row` is loaded and holds `location`.
    bool Holds(int row, const QString &location) const;

    // --- the workbook and its link
    void SetLinkFactory(LinkFactory factory) { m_linkFactory = std::move(factory); }
    // The office starts now and comes up while the operator chooses the file.
    void StartLink();
    // Opens path in the started link, reads its rows and opens the workbook's session in the
    // journal (Opened); returns how many fields were cut. On failure nothing half-loaded stays,
    // no session is opened and the error is thrown.
    int Load(const QString &path);
    // Runs one office call through a link that is alive, starting the office again when it died.
    template <typename F> auto WithLiveLink(F &&call) -> decltype(call());
    // The workbook is put again into a new office with every cell written so far.
    void RestartLink();
    // Waits until every pending cell is in the office; an office that died is started again
    // first. Throws when it cannot be, or when the office refused a write.
    void WaitForCells();
    // Cells are on their way to the office: a write behind is not over yet.
    bool CellsBusy() const { return m_nWritten < m_nSubmitted || m_retryPosted; }
    // How many cell writes still wait for the office.
    int PendingCells() const { return static_cast<int>(m_writes.size() - m_nWritten); }
    // Saves under the time-stamped name of `when` after the pending cells, whole or not at all
    // and never over an existing file; returns the name taken (a name in use gets a number).
    QString Save(const QDateTime &when);
    // Closes the workbook without saving, after the cells on their way; the link stays.
    void CloseWorkbook();
    // Ends the link and the office.
    void EndLink();
    // Forgets the cells and the save state of the workbook (a new load, a clear).
    void ForgetWrites();

    // --- boards: one after another over the open workbook
    BoardTracker &Boards() { return *m_boards; }
    // What the first article is of: written into the open workbook's sheet "FAI" and given to the
    // board being measured (unless it is signed) and to every board after it. Throws SheetError.
    void SetFirstArticle(const FaiRecord &record);
    // When set, a value is recorded only on a board with a serial (restored ones excepted).
    void SetRequireSerial(bool require) { m_bRequireSerial = require; }
    bool SerialMissing() const { return m_bRequireSerial && !(m_boards->HasBoard() && m_boards->Current().HasSerial()); }
    // How far the open workbook's board stands: its components, how many have a verdict, OK, NG.
    BoardTally Tally() const;
    // The board is left with its values unsaved (Discard, Clear Data, closing): it is abandoned.
    void AbandonBoard();
    // The boards with this serial this station measured: the journal's and this run's.
    BoardHistory History(const QString &serial);
    // The sheet columns a record writes (value, unit, verdict, the secondary value's column when
    // the workbook has one), in order: the writes and EmptyValues both use this list.
    std::vector<int> WrittenColumns() const;
    // Empties every written column of every row (value, unit, verdict, secondary value), in the table and in the workbook (one
    // block, which stands for every write before it), for the next board. After the cells on their
    // way; nothing is unsaved then.
    void EmptyValues();
    // The workbook as it was when it was loaded: path, size, time and hash (read once).
    const WorkbookIdentity &Workbook() const { return m_workbook; }
    QString WorkbookSha256() const { return m_workbook.sha256; }

    // --- what the workbook refused (a protected sheet)
    // The values whose cells the workbook refused since the load (or the last board's), in
    // order: each its row as it was entered. They are in the table and the journal only.
    const std::vector<ComponentRow> &RefusedValues() const { return m_refused; }
    // The rows as the workbook holds them: the table, with each row whose last values the
    // workbook refused as it was before them. What a save holds, and so what its report shows.
    ComponentTable WorkbookTable() const;
    // The data rows that differ between the table and the workbook that way.
    std::vector<int> HeldRows() const;

    // --- the journal
    // Where the journal lives (empty: none).
    void SetJournalFolder(const QString &folder);
    QString Station() const { return m_station; }
    // The results worker that each journal commit wakes, and the settings it runs on: the
    // station's name goes to the journal, which keeps unsent rows while there is a server.
    void SetResults(ResultsReplication *replication, const ResultsSettings &settings);
    // Makes and opens the journal at the first need; nullptr without a journal folder.
    Journal *OpenJournal();
    QString JournalFilePath() const;
    // What runs that died left unsaved of the loaded workbook, looked up by its load before its
    // session existed, so that it is never among them.
    const std::vector<JournalOffer> &Offers() const { return m_offers; }
    // The results of the chosen sessions come back, oldest first, each through Record on the
    // board it was measured on; the sessions end with them in one commit.
    RestoreOutcome Restore(const std::vector<const JournalOffer *> &offers);
    // The workbook's session ends (Closed is told first, then the journal ends the session).
    void EndSession(bool discarded);

    // --- state (the dialog refers to these under the same names)
    ComponentTable m_table;
    int m_nRowCount = 1;
    bool m_bFileOpen = false;
    QString m_strFilePath;
    std::unique_ptr<SpreadsheetLink> m_link;
    // Cell writes since the workbook was loaded, in order; the first m_nWritten are in the
    // office, the rest wait. A restarted office is given the written ones again.
    std::vector<CellWrite> m_writes;
    size_t m_nWritten = 0;
    size_t m_nSubmitted = 0;  // handed to the writer
    bool m_bUnsaved = false;
    // Cells the workbook refused (a protected sheet): their values are only in the table and
    // the journal, and a save holds the journal's entries only up to the one before the first.
    bool m_bUnwritten = false;
    int m_nFirstUnwrittenSeq = 0;
    QString m_strSavedName; // the last saved copy of the open workbook
    std::unique_ptr<Journal> m_journal;

signals:
    // A workbook's session began (its rows are loaded); Closed: it ends.
    void Opened(const QString &path);
    void Closed();
    // The row's verdict is in the table and the journal; its cells follow.
    void Recorded(const RecordedResult &result);
    // The office took a save.
    void Saved(const SavedCopy &copy);
    // A board's work began; it ended with its result (saved: pass, fail, incomplete; abandoned).
    void BoardStarted(const Board &board);
    void BoardFinished(const Board &board);
    // The value was not recorded, and nothing of it is anywhere: its row no longer holds its
    // location (or no workbook is open), or the value is not one the row takes (a text that is
    // no number, a unit that cannot be converted into the row's); reason says which, for the
    // operator.
    void Refused(const Measurement &measurement, const QString &reason);
    // Something the operator should know (the journal's faults); never stops the work.
    void Problem(const QString &message);
    // The office had died and was started again with the workbook and every value.
    void OfficeRestarted(const QString &message);
    // Cells could not be written behind (the office could not be started again): the table
    // keeps every value, the cells wait for the next try. Or the workbook refused them: they
    // never go in, and their values are only in the table and the journal.
    void CellsFailed(const QString &message);

private:
    // Opens the loaded workbook's session in the journal (none without a journal folder), with
    // the offers of the runs that died before, and tells Opened.
    void OpenSession();

    // The steps of one record, in order.
    bool Check(const Measurement &m, QString *reason) const;
    void Enter(const Measurement &m, const Judgement &judgement);
    void JournalEnter(const Measurement &m, const Judgement &judgement, qint64 at);
    void QueueCells(int row, bool secondary, bool look, const ComponentRow &before);
    // A write the workbook refused: its value listed, its row held as the workbook has it.
    void HoldRefused(const CellWrite &w);

    void RecordOne(const Measurement &m);
    // Hands the waiting cells to the writer; after a failure, first brings the office back.
    void SubmitCells();
    // What the writer did since it was last asked, taken in on this thread: true when it
    // failed, with the failure dealt with (an office started again; a refused write dropped).
    bool TakeWriterState(bool wait, QString *error);
    void CellsSettled();
    void RetryCells();
    // Waits for the writer without dealing with what it did (the link is to go anyway).
    void StopCells();

    // Keeps the row's picture with its verdict: encoded now (its hash goes into the journal with
    // the verdict), written behind.
    void KeepFrame(const Measurement &m, JournalEntry &entry);
    void FrameKept(qint64 id, const QString &sha256);
    // Frames on their way to their files: the row, the location and the journal entry they are of.
    struct PendingFrame {
        int row;
        QString location;
        QString session;
        int seq;
    };
    std::map<qint64, PendingFrame> m_pendingFrames;
    qint64 m_nextFrame = 0;
    QImage m_frameToKeep;
    void TakeImagesInto(const QString &savedPath);

    std::unique_ptr<FrameKeeper> m_frames;
    std::function<QImage()> m_frameSource;
    std::unique_ptr<QTemporaryDir> m_tempImages;
    QString m_savedImages;
    LinkFactory m_linkFactory;
    std::deque<Measurement> m_queue;
    bool m_recording = false;
    std::unique_ptr<CellWriter> m_writer;
    bool m_retryPosted = false;
    QString m_journalFolder;
    QString m_station;
    bool m_keepUnsent = false;
    ResultsReplication *m_replication = nullptr;
    BoardTracker *m_boards = nullptr;
    bool m_bRequireSerial = false;
    WorkbookIdentity m_workbook;
    // By data row: the row as the workbook holds it, where it refused the row's last values.
    std::map<int, ComponentRow> m_held;
    std::vector<ComponentRow> m_refused;
    std::vector<JournalOffer> m_offers;
};

template <typename F> auto InspectionRun::WithLiveLink(F &&call) -> decltype(call())
{
    if (m_link && m_link->IsAlive()) {
        try {
            return call();
        } catch (const SheetError &e) {
            if (!e.LinkDead() && m_link->IsAlive())
                throw;
        }
    }
    RestartLink();
    return call();
}
