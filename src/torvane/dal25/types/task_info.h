// The information of a server task (TaskInfo) and its state. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// "queued", "running", "success" or "error".
struct TaskInfoState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// Nothing in this declaration checks the text against the four state names, so code that compares
// states should be ready for another value.
PELDOR_ENUM(TaskInfoState, "types")

struct TaskInfo {
  std::string Key;
  // A reference to the task itself, held by value and written without omitempty, unlike the
  // optional Entity.
  ManagedObjectReference Task;
  std::string Name;
  std::string DescriptionId;
  // Absent when the task names no entity; EntityName is a separate string and is left out on its
  // own when empty.
  std::optional<ManagedObjectReference> Entity;
  std::string EntityName;
  TaskInfoState State;
  // Both flags are written even when false, so a reader finds an explicit answer for each.
  bool Cancelled = false;
  bool Cancelable = false;
  // Test the optional before reading the fault: no error is an absent value, not an empty fault.
  std::optional<LocalizedMethodFault> Error;
  // Can hold values of different types, so its tag has typeattr: the element carries the type that
  // a reader needs to decode it. It is no optional, because an empty holder already stands for no
  // result.
  AnyType Result;
  // A progress of 0 is left out of the XML, so it cannot be told from a progress that was not
  // reported.
  std::int32_t Progress = 0;
  xml::DateTime QueueTime;
  // Start and completion times are optional, so a task without them needs no made-up time;
  // QueueTime is written for each task.
  std::optional<xml::DateTime> StartTime;
  std::optional<xml::DateTime> CompleteTime;
  // Written even when 0, unlike Progress.
  std::int32_t EventChainId = 0;
};
PELDOR_RECORD(TaskInfo, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Task, R"(xml:"task")"), PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(DescriptionId, R"(xml:"descriptionId")"),
              PELDOR_FIELD(Entity, R"(xml:"entity,omitempty")"),
              PELDOR_FIELD(EntityName, R"(xml:"entityName,omitempty")"),
              PELDOR_FIELD(State, R"(xml:"state")"), PELDOR_FIELD(Cancelled, R"(xml:"cancelled")"),
              PELDOR_FIELD(Cancelable, R"(xml:"cancelable")"),
              PELDOR_FIELD(Error, R"(xml:"error,omitempty")"),
              PELDOR_FIELD(Result, R"(xml:"result,omitempty,typeattr")"),
              PELDOR_FIELD(Progress, R"(xml:"progress,omitempty")"),
              PELDOR_FIELD(QueueTime, R"(xml:"queueTime")"),
              PELDOR_FIELD(StartTime, R"(xml:"startTime,omitempty")"),
              PELDOR_FIELD(CompleteTime, R"(xml:"completeTime,omitempty")"),
              PELDOR_FIELD(EventChainId, R"(xml:"eventChainId")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_TASK_INFO_RECORDS(X) X(::peldor::torvane::dal25::types::TaskInfo)
// TaskInfoState is not in the list, since it is declared with PELDOR_ENUM and not as a record.
PELDOR_DAL25_TASK_INFO_RECORDS(PELDOR_DAL25_EXTERN)
