// The faults the server's tasks and the wrappers' calls commonly end with, members of the
// BaseMethodFault family (fault.h): DalFault, the base of the faults an API method declares; the
// file faults (a datastore file or folder missing or already there); the state faults (an
// operation that the object's power state forbids); and the cancellation of a request or task.
// Callers test a fault's kind with types::PartOf (held.h). Plain values.
#pragma once

#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/vm_data.h"

namespace peldor::torvane::dal25::types {

struct DalFault : MethodFault {};
PELDOR_RECORD(DalFault, "types", PELDOR_BASE(MethodFault, ""))

struct FileFault : DalFault {
  std::string File;
};
PELDOR_RECORD(FileFault, "types", PELDOR_BASE(DalFault, ""), PELDOR_FIELD(File, R"(xml:"file")"))

struct FileNotFound : FileFault {};
PELDOR_RECORD(FileNotFound, "types", PELDOR_BASE(FileFault, ""))

struct FileAlreadyExists : FileFault {};
PELDOR_RECORD(FileAlreadyExists, "types", PELDOR_BASE(FileFault, ""))

struct InvalidState : DalFault {};
PELDOR_RECORD(InvalidState, "types", PELDOR_BASE(DalFault, ""))

struct InvalidPowerState : InvalidState {
  std::optional<VirtualMachinePowerState> RequestedState;
  VirtualMachinePowerState ExistingState;
};
PELDOR_RECORD(InvalidPowerState, "types", PELDOR_BASE(InvalidState, ""),
              PELDOR_FIELD(RequestedState, R"(xml:"requestedState,omitempty")"),
              PELDOR_FIELD(ExistingState, R"(xml:"existingState")"))

struct RequestCanceled : RuntimeFault {};
PELDOR_RECORD(RequestCanceled, "types", PELDOR_BASE(RuntimeFault, ""))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_TASK_FAULT_RECORDS(X)              \
  X(::peldor::torvane::dal25::types::DalFault)          \
  X(::peldor::torvane::dal25::types::FileFault)         \
  X(::peldor::torvane::dal25::types::FileNotFound)      \
  X(::peldor::torvane::dal25::types::FileAlreadyExists) \
  X(::peldor::torvane::dal25::types::InvalidState)      \
  X(::peldor::torvane::dal25::types::InvalidPowerState) \
  X(::peldor::torvane::dal25::types::RequestCanceled)
PELDOR_DAL25_TASK_FAULT_RECORDS(PELDOR_DAL25_EXTERN)

// The fault kinds declared here, for the registry's BaseMethodFault family.
#define PELDOR_DAL25_TASK_FAULT_KINDS                                                    \
  DalFault, FileFault, FileNotFound, FileAlreadyExists, InvalidState, InvalidPowerState, \
      RequestCanceled
