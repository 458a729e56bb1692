#include "cache/schema.h"

namespace peldor::cache {

// Each sequence row must follow an AUTOINCREMENT table, because SQLite creates sqlite_sequence
// with the first one. IF NOT EXISTS does not make the script repeatable: the fixed row 1 of
// revision_history would conflict. Rows inserted with id 1 leave the sequence at 100. The typeof
// checks are needed because an INTEGER column would otherwise keep text such as 'abc'. A
// specification is unique per user, so two users may hold the same request. Deleting a
// specification or an endpoint removes their links but not the other side. The trigger writes only
// modified_ts, so it does not fire itself again.
const std::string_view kCoreSchema = R"sql(
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS acq_spec (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  counters TEXT NOT NULL,
  resources TEXT NOT NULL,
  interval_millis INTEGER NOT NULL CHECK (typeof(interval_millis) = 'integer'),
  expiration_ts DATETIME NOT NULL,
  memo TEXT NOT NULL DEFAULT '',
  internal TEXT CHECK (internal IN ('true', 'false')) DEFAULT false,
  priority TEXT NOT NULL DEFAULT '',
  status TEXT CHECK (status IN ('ENABLED', 'DISABLED', 'INVALID')) DEFAULT 'ENABLED' NOT NULL,
  status_ts DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL,
  created_ts DATETIME NOT NULL,
  modified_ts DATETIME NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL,
  userid TEXT NOT NULL DEFAULT '',
  status_reason TEXT,
  UNIQUE (counters, resources, interval_millis, userid)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('acq_spec', 100);
CREATE INDEX IF NOT EXISTS idx_acq_spec_counters_any ON acq_spec (counters);
CREATE INDEX IF NOT EXISTS idx_acq_spec_resources_any ON acq_spec (resources);
CREATE INDEX IF NOT EXISTS idx_acq_spec_expiration ON acq_spec (expiration_ts);

CREATE TABLE IF NOT EXISTS revision_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  revision TEXT NOT NULL,
  created_ts DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL,
  comment TEXT NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}'
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('revision_history', 100);
INSERT INTO revision_history (id, revision, comment) VALUES (1, 'db-0.1', 'initial schema rev');

CREATE TABLE IF NOT EXISTS counter_set (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  counters TEXT UNIQUE NOT NULL,
  memo TEXT NOT NULL DEFAULT '',
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('counter_set', 100);

CREATE TABLE IF NOT EXISTS endpoints (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  config_spec TEXT NOT NULL,
  userid TEXT NOT NULL,
  UNIQUE (config_spec, userid)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('endpoints', 100);

CREATE TABLE IF NOT EXISTS acq_spec_X_endpoint (
  acq_spec_id INTEGER NOT NULL REFERENCES acq_spec (id) ON DELETE CASCADE,
  endpoint_id INTEGER NOT NULL REFERENCES endpoints (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_acq_spec_X_endpoint_acq_spec_id ON acq_spec_X_endpoint (acq_spec_id);
CREATE INDEX IF NOT EXISTS idx_acq_spec_X_endpoint_endpoint_id ON acq_spec_X_endpoint (endpoint_id);

CREATE TABLE IF NOT EXISTS peldor_config (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  config TEXT NOT NULL,
  revision TEXT NOT NULL DEFAULT '',
  modified_ts DATETIME DEFAULT CURRENT_TIMESTAMP,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('peldor_config', 100);
INSERT INTO peldor_config (id, config) VALUES (1, '{}');
CREATE INDEX IF NOT EXISTS idx_peldor_config_config_any ON peldor_config (config);
CREATE TRIGGER IF NOT EXISTS trigger_on_peldor_config AFTER UPDATE OF config ON peldor_config
BEGIN
  UPDATE peldor_config SET modified_ts = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;
)sql";

// Deleting a provider cascades to its summaries and metadata links, but not to the metadata,
// counters or schemas behind them. Remove counters before their schemas, since counter.rids has no
// cascade and blocks the schema's delete; deleting a counter takes its metadata and links along.
// The ids in rsrc_id_defs are plain text that SQLite does not check, so unused definitions need a
// separate sweep. tracking_sn_ts stays 0 until tracking_sn is first updated. The triggers fire
// when their column is assigned, even with an equal value, so new code that rewrites unchanged
// metadata also moves its timestamp.
const std::string_view kStateSchema = R"sql(
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS revision_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  revision TEXT NOT NULL,
  created_ts DATETIME DEFAULT CURRENT_TIMESTAMP,
  comment TEXT NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}'
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('revision_history', 100);
INSERT INTO revision_history (id, revision, comment) VALUES (1, 'db-0.1', 'initial schema rev');

CREATE TABLE IF NOT EXISTS rsrc_id_schema (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  rsrc_id_defs TEXT UNIQUE NOT NULL,
  created_ts DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('rsrc_id_schema', 100);
CREATE INDEX IF NOT EXISTS idx_rids_ridefs_any ON rsrc_id_schema (rsrc_id_defs);

CREATE TABLE IF NOT EXISTS rsrc_id_def (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key_ TEXT NOT NULL,
  type_ TEXT NOT NULL,
  query_ops TEXT NOT NULL CHECK (query_ops IN ('EQUAL', 'EQUAL_ALL')),
  parent TEXT NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL,
  UNIQUE (key_, type_, query_ops, parent)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('rsrc_id_def', 100);
CREATE INDEX IF NOT EXISTS idx_rsrciddef_type_ ON rsrc_id_def (type_, key_);

CREATE TABLE IF NOT EXISTS counter (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cid TEXT NOT NULL,
  rids INTEGER NOT NULL REFERENCES rsrc_id_schema (id),
  metric TEXT NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL,
  UNIQUE (rids, metric, cid)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('counter', 100);
CREATE INDEX IF NOT EXISTS idx_counter_cid ON counter (cid);
CREATE INDEX IF NOT EXISTS idx_counter_rids ON counter (rids);
CREATE INDEX IF NOT EXISTS idx_counter_metric ON counter (metric);

CREATE TABLE IF NOT EXISTS counter_metadata (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  counter INTEGER NOT NULL REFERENCES counter (id) ON DELETE CASCADE,
  mid INTEGER NOT NULL CHECK (typeof(mid) = 'integer'),
  s_type TEXT NOT NULL CHECK (s_type IN ('RAW', 'ABSOLUTE', 'FRACTION', 'RATE', 'DELTA', 'LOG_N',
    'SIGMA_DELTA')),
  units TEXT NOT NULL CHECK (units IN ('PERCENT', 'NUMBER', 'SECOND', 'HERTZ', 'METER',
    'METERSPERSECOND', 'METERSPERSECONDSQUARED', 'BYTE', 'BIT', 'BYTESPERSECOND', 'BITSPERSECOND',
    'KILOGRAM', 'GRAM', 'CELSIUS', 'KELVIN', 'JOULE', 'WATT', 'VOLT', 'AMPERE', 'VOLTAMPERE',
    'CANDELA', 'MOLE')),
  scale TEXT NOT NULL CHECK (scale IN ('YOTTA', 'ZETTA', 'EXA', 'PETA', 'TERA', 'GIGA', 'MEGA',
    'KILO', 'HECTO', 'DECA', 'ONE', 'DECI', 'CENTI', 'MILLI', 'MICRO', 'NANO', 'PIKO', 'FEMTO',
    'ATTO', 'ZEPTO', 'YOCTO', 'YOBI', 'ZEBI', 'EXBI', 'PEBI', 'TEBI', 'GIBI', 'MEBI', 'KIBI')),
  end_ex_sec INTEGER NOT NULL DEFAULT 0 CHECK (typeof(end_ex_sec) = 'integer'),
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL,
  UNIQUE (counter, mid, s_type, units, scale)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('counter_metadata', 100);
CREATE INDEX IF NOT EXISTS idx_counter_metadata_counter_id ON counter_metadata (counter);

CREATE TABLE IF NOT EXISTS provider (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type_ TEXT NOT NULL,
  id_value TEXT NOT NULL,
  scheme TEXT NOT NULL,
  source_directory TEXT DEFAULT '{}',
  tracking_sn INTEGER NOT NULL DEFAULT 0 CHECK (typeof(tracking_sn) = 'integer'),
  tracking_sn_ts DATETIME NOT NULL DEFAULT 0,
  pd_status TEXT NOT NULL DEFAULT 'ENABLED' CHECK (pd_status IN ('ENABLED')),
  pd_peldor_ts DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  metadata TEXT DEFAULT '{}',
  metadata_ts DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  json_etc TEXT NOT NULL DEFAULT '{}',
  version TEXT NOT NULL DEFAULT '',
  UNIQUE (type_, id_value, scheme)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('provider', 100);

CREATE TABLE IF NOT EXISTS provider_x_cntrmeta (
  pid INTEGER NOT NULL REFERENCES provider (id) ON DELETE CASCADE,
  counter_metadata INTEGER NOT NULL REFERENCES counter_metadata (id) ON DELETE CASCADE,
  ed_status TEXT NOT NULL CHECK (ed_status IN ('DEFAULT', 'CURRENT', '', 'DEPRECATED',
    'EXPERIMENTAL', 'REMOVED')),
  ed_status_ts DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  pd_status TEXT NOT NULL DEFAULT 'ENABLED' CHECK (pd_status IN ('ENABLED')),
  pd_peldor_ts DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  created_ts DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL,
  UNIQUE (pid, counter_metadata)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('provider_x_cntrmeta', 100);
CREATE INDEX IF NOT EXISTS idx_pxc_1 ON provider_x_cntrmeta (ed_status_ts DESC, counter_metadata);
CREATE INDEX IF NOT EXISTS idx_pxc_2 ON provider_x_cntrmeta (pid, ed_status_ts DESC,
  counter_metadata);
CREATE INDEX IF NOT EXISTS idx_pxc_3 ON provider_x_cntrmeta (counter_metadata);

CREATE TABLE IF NOT EXISTS provider_query_summary (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  provider_id INTEGER NOT NULL REFERENCES provider (id) ON DELETE CASCADE,
  query_id TEXT NOT NULL,
  interval_millis INTEGER NOT NULL CHECK (typeof(interval_millis) = 'integer'),
  hash BLOB NOT NULL,
  acqSpecIDs TEXT NOT NULL,
  json_etc TEXT NOT NULL DEFAULT '{}',
  devnull INTEGER DEFAULT 0 NOT NULL,
  UNIQUE (provider_id, query_id)
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('provider_query_summary', 100);
CREATE INDEX IF NOT EXISTS idx_pqs ON provider_query_summary (provider_id, query_id);

CREATE TRIGGER IF NOT EXISTS trigger_on_update_provider_tracking_sn
AFTER UPDATE OF tracking_sn ON provider
BEGIN
  UPDATE provider SET tracking_sn_ts = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS trigger_on_update_provider_metadata
AFTER UPDATE OF metadata ON provider
BEGIN
  UPDATE provider SET metadata_ts = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS trigger_on_update_provider_x_counter_ed_status
AFTER UPDATE OF ed_status ON provider_x_cntrmeta
BEGIN
  UPDATE provider_x_cntrmeta SET ed_status_ts = CURRENT_TIMESTAMP
  WHERE pid = NEW.pid AND counter_metadata = NEW.counter_metadata;
END;
)sql";

// r_addr holds the resource-address key, e.g. "<@self|HOST|moid|host-11><vm|VM|moid|vm-10>".
const std::string_view kTsSchema = R"sql(
CREATE TABLE IF NOT EXISTS rsrc_addr_info (
  r_addr TEXT UNIQUE NOT NULL,
  rid INTEGER UNIQUE NOT NULL,
  end_ex_sec INTEGER NOT NULL CHECK (typeof(end_ex_sec) = 'integer')
);
)sql";

}  // namespace peldor::cache
