/*
 * Backs the header carrier with a map whose ordering folds ASCII case, so lookup, replacement and
 * removal all ignore the case of names.
 */
#include "base/trace/carrier.h"

#include <algorithm>

#include "base/strings/strings.h"

namespace peldor::base::trace {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return strings::ToLowerAscii(x) < strings::ToLowerAscii(y);
  });
}

void HeaderMapCarrier::ForeachKey(
    const std::function<void(std::string_view, std::string_view)>& fn) const {
  for (const auto& [name, value] : headers_) fn(name, value);
}

void HeaderMapCarrier::Set(std::string_view name, std::string_view value) {
  // emplace keeps an existing entry, so the old one must go first; this also adopts the new
  // spelling of the name.
  Del(name);
  headers_.emplace(std::string(name), std::string(value));
}

void HeaderMapCarrier::Del(std::string_view name) {
  auto it = headers_.find(name);
  if (it != headers_.end()) headers_.erase(it);
}

}  // namespace peldor::base::trace
