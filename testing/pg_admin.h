// For benchmarks that make a database of their own on the test cluster (scripts/pg.sh):
// statements on a plain libpq connection and the repository's schema scripts.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace peldor::testing {

// True, after a line on standard output saying that `program` skips its PostgreSQL part and how
// to give it a server, when the PELDOR_TEST_PG* settings of scripts/pg.sh are absent.
bool TestPgMissing(const std::string& program);

// Runs a statement; a failure is printed on standard error (statement start and server
// message) and gives false.
bool PgExec(PGconn* c, const std::string& sql);

// The first column of every row; empty when the statement fails.
std::vector<std::string> PgColumn(PGconn* c, const std::string& sql);

// A schema script of resources/sql without its "\connect" lines, ready for PgExec.
std::string SchemaScript(const std::string& file);

// Makes database `name` on the test cluster when it is missing (after dropping it first when
// `fresh`) and runs the schema scripts in it, in order. False, after a message on standard
// error, when any step fails.
bool PrepareDatabase(const std::string& name, bool fresh, const std::vector<std::string>& scripts);

}  // namespace peldor::testing
