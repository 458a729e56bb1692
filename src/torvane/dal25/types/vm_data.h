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
#include "torvane/dal25/types/virtual_device.h"
#include "torvane/dal25/types/vm_config.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// "poweredOn", "poweredOff" or "suspended".
struct VirtualMachinePowerState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// Shared by the runtime state and by snapshots, where it records the state belonging to the
// snapshot and not the machine's present one.
PELDOR_ENUM(VirtualMachinePowerState, "types")

// "connected", "disconnected", "orphaned", "inaccessible" or "invalid".
struct VirtualMachineConnectionState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// Kept apart from the power state, as the two are separate facts: read both before acting on a
// machine, since a power state alone says nothing about its connection.
PELDOR_ENUM(VirtualMachineConnectionState, "types")

struct VirtualMachineRuntimeInfo {
  // May have no value, so check it before following the reference. The two states below are always
  // part of the record.
  std::optional<types::ManagedObjectReference> Host;
  types::VirtualMachineConnectionState ConnectionState;
  types::VirtualMachinePowerState PowerState;
  // An optional, because a time has no natural "none" value. Test it instead of comparing with a
  // default time.
  std::optional<xml::DateTime> BootTime;
};
PELDOR_RECORD(VirtualMachineRuntimeInfo, "types", PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(ConnectionState, R"(xml:"connectionState")"),
              PELDOR_FIELD(PowerState, R"(xml:"powerState")"),
              PELDOR_FIELD(BootTime, R"(xml:"bootTime,omitempty")"))

// A machine's virtual hardware: its processors, memory and devices (each held by reference,
// with its kind).
struct VirtualHardware {
  std::int32_t NumCPU = 0;
  // Zero is what a reader sees when the element was left out, so check it before dividing. With
  // NumCPU 8 and 4 cores per socket there are 2 sockets.
  std::int32_t NumCoresPerSocket = 0;
  std::int32_t MemoryMB = 0;
  // The kinds are mixed in one list, so a caller looking for disks or network cards has to test
  // the concrete type of each entry.
  std::vector<types::BaseVirtualDevice> Device;
};
PELDOR_RECORD(VirtualHardware, "types", PELDOR_FIELD(NumCPU, R"(xml:"numCPU")"),
              PELDOR_FIELD(NumCoresPerSocket, R"(xml:"numCoresPerSocket,omitempty")"),
              PELDOR_FIELD(MemoryMB, R"(xml:"memoryMB")"),
              PELDOR_FIELD(Device, R"(xml:"device,omitempty,typeattr")"))

struct VirtualMachineConfigInfo {
  std::string Name;
  bool Template = false;
  // Written even when empty, whereas the summary record below leaves out a blank Uuid.
  std::string Uuid;
  std::string InstanceUuid;
  types::VirtualHardware Hardware{};
  // The braces leave the optional without a value; they do not create empty boot options.
  std::optional<types::VirtualMachineBootOptions> BootOptions{};
};
PELDOR_RECORD(VirtualMachineConfigInfo, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Template, R"(xml:"template")"), PELDOR_FIELD(Uuid, R"(xml:"uuid")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"),
              PELDOR_FIELD(Hardware, R"(xml:"hardware")"),
              PELDOR_FIELD(BootOptions, R"(xml:"bootOptions,omitempty")"))

struct VirtualMachineConfigSummary {
  std::string Name;
  bool Template = false;
  std::string Uuid;
  std::string InstanceUuid;
};
// Repeats four members of VirtualMachineConfigInfo, without hardware and boot options, so a caller
// who needs just the name or an id can do without the device list.
PELDOR_RECORD(VirtualMachineConfigSummary, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Template, R"(xml:"template")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"))

struct VirtualMachineSummary {
  // Optional, unlike the parts below, so code that goes from a summary back to its machine has to
  // check for a value.
  std::optional<types::ManagedObjectReference> Vm;
  types::VirtualMachineRuntimeInfo Runtime;
  types::VirtualMachineConfigSummary Config;
  types::ManagedEntityStatus OverallStatus;
};
PELDOR_RECORD(VirtualMachineSummary, "types", PELDOR_FIELD(Vm, R"(xml:"vm,omitempty")"),
              PELDOR_FIELD(Runtime, R"(xml:"runtime")"), PELDOR_FIELD(Config, R"(xml:"config")"),
              PELDOR_FIELD(OverallStatus, R"(xml:"overallStatus")"))

// One address of a guest's network card.
struct NetIpConfigInfoIpAddress {
  std::string IpAddress;
  // The number of leading network bits, not a mask: 24 for an IPv4 address stands for
  // 255.255.255.0. Zero is written as well.
  std::int32_t PrefixLength = 0;
  std::string Origin;
  std::string State;
  // No value means that no lifetime was given. It must not be read as an address that has already
  // run out.
  std::optional<xml::DateTime> Lifetime;
};
PELDOR_RECORD(NetIpConfigInfoIpAddress, "types", PELDOR_FIELD(IpAddress, R"(xml:"ipAddress")"),
              PELDOR_FIELD(PrefixLength, R"(xml:"prefixLength")"),
              PELDOR_FIELD(Origin, R"(xml:"origin,omitempty")"),
              PELDOR_FIELD(State, R"(xml:"state,omitempty")"),
              PELDOR_FIELD(Lifetime, R"(xml:"lifetime,omitempty")"))

