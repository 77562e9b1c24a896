#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QSqlDatabase;

// The factory results server's tables (PostgreSQL). Supervisors' queries read these names:
// they do not change. A measurement's key is its own identity, made when the station journals
// it, so a resend or a recovered measurement journaled again never duplicates and two that
// merely look alike are both kept.
// The tables belong to an owner role: the database's administrator makes them once with
// ketrin-schema (Apply), which runs the steps below that the database does not have yet, in
// order, and records each in ketrin_schema. Stations never create or change anything: they
// log in as members of ketrin_station, which may only INSERT rows under its own login name
// (the session's, whatever role it has set) and SELECT its own rows; ketrin_reader may read
// every row.

#include <iterator>

#include "journal/journalschema.h"

namespace ServerSchema {

// The version a station needs; the last step below.
inline constexpr int kVersion = 12;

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
    ("CREATE POLICY station_updates_own ON board FOR UPDATE TO ketrin_station USING (station = current_user)"
     " WITH CHECK (station = current_user)"),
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

// The identity of a measurement sent without one of its own (by a station of a version before,
// or journaled before): the version 3 UUID of "<session uuid>/<seq>" in the name space the
// journal uses for the same rows.
#define KETRIN_SQL_LEGACY_IDENTITY(session, seq)                                                            \
    "(SELECT (substr(h, 1, 12) || '3' || substr(h, 14, 3)"                                                    \
    " || substr('89ab', ((('x' || substr(h, 17, 1))::bit(4)::integer) & 3) + 1, 1) || substr(h, 18))::uuid"     \
    " FROM (SELECT md5(decode(replace('" KETRIN_LEGACY_MEASUREMENT_NAMESPACE "', '-', ''), 'hex')"              \
    " || convert_to(" session "::text || '/' || " seq "::text, 'UTF8')) AS h) AS identity)"

// No row names a group role (the group ketrin_station, or any role with members).
#define KETRIN_SQL_NOT_A_GROUP                                                                                   \
    "NOT EXISTS (SELECT FROM pg_catalog.pg_auth_members a JOIN pg_catalog.pg_roles r ON r.oid = a.roleid"         \
    " WHERE r.rolname = station)"

// Step 7: every measurement's own identity (measurement_uuid), made by the station when it is
// journaled, is the table's key: two rows that only look alike (one station name on two copies of
// a workbook, the same row in the same millisecond) are both kept; a row sent again is known by
// it. Rows already there get the identity their session and seq give them, as do rows of stations
// of the version before (which send none). And a row's station is the login that sends it
// (session_user: a station that takes the group's rights with SET ROLE is still itself), never a
// group role: the group names no row, and no station reads or brings up to date a row of it.
inline constexpr const char *kMigrationV7[] = {
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS measurement_uuid uuid",
    "UPDATE measurement SET measurement_uuid = " KETRIN_SQL_LEGACY_IDENTITY("session_uuid", "seq")
    " WHERE measurement_uuid IS NULL",
    "CREATE OR REPLACE FUNCTION ketrin_measurement_identity() RETURNS trigger LANGUAGE plpgsql AS"
    " $$BEGIN IF NEW.measurement_uuid IS NULL THEN NEW.measurement_uuid := "
    KETRIN_SQL_LEGACY_IDENTITY("NEW.session_uuid", "NEW.seq") "; END IF; RETURN NEW; END$$",
    "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'measurement_identity'"
    " AND tgrelid = 'measurement'::regclass) THEN CREATE TRIGGER measurement_identity BEFORE INSERT ON measurement"
    " FOR EACH ROW EXECUTE FUNCTION ketrin_measurement_identity(); END IF; END$$",
    "ALTER TABLE measurement ALTER COLUMN measurement_uuid SET NOT NULL",
    "CREATE UNIQUE INDEX IF NOT EXISTS measurement_uuid_key ON measurement (measurement_uuid)",
    // The key that dropped a second row of the same row and millisecond goes.
    "ALTER TABLE measurement DROP CONSTRAINT IF EXISTS measurement_pkey",
    "GRANT INSERT (measurement_uuid) ON measurement TO ketrin_station",
    "DROP POLICY IF EXISTS station_adds_own ON measurement",
    "CREATE POLICY station_adds_own ON measurement FOR INSERT TO ketrin_station"
    " WITH CHECK (station = session_user AND " KETRIN_SQL_NOT_A_GROUP ")",
    "DROP POLICY IF EXISTS station_reads_own ON measurement",
    "CREATE POLICY station_reads_own ON measurement FOR SELECT TO ketrin_station USING (station = session_user)",
    "DROP POLICY IF EXISTS station_adds_own ON board",
    "CREATE POLICY station_adds_own ON board FOR INSERT TO ketrin_station"
    " WITH CHECK (station = session_user AND " KETRIN_SQL_NOT_A_GROUP ")",
    "DROP POLICY IF EXISTS station_reads_own ON board",
    "CREATE POLICY station_reads_own ON board FOR SELECT TO ketrin_station USING (station = session_user)",
    "DROP POLICY IF EXISTS station_updates_own ON board",
    "CREATE POLICY station_updates_own ON board FOR UPDATE TO ketrin_station USING (station = session_user)"
    " WITH CHECK (station = session_user AND " KETRIN_SQL_NOT_A_GROUP ")",
};

// Step 8: a year of results. measurement is partitioned by the month of received_at (UTC), one
// partition per month and one (measurement_default) for what falls outside them: rows land in
// their month, old months can be detached or dropped whole, and a look at the newest rows reads
// the newest month only. Partitions are made ahead by ketrin_measurement_partitions (ketrin-schema
// --partitions-ahead N, from cron); a month made while rows of it wait in the default partition
// takes them over. The row-level security, the policies, the grants, the indexes, the triggers
// and the views are the parent's: a partition is granted to nobody (a grant on one would read
// every station's rows). A table whose rows are the key must include the partitioning column, so
// the identity is checked by the insert (NOT EXISTS, through an index on measurement_uuid in each
// partition), not by a unique index. A new server (an empty table) is partitioned by this step;
// one with rows keeps its table until its administrator converts it (ketrin-schema --partition),
// which copies the rows in one transaction while stations wait.
inline constexpr const char *kPartitionsFunction =
    "CREATE OR REPLACE FUNCTION ketrin_measurement_partitions(ahead integer, since timestamptz DEFAULT now())"
    " RETURNS integer LANGUAGE plpgsql SET TimeZone = 'UTC' AS $f$"
    " DECLARE m timestamptz; upto timestamptz; part text; made integer := 0;"
    " BEGIN"
    " IF (SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass) <> 'p' THEN RETURN 0; END IF;"
    " IF to_regclass('measurement_default') IS NULL THEN"
    "   CREATE TABLE measurement_default PARTITION OF measurement DEFAULT; END IF;"
    " m := date_trunc('month', least(since, now()));"
    " upto := date_trunc('month', now()) + make_interval(months => greatest(ahead, 0) + 1);"
    " WHILE m < upto LOOP"
    "   part := 'measurement_' || to_char(m, 'YYYY_MM');"
    "   IF to_regclass(part) IS NULL THEN"
    "     EXECUTE format('CREATE TABLE %I (LIKE measurement INCLUDING DEFAULTS INCLUDING CONSTRAINTS)', part);"
    "     EXECUTE format('WITH moved AS (DELETE FROM measurement_default WHERE received_at >= %L AND received_at < %L"
    " RETURNING *) INSERT INTO %I SELECT * FROM moved', m, m + interval '1 month', part);"
    "     EXECUTE format('ALTER TABLE measurement ATTACH PARTITION %I FOR VALUES FROM (%L) TO (%L)',"
    " part, m, m + interval '1 month');"
    "     made := made + 1;"
    "   END IF;"
    "   m := m + interval '1 month';"
    " END LOOP;"
    " RETURN made;"
    " END $f$";

// The conversion: what hangs on the table (its indexes, triggers, grants, row-level security and
// policies, the views over it) is read first, the rows go to the partitioned table made like it,
// the old one goes, and each is made again on the new one. False when it was partitioned already.
inline constexpr const char *kPartitionFunction =
    "CREATE OR REPLACE FUNCTION ketrin_partition_measurement(ahead integer DEFAULT 3, only_empty boolean DEFAULT false)"
    " RETURNS boolean"
    " LANGUAGE plpgsql AS $f$"
    " DECLARE t oid := 'measurement'::regclass; r record; since timestamptz; later text[] := '{}'; s text;"
    " BEGIN"
    " IF (SELECT relkind FROM pg_class WHERE oid = t) = 'p' THEN RETURN false; END IF;"
    " IF only_empty AND EXISTS (SELECT 1 FROM measurement) THEN RETURN false; END IF;"
    " LOCK TABLE measurement IN ACCESS EXCLUSIVE MODE;"
    // indexes, none unique: the identity is the insert's check
    " FOR r IN SELECT pg_get_indexdef(indexrelid) AS def FROM pg_index WHERE indrelid = t AND NOT indisprimary LOOP"
    "   later := later || regexp_replace(r.def, '^CREATE UNIQUE INDEX', 'CREATE INDEX'); END LOOP;"
    " FOR r IN SELECT pg_get_triggerdef(oid) AS def FROM pg_trigger WHERE tgrelid = t AND NOT tgisinternal LOOP"
    "   later := later || r.def; END LOOP;"
    " FOR r IN SELECT a.privilege_type AS p, CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(g.rolname) END AS who"
    "   FROM pg_class c, aclexplode(c.relacl) a LEFT JOIN pg_roles g ON g.oid = a.grantee"
    "   WHERE c.oid = t AND a.grantee <> c.relowner LOOP"
    "   later := later || format('GRANT %s ON measurement TO %s', r.p, r.who); END LOOP;"
    " FOR r IN SELECT x.attname AS col, a.privilege_type AS p,"
    "   CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(g.rolname) END AS who"
    "   FROM pg_attribute x, aclexplode(x.attacl) a LEFT JOIN pg_roles g ON g.oid = a.grantee"
    "   WHERE x.attrelid = t AND x.attnum > 0 AND NOT x.attisdropped AND x.attacl IS NOT NULL LOOP"
    "   later := later || format('GRANT %s (%I) ON measurement TO %s', r.p, r.col, r.who); END LOOP;"
    " IF (SELECT relrowsecurity FROM pg_class WHERE oid = t) THEN"
    "   later := later || 'ALTER TABLE measurement ENABLE ROW LEVEL SECURITY'::text; END IF;"
    " IF (SELECT relforcerowsecurity FROM pg_class WHERE oid = t) THEN"
    "   later := later || 'ALTER TABLE measurement FORCE ROW LEVEL SECURITY'::text; END IF;"
    " FOR r IN SELECT * FROM pg_policies WHERE schemaname = (SELECT nspname FROM pg_namespace n JOIN pg_class c"
    "   ON c.relnamespace = n.oid WHERE c.oid = t) AND tablename = 'measurement' LOOP"
    "   later := later || format('CREATE POLICY %I ON measurement AS %s FOR %s TO %s%s%s', r.policyname, r.permissive,"
    "     r.cmd, (SELECT string_agg(CASE WHEN x = 'public' THEN 'PUBLIC' ELSE quote_ident(x) END, ', ')"
    "     FROM unnest(r.roles) x), CASE WHEN r.qual IS NULL THEN '' ELSE ' USING (' || r.qual || ')' END,"
    "     CASE WHEN r.with_check IS NULL THEN '' ELSE ' WITH CHECK (' || r.with_check || ')' END); END LOOP;"
    // the views over it, with their grants (their owner is the owner of the tables, who runs this)
    " FOR r IN SELECT DISTINCT v.oid, v.relname, v.relacl, v.relowner FROM pg_depend d JOIN pg_rewrite w ON w.oid = d.objid"
    "   JOIN pg_class v ON v.oid = w.ev_class WHERE d.classid = 'pg_rewrite'::regclass AND d.refobjid = t AND v.oid <> t LOOP"
    "   later := later || format('CREATE VIEW %I AS %s', r.relname, pg_get_viewdef(r.oid));"
    "   FOR s IN SELECT format('GRANT %s ON %I TO %s', a.privilege_type, r.relname,"
    "     CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(g.rolname) END)"
    "     FROM aclexplode(r.relacl) a LEFT JOIN pg_roles g ON g.oid = a.grantee WHERE a.grantee <> r.relowner LOOP"
    "     later := later || s; END LOOP;"
    " END LOOP;"
    " ALTER TABLE measurement RENAME TO measurement_unpartitioned;"
    " CREATE TABLE measurement (LIKE measurement_unpartitioned INCLUDING DEFAULTS INCLUDING CONSTRAINTS"
    "   INCLUDING GENERATED INCLUDING STATISTICS INCLUDING COMMENTS) PARTITION BY RANGE (received_at);"
    " SELECT min(received_at) INTO since FROM measurement_unpartitioned;"
    " PERFORM ketrin_measurement_partitions(ahead, coalesce(since, now()));"
    " INSERT INTO measurement SELECT * FROM measurement_unpartitioned;"
    " DROP TABLE measurement_unpartitioned CASCADE;"
    " FOREACH s IN ARRAY later LOOP EXECUTE s; END LOOP;"
    " RETURN true;"
    " END $f$";

// What arrived lately, for a reader that cannot hear notices (a supervisor on a standby): the
// count and the newest arrival of the rows received after the watermark less the overlap (a row
// carries the time its transaction began, so one that commits late may carry an earlier time).
// Only the partitions of those months are read.
inline constexpr const char *kNewestArrivals =
    "SELECT count(*)::text || ' ' || coalesce(max(received_at)::text, ''), coalesce(max(received_at)::text, '')"
    " FROM measurement WHERE received_at > ?::timestamptz - ?::interval";

inline constexpr const char *kMigrationV8[] = {
    // the newest rows, for a supervisor that looks for them (a standby hears no notices)
    "CREATE INDEX IF NOT EXISTS measurement_received ON measurement (received_at)",
    kPartitionsFunction,
    kPartitionFunction,
    "REVOKE ALL ON FUNCTION ketrin_measurement_partitions(integer, timestamptz),"
    " ketrin_partition_measurement(integer, boolean) FROM PUBLIC",
    // a new server's empty table is partitioned now, with the current month and three ahead
    "SELECT ketrin_partition_measurement(3, true)",
};

// The months a partitioned measurement table has ahead of now (none before its first month).
inline constexpr int kDefaultPartitionsAhead = 3;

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
// Converts the measurement table of a server brought to kVersion into a partitioned one, its rows
// kept (in one transaction); *converted false when it was partitioned already.
bool Partition(QSqlDatabase &db, bool *converted, QString *error);
// Makes the partitions of the current month and `ahead` months after it that are missing; their
// number in *made. False with error set when it cannot (the table is not partitioned: error says so).
bool MakePartitions(QSqlDatabase &db, int ahead, int *made, QString *error);

// One statement per batch: a column's values as one array each. Times travel as UTC
// milliseconds and are turned into timestamps exactly (integer arithmetic, no float). A row the
// server already has is one with the same measurement_uuid (a resend, a restored result): it is
// left out by that identity alone, and the first of a batch kept when a batch holds one twice.
inline constexpr const char *kInsertBatch =
    "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
    " act_value, act_unit, verdict, session_uuid, seq, function, frequency, level, bias, secondary,"
    " secondary_name, note, value_num, std_value, min_value, max_value, unit, source, board_serial, attempt,"
    " operator, measurement_uuid, image_sha256, image_name, \"check\", reason)"
    " SELECT DISTINCT ON (u.measurement_uuid) u.station, u.sha, u.sheet_row, timestamptz 'epoch' + u.ms * interval '1 millisecond', u.name,"
    " u.loc, u.act_value, u.act_unit, u.verdict, u.session_uuid::uuid, u.seq, u.function, u.frequency, u.level,"
    " u.bias, u.secondary, u.secondary_name, u.note, u.value_num, u.std_value, u.min_value, u.max_value, u.unit,"
    " u.source, u.board_serial, u.attempt, u.operator, u.measurement_uuid, u.image_sha256, u.image_name, u.check_kind,"
    " u.reason"
    " FROM unnest(?::text[], ?::text[], ?::integer[], ?::bigint[], ?::text[], ?::text[], ?::text[], ?::text[],"
    " ?::text[], ?::text[], ?::integer[], ?::text[], ?::float8[], ?::float8[], ?::float8[], ?::text[], ?::text[],"
    " ?::text[], ?::float8[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::integer[],"
    " ?::text[], ?::uuid[], ?::text[], ?::text[], ?::text[], ?::text[]) WITH ORDINALITY"
    " AS u(station, sha, sheet_row, ms, name, loc, act_value, act_unit, verdict, session_uuid, seq, function,"
    " frequency, level, bias, secondary, secondary_name, note, value_num, std_value, min_value, max_value, unit,"
    " source, board_serial, attempt, operator, measurement_uuid, image_sha256, image_name, check_kind, reason, ord)"
    " WHERE NOT EXISTS (SELECT 1 FROM measurement m WHERE m.measurement_uuid = u.measurement_uuid"
    // A row was received after it was measured: the check reads only the months since (a month
    // of margin for a station's clock ahead of the server's).
    " AND m.received_at >= timestamptz 'epoch' + u.ms * interval '1 millisecond' - interval '31 days')"
    " ORDER BY u.measurement_uuid, u.ord"
    " ON CONFLICT DO NOTHING";

// Step 12: the visual checks. What a row was checked for ("check": "value", "polarity",
// "value+polarity" ...), why the operator judged a visual check NG ("reason"), and the camera's
// picture kept with the verdict: its file's name in the saved workbook's picture folder and the
// SHA-256 of its bytes (the picture itself stays with the station's files; a supervisor shown the
// folder finds it by name and proves it by the hash). Added to the parent table, so every
// partition has them; stations may write them as they write the other columns.
inline constexpr const char *kMigrationV12[] = {
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS image_sha256 text",
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS image_name text",
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS \"check\" text",
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS reason text",
    "GRANT INSERT (image_sha256, image_name, \"check\", reason) ON measurement TO ketrin_station",
};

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
