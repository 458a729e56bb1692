-- The two databases of the service, loaded first (files load in name order, connected to the
-- maintenance database "postgres" as the cluster's owner). The core database keeps what users
-- configure; the state database also holds the time-series tables, which share its connection.
--
-- CREATE DATABASE cannot run in a transaction block or a DO block, so each is guarded by
-- generating the statement only when the database is missing; loading twice changes nothing.

SELECT 'CREATE DATABASE peldor_coredb ENCODING ''UTF8'' TEMPLATE template0'
WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = 'peldor_coredb')
\gexec

SELECT 'CREATE DATABASE peldor_db ENCODING ''UTF8'' TEMPLATE template0'
WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = 'peldor_db')
\gexec

-- The stores name their tables without a schema, and the time-series store parses partition
-- names read back as regclass text, which carries no schema only when the schema is on the
-- search path. So every session on these databases starts with its schema first.
ALTER DATABASE peldor_coredb SET search_path = peldor_coredb_schema, public;
ALTER DATABASE peldor_db SET search_path = peldor_db_schema, public;
