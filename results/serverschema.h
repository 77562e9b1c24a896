#pragma once

// The factory results server's tables (PostgreSQL). Supervisors' queries read these names:
// they do not change. A row's natural key does not depend on any station's local ids, so a
// resend, a journal begun again or a recovered measurement journaled again never duplicates.
// The first station that finds them missing creates them; afterwards a station needs only
// INSERT and SELECT.

#include <iterator>

namespace ServerSchema {

inline constexpr int kVersion = 5;

// Held while the schema is checked and created, so that stations starting together do not
// race on the catalog.
inline constexpr long long kSchemaLockKey = 0x4b657472696e0001LL;

inline constexpr const char *kMeasurementTable =
    "CREATE TABLE IF NOT EXISTS measurement (station text NOT NULL, workbook_sha256 text NOT NULL,"
    " sheet_row integer NOT NULL, measured_at timestamptz NOT NULL, workbook_name text NOT NULL,"
    " loc text NOT NULL, act_value text NOT NULL, act_unit text NOT NULL, verdict text NOT NULL,"
    " session_uuid uuid NOT NULL, seq integer NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (station, workbook_sha256, sheet_row, measured_at))";

inline constexpr const char *kVersionTable =
    "CREATE TABLE IF NOT EXISTS ketrin_schema (version integer PRIMARY KEY,"
    " applied_at timestamptz NOT NULL DEFAULT now())";

// The latest verdict of every row of every board. A board is one session: the component list
// opened once on a station and measured (the same list is opened again for the next board).
inline constexpr const char *kLatestView =
    "CREATE OR REPLACE VIEW measurement_latest AS"
    " SELECT DISTINCT ON (session_uuid, sheet_row) session_uuid, station, workbook_sha256, workbook_name,"
    " sheet_row, loc, act_value, act_unit, verdict, measured_at"
    " FROM measurement ORDER BY session_uuid, sheet_row, measured_at DESC";

// Step 3: the row as judged (value_num in the row's unit, the row's texts, the value's source),
// the indexes the supervisor's pages read by, and a notice on the channel kNotifyChannel after
// every statement that inserts measurements (delivered when its transaction commits).
inline constexpr const char *kNotifyChannel = "ketrin_measurement";
inline constexpr const char *kStepV3[] = {
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS value_num double precision,"
    " ADD COLUMN IF NOT EXISTS std_value text, ADD COLUMN IF NOT EXISTS min_value text,"
    " ADD COLUMN IF NOT EXISTS max_value text, ADD COLUMN IF NOT EXISTS unit text,"
    " ADD COLUMN IF NOT EXISTS source text",
    // A component across the boards of one workbook; each board's latest value first.
    "CREATE INDEX IF NOT EXISTS measurement_workbook_row"
    " ON measurement (workbook_sha256, sheet_row, session_uuid, measured_at DESC)",
    // One board's rows, its latest value of each first.
    "CREATE INDEX IF NOT EXISTS measurement_session_row ON measurement (session_uuid, sheet_row, measured_at DESC)",
    // A station's latest result, and what it sent lately.
    "CREATE INDEX IF NOT EXISTS measurement_station_time ON measurement (station, measured_at DESC)",
    "CREATE INDEX IF NOT EXISTS measurement_station_received ON measurement (station, received_at DESC)",
    "CREATE INDEX IF NOT EXISTS measurement_time ON measurement (measured_at)",
    "CREATE OR REPLACE FUNCTION ketrin_measurement_notify() RETURNS trigger LANGUAGE plpgsql AS"
    " $$BEGIN PERFORM pg_notify('ketrin_measurement', ''); RETURN NULL; END$$",
    "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'measurement_notify'"
    " AND tgrelid = 'measurement'::regclass) THEN CREATE TRIGGER measurement_notify AFTER INSERT ON measurement"
    " FOR EACH STATEMENT EXECUTE FUNCTION ketrin_measurement_notify(); END IF; END$$",
    "CREATE OR REPLACE VIEW measurement_latest AS"
    " SELECT DISTINCT ON (session_uuid, sheet_row) session_uuid, station, workbook_sha256, workbook_name,"
    " sheet_row, loc, act_value, act_unit, verdict, measured_at, value_num, std_value, min_value, max_value,"
    " unit, source"
    " FROM measurement ORDER BY session_uuid, sheet_row, measured_at DESC",
};

// Boards: one row per board a station measured (its serial, which time this serial was measured
// there, the operator, when, the sign-off), and the board of each measurement. Rows sent before
// this step keep NULL in the new columns.
inline constexpr const char *kStepV4[] = {
    "CREATE TABLE IF NOT EXISTS board (station text NOT NULL, serial text NOT NULL, attempt integer NOT NULL,"
    " workbook_sha256 text NOT NULL, operator text NOT NULL, started timestamptz NOT NULL,"
    " finished timestamptz, signed_by text, decision text CHECK (decision IN ('Accepted', 'Rejected')),"
    " comment text, received_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (station, serial, attempt, started))",
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS board_serial text",
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS attempt integer",
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS operator text",
    "CREATE INDEX IF NOT EXISTS measurement_board ON measurement (station, board_serial, attempt)",
    // One list opened once now measures several boards: the latest verdict is per board. The columns
    // of the view before stay in their places (a view may only grow at its end).
    "CREATE OR REPLACE VIEW measurement_latest AS"
    " SELECT DISTINCT ON (session_uuid, board_serial, attempt, sheet_row) session_uuid, station, workbook_sha256,"
    " workbook_name, sheet_row, loc, act_value, act_unit, verdict, measured_at, value_num, std_value, min_value,"
    " max_value, unit, source, board_serial, attempt, operator"
    " FROM measurement ORDER BY session_uuid, board_serial, attempt, sheet_row, measured_at DESC",
};

// Step 5: the conditions each result was measured under and its secondary value. Rows sent
// before keep NULL.
inline constexpr const char *kMigrationV5[] = {
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS function text,"
    " ADD COLUMN IF NOT EXISTS frequency double precision, ADD COLUMN IF NOT EXISTS level double precision,"
    " ADD COLUMN IF NOT EXISTS bias double precision, ADD COLUMN IF NOT EXISTS secondary text,"
    " ADD COLUMN IF NOT EXISTS secondary_name text, ADD COLUMN IF NOT EXISTS note text",
};

// The steps after version 1, in order: each runs, under the schema lock, on a server whose
// ketrin_schema holds no version as high as its own, and then records it there.
struct Migration {
    int version;
    const char *const *first;
    const char *const *last;
};
inline constexpr Migration kMigrations[] = {
    {3, std::begin(kStepV3), std::end(kStepV3)},
    {4, std::begin(kStepV4), std::end(kStepV4)},
    {5, std::begin(kMigrationV5), std::end(kMigrationV5)},
};

// One statement per batch: a column's values as one array each. Times travel as UTC
// milliseconds and are turned into timestamps exactly (integer arithmetic, no float).


inline constexpr const char *kInsertBatch =
    "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
    " act_value, act_unit, verdict, session_uuid, seq, function, frequency, level, bias, secondary,"
    " secondary_name, note, value_num, std_value, min_value, max_value, unit, source, board_serial, attempt,"
    " operator)"
    " SELECT u.station, u.sha, u.sheet_row, timestamptz 'epoch' + u.ms * interval '1 millisecond', u.name,"
    " u.loc, u.act_value, u.act_unit, u.verdict, u.session_uuid::uuid, u.seq, u.function, u.frequency, u.level,"
    " u.bias, u.secondary, u.secondary_name, u.note, u.value_num, u.std_value, u.min_value, u.max_value, u.unit,"
    " u.source, u.board_serial, u.attempt, u.operator"
    " FROM unnest(?::text[], ?::text[], ?::integer[], ?::bigint[], ?::text[], ?::text[], ?::text[], ?::text[],"
    " ?::text[], ?::text[], ?::integer[], ?::text[], ?::float8[], ?::float8[], ?::float8[], ?::text[], ?::text[],"
    " ?::text[], ?::float8[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::integer[],"
    " ?::text[])"
    " AS u(station, sha, sheet_row, ms, name, loc, act_value, act_unit, verdict, session_uuid, seq, function,"
    " frequency, level, bias, secondary, secondary_name, note, value_num, std_value, min_value, max_value, unit,"
    " source, board_serial, attempt, operator)"
    " ON CONFLICT DO NOTHING";

// A board as it stands now: its first send makes it, later ones (saved again, signed off) bring
// it up to date.
inline constexpr const char *kUpsertBoard =
    "INSERT INTO board (station, serial, attempt, workbook_sha256, operator, started, finished, signed_by,"
    " decision, comment) VALUES (?, ?, ?, ?, ?, timestamptz 'epoch' + ?::bigint * interval '1 millisecond',"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond', ?, ?, ?)"
    " ON CONFLICT (station, serial, attempt, started) DO UPDATE SET operator = excluded.operator,"
    " finished = excluded.finished, signed_by = excluded.signed_by, decision = excluded.decision,"
    " comment = excluded.comment";

}  // namespace ServerSchema
