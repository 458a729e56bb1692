/*
 * Prepares databases on the test cluster with blocking libpq calls. PrepareDatabase draws on the
 * rest: a connection to the maintenance database drops and creates, then a second one, to the
 * named database, runs the text SchemaScript reads, with PgExec reporting a failed statement.
 */
#include "testing/pg_admin.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testing/pg.h"
#include "testing/source_root.h"

namespace peldor::testing {

bool TestPgMissing(const std::string& program) {
  if (!TestPgConnString().empty()) return false;
  std::printf(
      "%s: skipped, no test PostgreSQL (start one with scripts/pg.sh start and export its "
      "settings with scripts/pg.sh env)\n",
      program.c_str());
  return true;
}

bool PgExec(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const ExecStatusType st = PQresultStatus(r);
  PQclear(r);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return true;
  std::fprintf(stderr, "%s: %s\n", sql.substr(0, 60).c_str(), PQerrorMessage(c));
  return false;
}

std::vector<std::string> PgColumn(PGconn* c, const std::string& sql) {
  std::vector<std::string> out;
  PGresult* r = PQexec(c, sql.c_str());
  // A failed statement has no rows, so the loop is skipped; a NULL comes out as an empty string.
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  return out;
}

std::string SchemaScript(const std::string& file) {
  std::ifstream in(peldor::testing::SourceRoot() + "/resources/sql/" + file);
  std::stringstream out;
  for (std::string line; std::getline(in, line);) {
    // \connect is a psql command, which the server would reject as SQL, and PQexec sends the text
    // straight to the server.
    if (line.rfind("\\connect", 0) != 0) out << line << '\n';
  }
  return out.str();
}

bool PrepareDatabase(const std::string& name, bool fresh, const std::vector<std::string>& scripts) {
  PGconn* admin = PQconnectdb(TestPgConnString().c_str());
  bool ok = PQstatus(admin) == CONNECTION_OK;
  // PostgreSQL refuses to drop the database a session is connected to, hence the separate admin
  // connection.
  if (ok && fresh) ok = PgExec(admin, "DROP DATABASE IF EXISTS " + name);
  if (ok && PgColumn(admin, "SELECT 1 FROM pg_database WHERE datname='" + name + "'").empty()) {
    ok = PgExec(admin, "CREATE DATABASE " + name);
  }
  // libpq wants PQfinish even after a failed connection attempt, so it runs whatever `ok` says.
  PQfinish(admin);
  PGconn* c = PQconnectdb(TestPgConnString(name).c_str());
  ok = ok && PQstatus(c) == CONNECTION_OK && PgExec(c, "SET client_min_messages=warning");
  for (const std::string& script : scripts) ok = ok && PgExec(c, SchemaScript(script));
  PQfinish(c);
  if (!ok) std::fprintf(stderr, "could not prepare the database %s\n", name.c_str());
  return ok;
}

}  // namespace peldor::testing
