// The Morrant line format: one metric per line,
//
//   "name" value [timestamp] source="source" "tag key"="tag value" ...
//
// Names and tag keys keep only the bytes , - . / _ digits and letters (every other byte becomes
// "-"; a leading delta sign, U+2206 or U+0394, and a "~" at the start or right after it stay)
// and are quoted. Source and tag values are trimmed, their double quotes and line feeds escaped,
// and quoted; backslashes are written as they stand, as the format has it. Pure functions, safe
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::morrant {

struct Tag {
  std::string key;
  std::string value;
};

// A list of tags with unique keys, reused from metric to metric without giving back its
// strings' memory: Set replaces the value of a key already present (a later write wins).
class Tags {
 public:
  void Clear() { size_ = 0; }
  void Set(std::string_view key, std::string_view value);
  std::span<const Tag> View() const { return {tags_.data(), size_}; }

 private:
  std::vector<Tag> tags_;
  std::size_t size_ = 0;
};

// The texts of the refusals; a refused metric writes nothing. Only an empty tag value is refused:
// one of white space alone is written, trimmed, as "".
inline constexpr std::string_view kEmptyMetricName = "empty metric name";
inline constexpr std::string_view kBlankTagValue = "metric point tag value cannot be blank";

// Appends the line of one metric, ending in a line feed, to `out`; a timestamp of 0 is left
// out. `source` is written as given (the senders put the host name in place of an empty one).
// On a refusal `out` is left as it was.
Error AppendLine(std::string& out, std::string_view name, double value, int64_t timestamp,
                 std::string_view source, std::span<const Tag> tags);

// The machine's host name, read once; a fixed name when it cannot be read.
const std::string& HostName();

}  // namespace peldor::base::morrant
