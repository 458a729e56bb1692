// HTTP header fields as both ends of an exchange see them: an ordered list of name/value pairs
// in which a name may repeat ("Set-Cookie", "Accept", ...). Names compare without regard to
// case and keep the spelling they were given.
//
// A plain value type; not safe to change from several threads at once.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peldor::base::http {

class Header {
 public:
  using Field = std::pair<std::string, std::string>;

  // Appends a field, keeping any with the same name.
  void Add(std::string_view name, std::string_view value);
  // Replaces every field of that name by one.
  void Set(std::string_view name, std::string_view value);
  void Del(std::string_view name);
  // Removes every field, keeping the list's room for the next ones.
  void Clear() { fields_.clear(); }

  // The first value of that name, or "" when there is none.
  std::string Get(std::string_view name) const;
  // Every value of that name, in order.
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;

  const std::vector<Field>& Fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace peldor::base::http
