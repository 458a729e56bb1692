// Membership and duplicate tests on lists, and the generic "first element that matches" search.
// None of them keeps state; all are safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::util {

bool ContainsInt64(std::span<const int64_t> list, int64_t value);
// Exact, case-sensitive comparison.
bool ContainsString(std::span<const std::string> list, std::string_view value);
// The first index of `value` in `list`, or -1 when it is not there.
int FindString(std::span<const std::string> list, std::string_view value);
// True when two entries of `list` are equal.
bool IsDupStr(std::span<const std::string> list);

// Where IsAny found a match.
struct AnyMatch {
  int index = 0;
  bool found = false;
  explicit operator bool() const { return found; }
};

// The first of `values` for which `pred` holds, and true; else index 0 and false. The values
// may be of different types, so `pred` is usually a generic lambda.
template <class Pred, class... Values>
AnyMatch IsAny(Pred&& pred, const Values&... values) {
  AnyMatch match;
  int i = 0;
  auto test = [&](const auto& v) {
    if (!match.found && pred(v)) match = AnyMatch{i, true};
    ++i;
  };
  (test(values), ...);
  return match;
}

// The same over a list of values of one type.
template <class Pred, class T>
AnyMatch IsAny(Pred&& pred, const std::vector<T>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (pred(values[i])) return AnyMatch{static_cast<int>(i), true};
  }
  return {};
}

}  // namespace peldor::util
