// The managed-object records of the history collectors and the session manager. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/event.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/session.h"

namespace peldor::torvane::dal25::mo {

namespace types = dal25::types;

// The part both collector records share: Self identifies the object, and Filter is an AnyType, so
// this record fixes no concrete type for it. Code that needs only these two fields can take a
// HistoryCollector reference and work on either derived record.
struct HistoryCollector {
  types::ManagedObjectReference Self;
  types::AnyType Filter;

  // Refers into the record, so it is valid only while the record lives; copy the value to keep it
  // longer.
  const types::ManagedObjectReference& Reference() const { return Self; }
};
// Self has an empty tag, which sets it apart from the fields tagged with a property name.
PELDOR_RECORD(HistoryCollector, "mo", PELDOR_FIELD(Self, ""),
              PELDOR_FIELD(Filter, R"(mo:"filter")"))

struct EventHistoryCollector : HistoryCollector {
  std::vector<types::BaseEvent> LatestPage;
};
PELDOR_RECORD(EventHistoryCollector, "mo", PELDOR_BASE(HistoryCollector, ""),
              PELDOR_FIELD(LatestPage, R"(mo:"latestPage")"))

struct SessionManager {
  types::ManagedObjectReference Self;
  std::vector<types::UserSession> SessionList;
  // Unset is distinct from a default-made UserSession. Test it before dereferencing, since reading
  // an empty optional is undefined.
  std::optional<types::UserSession> CurrentSession;
  std::optional<std::string> Message;
  std::vector<std::string> MessageLocaleList;
  std::vector<std::string> SupportedLocaleList;
  // A plain string, so a missing locale and an empty one look the same, unlike Message.
  std::string DefaultLocale;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(SessionManager, "mo", PELDOR_FIELD(Self, ""),
              PELDOR_FIELD(SessionList, R"(mo:"sessionList")"),
              PELDOR_FIELD(CurrentSession, R"(mo:"currentSession")"),
              PELDOR_FIELD(Message, R"(mo:"message")"),
              PELDOR_FIELD(MessageLocaleList, R"(mo:"messageLocaleList")"),
              PELDOR_FIELD(SupportedLocaleList, R"(mo:"supportedLocaleList")"),
              PELDOR_FIELD(DefaultLocale, R"(mo:"defaultLocale")"))

struct TaskHistoryCollector : HistoryCollector {};
// Adds no fields, yet as a distinct C++ type it gets its own descriptor, with Self and Filter
// reached through the base part.
PELDOR_RECORD(TaskHistoryCollector, "mo", PELDOR_BASE(HistoryCollector, ""))

}  // namespace peldor::torvane::dal25::mo

// The records declared here, for the kind registry (their descriptors are built there).
#define PELDOR_DAL25_MO_COLLECTORS(X)                    \
  X(::peldor::torvane::dal25::mo::HistoryCollector)      \
  X(::peldor::torvane::dal25::mo::EventHistoryCollector) \
  X(::peldor::torvane::dal25::mo::SessionManager)        \
  X(::peldor::torvane::dal25::mo::TaskHistoryCollector)
PELDOR_DAL25_MO_COLLECTORS(PELDOR_DAL25_EXTERN)
