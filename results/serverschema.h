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

// Step 9: the figures of every row of every workbook, kept as results arrive, so that a page of
// statistics reads what its rows hold, not the history: component_board holds each board's last
// result of each row (a board is its serial, or its session without one), component_stat each
// row's counts, its sums (of the values less the row's first value, for precision) and the sum
// of its moving ranges in board order (the order of the boards' last results), workbook_stat the
// boards of each workbook. A trigger brings them up to date after each statement that adds
// measurements, in one order (workbook, row, board, time) and with each workbook's row locked
// first, so that stations adding at once wait for each other instead of deadlocking. A result
// older than its board's last one changes nothing; a newer one takes the board's place out of
// the sequence and puts it back at its new time, so a late row corrects only its own row. The
// rows there are already are counted once, here. Then the gage studies: the study as the station
// set it up and every value measured in it.
inline constexpr const char *kStepV9[] = {
    "LOCK TABLE measurement IN SHARE ROW EXCLUSIVE MODE",
    "CREATE TABLE IF NOT EXISTS component_board (workbook_sha256 text NOT NULL, sheet_row integer NOT NULL,"
    " board text NOT NULL, label text NOT NULL, station text NOT NULL, measured_at timestamptz NOT NULL,"
    " value_num double precision, ng boolean NOT NULL, source text,"
    " PRIMARY KEY (workbook_sha256, sheet_row, board))",
    "CREATE INDEX IF NOT EXISTS component_board_numbers ON component_board (workbook_sha256, sheet_row, measured_at, board)"
    " WHERE value_num IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS component_board_value ON component_board (workbook_sha256, sheet_row, value_num)"
    " WHERE value_num IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS component_board_time ON component_board (workbook_sha256, sheet_row, measured_at, board)",
    "CREATE TABLE IF NOT EXISTS component_stat (workbook_sha256 text NOT NULL, sheet_row integer NOT NULL,"
    " loc text, std_value text, min_value text, max_value text, unit text, texts_at timestamptz,"
    " boards integer NOT NULL DEFAULT 0, ng integer NOT NULL DEFAULT 0, n integer NOT NULL DEFAULT 0,"
    " shift double precision, sum double precision NOT NULL DEFAULT 0,"
    " sum_squares double precision NOT NULL DEFAULT 0, mr_sum double precision NOT NULL DEFAULT 0,"
    " PRIMARY KEY (workbook_sha256, sheet_row))",
    "CREATE TABLE IF NOT EXISTS workbook_stat (workbook_sha256 text PRIMARY KEY, workbook_name text NOT NULL,"
    " boards integer NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS workbook_board (workbook_sha256 text NOT NULL, board text NOT NULL,"
    " PRIMARY KEY (workbook_sha256, board))",
    // What is there already, counted once.
    "INSERT INTO component_board (workbook_sha256, sheet_row, board, label, station, measured_at, value_num, ng, source)"
    " SELECT DISTINCT ON (workbook_sha256, sheet_row, coalesce(board_serial, session_uuid::text)) workbook_sha256, sheet_row,"
    " coalesce(board_serial, session_uuid::text), coalesce(board_serial, left(session_uuid::text, 8)), station, measured_at,"
    " CASE WHEN value_num IN ('NaN', 'Infinity', '-Infinity') THEN NULL ELSE value_num END, verdict = 'NG', source"
    " FROM measurement ORDER BY workbook_sha256, sheet_row, coalesce(board_serial, session_uuid::text), measured_at DESC"
    " ON CONFLICT DO NOTHING",
    "INSERT INTO workbook_board SELECT DISTINCT workbook_sha256, board FROM component_board ON CONFLICT DO NOTHING",
    "INSERT INTO workbook_stat (workbook_sha256, workbook_name, boards)"
    " SELECT w.workbook_sha256, (SELECT max(m.workbook_name) FROM measurement m WHERE m.workbook_sha256 = w.workbook_sha256),"
    " count(*) FROM workbook_board w GROUP BY w.workbook_sha256 ON CONFLICT DO NOTHING",
    "INSERT INTO component_stat (workbook_sha256, sheet_row, boards, ng, n, shift, sum, sum_squares, mr_sum)"
    " SELECT workbook_sha256, sheet_row, count(*), count(*) FILTER (WHERE ng), count(value_num), avg(value_num) FILTER"
    " (WHERE value_num IS NOT NULL), 0, 0, 0 FROM component_board GROUP BY workbook_sha256, sheet_row ON CONFLICT DO NOTHING",
    "UPDATE component_stat s SET sum = coalesce(d.sum, 0), sum_squares = coalesce(d.squares, 0), mr_sum = coalesce(d.mr, 0)"
    " FROM (SELECT workbook_sha256, sheet_row, sum(dv) AS sum, sum(dv * dv) AS squares, sum(abs(dv - pv)) AS mr FROM"
    "   (SELECT b.workbook_sha256, b.sheet_row, b.value_num - s.shift AS dv, lag(b.value_num - s.shift) OVER"
    "     (PARTITION BY b.workbook_sha256, b.sheet_row ORDER BY b.measured_at, b.board) AS pv"
    "    FROM component_board b JOIN component_stat s USING (workbook_sha256, sheet_row) WHERE b.value_num IS NOT NULL) x"
    "  GROUP BY workbook_sha256, sheet_row) d"
    " WHERE s.workbook_sha256 = d.workbook_sha256 AND s.sheet_row = d.sheet_row",
    "UPDATE component_stat s SET loc = t.loc, std_value = t.std_value, min_value = t.min_value, max_value = t.max_value,"
    " unit = t.unit, texts_at = t.measured_at"
    " FROM (SELECT DISTINCT ON (workbook_sha256, sheet_row) workbook_sha256, sheet_row, loc, std_value, min_value, max_value,"
    "   unit, measured_at FROM measurement ORDER BY workbook_sha256, sheet_row, measured_at DESC) t"
    " WHERE s.workbook_sha256 = t.workbook_sha256 AND s.sheet_row = t.sheet_row",
    "CREATE OR REPLACE FUNCTION ketrin_component_keep() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER"
    " SET search_path FROM CURRENT AS $$\n"
    "DECLARE\n"
    "  m record; o record; s record; prev double precision; nxt double precision; fresh integer;\n"
    "BEGIN\n"
    "  INSERT INTO workbook_stat AS w (workbook_sha256, workbook_name)\n"
    "    SELECT DISTINCT ON (workbook_sha256) workbook_sha256, workbook_name FROM added ORDER BY workbook_sha256\n"
    "    ON CONFLICT (workbook_sha256) DO UPDATE SET workbook_name = excluded.workbook_name;\n"
    "  FOR m IN SELECT a.workbook_sha256 AS sha, a.sheet_row AS r, coalesce(a.board_serial, a.session_uuid::text) AS board,\n"
    "      coalesce(a.board_serial, left(a.session_uuid::text, 8)) AS label, a.measured_at AS t,\n"
    "      CASE WHEN a.value_num IN ('NaN', 'Infinity', '-Infinity') THEN NULL ELSE a.value_num END AS v,\n"
    "      a.verdict = 'NG' AS ng, a.station, a.source, a.loc, a.std_value, a.min_value, a.max_value, a.unit\n"
    "    FROM added a ORDER BY 1, 2, 3, 5 LOOP\n"
    "    INSERT INTO component_stat (workbook_sha256, sheet_row) VALUES (m.sha, m.r) ON CONFLICT DO NOTHING;\n"
    "    SELECT * INTO s FROM component_stat WHERE workbook_sha256 = m.sha AND sheet_row = m.r FOR UPDATE;\n"
    "    IF s.texts_at IS NULL OR m.t >= s.texts_at THEN\n"
    "      s.loc := m.loc; s.std_value := m.std_value; s.min_value := m.min_value; s.max_value := m.max_value;\n"
    "      s.unit := m.unit; s.texts_at := m.t;\n"
    "    END IF;\n"
    "    SELECT * INTO o FROM component_board WHERE workbook_sha256 = m.sha AND sheet_row = m.r AND board = m.board;\n"
    "    IF FOUND AND o.measured_at >= m.t THEN\n"
    "      UPDATE component_stat SET loc = s.loc, std_value = s.std_value, min_value = s.min_value, max_value = s.max_value,\n"
    "        unit = s.unit, texts_at = s.texts_at WHERE workbook_sha256 = m.sha AND sheet_row = m.r;\n"
    "      CONTINUE;\n"
    "    END IF;\n"
    "    IF FOUND THEN\n"
    "      s.boards := s.boards - 1; s.ng := s.ng - o.ng::integer;\n"
    "      IF o.value_num IS NOT NULL THEN\n"
    "        SELECT value_num INTO prev FROM component_board WHERE workbook_sha256 = m.sha AND sheet_row = m.r\n"
    "          AND value_num IS NOT NULL AND (measured_at, board) < (o.measured_at, o.board)\n"
    "          ORDER BY measured_at DESC, board DESC LIMIT 1;\n"
    "        IF NOT FOUND THEN prev := NULL; END IF;\n"
    "        SELECT value_num INTO nxt FROM component_board WHERE workbook_sha256 = m.sha AND sheet_row = m.r\n"
    "          AND value_num IS NOT NULL AND (measured_at, board) > (o.measured_at, o.board)\n"
    "          ORDER BY measured_at, board LIMIT 1;\n"
    "        IF NOT FOUND THEN nxt := NULL; END IF;\n"
    "        s.mr_sum := s.mr_sum - coalesce(abs(o.value_num - prev), 0) - coalesce(abs(nxt - o.value_num), 0)\n"
    "          + coalesce(abs(nxt - prev), 0);\n"
    "        s.n := s.n - 1; s.sum := s.sum - (o.value_num - s.shift);\n"
    "        s.sum_squares := s.sum_squares - (o.value_num - s.shift) * (o.value_num - s.shift);\n"
    "        IF s.n = 0 THEN s.shift := NULL; s.sum := 0; s.sum_squares := 0; s.mr_sum := 0; END IF;\n"
    "      END IF;\n"
    "      DELETE FROM component_board WHERE workbook_sha256 = m.sha AND sheet_row = m.r AND board = m.board;\n"
    "    ELSE\n"
    "      INSERT INTO workbook_board VALUES (m.sha, m.board) ON CONFLICT DO NOTHING;\n"
    "      GET DIAGNOSTICS fresh = ROW_COUNT;\n"
    "      IF fresh > 0 THEN UPDATE workbook_stat SET boards = boards + 1 WHERE workbook_sha256 = m.sha; END IF;\n"
    "    END IF;\n"
    "    s.boards := s.boards + 1; s.ng := s.ng + m.ng::integer;\n"
    "    IF m.v IS NOT NULL THEN\n"
    "      IF s.shift IS NULL THEN s.shift := m.v; END IF;\n"
    "      SELECT value_num INTO prev FROM component_board WHERE workbook_sha256 = m.sha AND sheet_row = m.r\n"
    "        AND value_num IS NOT NULL AND (measured_at, board) < (m.t, m.board) ORDER BY measured_at DESC, board DESC LIMIT 1;\n"
    "      IF NOT FOUND THEN prev := NULL; END IF;\n"
    "      SELECT value_num INTO nxt FROM component_board WHERE workbook_sha256 = m.sha AND sheet_row = m.r\n"
    "        AND value_num IS NOT NULL AND (measured_at, board) > (m.t, m.board) ORDER BY measured_at, board LIMIT 1;\n"
    "      IF NOT FOUND THEN nxt := NULL; END IF;\n"
    "      s.mr_sum := s.mr_sum + coalesce(abs(m.v - prev), 0) + coalesce(abs(nxt - m.v), 0) - coalesce(abs(nxt - prev), 0);\n"
    "      s.n := s.n + 1; s.sum := s.sum + (m.v - s.shift); s.sum_squares := s.sum_squares + (m.v - s.shift) * (m.v - s.shift);\n"
    "    END IF;\n"
    "    INSERT INTO component_board (workbook_sha256, sheet_row, board, label, station, measured_at, value_num, ng, source)\n"
    "      VALUES (m.sha, m.r, m.board, m.label, m.station, m.t, m.v, m.ng, m.source);\n"
    "    UPDATE component_stat SET loc = s.loc, std_value = s.std_value, min_value = s.min_value, max_value = s.max_value,\n"
    "      unit = s.unit, texts_at = s.texts_at, boards = s.boards, ng = s.ng, n = s.n, shift = s.shift, sum = s.sum,\n"
    "      sum_squares = s.sum_squares, mr_sum = s.mr_sum WHERE workbook_sha256 = m.sha AND sheet_row = m.r;\n"
    "  END LOOP;\n"
    "  RETURN NULL;\n"
    "END$$",
    "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'measurement_keep'"
    " AND tgrelid = 'measurement'::regclass) THEN CREATE TRIGGER measurement_keep AFTER INSERT ON measurement"
    " REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION ketrin_component_keep(); END IF; END$$",
    "REVOKE ALL ON component_board, component_stat, workbook_stat, workbook_board FROM PUBLIC, ketrin_station",
    "REVOKE ALL ON FUNCTION ketrin_component_keep() FROM PUBLIC",
    "GRANT SELECT ON component_board, component_stat, workbook_stat, workbook_board TO ketrin_reader",
    // Gage studies: parts measured by operators, each several times, in the order the station gave.
    "CREATE TABLE IF NOT EXISTS gage_study (station text NOT NULL, study_uuid uuid PRIMARY KEY, name text NOT NULL,"
    " workbook_sha256 text, sheet_row integer, loc text, unit text, lsl double precision, usl double precision,"
    " parts integer NOT NULL, operators integer NOT NULL, trials integer NOT NULL, started timestamptz NOT NULL,"
    " received_at timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE IF NOT EXISTS gage_value (station text NOT NULL, study_uuid uuid NOT NULL, part integer NOT NULL,"
    " operator text NOT NULL, trial integer NOT NULL, value_num double precision NOT NULL, measured_at timestamptz NOT NULL,"
    " received_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (study_uuid, part, operator, trial))",
    "REVOKE ALL ON gage_study, gage_value FROM PUBLIC",
    "GRANT SELECT ON gage_study, gage_value TO ketrin_station, ketrin_reader",
    "GRANT INSERT (station, study_uuid, name, workbook_sha256, sheet_row, loc, unit, lsl, usl, parts, operators, trials,"
    " started) ON gage_study TO ketrin_station",
    "GRANT INSERT (station, study_uuid, part, operator, trial, value_num, measured_at) ON gage_value TO ketrin_station",
    "ALTER TABLE gage_study ENABLE ROW LEVEL SECURITY",
    "ALTER TABLE gage_value ENABLE ROW LEVEL SECURITY",
    "DROP POLICY IF EXISTS station_adds_own ON gage_study",
    "CREATE POLICY station_adds_own ON gage_study FOR INSERT TO ketrin_station"
    " WITH CHECK (station = session_user AND " KETRIN_SQL_NOT_A_GROUP ")",
    "DROP POLICY IF EXISTS station_reads_own ON gage_study",
    "CREATE POLICY station_reads_own ON gage_study FOR SELECT TO ketrin_station USING (station = session_user)",
    "DROP POLICY IF EXISTS reader_reads_all ON gage_study",
    "CREATE POLICY reader_reads_all ON gage_study FOR SELECT TO ketrin_reader USING (true)",
    "DROP POLICY IF EXISTS station_adds_own ON gage_value",
    "CREATE POLICY station_adds_own ON gage_value FOR INSERT TO ketrin_station"
    " WITH CHECK (station = session_user AND " KETRIN_SQL_NOT_A_GROUP ")",
    "DROP POLICY IF EXISTS station_reads_own ON gage_value",
    "CREATE POLICY station_reads_own ON gage_value FOR SELECT TO ketrin_station USING (station = session_user)",
    "DROP POLICY IF EXISTS reader_reads_all ON gage_value",
    "CREATE POLICY reader_reads_all ON gage_value FOR SELECT TO ketrin_reader USING (true)",
};

