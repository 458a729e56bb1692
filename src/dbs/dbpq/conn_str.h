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
// Unless the string sets a positive one, a connection waits at most kDefaultConnectTimeoutSecs for
// the server ("connect_timeout") and has TCP keepalives on ("keepalives", "keepalives_idle",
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
// and, in URI form, the password of the user part removed with its ":" ("postgresql://u@h/db").
// Removed by position: other text equal to the password stays. A string that cannot be read,
// or a URI whose user part libpq would read otherwise than its writer meant (below), is replaced
// whole by a note saying so, so no secret leaks.
std::string connStrWithoutPassword(std::string_view connStr);

// Whether the string holds a password (or may: an ambiguous URI counts).
bool connStrHasPassword(std::string_view connStr);

// The keyword/value pairs to connect with (for PQconnectdbParams with expand_dbname 0). A
// "connect_timeout" of 0 or below, which libpq reads as no time-out, becomes
// kDefaultConnectTimeoutSecs, and `*connectTimeoutDefaulted` (when given) says so.
//
// No error ever quotes the string. A URI whose user part holds an unescaped "@" or "/"
// ("postgresql://u:p@ss@host/db") is refused with "connection string: it cannot be read" before
// libpq sees it: libpq ends the user part at the first "@" or "/" and would take a piece of the
// password for the host, port or database, and quote it in its messages.
base::Result<std::vector<std::pair<std::string, std::string>>> libpqParams(
    std::string_view connStr, bool* connectTimeoutDefaulted = nullptr);

}  // namespace peldor::dbs
