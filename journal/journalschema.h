#pragma once

// The tables of the station's journal (SQLite) and of the factory results server (PostgreSQL).
// The journal is also the replication outbox: `synced` is 0 while a row waits for the server,
// 1 once the server has committed it, -1 when the server rejected it (`sync_error` says why).
// The server's column names are read by supervisors' queries: they do not change.

namespace JournalSchema {

inline constexpr int kVersion = 1;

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

// Sessions that ended before :cutoff and have no result waiting for the server (any, with :all):
// what the journal may forget. The waiting results are found through the index of pending rows,
// so a journal of millions of sent rows is not read row by row at every start.
inline constexpr const char *kPurgeableSessions =
    "SELECT id FROM session s WHERE state <> 'open' AND opened_at < :cutoff AND (:all OR s.id NOT IN"
    " (SELECT session_id FROM measurement WHERE synced = 0))";

}  // namespace JournalSchema
