// The keyed members of the metadata records: records filed by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::dwixruntime::metadata::info {

template <class T>
using InfoMap = std::map<std::string, std::shared_ptr<T>, std::less<>>;

// The record filed under `name`, or null.
template <class T>
std::shared_ptr<T> Lookup(const InfoMap<T>& m, std::string_view name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// The names, in no fixed order.
template <class T>
std::vector<std::string> Names(const InfoMap<T>& m) {
  std::vector<std::string> names;
  names.reserve(m.size());
  for (const auto& entry : m) names.push_back(entry.first);
  return names;
}

}  // namespace peldor::dwixruntime::metadata::info