struct NetIpConfigInfo {
  std::vector<types::NetIpConfigInfoIpAddress> IpAddress;
  // Three states again: not reported, off and on. Treating a missing value as false would hide
  // that nothing was reported.
  std::optional<bool> AutoConfigurationEnabled;
};
PELDOR_RECORD(NetIpConfigInfo, "types", PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"),
              PELDOR_FIELD(AutoConfigurationEnabled, R"(xml:"autoConfigurationEnabled,omitempty")"))

// A guest's network card as the guest tools report it ("guest.net").
struct GuestNicInfo {
  std::string Network;
  // Bare address strings. The prefix length, origin and state of an address are found only in
  // IpConfig below, which can be missing even when this list has entries.
  std::vector<std::string> IpAddress;
  std::string MacAddress;
  // A plain bool, so a record that was never filled in reads as not connected.
  bool Connected = false;
  std::int32_t DeviceConfigId = 0;
  std::optional<types::NetIpConfigInfo> IpConfig;
};
PELDOR_RECORD(GuestNicInfo, "types", PELDOR_FIELD(Network, R"(xml:"network,omitempty")"),
              PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"),
              PELDOR_FIELD(MacAddress, R"(xml:"macAddress,omitempty")"),
              PELDOR_FIELD(Connected, R"(xml:"connected")"),
              PELDOR_FIELD(DeviceConfigId, R"(xml:"deviceConfigId")"),
              PELDOR_FIELD(IpConfig, R"(xml:"ipConfig,omitempty")"))

struct GuestInfo {
  std::string ToolsRunningStatus;
  std::string HostName;
  // A single address for the whole guest. The addresses of each card are in Net, so a guest with
  // several cards needs that list.
  std::string IpAddress;
  std::vector<types::GuestNicInfo> Net{};
};
PELDOR_RECORD(GuestInfo, "types",
              PELDOR_FIELD(ToolsRunningStatus, R"(xml:"toolsRunningStatus,omitempty")"),
              PELDOR_FIELD(HostName, R"(xml:"hostName,omitempty")"),
              PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"),
              PELDOR_FIELD(Net, R"(xml:"net,omitempty")"))

// One snapshot of a machine and the snapshots taken from it.
struct VirtualMachineSnapshotTree {
  // The reference that identifies this snapshot, and the one to compare with CurrentSnapshot.
  // Names are plain text, and nothing in the record keeps two of them from being equal.
  types::ManagedObjectReference Snapshot;
  types::ManagedObjectReference Vm;
  std::string Name;
  std::string Description;
  // An id of 0 is left out when written and comes back as 0 through the default, so the value
  // survives even though the element does not.
  std::int32_t Id = 0;
  xml::DateTime CreateTime;
  types::VirtualMachinePowerState State;
  bool Quiesced = false;
  // A vector may be declared with the struct still incomplete, which C++17 allows; a direct member
  // or an optional of the same type would not compile. A leaf has an empty list. Copying a node
  // copies everything below it, so walk the tree by reference.
  std::vector<VirtualMachineSnapshotTree> ChildSnapshotList;
};
PELDOR_RECORD(VirtualMachineSnapshotTree, "types", PELDOR_FIELD(Snapshot, R"(xml:"snapshot")"),
              PELDOR_FIELD(Vm, R"(xml:"vm")"), PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Description, R"(xml:"description")"),
              PELDOR_FIELD(Id, R"(xml:"id,omitempty")"),
              PELDOR_FIELD(CreateTime, R"(xml:"createTime")"),
              PELDOR_FIELD(State, R"(xml:"state")"), PELDOR_FIELD(Quiesced, R"(xml:"quiesced")"),
              PELDOR_FIELD(ChildSnapshotList, R"(xml:"childSnapshotList,omitempty")"))

struct VirtualMachineSnapshotInfo {
  // A reference and not a tree node. To get the current snapshot's name or time, search
  // RootSnapshotList and the children below it for the node with the same Snapshot.
  std::optional<types::ManagedObjectReference> CurrentSnapshot;
  // A list, so there can be more than one tree. A search has to start from every root, not just
  // the first.
  std::vector<types::VirtualMachineSnapshotTree> RootSnapshotList{};
};
PELDOR_RECORD(VirtualMachineSnapshotInfo, "types",
              PELDOR_FIELD(CurrentSnapshot, R"(xml:"currentSnapshot,omitempty")"),
              PELDOR_FIELD(RootSnapshotList, R"(xml:"rootSnapshotList")"))

