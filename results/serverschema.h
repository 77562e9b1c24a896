#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QSqlDatabase;

// The factory results server's tables (PostgreSQL). Supervisors' queries read these names:
// they do not change. A row's natural key does not depend on any station's local ids, so a
// resend, a journal begun again or a recovered measurement journaled again never duplicates.
// The tables belong to an owner role: the database's administrator makes them once with
// ketrin-schema (Apply), which runs the steps below that the database does not have yet, in
// order, and records each in ketrin_schema. Stations never create or change anything: they
// log in as members of ketrin_station, which may only INSERT rows under its own login name
// and SELECT its own rows; ketrin_reader may read every row.

#include <iterator>

namespace ServerSchema {

// The version a station needs; the last step below.
inline constexpr int kVersion = 6;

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

// Step 1: the tables and the view.
inline constexpr const char *kSchemaV1[] = {kMeasurementTable, kVersionTable, kLatestView};

// Step 2: the owner role running it owns every object; stations may only add rows under their
// own login name (a policy of row-level security) and read their own rows; readers read all.
// Received times are the server's own: no station writes them.
inline constexpr const char *kMigrationV2[] = {
    kLatestView, // a server made before the view has it now
    "DO $$ BEGIN"
    " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ketrin_station') THEN CREATE ROLE ketrin_station NOLOGIN; END IF;"
    " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ketrin_reader') THEN CREATE ROLE ketrin_reader NOLOGIN; END IF;"
    " END $$",
    "ALTER TABLE measurement OWNER TO CURRENT_USER",
    "ALTER TABLE ketrin_schema OWNER TO CURRENT_USER",
    "ALTER VIEW measurement_latest OWNER TO CURRENT_USER",
    "REVOKE ALL ON measurement, ketrin_schema, measurement_latest FROM PUBLIC, ketrin_station, ketrin_reader",
    "GRANT SELECT ON measurement, ketrin_schema TO ketrin_station",
    "GRANT INSERT (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc, act_value, act_unit, verdict,"
    " session_uuid, seq) ON measurement TO ketrin_station",
    "GRANT SELECT ON measurement, ketrin_schema, measurement_latest TO ketrin_reader",
    "ALTER TABLE measurement ENABLE ROW LEVEL SECURITY",
    "DROP POLICY IF EXISTS station_adds_own ON measurement",
    "CREATE POLICY station_adds_own ON measurement FOR INSERT TO ketrin_station WITH CHECK (station = current_user)",
    "DROP POLICY IF EXISTS station_reads_own ON measurement",
    "CREATE POLICY station_reads_own ON measurement FOR SELECT TO ketrin_station USING (station = current_user)",
    "DROP POLICY IF EXISTS reader_reads_all ON measurement",
    "CREATE POLICY reader_reads_all ON measurement FOR SELECT TO ketrin_reader USING (true)",
};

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
    // stations add them too (step 2 names the columns a station may write)
    "GRANT INSERT (value_num, std_value, min_value, max_value, unit, source) ON measurement TO ketrin_station",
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
    "GRANT INSERT (board_serial, attempt, operator) ON measurement TO ketrin_station",
    // A station adds and brings up to date its own boards only; readers read every board.
    "REVOKE ALL ON board FROM PUBLIC",
    "GRANT SELECT, INSERT, UPDATE ON board TO ketrin_station",
    "GRANT SELECT ON board TO ketrin_reader",
    "ALTER TABLE board ENABLE ROW LEVEL SECURITY",
    "DROP POLICY IF EXISTS station_adds_own ON board",
    "CREATE POLICY station_adds_own ON board FOR INSERT TO ketrin_station WITH CHECK (station = current_user)",
    "DROP POLICY IF EXISTS station_reads_own ON board",
    "CREATE POLICY station_reads_own ON board FOR SELECT TO ketrin_station USING (station = current_user)",
    "DROP POLICY IF EXISTS station_updates_own ON board",
    "CREATE POLICY station_updates_own ON board FOR UPDATE TO ketrin_station USING (station = current_user)"
    " WITH CHECK (station = current_user)",
    "DROP POLICY IF EXISTS reader_reads_all ON board",
    "CREATE POLICY reader_reads_all ON board FOR SELECT TO ketrin_reader USING (true)",
};

// Step 5: the conditions each result was measured under and its secondary value. Rows sent
// before keep NULL.
inline constexpr const char *kMigrationV5[] = {
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS function text,"
    " ADD COLUMN IF NOT EXISTS frequency double precision, ADD COLUMN IF NOT EXISTS level double precision,"
    " ADD COLUMN IF NOT EXISTS bias double precision, ADD COLUMN IF NOT EXISTS secondary text,"
    " ADD COLUMN IF NOT EXISTS secondary_name text, ADD COLUMN IF NOT EXISTS note text",
    // stations add them too (step 2 names the columns a station may write)
    "GRANT INSERT (function, frequency, level, bias, secondary, secondary_name, note) ON measurement TO ketrin_station",
};

// Step 6: a board's result and how many of its components were measured of how many. Boards sent
// before keep NULL. Stations write them through their grant on the whole board row.
inline constexpr const char *kMigrationV6[] = {
    "ALTER TABLE board ADD COLUMN IF NOT EXISTS result text"
    " CHECK (result IN ('pass', 'fail', 'incomplete', 'abandoned')),"
    " ADD COLUMN IF NOT EXISTS measured integer, ADD COLUMN IF NOT EXISTS total integer",
};

// The steps in order: each its version and its statements. ketrin_schema records each step
// applied; Apply runs those a database lacks.
struct Step {
    int version;
    std::vector<const char *> statements;
};
std::vector<Step> Steps();

// Brings the database to kVersion, as the role db is logged in as (which then owns the
// tables): only the steps it lacks, all in one transaction. False with error set when not.
bool Apply(QSqlDatabase &db, QString *error);
// Makes a station's login role (no password: the administrator sets one) a member of
// ketrin_station; a role that exists only joins it.
bool AddStation(QSqlDatabase &db, const QString &login, QString *error);
// The version the database's tables are at: 0 when it has none, -1 when it cannot be read
// (error set).
int InstalledVersion(QSqlDatabase &db, QString *error);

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
    " decision, comment, result, measured, total) VALUES (?, ?, ?, ?, ?,"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond',"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond', ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (station, serial, attempt, started) DO UPDATE SET operator = excluded.operator,"
    " finished = excluded.finished, signed_by = excluded.signed_by, decision = excluded.decision,"
    " comment = excluded.comment, result = excluded.result, measured = excluded.measured,"
    " total = excluded.total";

}  // namespace ServerSchema
