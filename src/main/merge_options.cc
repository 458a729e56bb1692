/*
 * Walks the reflected fields of the configuration record and copies each command-line value that
 * counts as given over the file's. A static table maps a field's reflected type to two type-erased
 * functions, one testing the value and one copying it. mergeOptions finds that pair for each field
 * with a "long" tag, then derives EnablePM.
 */
#include "main/merge_options.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/reflect/type_of.h"

namespace peldor {
namespace {

// What merging needs of a field's type: whether a value counts as given (not zero, not empty, a
// present optional), and the copy.
struct FieldMerge {
  bool (*given)(const void* value);
  void (*assign)(const void* from, void* to);
};

template <class T>
std::pair<const base::reflect::Type*, FieldMerge> Merges() {
  return {
      base::reflect::TypeOf<T>(),
      {[](const void* value) {
         const T& v = *static_cast<const T*>(value);
         // A present optional counts even when it holds 0, whereas a plain int of 0 does not.
         if constexpr (requires { v.has_value(); }) {
           return v.has_value();
         } else if constexpr (requires { v.empty(); }) {
           return !v.empty();
         } else {
           return v != T{};
         }
       },
       [](const void* from, void* to) { *static_cast<T*>(to) = *static_cast<const T*>(from); }}};
}

const FieldMerge& MergeOf(const base::reflect::Field& f) {
  static const auto* const byType = new std::map<const base::reflect::Type*, FieldMerge>{
      Merges<std::string>(),
      Merges<int>(),
      Merges<int64_t>(),
      Merges<bool>(),
      Merges<std::optional<int>>(),
      Merges<std::optional<bool>>(),
      Merges<std::map<std::string, std::string>>(),
      Merges<std::vector<synthesis::SynthMapping>>(),
  };
  auto it = byType->find(f.type);
  // Thrown even when the option was not given, so an option of a new type needs its entry above.
  if (it == byType->end()) throw std::logic_error("option " + f.name + " cannot be merged");
  return it->second;
}

}  // namespace

void mergeOptions(const peldorConfig& o, peldorConfig& c) {
  // Field::get takes a mutable record; the options are only read.
  peldorConfig& options = const_cast<peldorConfig&>(o);
  for (const base::reflect::Field& f : base::reflect::TypeOf<peldorConfig>()->fields) {
    if (!f.tag.Lookup("long")) continue;
    const FieldMerge& merge = MergeOf(f);
    const void* from = f.get(&options);
    // "always" copies a false too, so leaving the flag off the command line clears a true from the
    // file.
    if (f.tag.Lookup("merge") == "always" || merge.given(from)) merge.assign(from, f.get(&c));
  }
  // Must follow the loop, which may have just changed DisablePM.
  c.EnablePM = !c.DisablePM;
}

}  // namespace peldor