// Step 10: what a board's first article inspection is of and its instrument (as the journal's
// step 9 keeps them); a
// board's signatures (a JSON array: role, account, decision, comment, at) and the time of its first. A signed board is locked for stations: its row changes only by more signatures
// (a result or count filled in once stays), and a result of it measured from its first signature
// on is refused. Stations never update measurements at all (they may only add them). The
// refusals are integrity violations, so a station sets the row aside and sends the others.
inline constexpr const char *kMigrationV10[] = {
    "ALTER TABLE board ADD COLUMN IF NOT EXISTS signatures jsonb,"
    " ADD COLUMN IF NOT EXISTS signed_at timestamptz,"
    " ADD COLUMN IF NOT EXISTS part_number text,"
    " ADD COLUMN IF NOT EXISTS part_name text,"
    " ADD COLUMN IF NOT EXISTS part_revision text,"
    " ADD COLUMN IF NOT EXISTS drawing_number text,"
    " ADD COLUMN IF NOT EXISTS drawing_revision text,"
    " ADD COLUMN IF NOT EXISTS bom_revision text,"
    " ADD COLUMN IF NOT EXISTS customer text,"
    " ADD COLUMN IF NOT EXISTS lot text,"
    " ADD COLUMN IF NOT EXISTS fai_kind text,"
    " ADD COLUMN IF NOT EXISTS fai_reason text,"
    " ADD COLUMN IF NOT EXISTS instrument text,"
    " ADD COLUMN IF NOT EXISTS corrections text",
    "CREATE OR REPLACE FUNCTION ketrin_signed_board_kept() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
    " IF OLD.signed_at IS NOT NULL AND ((NEW.station, NEW.serial, NEW.attempt, NEW.started, NEW.workbook_sha256,"
    " NEW.operator, NEW.finished, NEW.signed_at, NEW.part_number, NEW.part_name, NEW.part_revision, NEW.drawing_number, NEW.drawing_revision, NEW.bom_revision, NEW.customer, NEW.lot, NEW.fai_kind, NEW.fai_reason, NEW.instrument, NEW.corrections)"
    " IS DISTINCT FROM (OLD.station, OLD.serial, OLD.attempt,"
    " OLD.started, OLD.workbook_sha256, OLD.operator, OLD.finished, OLD.signed_at, OLD.part_number, OLD.part_name, OLD.part_revision, OLD.drawing_number, OLD.drawing_revision, OLD.bom_revision, OLD.customer, OLD.lot, OLD.fai_kind, OLD.fai_reason, OLD.instrument, OLD.corrections)"
    " OR (OLD.result IS NOT NULL AND NEW.result IS DISTINCT FROM OLD.result)"
    " OR (OLD.measured IS NOT NULL AND NEW.measured IS DISTINCT FROM OLD.measured)"
    " OR (OLD.total IS NOT NULL AND NEW.total IS DISTINCT FROM OLD.total)"
    " OR NEW.signatures IS NULL OR jsonb_typeof(NEW.signatures) <> 'array'"
    " OR jsonb_array_length(NEW.signatures) < jsonb_array_length(OLD.signatures)"
    " OR EXISTS (SELECT 1 FROM jsonb_array_elements(OLD.signatures) WITH ORDINALITY o(s, i)"
    " WHERE NEW.signatures -> (o.i::int - 1) IS DISTINCT FROM o.s)) THEN"
    " RAISE EXCEPTION 'board % attempt % of station % is signed: only another signature may be added',"
    " OLD.serial, OLD.attempt, OLD.station USING ERRCODE = 'integrity_constraint_violation';"
    " END IF; RETURN NEW; END$$",
    "DROP TRIGGER IF EXISTS signed_board_kept ON board",
    "CREATE TRIGGER signed_board_kept BEFORE UPDATE ON board FOR EACH ROW EXECUTE FUNCTION ketrin_signed_board_kept()",
    "CREATE OR REPLACE FUNCTION ketrin_measurement_of_signed_board() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
    " IF NEW.board_serial IS NOT NULL AND EXISTS (SELECT 1 FROM board b WHERE b.station = NEW.station"
    " AND b.serial = NEW.board_serial AND b.attempt = NEW.attempt AND b.signed_at IS NOT NULL"
    " AND NEW.measured_at >= b.signed_at) THEN"
    " RAISE EXCEPTION 'board % attempt % of station % is signed: no result of it is added',"
    " NEW.board_serial, NEW.attempt, NEW.station USING ERRCODE = 'integrity_constraint_violation';"
    " END IF; RETURN NEW; END$$",
    "DROP TRIGGER IF EXISTS measurement_of_signed_board ON measurement",
    "CREATE TRIGGER measurement_of_signed_board BEFORE INSERT ON measurement FOR EACH ROW"
    " EXECUTE FUNCTION ketrin_measurement_of_signed_board()",
    // every board of the station is found by its key's first columns; no index needed
};

