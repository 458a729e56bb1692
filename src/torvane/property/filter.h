// Selecting managed objects by property values: a Filter maps property paths to match values
// (a text, a boolean, a number or any record). A property matches when its value equals the
// match value, or, for a match text, when the value read as the property's type equals it, or
// when the value's text matches the match text as a shell pattern (pattern.h; "*" matches
// everything). A list value (an "ArrayOf" record) matches when one of its elements does. Values
// of kinds that cannot be compared never match.
//
//   property::Filter f;
//   f.Set("runtime.powerState", "powered*").Set("summary.config.port", std::int32_t{443});
//
// A Filter is a plain value; reading it from several threads at once is safe.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/property_collector.h"

namespace peldor::torvane::property {

namespace types = dal25::types;

class Filter {
 public:
  // Sets the match value of a property path.
  template <class T>
  Filter& Set(std::string path, T value) {
    base::reflect::Any held;
    held.Set(base::reflect::TypeOf<T>(), std::make_shared<T>(std::move(value)));
    entries_[std::move(path)] = std::move(held);
    return *this;
  }
  Filter& Set(std::string path, const char* text) {
    return Set(std::move(path), std::string(text));
  }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The property paths of the filter.
  std::vector<std::string> Keys() const;
  // Whether the property has a value and matches the filter's entry for its path.
  bool MatchProperty(const types::DynamicProperty& prop) const;
  // Every property matches and the list holds as many properties as the filter has entries.
  bool MatchPropertyList(const std::vector<types::DynamicProperty>& props) const;
  // The references, in order, of the contents whose properties match.
  std::vector<types::ManagedObjectReference> MatchObjectContent(
      const std::vector<types::ObjectContent>& objects) const;

 private:
  std::map<std::string, base::reflect::Any, std::less<>> entries_;
};

}  // namespace peldor::torvane::property
