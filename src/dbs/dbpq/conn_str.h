// Connection strings of the stores, in libpq's key=value form or its URI form
// ("postgresql://user:password@host:port/dbname?key=value").
//
// The stores' strings may carry two items libpq does not accept as keywords: "search_path=..."
// and "statement_timeout=...". They are server settings, so libpqParams moves each into libpq's
// "options" item as "-c search_path=..." / "-c statement_timeout=...", beside any options the
// string already gives. Every connection also gets "-c TimeZone=UTC -c DateStyle=ISO,YMD
// -c bytea_output=hex -c extra_float_digits=1", the settings the value forms rely on
// (dbpq_value.h); the string cannot change them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/error.h"

namespace peldor::dbs {

// The connection string with the value of every "password=" item removed ("password=" stays),
// and, in URI form, the password of the user part removed as well ("postgresql://u@h/db").
// A string that cannot be read is replaced whole by a note saying so, so no secret leaks.
std::string connStrWithoutPassword(std::string_view connStr);

// The password the string gives ("" when none), to keep it out of error texts.
std::string connStrPassword(std::string_view connStr);

// The keyword/value pairs to connect with (for PQconnectdbParams with expand_dbname 0).
base::Result<std::vector<std::pair<std::string, std::string>>> libpqParams(
    std::string_view connStr);

}  // namespace peldor::dbs
