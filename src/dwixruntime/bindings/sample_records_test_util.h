// Generated-style records and their binding types, shared by the binding tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/uri.h"

namespace peldor::dwixruntime::bindings::testrecords {

// Adds nothing to the text it wraps, so it names no values of its own; its wire id is given in the
// sample's binding type.
struct Color : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(Color, "test")

struct Inner {
  std::string Label;
};
PELDOR_RECORD(Inner, "test", PELDOR_FIELD(Label, ""))

struct Sample {
  std::string Name;
  int64_t Count = 0;
  // Here an optional wraps a scalar and below it wraps a list, where an absent list and an empty
  // one are different values.
  std::optional<int64_t> Limit;
  std::optional<std::vector<std::string>> Tags;
  std::map<std::string, int64_t> Sizes;
  // A std::set as the native form of a set binding, where make::Set uses a map from element to
  // bool.
  std::set<std::string> Members;
  Color Colour;
  Inner Nested;
  // Children are held by pointer while Nested is held by value, so both native forms of a nested
  // record are covered.
  std::vector<std::shared_ptr<Sample>> Children;
  DateTime At;
  Uri Link;
};
// The names registered here are the ones the canonical map in SampleBindingType refers to, so a
// renamed field must change in both places.
PELDOR_RECORD(Sample, "test", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Count, ""),
              PELDOR_FIELD(Limit, ""), PELDOR_FIELD(Tags, ""), PELDOR_FIELD(Sizes, ""),
              PELDOR_FIELD(Members, ""), PELDOR_FIELD(Colour, ""), PELDOR_FIELD(Nested, ""),
              PELDOR_FIELD(Children, ""), PELDOR_FIELD(At, ""), PELDOR_FIELD(Link, ""))

inline BindingTypePtr String() { return std::make_shared<StringType>(); }
inline BindingTypePtr Integer() { return std::make_shared<IntegerType>(); }
inline BindingTypePtr Optional(BindingTypePtr t) {
  return std::make_shared<OptionalType>(std::move(t));
}

// Called directly by SampleBindingType, without a reference, which works because Inner does not
// contain itself.
inline BindingTypePtr InnerBindingType() {
  return NewStructType("test.inner", {{"label", String()}}, base::reflect::TypeOf<Inner>(),
                       {{"label", "Label"}});
}

// Binds one field for each member of Sample. The children list refers to this same function
// through a ReferenceType, which takes the function and not its result; calling it there directly
// would recurse without end. A new field needs a row in both maps below: the first gives its
// binding by wire name, the second its native name, as "colour" gives "Colour".
inline BindingTypePtr SampleBindingType() {
  using base::reflect::TypeOf;
  return NewStructType(
      "test.sample",
      {{"name", String()},
       {"count", Integer()},
       {"limit", Optional(Integer())},
       {"tags", Optional(std::make_shared<ListType>(String(), TypeOf<std::vector<std::string>>()))},
       {"sizes", NewMapType(String(), Integer(), TypeOf<std::map<std::string, int64_t>>())},
       {"members", std::make_shared<SetType>(String(), TypeOf<std::set<std::string>>())},
       {"colour", std::make_shared<EnumType>("test.color", TypeOf<Color>())},
       {"nested", InnerBindingType()},
       {"children", std::make_shared<ListType>(std::make_shared<ReferenceType>(SampleBindingType),
                                               TypeOf<std::vector<std::shared_ptr<Sample>>>())},
       {"at", std::make_shared<DateTimeType>()},
       {"link", std::make_shared<UriType>()}},
      TypeOf<Sample>(),
      {{"name", "Name"},
       {"count", "Count"},
       {"limit", "Limit"},
       {"tags", "Tags"},
       {"sizes", "Sizes"},
       {"members", "Members"},
       {"colour", "Colour"},
       {"nested", "Nested"},
       {"children", "Children"},
       {"at", "At"},
       {"link", "Link"}});
}

}  // namespace peldor::dwixruntime::bindings::testrecords
