/*
 * Moves values between C++ and SQLite statements: bindArgs fills the placeholders before a
 * statement is stepped, and Scanner reads the columns of the row it stands on. Scan picks a
 * scanColumn overload by the type of each destination and stops at the first error, so later
 * destinations keep their old values. Date-time columns go through epochSecondsOfColumn, which
 * turns both stored forms into seconds since 1970.
 */
#include "cache/sqlite_row.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "base/gofmt/quote.h"
#include "base/gofmt/strconv.h"

namespace peldor::cache {
namespace {

// The text call must come first: it may convert the column, and sqlite3_column_bytes then gives
// the length of the converted form. Using that length keeps zero bytes inside the text. NULL gives
// an empty string, so callers that refuse NULL check the type beforehand.
std::string columnText(sqlite3_stmt* stmt, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  return std::chrono::sys_days(std::chrono::year(static_cast<int>(y)) / std::chrono::month(m) /
                               std::chrono::day(d))
      .time_since_epoch()
      .count();
}

}  // namespace

base::Error Scanner::nullColumn(int i, const char* into) const {
  return base::Error::New("sql: Scan error on column index " + std::to_string(i) +
                          ": converting NULL to " + into + " is unsupported");
}

base::Error Scanner::scanColumn(int i, int64_t* v) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      *v = sqlite3_column_int64(stmt_, i);
      return {};
    case SQLITE_NULL:
      return nullColumn(i, "int64");
    default: {
      // Other types are read through their text form: "42" gives 42, while a REAL 3.5 becomes
      // "3.5" and fails to parse.
      const std::string text = columnText(stmt_, i);
      auto [n, err] = base::gofmt::ParseInt(text, 10, 64);
      if (err) {
        return base::Error::New("sql: Scan error on column index " + std::to_string(i) +
                                ": converting " + base::gofmt::Quote(text) +
                                " to a int64: " + err.Text());
      }
      *v = n;
      return {};
    }
  }
}

base::Error Scanner::scanColumn(int i, double* v) const {
  if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return nullColumn(i, "float64");
  *v = sqlite3_column_double(stmt_, i);
  return {};
}

base::Error Scanner::scanColumn(int i, std::string* v) const {
  if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return nullColumn(i, "string");
  *v = columnText(stmt_, i);
  return {};
}

base::Error Scanner::scanColumn(int i, std::vector<uint8_t>* v) const {
  // A NULL column and an empty blob both give a null pointer and length 0, so v becomes empty
  // without an error, unlike in the number and text overloads.
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, i));
  const int n = sqlite3_column_bytes(stmt_, i);
  v->assign(p, p + n);
  return {};
}

base::Error Scanner::scanColumn(int i, base::Time* v) const {
  auto [secs, err] = epochSecondsOfColumn(stmt_, i);
  if (err) return err;
  *v = base::Time(std::chrono::seconds(secs));
  return {};
}

base::Error Scanner::scanColumn(int i, epochSecs* v) const {
  auto [secs, err] = epochSecondsOfColumn(stmt_, i);
  // Stored even on failure, where it is 0; the base::Time overload leaves its destination alone.
  v->v = secs;
  return err;
}

base::Error Scanner::scanColumn(int, std::nullptr_t*) const { return {}; }

base::Result<int64_t> epochSecondsOfColumn(sqlite3_stmt* stmt, int i) {
  // Read before columnText, because SQLite leaves the type undefined after a conversion.
  const int type = sqlite3_column_type(stmt, i);
  if (type == SQLITE_INTEGER) return {sqlite3_column_int64(stmt, i), {}};
  if (type == SQLITE_TEXT) {
    const std::string text = columnText(stmt, i);
    long long y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    // %n stores how many characters were read and does not add to the 6, so comparing it with the
    // size refuses trailing text such as fractions of a second.
    if (std::sscanf(text.c_str(), "%lld-%u-%u %u:%u:%u%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 &&
        used == static_cast<int>(text.size()) && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 &&
        h < 24 && mi < 60 && s < 60) {
      // For 1970-01-02 00:01:05 this is 1 * 86400 + 0 + 60 + 5 = 86465.
      return {daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s, {}};
    }
    return {0, base::Error::New("sql: Scan error on column index " + std::to_string(i) +
                                ": unsupported date-time text " + base::gofmt::Quote(text))};
  }
  return {0, base::Error::New("sql: Scan error on column index " + std::to_string(i) +
                              ": unsupported date-time column")};
}

int bindArgs(sqlite3_stmt* stmt, const Args& args) {
  int idx = 0;
  for (const Arg& a : args) {
    ++idx;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(a)) {
      rc = sqlite3_bind_null(stmt, idx);
    } else if (const auto* n = std::get_if<int64_t>(&a)) {
      rc = sqlite3_bind_int64(stmt, idx, *n);
    } else if (const auto* f = std::get_if<double>(&a)) {
      rc = sqlite3_bind_double(stmt, idx, *f);
    } else if (const auto* t = std::get_if<std::string>(&a)) {
      // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so args must
      // stay alive and unchanged while the statement is in use.
      rc = sqlite3_bind_text64(stmt, idx, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      const std::string& b = std::get<Blob>(a).bytes;
      // data() is not null even for an empty string; a null pointer would bind NULL in place of an
      // empty blob.
      rc = sqlite3_bind_blob64(stmt, idx, b.data(), b.size(), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace peldor::cache
