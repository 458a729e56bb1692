// Reading values that may be absent. Records hold optional fields as std::optional; some callers
// hand over pointers, so both forms are accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace peldor::util {

// The string, or "" when absent.
std::string DrefPtrStr(const std::string* s);
std::string DrefPtrStr(const std::optional<std::string>& s);

// True when `s` is empty after white space is trimmed at both ends.
bool IsEmptyString(std::string_view s);

// Equality where an absent value counts as 0.
bool AreInt64Equal(const int64_t* a, const int64_t* b);
bool AreInt64Equal(const std::optional<int64_t>& a, const std::optional<int64_t>& b);

}  // namespace peldor::util
