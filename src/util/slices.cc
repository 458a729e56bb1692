/*
 * Plain linear searches over lists, with string membership resting on the index search, and a
 * duplicate test that remembers earlier entries in a hash set.
 */
#include "util/slices.h"

#include <algorithm>
#include <unordered_set>

namespace peldor::util {

bool ContainsInt64(std::span<const int64_t> list, int64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool ContainsString(std::span<const std::string> list, std::string_view value) {
  return FindString(list, value) >= 0;
}

int FindString(std::span<const std::string> list, std::string_view value) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == value) return static_cast<int>(i);
  }
  return -1;
}

bool IsDupStr(std::span<const std::string> list) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(list.size());
  for (const std::string& s : list) {
    // insert reports false when an equal text is already there, so {"a", "b", "a"} ends the loop
    // at its third entry.
    if (!seen.insert(s).second) return true;
  }
  return false;
}

}  // namespace peldor::util
