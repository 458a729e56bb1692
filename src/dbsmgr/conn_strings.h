// Connection strings of the stores in libpq's key=value form, and the developer defaults used
// when start-up is given none.
#pragma once

#include <string>

namespace peldor::dbsmgr {

// "port=<port> user=<user> <password item> dbname=<dbName> <schema item> <time-out item>
// sslmode=disable", where an empty password, schema or a time-out of 0 leaves its item empty
// (its surrounding spaces stay). No host item: the client's default host applies. Logged at
// debug level ("connection-string", "ConnStr") with the password masked.
std::string postgresConnectionString(const std::string& user, const std::string& password,
                                     const std::string& dbName, const std::string& schemaName,
                                     int port, int statementTimeout);

struct developerConnStrings {
  std::string coredb;
  std::string sttdb;
};

// User postgres, no password, port 15432: peldor_coredb with schema peldor_coredb_schema and
// peldor_db with schema peldor_db_schema.
developerConnStrings DefaultDeveloperConnectionStrings();

}  // namespace peldor::dbsmgr
