/*
 * Reads caller text as Unix seconds by trying a decimal integer first and an RFC 3339 date second,
 * with one shared error for whatever fits neither.
 */
#include "util/time_str.h"

#include "base/gofmt/rfc3339.h"
#include "base/gofmt/strconv.h"

namespace peldor::util {

const base::Error& ErrBadInput() {
  static const base::Error err = base::Error::New("Error: Bad input");
  return err;
}

base::Result<int64_t> TimeStr2Int64(const std::string* s, int64_t defaultValue) {
  if (s == nullptr || s->empty()) return {defaultValue, {}};
  if (auto [n, err] = base::gofmt::ParseInt(*s, 10, 64); !err) {
    if (n >= 0) return {n, {}};
    // A negative integer is refused here and never reaches the date parser.
    return {defaultValue, ErrBadInput()};
  }
  // Whole seconds round down, so an instant within the last second of 1969 is negative too.
  if (auto [t, err] = base::gofmt::ParseRFC3339(*s); !err && t.unix_seconds >= 0) {
    return {t.unix_seconds, {}};
  }
  return {defaultValue, ErrBadInput()};
}

// Absent becomes a null pointer, which the pointer overload answers with the default.
base::Result<int64_t> TimeStr2Int64(const std::optional<std::string>& s, int64_t defaultValue) {
  return TimeStr2Int64(s.has_value() ? &*s : nullptr, defaultValue);
}

}  // namespace peldor::util