// Step 11: where on the board each measured part stands, the row's X and Y in the workbook's own
// units (NULL when the station does not know), so that a board's page can draw its map. The
// columns are the parent's: every partition has them.
inline constexpr const char *kStepV11[] = {
    "ALTER TABLE measurement ADD COLUMN IF NOT EXISTS x double precision, ADD COLUMN IF NOT EXISTS y double precision",
    "GRANT INSERT (x, y) ON measurement TO ketrin_station",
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
// The version the database's tables are at: the step before the first of Steps() it lacks (the
// newest it has when it lacks none), 0 when it has none, -1 when it cannot be read (error set).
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
    " operator, measurement_uuid, x, y, image_sha256, image_name, \"check\", reason)"
    " SELECT DISTINCT ON (u.measurement_uuid) u.station, u.sha, u.sheet_row, timestamptz 'epoch' + u.ms * interval '1 millisecond', u.name,"
    " u.loc, u.act_value, u.act_unit, u.verdict, u.session_uuid::uuid, u.seq, u.function, u.frequency, u.level,"
    " u.bias, u.secondary, u.secondary_name, u.note, u.value_num, u.std_value, u.min_value, u.max_value, u.unit,"
    " u.source, u.board_serial, u.attempt, u.operator, u.measurement_uuid, u.x, u.y, u.image_sha256, u.image_name,"
    " u.check_kind, u.reason"
    " FROM unnest(?::text[], ?::text[], ?::integer[], ?::bigint[], ?::text[], ?::text[], ?::text[], ?::text[],"
    " ?::text[], ?::text[], ?::integer[], ?::text[], ?::float8[], ?::float8[], ?::float8[], ?::text[], ?::text[],"
    " ?::text[], ?::float8[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::integer[],"
    " ?::text[], ?::uuid[], ?::float8[], ?::float8[], ?::text[], ?::text[], ?::text[], ?::text[]) WITH ORDINALITY"
    " AS u(station, sha, sheet_row, ms, name, loc, act_value, act_unit, verdict, session_uuid, seq, function,"
    " frequency, level, bias, secondary, secondary_name, note, value_num, std_value, min_value, max_value, unit,"
    " source, board_serial, attempt, operator, measurement_uuid, x, y, image_sha256, image_name, check_kind, reason, ord)"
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
    " decision, comment, result, measured, total, signatures, signed_at, part_number, part_name, part_revision,"
    " drawing_number, drawing_revision, bom_revision, customer, lot, fai_kind, fai_reason, instrument, corrections)"
    " VALUES (?, ?, ?, ?, ?,"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond',"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond', ?, ?, ?, ?, ?, ?, ?::jsonb,"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (station, serial, attempt, started) DO UPDATE SET operator = excluded.operator,"
    " finished = excluded.finished, signed_by = excluded.signed_by, decision = excluded.decision,"
    " comment = excluded.comment, result = excluded.result, measured = excluded.measured,"
    " total = excluded.total, signatures = excluded.signatures, signed_at = excluded.signed_at,"
    " part_number = excluded.part_number, part_name = excluded.part_name, part_revision = excluded.part_revision,"
    " drawing_number = excluded.drawing_number, drawing_revision = excluded.drawing_revision,"
    " bom_revision = excluded.bom_revision, customer = excluded.customer, lot = excluded.lot,"
    " fai_kind = excluded.fai_kind, fai_reason = excluded.fai_reason, instrument = excluded.instrument,"
    " corrections = excluded.corrections";

// A gage study and its values as a station sends them; a resend changes nothing.
inline constexpr const char *kInsertGageStudy =
    "INSERT INTO gage_study (station, study_uuid, name, workbook_sha256, sheet_row, loc, unit, lsl, usl, parts, operators,"
    " trials, started) VALUES (?, ?::uuid, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
    " timestamptz 'epoch' + ?::bigint * interval '1 millisecond') ON CONFLICT DO NOTHING";
inline constexpr const char *kInsertGageValue =
    "INSERT INTO gage_value (station, study_uuid, part, operator, trial, value_num, measured_at)"
    " VALUES (?, ?::uuid, ?, ?, ?, ?, timestamptz 'epoch' + ?::bigint * interval '1 millisecond') ON CONFLICT DO NOTHING";

}  // namespace ServerSchema
