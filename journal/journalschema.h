#pragma once

// The tables of the station's journal (SQLite) and of the factory results server (PostgreSQL).
// The journal is also the replication outbox: `synced` is 0 while a row waits for the server,
// 1 once the server has committed it, -1 when the server rejected it (`sync_error` says why).
// The server's column names are read by supervisors' queries: they do not change.

#include <iterator>

namespace JournalSchema {

inline constexpr int kVersion = 4;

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
    "CREATE TABLE IF NOT EXISTS correction (id INTEGER PRIMARY KEY, station TEXT NOT NULL,"
    " frequency REAL NOT NULL, done_at INTEGER NOT NULL)",
};

// The steps after version 1, in order: each runs on a journal whose user_version is below its
// own, within the one transaction that raises user_version to kVersion.
struct Migration {
    int version;
    const char *const *first;
    const char *const *last;
};
inline constexpr Migration kMigrations[] = {
    {4, std::begin(kMigrationV4), std::end(kMigrationV4)},
};

}  // namespace JournalSchema
