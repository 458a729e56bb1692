// Statement arguments and result rows of the cache's SQLite statements.
//
// Arguments bind to the "?" placeholders in order: texts as text, Blob as a blob (SQLite never
// finds a blob equal to a text, so a look-up binds exactly as the insert it follows). Date-times
// are stored as their epoch seconds; a column SQLite fills itself (CURRENT_TIMESTAMP, a default
// of 0) reads back as the epoch seconds it stands for.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::cache {

// Bytes bound as a blob.
struct Blob {
  std::string bytes;
};

using Arg = std::variant<std::nullptr_t, int64_t, double, std::string, Blob>;
using Args = std::vector<Arg>;

// A date-time column read as its epoch seconds (any 64-bit second, unlike base::Time).
struct epochSecs {
  int64_t v = 0;
};

// The row a statement stands on. Scan stores the columns, in order, into the places given;
// a column that does not fit its place fails the scan.
class Scanner {
 public:
  explicit Scanner(sqlite3_stmt* stmt) : stmt_(stmt) {}

  template <class... T>
  base::Error Scan(T*... dest) const {
    int i = 0;
    base::Error err;
    ((err = err ? err : scanColumn(i++, dest)), ...);
    return err;
  }

 private:
  base::Error scanColumn(int i, int64_t* v) const;
  base::Error scanColumn(int i, double* v) const;
  base::Error scanColumn(int i, std::string* v) const;
  base::Error scanColumn(int i, std::vector<uint8_t>* v) const;
  base::Error scanColumn(int i, base::Time* v) const;
  base::Error scanColumn(int i, epochSecs* v) const;
  // A column read and dropped.
  base::Error scanColumn(int i, std::nullptr_t* v) const;
  base::Error nullColumn(int i, const char* into) const;

  sqlite3_stmt* stmt_;
};

// Reads one row; the table operations pass one to queryRow and query.
using RowReader = std::function<base::Error(const Scanner&)>;

// One 64-bit integer column, for the conflict look-ups of the inserts.
struct scannerInt64 {
  int64_t val = 0;
  base::Error scan(const Scanner& row) { return row.Scan(&val); }
};

// The epoch seconds of a date-time column: an integer as it is, SQLite's text form
// "YYYY-MM-DD HH:MM:SS" (UTC) converted. Anything else fails.
base::Result<int64_t> epochSecondsOfColumn(sqlite3_stmt* stmt, int i);

// Binds `args` to the statement's placeholders in order.
int bindArgs(sqlite3_stmt* stmt, const Args& args);

}  // namespace peldor::cache
