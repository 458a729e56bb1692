// A key/value annotation of a span or of the reporting process.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace peldor::base::trace {

using TagValue = std::variant<std::string, bool, int64_t, double>;

struct Tag {
  std::string key;
  TagValue value;
  friend bool operator==(const Tag&, const Tag&) = default;
};

}  // namespace peldor::base::trace
