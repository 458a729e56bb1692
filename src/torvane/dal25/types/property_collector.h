// The property collector's records: what a property read or a wait asks for (filter, object,
// property and selection specs, wait options) and what it answers (object contents with their
// properties and missing properties, update sets with their changes). Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// A selection spec or a traversal spec, held by reference and written with its type attribute.
struct BaseSelectionSpec : base::reflect::Interface {};
// The registry satisfies this interface with SelectionSpec and TraversalSpec, both held by
// reference. Another record that extends SelectionSpec must be added to that family in
// AddPropertyCollectorTypes before it counts as a member.
PELDOR_INTERFACE(BaseSelectionSpec, "types")

struct SelectionSpec {
  // Also the inherited name of a TraversalSpec; a plain string, so no name and an empty name are
  // the same thing here.
  std::string Name;
};
PELDOR_RECORD(SelectionSpec, "types", PELDOR_FIELD(Name, R"(xml:"name,omitempty")"))

struct TraversalSpec : SelectionSpec {
  std::string Type;
  std::string Path;
  // Three states: unset, false and true. A plain bool would merge "not given" with an explicit
  // false. The other optional flags in these records work the same way.
  std::optional<bool> Skip;
  // Each entry is a holder, so it can hold a TraversalSpec with a SelectSet of its own, and
  // selections nest to any depth. A vector of SelectionSpec would slice off Type, Path, Skip and
  // SelectSet.
  std::vector<BaseSelectionSpec> SelectSet;
};
// The base comes first, under an empty tag, and brings in Name; only the four members added here
// are listed. A member left out of this list is unknown to the descriptor, although the struct
// still compiles.
PELDOR_RECORD(TraversalSpec, "types", PELDOR_BASE(SelectionSpec, ""),
              PELDOR_FIELD(Type, R"(xml:"type")"), PELDOR_FIELD(Path, R"(xml:"path")"),
              PELDOR_FIELD(Skip, R"(xml:"skip,omitempty")"),
              PELDOR_FIELD(SelectSet, R"(xml:"selectSet,omitempty,typeattr")"))

struct ObjectSpec {
  ManagedObjectReference Obj;
  std::optional<bool> Skip;
  // The typeattr tag matters because an entry may be either kind of selection spec: the type
  // attribute is what tells a reader which record the element holds.
  std::vector<BaseSelectionSpec> SelectSet;
};
PELDOR_RECORD(ObjectSpec, "types", PELDOR_FIELD(Obj, R"(xml:"obj")"),
              PELDOR_FIELD(Skip, R"(xml:"skip,omitempty")"),
              PELDOR_FIELD(SelectSet, R"(xml:"selectSet,omitempty,typeattr")"))

struct PropertySpec {
  std::string Type;
  // Independent of PathSet as far as this record goes: nothing here stops a caller from filling
  // both or neither.
  std::optional<bool> All;
  std::vector<std::string> PathSet;
};
PELDOR_RECORD(PropertySpec, "types", PELDOR_FIELD(Type, R"(xml:"type")"),
              PELDOR_FIELD(All, R"(xml:"all,omitempty")"),
              PELDOR_FIELD(PathSet, R"(xml:"pathSet,omitempty")"))

struct PropertyFilterSpec {
  // PropSet and ObjectSet are paired by content, not by index: a property spec names a type, an
  // object spec names a starting object, and the two vectors may differ in length.
  std::vector<PropertySpec> PropSet;
  std::vector<ObjectSpec> ObjectSet;
  std::optional<bool> ReportMissingObjectsInResults;
};
// The two sets carry no omitempty, unlike the sets in the other records here; only the flag is
// marked as one that may be left out.
PELDOR_RECORD(PropertyFilterSpec, "types", PELDOR_FIELD(PropSet, R"(xml:"propSet")"),
              PELDOR_FIELD(ObjectSet, R"(xml:"objectSet")"),
              PELDOR_FIELD(ReportMissingObjectsInResults,
                           R"(xml:"reportMissingObjectsInResults,omitempty")"))

struct DynamicProperty {
  std::string Name;
  // The value's type is not fixed by the record, so it travels with a type attribute. For a list
  // of strings, for instance, the attribute names the registered "ArrayOfString", which the
  // decoder looks up through Types.
  AnyType Val;
};
PELDOR_RECORD(DynamicProperty, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Val, R"(xml:"val,typeattr")"))

struct MissingProperty {
  std::string Path;
  // The failure belongs to this one path. It arrives as data inside an answer, so reading it takes
  // a look at MissingSet rather than at the outcome of the call.
  LocalizedMethodFault Fault;
};
PELDOR_RECORD(MissingProperty, "types", PELDOR_FIELD(Path, R"(xml:"path")"),
              PELDOR_FIELD(Fault, R"(xml:"fault")"))

struct ObjectContent {
  ManagedObjectReference Obj;
  // Properties are a list and not a map: finding one means comparing Name, and nothing in the type
  // rules out an absent or repeated name. A path that is not here may be in MissingSet with its
  // fault.
  std::vector<DynamicProperty> PropSet;
  std::vector<MissingProperty> MissingSet;
};
PELDOR_RECORD(ObjectContent, "types", PELDOR_FIELD(Obj, R"(xml:"obj")"),
              PELDOR_FIELD(PropSet, R"(xml:"propSet,omitempty")"),
              PELDOR_FIELD(MissingSet, R"(xml:"missingSet,omitempty")"))

