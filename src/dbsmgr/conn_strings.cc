/*
 * Builds the connection strings of the stores and logs each one as it is built. The layout lives
 * in one helper that takes the password item ready made, so the real string and its masked copy
 * for the log can't drift apart.
 */
#include "dbsmgr/conn_strings.h"

#include <fmt/format.h>

#include "dbsmgr/logger.h"
#include "plogger/field.h"

namespace peldor::dbsmgr {
namespace {

// Of fixed length, so the log doesn't tell how long the password is.
constexpr const char* kPasswordMask = "********";

std::string compose(const std::string& user, const std::string& passwordItem,
                    const std::string& dbName, const std::string& schemaName, int port,
                    int statementTimeout) {
  const std::string schemaItem = schemaName.empty() ? "" : "search_path=" + schemaName;
  // PostgreSQL reads a bare number here as milliseconds, so 250 is a quarter of a second.
  const std::string timeoutItem =
      statementTimeout == 0 ? "" : fmt::format("statement_timeout={}", statementTimeout);
  return fmt::format("port={} user={} {} dbname={} {} {} sslmode=disable", port, user, passwordItem,
                     dbName, schemaItem, timeoutItem);
}

}  // namespace

std::string postgresConnectionString(const std::string& user, const std::string& password,
                                     const std::string& dbName, const std::string& schemaName,
                                     int port, int statementTimeout) {
  const bool hasPassword = !password.empty();
  std::string connStr = compose(user, hasPassword ? "password=" + password : "", dbName, schemaName,
                                port, statementTimeout);
  // The masked text is composed anew instead of replacing the password inside connStr, where the
  // same characters could also occur in another item, such as the user name.
  Logger().Debug(
      "connection-string",
      plogger::String("ConnStr", hasPassword
                                     ? compose(user, std::string("password=") + kPasswordMask,
                                               dbName, schemaName, port, statementTimeout)
                                     : connStr));
  return connStr;
}

// Both strings are built, and so logged, on each call.
developerConnStrings DefaultDeveloperConnectionStrings() {
  return {
      postgresConnectionString("postgres", "", "peldor_coredb", "peldor_coredb_schema", 15432, 0),
      postgresConnectionString("postgres", "", "peldor_db", "peldor_db_schema", 15432, 0)};
}

}  // namespace peldor::dbsmgr
