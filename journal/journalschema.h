#pragma once

// The tables of the station's journal (SQLite) and of the factory results server (PostgreSQL).
// The journal is also the replication outbox: `synced` is 0 while a row waits for the server,
// 1 once the server has committed it, -1 when the server rejected it (`sync_error` says why).
// The server's column names are read by supervisors' queries: they do not change.

#include <cstddef>
#include <iterator>

namespace JournalSchema {

inline constexpr int kVersion = 3;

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

// The steps after version 1, in order: each runs, in the transaction that raises user_version,
// on a journal whose user_version is below its number.
struct Migration {
    int version;
    const char *const *statements;
    std::size_t count;
};
inline constexpr Migration kMigrations[] = {
    {3, kMigrationV3, std::size(kMigrationV3)},
};

}  // namespace JournalSchema
