// The data records of a virtual machine: runtime state, configuration, summary, guest and
// snapshots. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/entity_data.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// "poweredOn", "poweredOff" or "suspended".
struct VirtualMachinePowerState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(VirtualMachinePowerState, "types")

// "connected", "disconnected", "orphaned", "inaccessible" or "invalid".
struct VirtualMachineConnectionState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(VirtualMachineConnectionState, "types")

struct VirtualMachineRuntimeInfo {
  std::optional<types::ManagedObjectReference> Host;
  types::VirtualMachineConnectionState ConnectionState;
  types::VirtualMachinePowerState PowerState;
  std::optional<xml::DateTime> BootTime;
};
PELDOR_RECORD(VirtualMachineRuntimeInfo, "types", PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(ConnectionState, R"(xml:"connectionState")"),
              PELDOR_FIELD(PowerState, R"(xml:"powerState")"),
              PELDOR_FIELD(BootTime, R"(xml:"bootTime,omitempty")"))

struct VirtualMachineConfigInfo {
  std::string Name;
  bool Template = false;
  std::string Uuid;
  std::string InstanceUuid;
};
PELDOR_RECORD(VirtualMachineConfigInfo, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Template, R"(xml:"template")"), PELDOR_FIELD(Uuid, R"(xml:"uuid")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"))

struct VirtualMachineConfigSummary {
  std::string Name;
  bool Template = false;
  std::string Uuid;
  std::string InstanceUuid;
};
PELDOR_RECORD(VirtualMachineConfigSummary, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Template, R"(xml:"template")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"))

struct VirtualMachineSummary {
  std::optional<types::ManagedObjectReference> Vm;
  types::VirtualMachineRuntimeInfo Runtime;
  types::VirtualMachineConfigSummary Config;
  types::ManagedEntityStatus OverallStatus;
};
PELDOR_RECORD(VirtualMachineSummary, "types", PELDOR_FIELD(Vm, R"(xml:"vm,omitempty")"),
              PELDOR_FIELD(Runtime, R"(xml:"runtime")"), PELDOR_FIELD(Config, R"(xml:"config")"),
              PELDOR_FIELD(OverallStatus, R"(xml:"overallStatus")"))

struct GuestInfo {
  std::string ToolsRunningStatus;
  std::string HostName;
  std::string IpAddress;
};
PELDOR_RECORD(GuestInfo, "types",
              PELDOR_FIELD(ToolsRunningStatus, R"(xml:"toolsRunningStatus,omitempty")"),
              PELDOR_FIELD(HostName, R"(xml:"hostName,omitempty")"),
              PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"))

struct VirtualMachineSnapshotInfo {
  std::optional<types::ManagedObjectReference> CurrentSnapshot;
};
PELDOR_RECORD(VirtualMachineSnapshotInfo, "types",
              PELDOR_FIELD(CurrentSnapshot, R"(xml:"currentSnapshot,omitempty")"))

struct ResourceConfigSpec {
  std::optional<types::ManagedObjectReference> Entity;
  std::string ChangeVersion;
};
PELDOR_RECORD(ResourceConfigSpec, "types", PELDOR_FIELD(Entity, R"(xml:"entity,omitempty")"),
              PELDOR_FIELD(ChangeVersion, R"(xml:"changeVersion,omitempty")"))

struct VirtualMachineCapability {};
PELDOR_RECORD(VirtualMachineCapability, "types")

struct VirtualMachineFileLayout {};
PELDOR_RECORD(VirtualMachineFileLayout, "types")

struct VirtualMachineFileLayoutEx {};
PELDOR_RECORD(VirtualMachineFileLayoutEx, "types")

struct VirtualMachineStorageInfo {};
PELDOR_RECORD(VirtualMachineStorageInfo, "types")

PELDOR_DAL25_ARRAY_OF(ResourceConfigSpec, types::ResourceConfigSpec,
                      R"(xml:"ResourceConfigSpec,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_VM_DATA_RECORDS(X)                           \
  X(::peldor::torvane::dal25::types::VirtualMachineRuntimeInfo)   \
  X(::peldor::torvane::dal25::types::VirtualMachineConfigInfo)    \
  X(::peldor::torvane::dal25::types::VirtualMachineConfigSummary) \
  X(::peldor::torvane::dal25::types::VirtualMachineSummary)       \
  X(::peldor::torvane::dal25::types::GuestInfo)                   \
  X(::peldor::torvane::dal25::types::VirtualMachineSnapshotInfo)  \
  X(::peldor::torvane::dal25::types::ResourceConfigSpec)          \
  X(::peldor::torvane::dal25::types::VirtualMachineCapability)    \
  X(::peldor::torvane::dal25::types::VirtualMachineFileLayout)    \
  X(::peldor::torvane::dal25::types::VirtualMachineFileLayoutEx)  \
  X(::peldor::torvane::dal25::types::VirtualMachineStorageInfo)   \
  X(::peldor::torvane::dal25::types::ArrayOfResourceConfigSpec)
PELDOR_DAL25_VM_DATA_RECORDS(PELDOR_DAL25_EXTERN)
