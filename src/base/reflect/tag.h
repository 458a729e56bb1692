// Struct tags written as Go writes them: `json:"scheme,omitempty" xml:"scheme,attr"`.
// A Tag is parsed once from the text; Get(key) gives the value under a key split into its name
// (before the first ",") and option words. Values are plain copies, safe to share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::reflect {

struct TagValue {
  bool present = false;              // the key appears in the tag
  std::string raw;                   // the whole value, e.g. "scheme,omitempty"
  std::string name;                  // "scheme"
  std::vector<std::string> options;  // {"omitempty"}

  bool Has(std::string_view option) const;
};

class Tag {
 public:
  Tag() = default;
  explicit Tag(std::string_view text) : text_(text) {}

  // The raw value under `key` (Go's StructTag.Lookup), or none. A malformed tag ends the search
  // the way Go's does: keys after the fault are not found.
  std::optional<std::string> Lookup(std::string_view key) const;
  // The value under `key` split into name and options; `present` is false when it is absent.
  TagValue Get(std::string_view key) const;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace peldor::base::reflect
