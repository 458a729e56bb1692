// The data records every managed entity carries: its status, alarm states, permissions and tags.
// Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// "gray", "green", "yellow" or "red".
struct ManagedEntityStatus : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// The inherited constructors let a status be built in the same ways as a TextEnum. As an enum it
// is not part of the record list at the end.
PELDOR_ENUM(ManagedEntityStatus, "types")

struct AlarmState {
  std::string Key;
  types::ManagedObjectReference Entity;
  types::ManagedObjectReference Alarm;
  types::ManagedEntityStatus OverallStatus;
  xml::DateTime Time;
  // Optional so that a state without this element can be told from one that says false.
  std::optional<bool> Acknowledged;
};
// Acknowledged is the one field here that may be left out; the other tags lack omitempty.
PELDOR_RECORD(AlarmState, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Entity, R"(xml:"entity")"), PELDOR_FIELD(Alarm, R"(xml:"alarm")"),
              PELDOR_FIELD(OverallStatus, R"(xml:"overallStatus")"),
              PELDOR_FIELD(Time, R"(xml:"time")"),
              PELDOR_FIELD(Acknowledged, R"(xml:"acknowledged,omitempty")"))

struct Permission {
  // Unset means that no entity element is written, which differs from an empty reference.
  std::optional<types::ManagedObjectReference> Entity;
  std::string Principal;
  bool Group = false;
  // Written even when it is 0, so 0 cannot serve as a sign for "no role given".
  std::int32_t RoleId = 0;
  bool Propagate = false;
};
PELDOR_RECORD(Permission, "types", PELDOR_FIELD(Entity, R"(xml:"entity,omitempty")"),
              PELDOR_FIELD(Principal, R"(xml:"principal")"), PELDOR_FIELD(Group, R"(xml:"group")"),
              PELDOR_FIELD(RoleId, R"(xml:"roleId")"),
              PELDOR_FIELD(Propagate, R"(xml:"propagate")"))

struct Tag {
  std::string Key;
};
PELDOR_RECORD(Tag, "types", PELDOR_FIELD(Key, R"(xml:"key")"))

PELDOR_DAL25_ARRAY_OF(AlarmState, types::AlarmState, R"(xml:"AlarmState,omitempty")")
PELDOR_DAL25_ARRAY_OF(Permission, types::Permission, R"(xml:"Permission,omitempty")")
PELDOR_DAL25_ARRAY_OF(Tag, types::Tag, R"(xml:"Tag,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_ENTITY_DATA_RECORDS(X)             \
  X(::peldor::torvane::dal25::types::AlarmState)        \
  X(::peldor::torvane::dal25::types::Permission)        \
  X(::peldor::torvane::dal25::types::Tag)               \
  X(::peldor::torvane::dal25::types::ArrayOfAlarmState) \
  X(::peldor::torvane::dal25::types::ArrayOfPermission) \
  X(::peldor::torvane::dal25::types::ArrayOfTag)
// Runs the list once to declare the descriptors extern. A new record must be added to the list by
// hand, array records included, or files that include this header build its descriptor themselves.
// The call stands outside the namespace because an explicit instantiation with a qualified name
// must appear in a namespace that encloses the template.
PELDOR_DAL25_ENTITY_DATA_RECORDS(PELDOR_DAL25_EXTERN)
