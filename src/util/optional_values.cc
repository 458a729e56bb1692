/*
 * Replaces absent values with a default, "" or 0, before they are returned or compared.
 */
#include "util/optional_values.h"

#include "base/strings/strings.h"

namespace peldor::util {

std::string DrefPtrStr(const std::string* s) { return s != nullptr ? *s : std::string(); }

std::string DrefPtrStr(const std::optional<std::string>& s) { return s.value_or(std::string()); }

bool IsEmptyString(std::string_view s) { return base::strings::TrimSpace(s).empty(); }

bool AreInt64Equal(const int64_t* a, const int64_t* b) {
  // Null and a pointer to 0 are equal, and so are two nulls; a caller cannot tell absent from 0
  // here.
  return (a != nullptr ? *a : 0) == (b != nullptr ? *b : 0);
}

bool AreInt64Equal(const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
  return a.value_or(0) == b.value_or(0);
}

}  // namespace peldor::util
