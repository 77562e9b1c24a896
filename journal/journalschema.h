#pragma once

// The tables of the station's journal (SQLite) and of the factory results server (PostgreSQL).
// The journal is also the replication outbox: `synced` is 0 while a row waits for the server,
// 1 once the server has committed it, -1 when the server rejected it (`sync_error` says why).
// The server's column names are read by supervisors' queries: they do not change.
// A journal takes the steps below it has not taken yet, in order, in one transaction; a new
// journal takes kLocalTables and then every step. Each step taken is recorded (kStepTable), so a
// step numbered below the newest one a journal has (one that came with a later version) is still
// taken. A journal without the record took the steps up to its user_version, except that a step
// that names what it adds (one of those that may come after a later one) was taken when the
// journal has it.
// user_version is the newest step taken: a journal newer than kVersion is not written.

#include <cstddef>
#include <iterator>

namespace JournalSchema {

inline constexpr int kVersion = 12;

inline constexpr const char *kLocalTables[] = {
    "CREATE TABLE IF NOT EXISTS session (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE,"
    " station TEXT NOT NULL, workbook_path TEXT NOT NULL, workbook_size INTEGER NOT NULL,"
    " workbook_mtime INTEGER NOT NULL, workbook_sha256 TEXT NOT NULL, row_count INTEGER NOT NULL,"
    " opened_at INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'open')",
    "CREATE TABLE IF NOT EXISTS save (session_id INTEGER NOT NULL REFERENCES session(id),"
    " upto_seq INTEGER NOT NULL, path TEXT NOT NULL, sha256 TEXT NOT NULL, saved_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS measurement (id INTEGER PRIMARY KEY,"
    " session_id INTEGER NOT NULL REFERENCES session(id), seq INTEGER NOT NULL,"
    " sheet_row INTEGER NOT NULL, loc TEXT NOT NULL, act_value TEXT NOT NULL,"
    " act_unit TEXT NOT NULL, verdict TEXT NOT NULL, measured_at INTEGER NOT NULL,"
    " synced INTEGER NOT NULL DEFAULT 0, sync_error TEXT, UNIQUE (session_id, seq))",
    "CREATE INDEX IF NOT EXISTS measurement_pending ON measurement(id) WHERE synced = 0",
};

// The steps a journal has taken, one row each.
inline constexpr const char *kStepTable = "CREATE TABLE IF NOT EXISTS journal_step (version INTEGER PRIMARY KEY)";

// Version 2: the row as it was judged, for the statistics read from the server. value_num is the
// judged number in the row's unit (NULL for a row without a unit and for an explicit NG); the
// texts are the row's own cells; source is how the value came ("typed", "meter", "restored").
// Rows written before keep NULL.
inline constexpr const char *kMigrationV2[] = {
    "ALTER TABLE measurement ADD COLUMN value_num REAL",
    "ALTER TABLE measurement ADD COLUMN std_value TEXT",
    "ALTER TABLE measurement ADD COLUMN min_value TEXT",
    "ALTER TABLE measurement ADD COLUMN max_value TEXT",
    "ALTER TABLE measurement ADD COLUMN unit TEXT",
    "ALTER TABLE measurement ADD COLUMN source TEXT",
};

// Boards: one row per board measured with a session's workbook (serial, attempt, operator, times,
// sign-off), `synced` as for measurements and `revision` raised by every change, so that a
// change made while the row was on its way is sent again. Each measurement names its board.
inline constexpr const char *kMigrationV3[] = {
    "CREATE TABLE IF NOT EXISTS board (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE,"
    " session_id INTEGER REFERENCES session(id), station TEXT NOT NULL, serial TEXT NOT NULL,"
    " attempt INTEGER NOT NULL, workbook_sha256 TEXT NOT NULL, operator TEXT NOT NULL,"
    " started INTEGER NOT NULL, finished INTEGER, signed_by TEXT, decision TEXT, comment TEXT,"
    " done INTEGER NOT NULL DEFAULT 0, revision INTEGER NOT NULL DEFAULT 1, synced INTEGER NOT NULL DEFAULT 0,"
    " sync_error TEXT)",
    "CREATE INDEX IF NOT EXISTS board_by_serial ON board(station, serial)",
    "CREATE INDEX IF NOT EXISTS board_pending ON board(id) WHERE synced = 0",
    "ALTER TABLE measurement ADD COLUMN board_serial TEXT",
    "ALTER TABLE measurement ADD COLUMN attempt INTEGER",
    "ALTER TABLE measurement ADD COLUMN operator TEXT",
    "ALTER TABLE measurement ADD COLUMN board_uuid TEXT",
};

// Sessions that ended before :cutoff and have no result or board waiting for the server (any, with :all):
// what the journal may forget. The waiting results are found through the index of pending rows,
// so a journal of millions of sent rows is not read row by row at every start.
inline constexpr const char *kPurgeableSessions =
    "SELECT id FROM session s WHERE state <> 'open' AND opened_at < :cutoff AND (:all OR (s.id NOT IN"
    " (SELECT session_id FROM measurement WHERE synced = 0) AND s.id NOT IN"
    " (SELECT session_id FROM board WHERE synced = 0 AND session_id IS NOT NULL)))";

// Step 4: the conditions each result was measured under and its secondary value; the open/short
// corrections of the meter, by frequency. Rows of older versions keep NULL.
inline constexpr const char *kMigrationV4[] = {
    "ALTER TABLE measurement ADD COLUMN function TEXT",
    "ALTER TABLE measurement ADD COLUMN frequency REAL",
    "ALTER TABLE measurement ADD COLUMN level REAL",
    "ALTER TABLE measurement ADD COLUMN bias REAL",
    "ALTER TABLE measurement ADD COLUMN secondary TEXT",
    "ALTER TABLE measurement ADD COLUMN secondary_name TEXT",
    "ALTER TABLE measurement ADD COLUMN note TEXT",
    ("CREATE TABLE IF NOT EXISTS correction (id INTEGER PRIMARY KEY, station TEXT NOT NULL,"
     " frequency REAL NOT NULL, done_at INTEGER NOT NULL)"),
};

// The outbox of the CFX messages: each message as it is sent, until the broker has accepted
// it (sent = 1) or rejected it (sent = -1, send_error says why); 0 while it waits. The body
// (megabytes for a large board) is a row of its own: marking a message sent rewrites only the
// small row.
inline constexpr const char *kMigrationV5[] = {
    "CREATE TABLE IF NOT EXISTS cfx_message (id INTEGER PRIMARY KEY, unique_id TEXT NOT NULL UNIQUE,"
    " message_name TEXT NOT NULL, created_at INTEGER NOT NULL,"
    " sent INTEGER NOT NULL DEFAULT 0, sent_at INTEGER, send_error TEXT)",
    ("CREATE TABLE IF NOT EXISTS cfx_message_body (message_id INTEGER PRIMARY KEY"
     " REFERENCES cfx_message(id) ON DELETE CASCADE, body BLOB NOT NULL)"),
    "CREATE INDEX IF NOT EXISTS cfx_message_pending ON cfx_message(id) WHERE sent = 0",
};

// Step 6: a board's result (pass, fail, incomplete, abandoned) and how many of its components
// were measured of how many. Boards of older versions keep NULL.
inline constexpr const char *kMigrationV6[] = {
    "ALTER TABLE board ADD COLUMN result TEXT",
    "ALTER TABLE board ADD COLUMN measured INTEGER",
    "ALTER TABLE board ADD COLUMN total INTEGER",
};

// Step 7: every measurement's own identity, made when it is journaled: the results server knows
// a measurement it has by it, never by one that merely looks alike (two copies of a workbook
// measured under one station name give rows of the same row and millisecond). Rows of older
// versions keep NULL here; they are known by the identity their session and seq give them
// (LegacyMeasurementUuid), on the server as well.
inline constexpr const char *kMigrationV7[] = {
    "ALTER TABLE measurement ADD COLUMN uuid TEXT",
};

// The name space of the identities of measurements journaled before they had one of their own:
// a version 3 UUID of "<session uuid>/<seq>" in it. The results server derives the same.
#define KETRIN_LEGACY_MEASUREMENT_NAMESPACE "5a0f7d6e-2b1c-4e8a-9c3d-6b7e8f901a2b"

// Step 8: gage studies, each with the order the station drew, and every value measured in them;
// `synced` as for measurements.
inline constexpr const char *kMigrationV8[] = {
    "CREATE TABLE IF NOT EXISTS gage_study (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, station TEXT NOT NULL,"
    " name TEXT NOT NULL, workbook_sha256 TEXT, sheet_row INTEGER, loc TEXT, unit TEXT, lsl REAL, usl REAL,"
    " parts INTEGER NOT NULL, operators INTEGER NOT NULL, trials INTEGER NOT NULL, started INTEGER NOT NULL,"
    " run_order TEXT NOT NULL, synced INTEGER NOT NULL DEFAULT 0, sync_error TEXT)",
    "CREATE TABLE IF NOT EXISTS gage_value (id INTEGER PRIMARY KEY, study_uuid TEXT NOT NULL, part INTEGER NOT NULL,"
    " operator TEXT NOT NULL, trial INTEGER NOT NULL, value_num REAL NOT NULL, measured_at INTEGER NOT NULL,"
    " synced INTEGER NOT NULL DEFAULT 0, sync_error TEXT, UNIQUE (study_uuid, part, operator, trial))",
    "CREATE INDEX IF NOT EXISTS gage_study_pending ON gage_study(id) WHERE synced = 0",
    "CREATE INDEX IF NOT EXISTS gage_value_pending ON gage_value(id) WHERE synced = 0",
};

// Step 9: what a board's first article inspection is of (part number, name and revision, the
// drawing's number and revision, the BOM's revision, the customer, the lot or work order, full or
// partial and why), the meter it is measured with (its model as set) and the corrections in force
// at its start; a board's signatures (a JSON array: role, account, decision, comment, at) and
// the time of its first, from which the board is locked: a result of it measured from then on is refused,
// its results are not changed, and its own row changes only by more signatures (and by what the
// journal keeps of its sending). A result or count filled in once stays.
inline constexpr const char *kMigrationV9[] = {
    "ALTER TABLE board ADD COLUMN part_number TEXT",
    "ALTER TABLE board ADD COLUMN part_name TEXT",
    "ALTER TABLE board ADD COLUMN part_revision TEXT",
    "ALTER TABLE board ADD COLUMN drawing_number TEXT",
    "ALTER TABLE board ADD COLUMN drawing_revision TEXT",
    "ALTER TABLE board ADD COLUMN bom_revision TEXT",
    "ALTER TABLE board ADD COLUMN customer TEXT",
    "ALTER TABLE board ADD COLUMN lot TEXT",
    "ALTER TABLE board ADD COLUMN fai_kind TEXT",
    "ALTER TABLE board ADD COLUMN fai_reason TEXT",
    "ALTER TABLE board ADD COLUMN instrument TEXT",
    "ALTER TABLE board ADD COLUMN corrections TEXT",
    "ALTER TABLE board ADD COLUMN signatures TEXT",
    "ALTER TABLE board ADD COLUMN signed_at INTEGER",
    "CREATE TRIGGER IF NOT EXISTS measurement_of_signed_board BEFORE INSERT ON measurement"
    " WHEN NEW.board_uuid IS NOT NULL"
    " AND NEW.measured_at >= (SELECT signed_at FROM board WHERE uuid = NEW.board_uuid)"
    " BEGIN SELECT RAISE(ABORT, 'the board is signed: its results cannot change'); END",
    "CREATE TRIGGER IF NOT EXISTS measurement_of_signed_board_kept BEFORE UPDATE OF session_id, seq, sheet_row, loc,"
    " act_value, act_unit, verdict, measured_at, value_num, std_value, min_value, max_value, unit, source,"
    " board_serial, attempt, operator, board_uuid, function, frequency, level, bias, secondary, secondary_name, note,"
    " uuid ON measurement"
    " WHEN (SELECT signed_at FROM board WHERE uuid = OLD.board_uuid) IS NOT NULL"
    " BEGIN SELECT RAISE(ABORT, 'the board is signed: its results cannot change'); END",
    "CREATE TRIGGER IF NOT EXISTS signed_board_kept BEFORE UPDATE ON board"
    " WHEN OLD.signed_at IS NOT NULL AND (NEW.uuid IS NOT OLD.uuid OR NEW.session_id IS NOT OLD.session_id"
    " OR NEW.station IS NOT OLD.station OR NEW.serial IS NOT OLD.serial OR NEW.attempt IS NOT OLD.attempt"
    " OR NEW.workbook_sha256 IS NOT OLD.workbook_sha256 OR NEW.operator IS NOT OLD.operator"
    " OR NEW.started IS NOT OLD.started OR NEW.finished IS NOT OLD.finished OR NEW.signed_at IS NOT OLD.signed_at"
    " OR NEW.part_number IS NOT OLD.part_number"
    " OR NEW.part_name IS NOT OLD.part_name"
    " OR NEW.part_revision IS NOT OLD.part_revision"
    " OR NEW.drawing_number IS NOT OLD.drawing_number"
    " OR NEW.drawing_revision IS NOT OLD.drawing_revision"
    " OR NEW.bom_revision IS NOT OLD.bom_revision"
    " OR NEW.customer IS NOT OLD.customer"
    " OR NEW.lot IS NOT OLD.lot"
    " OR NEW.fai_kind IS NOT OLD.fai_kind"
    " OR NEW.fai_reason IS NOT OLD.fai_reason"
    " OR NEW.instrument IS NOT OLD.instrument OR NEW.corrections IS NOT OLD.corrections"
    " OR (OLD.result IS NOT NULL AND NEW.result IS NOT OLD.result)"
    " OR (OLD.measured IS NOT NULL AND NEW.measured IS NOT OLD.measured)"
    " OR (OLD.total IS NOT NULL AND NEW.total IS NOT OLD.total)"
    " OR NEW.signatures IS NULL OR json_array_length(NEW.signatures) < json_array_length(OLD.signatures)"
    " OR substr(NEW.signatures, 1, length(OLD.signatures) - 1) IS NOT substr(OLD.signatures, 1, length(OLD.signatures) - 1))"
    " BEGIN SELECT RAISE(ABORT, 'the board is signed: only another signature may be added'); END",
};

// Step 10: what the MES said of a board's serial when the board started without its answer:
// outcome "silent-allowed" (no answer in time, or not supported, and the settings allow the board),
// message why it counts as silent.
inline constexpr const char *kMigrationV10[] = {
    "CREATE TABLE IF NOT EXISTS board_validation (id INTEGER PRIMARY KEY, station TEXT NOT NULL,"
    " serial TEXT NOT NULL, asked_at INTEGER NOT NULL, outcome TEXT NOT NULL, message TEXT)",
};

// Step 11: where on the board each measured part stands, the row's X and Y as numbers (in the
// workbook's own units), so that a board's map can be drawn away from the station; NULL when the
// row gives none.
inline constexpr const char *kMigrationV11[] = {
    "ALTER TABLE measurement ADD COLUMN x REAL",
    "ALTER TABLE measurement ADD COLUMN y REAL",
};

// Step 12: what a row was checked for ("value", "polarity", "value+polarity" ...), why the
// operator judged a visual check NG, and the camera's picture kept with the verdict: its file's
// name in the saved workbook's picture folder and the SHA-256 of its bytes. Rows of older
// versions, and rows without a picture, keep NULL.
inline constexpr const char *kMigrationV12[] = {
    "ALTER TABLE measurement ADD COLUMN check_kind TEXT",
    "ALTER TABLE measurement ADD COLUMN reason TEXT",
    "ALTER TABLE measurement ADD COLUMN image_sha256 TEXT",
    "ALTER TABLE measurement ADD COLUMN image_name TEXT",
};

// A step, and for one that may come after a later one what shows it taken in a journal without
// the record of steps: a column of a table it adds.
struct Migration {
    int version;
    const char *const *statements;
    int count;
    const char *table = nullptr;
    const char *column = nullptr;
};

template <size_t N>
constexpr Migration Step(int version, const char *const (&statements)[N], const char *table = nullptr,
                         const char *column = nullptr)
{
    return {version, statements, static_cast<int>(N), table, column};
}

// In version order.
inline constexpr Migration kMigrations[] = {
    Step(2, kMigrationV2),
    Step(3, kMigrationV3),
    Step(4, kMigrationV4),
    Step(5, kMigrationV5),
    Step(6, kMigrationV6),
    Step(7, kMigrationV7, "measurement", "uuid"),
    Step(8, kMigrationV8, "gage_study", "uuid"),
    Step(9, kMigrationV9, "board", "signatures"),
    Step(10, kMigrationV10, "board_validation", "serial"),
    Step(11, kMigrationV11, "measurement", "x"),
    Step(12, kMigrationV12, "measurement", "check_kind"),
};

}  // namespace JournalSchema
