#pragma once

// The tables of the station's journal (SQLite) and of the factory results server (PostgreSQL).
// The journal is also the replication outbox: `synced` is 0 while a row waits for the server,
// 1 once the server has committed it, -1 when the server rejected it (`sync_error` says why).
// The server's column names are read by supervisors' queries: they do not change.
// A journal older than kVersion takes the steps after its own version, in order, in one
// transaction; a new journal takes kLocalTables and then every step.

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

// Step 10: what the MES said of a board's serial when the board started without its answer:
// outcome "silent-allowed" (no answer in time, or not supported, and the settings allow the board),
// message why it counts as silent.
inline constexpr const char *kMigrationV10[] = {
    "CREATE TABLE IF NOT EXISTS board_validation (id INTEGER PRIMARY KEY, station TEXT NOT NULL,"
    " serial TEXT NOT NULL, asked_at INTEGER NOT NULL, outcome TEXT NOT NULL, message TEXT)",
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

struct Migration {
    int version;
    const char *const *statements;
    int count;
};

template <size_t N>
constexpr Migration Step(int version, const char *const (&statements)[N])
{
    return {version, statements, static_cast<int>(N)};
}

// In version order.
inline constexpr Migration kMigrations[] = {
    Step(2, kMigrationV2),
    Step(3, kMigrationV3),
    Step(4, kMigrationV4),
    Step(5, kMigrationV5),
    Step(6, kMigrationV6),
    Step(7, kMigrationV7),
    Step(10, kMigrationV10),
    Step(12, kMigrationV12),
};

}  // namespace JournalSchema
