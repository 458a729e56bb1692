// Connection strings of the stores, in libpq's key=value form or its URI form
// ("postgresql://user:password@host:port/dbname?key=value").
//
// The stores' strings may carry two items libpq does not accept as keywords: "search_path=..."
// and "statement_timeout=...". They are server settings, so libpqParams moves each into libpq's
// "options" item as "-c search_path=..." / "-c statement_timeout=...", beside any options the
// string already gives. Every connection also gets "-c TimeZone=UTC -c DateStyle=ISO,YMD
// -c bytea_output=hex -c extra_float_digits=1", the settings the value forms rely on
// (dbpq_value.h); the string cannot change them.
//
// Unless the string sets them, a connection waits at most kDefaultConnectTimeoutSecs for the
// server ("connect_timeout") and has TCP keepalives on ("keepalives", "keepalives_idle",
// "keepalives_interval", "keepalives_count" as in kDefaultKeepalives), so a server that stops
// answering is noticed without a statement time-out.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/error.h"

namespace peldor::dbs {

inline constexpr int kDefaultConnectTimeoutSecs = 10;
// Probes start after 30 s of silence, every 10 s; three unanswered probes end the connection.
inline constexpr std::pair<const char*, const char*> kDefaultKeepalives[] = {
    {"keepalives", "1"},
    {"keepalives_idle", "30"},
    {"keepalives_interval", "10"},
    {"keepalives_count", "3"}};

// The connection string with the value of every "password=" item removed ("password=" stays),
// and, in URI form, the password of the user part removed as well ("postgresql://u@h/db").
// A string that cannot be read is replaced whole by a note saying so, so no secret leaks.
std::string connStrWithoutPassword(std::string_view connStr);

// Every form a password of the string may take in a text: the values of "password" items as
// written and with quotes and escapes resolved, and in URI form the password of the user part
// and of "password" query items as written and %-decoded. Strings that cannot be read are read
// as far as they go, so a password is found even in a string the client refuses.
std::vector<std::string> connStrSecrets(std::string_view connStr);

// `text` with every occurrence of each secret replaced by "xxxxx".
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets);

// The keyword/value pairs to connect with (for PQconnectdbParams with expand_dbname 0). The
// error of a string that cannot be read never quotes the string: it names an unknown item, or
// says only that the string cannot be read.
base::Result<std::vector<std::pair<std::string, std::string>>> libpqParams(
    std::string_view connStr);

}  // namespace peldor::dbs