struct SharesInfo {
  // Both members are written whenever the record is, so a caller who sets shares should fill in
  // Level too, or an empty level is sent.
  std::int32_t Shares = 0;
  std::string Level;
};
PELDOR_RECORD(SharesInfo, "types", PELDOR_FIELD(Shares, R"(xml:"shares")"),
              PELDOR_FIELD(Level, R"(xml:"level")"))

// How much of a resource a pool or machine is given.
struct ResourceAllocationInfo {
  // An optional number, so a reservation of 0 can be told from one that was not given. The plain
  // counts in VirtualMachineConfigSpec cannot make that distinction.
  std::optional<std::int64_t> Reservation;
  std::optional<bool> ExpandableReservation;
  std::optional<std::int64_t> Limit;
  std::optional<types::SharesInfo> Shares;
};
PELDOR_RECORD(ResourceAllocationInfo, "types",
              PELDOR_FIELD(Reservation, R"(xml:"reservation,omitempty")"),
              PELDOR_FIELD(ExpandableReservation, R"(xml:"expandableReservation,omitempty")"),
              PELDOR_FIELD(Limit, R"(xml:"limit,omitempty")"),
              PELDOR_FIELD(Shares, R"(xml:"shares,omitempty")"))

struct ResourceConfigSpec {
  std::optional<types::ManagedObjectReference> Entity;
  std::string ChangeVersion;
  // Both allocations are always written, though all their members can be absent. To change CPU
  // alone, leave MemoryAllocation with no values set, which gives an element without content.
  types::ResourceAllocationInfo CpuAllocation{};
  types::ResourceAllocationInfo MemoryAllocation{};
};
PELDOR_RECORD(ResourceConfigSpec, "types", PELDOR_FIELD(Entity, R"(xml:"entity,omitempty")"),
              PELDOR_FIELD(ChangeVersion, R"(xml:"changeVersion,omitempty")"),
              PELDOR_FIELD(CpuAllocation, R"(xml:"cpuAllocation")"),
              PELDOR_FIELD(MemoryAllocation, R"(xml:"memoryAllocation")"))

struct VirtualMachineCapability {};
// Declares no members, so code can name the type but finds no contents in it. The three records
// that follow are alike in this.
PELDOR_RECORD(VirtualMachineCapability, "types")

struct VirtualMachineFileLayout {};
PELDOR_RECORD(VirtualMachineFileLayout, "types")

struct VirtualMachineFileLayoutEx {};
PELDOR_RECORD(VirtualMachineFileLayoutEx, "types")

struct VirtualMachineStorageInfo {};
PELDOR_RECORD(VirtualMachineStorageInfo, "types")

PELDOR_DAL25_ARRAY_OF(ResourceConfigSpec, types::ResourceConfigSpec,
                      R"(xml:"ResourceConfigSpec,omitempty")")
PELDOR_DAL25_ARRAY_OF(GuestNicInfo, types::GuestNicInfo, R"(xml:"GuestNicInfo,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_VM_DATA_RECORDS(X)                           \
  X(::peldor::torvane::dal25::types::VirtualMachineRuntimeInfo)   \
  X(::peldor::torvane::dal25::types::VirtualHardware)             \
  X(::peldor::torvane::dal25::types::VirtualMachineConfigInfo)    \
  X(::peldor::torvane::dal25::types::VirtualMachineConfigSummary) \
  X(::peldor::torvane::dal25::types::VirtualMachineSummary)       \
  X(::peldor::torvane::dal25::types::NetIpConfigInfoIpAddress)    \
  X(::peldor::torvane::dal25::types::NetIpConfigInfo)             \
  X(::peldor::torvane::dal25::types::GuestNicInfo)                \
  X(::peldor::torvane::dal25::types::GuestInfo)                   \
  X(::peldor::torvane::dal25::types::VirtualMachineSnapshotTree)  \
  X(::peldor::torvane::dal25::types::VirtualMachineSnapshotInfo)  \
  X(::peldor::torvane::dal25::types::SharesInfo)                  \
  X(::peldor::torvane::dal25::types::ResourceAllocationInfo)      \
  X(::peldor::torvane::dal25::types::ResourceConfigSpec)          \
  X(::peldor::torvane::dal25::types::VirtualMachineCapability)    \
  X(::peldor::torvane::dal25::types::VirtualMachineFileLayout)    \
  X(::peldor::torvane::dal25::types::VirtualMachineFileLayoutEx)  \
  X(::peldor::torvane::dal25::types::VirtualMachineStorageInfo)   \
  X(::peldor::torvane::dal25::types::ArrayOfResourceConfigSpec)   \
  X(::peldor::torvane::dal25::types::ArrayOfGuestNicInfo)
// Besides the records declared with PELDOR_RECORD, the list names the two array types made by
// PELDOR_DAL25_ARRAY_OF; a new array type needs a line as well. The two enums stay out of it. The
// expansion comes after the namespace closes, when all the types are complete.
PELDOR_DAL25_VM_DATA_RECORDS(PELDOR_DAL25_EXTERN)
