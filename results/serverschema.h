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
inline constexpr int kVersion = 5;

// The group roles the rights are given to.
inline constexpr const char *kStationRole = "ketrin_station";
inline constexpr const char *kReaderRole = "ketrin_reader";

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
    " secondary_name, note)"
    " SELECT u.station, u.sha, u.sheet_row, timestamptz 'epoch' + u.ms * interval '1 millisecond', u.name,"
    " u.loc, u.act_value, u.act_unit, u.verdict, u.session_uuid::uuid, u.seq, u.function, u.frequency, u.level,"
    " u.bias, u.secondary, u.secondary_name, u.note"
    " FROM unnest(?::text[], ?::text[], ?::integer[], ?::bigint[], ?::text[], ?::text[], ?::text[], ?::text[],"
    " ?::text[], ?::text[], ?::integer[], ?::text[], ?::float8[], ?::float8[], ?::float8[], ?::text[], ?::text[],"
    " ?::text[])"
    " AS u(station, sha, sheet_row, ms, name, loc, act_value, act_unit, verdict, session_uuid, seq, function,"
    " frequency, level, bias, secondary, secondary_name, note)"
    " ON CONFLICT DO NOTHING";

}  // namespace ServerSchema