struct WaitOptions {
  // Optional, so that an explicit 0 stays distinct from no value at all.
  std::optional<std::int32_t> MaxWaitSeconds;
  // A plain integer, with 0 as its default: a caller cannot tell "not set" from "set to 0" here,
  // unlike with MaxWaitSeconds.
  std::int32_t MaxObjectUpdates = 0;
};
PELDOR_RECORD(WaitOptions, "types",
              PELDOR_FIELD(MaxWaitSeconds, R"(xml:"maxWaitSeconds,omitempty")"),
              PELDOR_FIELD(MaxObjectUpdates, R"(xml:"maxObjectUpdates,omitempty")"))

// "assign", "add", "remove", "indirectRemove".
struct PropertyChangeOp : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(PropertyChangeOp, "types")

// "modify", "enter", "leave".
struct ObjectUpdateKind : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(ObjectUpdateKind, "types")

struct PropertyChange {
  std::string Name;
  PropertyChangeOp Op;
  // Typed by its attribute, like DynamicProperty::Val. Read Op first: the record has the same
  // shape for a "remove" as for an "assign".
  AnyType Val;
};
PELDOR_RECORD(PropertyChange, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Op, R"(xml:"op")"), PELDOR_FIELD(Val, R"(xml:"val,typeattr")"))

struct ObjectUpdate {
  ObjectUpdateKind Kind;
  ManagedObjectReference Obj;
  // Changes to apply to what is already known of Obj, each with its own operation, where
  // ObjectContent::PropSet lists values outright.
  std::vector<PropertyChange> ChangeSet;
  std::vector<MissingProperty> MissingSet;
};
PELDOR_RECORD(ObjectUpdate, "types", PELDOR_FIELD(Kind, R"(xml:"kind")"),
              PELDOR_FIELD(Obj, R"(xml:"obj")"),
              PELDOR_FIELD(ChangeSet, R"(xml:"changeSet,omitempty")"),
              PELDOR_FIELD(MissingSet, R"(xml:"missingSet,omitempty")"))

struct MissingObject {
  ManagedObjectReference Obj;
  // The fault concerns the whole object, while a MissingProperty concerns one path of an object
  // that was reached.
  LocalizedMethodFault Fault;
};
PELDOR_RECORD(MissingObject, "types", PELDOR_FIELD(Obj, R"(xml:"obj")"),
              PELDOR_FIELD(Fault, R"(xml:"fault")"))

struct PropertyFilterUpdate {
  // Names the filter these updates belong to, since one UpdateSet can carry updates for several
  // filters.
  ManagedObjectReference Filter;
  std::vector<ObjectUpdate> ObjectSet;
  std::vector<MissingObject> MissingSet;
};
PELDOR_RECORD(PropertyFilterUpdate, "types", PELDOR_FIELD(Filter, R"(xml:"filter")"),
              PELDOR_FIELD(ObjectSet, R"(xml:"objectSet,omitempty")"),
              PELDOR_FIELD(MissingSet, R"(xml:"missingSet,omitempty")"))

struct UpdateSet {
  // Text without a numeric form in this record; keep and pass it on as it came rather than
  // ordering two versions by comparison.
  std::string Version;
  std::vector<PropertyFilterUpdate> FilterSet;
  // Unset and false are distinct values, so test the content and not just has_value(): an optional
  // holding false is itself true in a condition.
  std::optional<bool> Truncated;
};
PELDOR_RECORD(UpdateSet, "types", PELDOR_FIELD(Version, R"(xml:"version")"),
              PELDOR_FIELD(FilterSet, R"(xml:"filterSet,omitempty")"),
              PELDOR_FIELD(Truncated, R"(xml:"truncated,omitempty")"))

PELDOR_DAL25_ARRAY_OF(ObjectContent, types::ObjectContent, R"(xml:"ObjectContent,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_PROPERTY_COLLECTOR_RECORDS(X)         \
  X(::peldor::torvane::dal25::types::SelectionSpec)        \
  X(::peldor::torvane::dal25::types::TraversalSpec)        \
  X(::peldor::torvane::dal25::types::ObjectSpec)           \
  X(::peldor::torvane::dal25::types::PropertySpec)         \
  X(::peldor::torvane::dal25::types::PropertyFilterSpec)   \
  X(::peldor::torvane::dal25::types::DynamicProperty)      \
  X(::peldor::torvane::dal25::types::MissingProperty)      \
  X(::peldor::torvane::dal25::types::ObjectContent)        \
  X(::peldor::torvane::dal25::types::WaitOptions)          \
  X(::peldor::torvane::dal25::types::PropertyChange)       \
  X(::peldor::torvane::dal25::types::ObjectUpdate)         \
  X(::peldor::torvane::dal25::types::MissingObject)        \
  X(::peldor::torvane::dal25::types::PropertyFilterUpdate) \
  X(::peldor::torvane::dal25::types::UpdateSet)            \
  X(::peldor::torvane::dal25::types::ArrayOfObjectContent)
// Applies the extern macro to each listed record; register_property_collector.cc expands the same
// list to build and to register the descriptors. A new record therefore needs a line in the list.
// The two enumerations are not in it and are registered by hand.
PELDOR_DAL25_PROPERTY_COLLECTOR_RECORDS(PELDOR_DAL25_EXTERN)
