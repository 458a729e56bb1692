// How values travel between the stores and PostgreSQL. Values never enter a statement's text:
// each argument is a SqlArg bound to its placeholder ($1 is the first), and each column of a
// result row is read through a Scanner into a typed destination.
//
// Both directions use PostgreSQL's text forms, chosen so that nothing is lost on the way:
//   - integers and booleans as their decimal and t/f forms;
//   - doubles in the shortest form that reads back to the same bits, with "Infinity",
//     "-Infinity" and "NaN" (the server prints the same shortest form);
//   - bytes (Bytes) as "\x" hex, the bytea form;
//   - times (base::Time) as UTC "YYYY-MM-DD HH:MM:SS.ffffff+00": the server keeps microseconds,
//     so nanoseconds are cut to the microsecond below (towards the past) before they are sent.
//     Every connection runs with TimeZone UTC and DateStyle ISO, the forms read back;
//   - one-dimensional arrays (std::vector of the above, Bytes excepted) in the array literal form;
//   - std::optional and nullptr for NULL.
//
// SqlArg and Scanner are plain values used by one thread at a time.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/records/column_types.h"

struct pg_result;

namespace peldor::dbs {

// Text forms of single values (shared by arguments, array elements and COPY rows).
std::string FormatFloat8(double v);
std::string FormatTimestamp(base::Time t);
std::string FormatBytea(const Bytes& b);

class SqlArg;
template <class T>
concept SqlScalar = std::same_as<T, bool> || std::integral<T> || std::floating_point<T> ||
    std::same_as<T, std::string> || std::same_as<T, base::Time>;

// One argument of a statement: NULL or a text form.
class SqlArg {
 public:
  SqlArg(std::nullptr_t) : null_(true) {}
  template <class T>
  requires std::same_as<T, bool> SqlArg(T v) : text_(v ? "t" : "f") {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) SqlArg(T v) : text_(std::to_string(v)) {}
  SqlArg(double v) : text_(FormatFloat8(v)) {}
  SqlArg(float v) : text_(FormatFloat8(v)) {}
  SqlArg(std::string v) : text_(std::move(v)) {}
  SqlArg(std::string_view v) : text_(v) {}
  SqlArg(const char* v) : text_(v) {}
  SqlArg(base::Time t) : text_(FormatTimestamp(t)) {}
  SqlArg(const Bytes& b) : text_(FormatBytea(b)) {}
  template <class T>
  SqlArg(const std::optional<T>& v) : SqlArg(v ? SqlArg(*v) : SqlArg(nullptr)) {}
  template <class T>
  requires(!std::same_as<T, uint8_t>) SqlArg(const std::vector<T>& v) : text_(FormatArray(v)) {}

  bool IsNull() const { return null_; }
  // The text form; empty for NULL.
  const std::string& Text() const { return text_; }

 private:
  template <class T>
  static std::string FormatArray(const std::vector<T>& v) {
    std::vector<std::optional<std::string>> items;
    items.reserve(v.size());
    for (const T& x : v) {
      SqlArg a(x);
      items.push_back(a.IsNull() ? std::nullopt : std::optional<std::string>(a.Text()));
    }
    return FormatArrayLiteral(items);
  }
  static std::string FormatArrayLiteral(const std::vector<std::optional<std::string>>& items);

  bool null_ = false;
  std::string text_;
};

// The arguments of a statement, in placeholder order.
using SqlArgs = std::vector<SqlArg>;

// Readers of one column's text into a destination; an error names what could not be read.
base::Error scanText(std::string_view text, int64_t* dst);
base::Error scanText(std::string_view text, int32_t* dst);
base::Error scanText(std::string_view text, double* dst);
base::Error scanText(std::string_view text, float* dst);
base::Error scanText(std::string_view text, bool* dst);
base::Error scanText(std::string_view text, std::string* dst);
base::Error scanText(std::string_view text, Bytes* dst);
base::Error scanText(std::string_view text, base::Time* dst);
// The elements of a one-dimensional array literal; nullopt for NULL elements.
base::Result<std::vector<std::optional<std::string>>> parseArrayLiteral(std::string_view text);

template <class T>
base::Error scanText(std::string_view text,
                     std::vector<T>* dst) requires(!std::same_as<T, uint8_t>) {
  auto [items, err] = parseArrayLiteral(text);
  if (err) return err;
  std::vector<T> out;
  out.reserve(items.size());
  for (const std::optional<std::string>& item : items) {
    if (!item) return base::Error::New("converting NULL array element is unsupported");
    T v{};
    if (base::Error e = scanText(*item, &v)) return e;
    out.push_back(std::move(v));
  }
  *dst = std::move(out);
  return {};
}

// One row of a result: the current row of a multi-row result, or the single row of queryRow.
// Valid only during the row-scan callback it is passed to.
class Scanner {
 public:
  Scanner(const pg_result* res, int row) : res_(res), row_(row) {}

  int NumColumns() const;
  bool IsNull(int col) const;
  // The column's text form (empty for NULL).
  std::string_view Text(int col) const;
  std::string ColumnName(int col) const;

  // Copies the row's columns, in order, into the destinations; the number of destinations must
  // be the number of columns. NULL goes only into a std::optional destination.
  template <class... Ts>
  base::Error Scan(Ts*... dsts) const {
    if (static_cast<int>(sizeof...(Ts)) != NumColumns()) return countMismatch(sizeof...(Ts));
    int col = 0;
    base::Error err;
    ((err ? void() : (err = scanColumn(col++, dsts), void())), ...);
    return err;
  }

 private:
  template <class T>
  base::Error scanColumn(int col, T* dst) const {
    if (IsNull(col)) return columnError(col, "converting NULL is unsupported");
    if (base::Error e = scanText(Text(col), dst)) return columnError(col, e.Text());
    return {};
  }
  template <class T>
  base::Error scanColumn(int col, std::optional<T>* dst) const {
    if (IsNull(col)) {
      dst->reset();
      return {};
    }
    T v{};
    if (base::Error e = scanColumn(col, &v)) return e;
    *dst = std::move(v);
    return {};
  }
  base::Error countMismatch(size_t given) const;
  base::Error columnError(int col, const std::string& why) const;

  const pg_result* res_;
  int row_;
};

}  // namespace peldor::dbs
