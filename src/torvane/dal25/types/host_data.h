// The data records of a host system: its runtime state, summary, configuration and managers.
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
#include "torvane/dal25/types/entity_data.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/service_content.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// "connected", "notResponding" or "disconnected".
struct HostSystemConnectionState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// The struct inherits TextEnum's constructors and adds no check of its own, so code that branches
// on the state needs a path for text other than these three values.
PELDOR_ENUM(HostSystemConnectionState, "types")

// "poweredOn", "poweredOff", "standBy" or "unknown".
struct HostSystemPowerState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// Built like HostSystemConnectionState but a separate type, so the two stay distinct to reflection
// although both carry text.
PELDOR_ENUM(HostSystemPowerState, "types")

struct HostRuntimeInfo {
  types::HostSystemConnectionState ConnectionState;
  types::HostSystemPowerState PowerState;
  // The initializer matters: without it a default-built record would carry an indeterminate bool,
  // and this field is always written.
  bool InMaintenanceMode = false;
  // Empty when no boot time was given; test it before use, since dereferencing an empty optional
  // is undefined.
  std::optional<xml::DateTime> BootTime;
};
// The tags are raw strings so that their inner quotes need no escapes. The name in a tag is the
// XML element, and XML names are case sensitive. A tag without omitempty has its field written
// even at its default value. A field added to the struct needs an entry here as well to get its
// tag.
PELDOR_RECORD(HostRuntimeInfo, "types", PELDOR_FIELD(ConnectionState, R"(xml:"connectionState")"),
              PELDOR_FIELD(PowerState, R"(xml:"powerState")"),
              PELDOR_FIELD(InMaintenanceMode, R"(xml:"inMaintenanceMode")"),
              PELDOR_FIELD(BootTime, R"(xml:"bootTime,omitempty")"))

struct HostListSummaryConfigInfo {
  std::string Name;
  // Has no omitempty, so a port of 0 goes out as 0, unlike the Mtu of HostVirtualNicSpec.
  std::int32_t Port = 0;
  std::string SslThumbprint;
  // Optional here but a plain member in HostConfigInfo: code that takes the product from a summary
  // must handle its absence.
  std::optional<types::AboutInfo> Product;
};
PELDOR_RECORD(HostListSummaryConfigInfo, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Port, R"(xml:"port")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint,omitempty")"),
              PELDOR_FIELD(Product, R"(xml:"product,omitempty")"))

struct HostListSummary {
  std::optional<types::ManagedObjectReference> Host;
  // Reaching the host's name from a summary takes a check of this optional first; the product
  // inside it needs a second one.
  std::optional<types::HostListSummaryConfigInfo> Config;
  // Not optional and without omitempty, so a summary carries a status even when Host and Config
  // are both missing.
  types::ManagedEntityStatus OverallStatus;
};
PELDOR_RECORD(HostListSummary, "types", PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(Config, R"(xml:"config,omitempty")"),
              PELDOR_FIELD(OverallStatus, R"(xml:"overallStatus")"))

struct HostHardwareInfo {
  // A signed 32-bit count would stop at 2147483647, which as bytes is just under 2 GiB, so this
  // one is 64 bits wide.
  std::int64_t MemorySize = 0;
};
PELDOR_RECORD(HostHardwareInfo, "types", PELDOR_FIELD(MemorySize, R"(xml:"memorySize")"))

// One IPv6 address of a host's interface; Operation ("add", "remove") when it is changed.
struct HostIpConfigIpV6Address {
  std::string IpAddress;
  // The prefix is a number of its own, not a suffix of IpAddress: 64 for a /64 network, and from 0
  // to 128 in IPv6. It is written even when 0.
  std::int32_t PrefixLength = 0;
  std::string Origin;
  std::string DadState;
  // Left empty for an address that is only reported, and then no operation element is written.
  std::string Operation;
};
PELDOR_RECORD(HostIpConfigIpV6Address, "types", PELDOR_FIELD(IpAddress, R"(xml:"ipAddress")"),
              PELDOR_FIELD(PrefixLength, R"(xml:"prefixLength")"),
              PELDOR_FIELD(Origin, R"(xml:"origin,omitempty")"),
              PELDOR_FIELD(DadState, R"(xml:"dadState,omitempty")"),
              PELDOR_FIELD(Operation, R"(xml:"operation,omitempty")"))

struct HostIpConfigIpV6AddressConfiguration {
  std::vector<types::HostIpConfigIpV6Address> IpV6Address;
  // Has three states: unset writes nothing, while true and false are both written. A plain bool
  // with omitempty would drop false, so switching the setting off could not be expressed.
  std::optional<bool> AutoConfigurationEnabled;
  std::optional<bool> DhcpV6Enabled;
};
PELDOR_RECORD(HostIpConfigIpV6AddressConfiguration, "types",
              PELDOR_FIELD(IpV6Address, R"(xml:"ipV6Address,omitempty")"),
              PELDOR_FIELD(AutoConfigurationEnabled, R"(xml:"autoConfigurationEnabled,omitempty")"),
              PELDOR_FIELD(DhcpV6Enabled, R"(xml:"dhcpV6Enabled,omitempty")"))

// An interface's IP configuration: Dhcp is always written, the rest only when set.
struct HostIpConfig {
  bool Dhcp = false;
  std::string IpAddress;
  std::string SubnetMask;
  // IPv6 addresses live in this nested record as a list, apart from the single IpAddress above, so
  // code that gathers an interface's addresses must look in both places. The braces leave it
  // empty, also when an aggregate initializer stops at an earlier field.
  std::optional<types::HostIpConfigIpV6AddressConfiguration> IpV6Config{};
};
PELDOR_RECORD(HostIpConfig, "types", PELDOR_FIELD(Dhcp, R"(xml:"dhcp")"),
              PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"),
              PELDOR_FIELD(SubnetMask, R"(xml:"subnetMask,omitempty")"),
              PELDOR_FIELD(IpV6Config, R"(xml:"ipV6Config,omitempty")"))

struct HostVirtualNicSpec {
  // Unset is not the same as a default HostIpConfig: unset writes no ip element, while a default
  // one writes ip with dhcp false inside.
  std::optional<types::HostIpConfig> Ip;
  std::string Mac;
  std::string Portgroup;
  // Here 0 stands for unset: an Mtu of 1500 writes 1500, and 0 writes no mtu element.
  std::int32_t Mtu = 0;
};
PELDOR_RECORD(HostVirtualNicSpec, "types", PELDOR_FIELD(Ip, R"(xml:"ip,omitempty")"),
              PELDOR_FIELD(Mac, R"(xml:"mac,omitempty")"),
              PELDOR_FIELD(Portgroup, R"(xml:"portgroup,omitempty")"),
              PELDOR_FIELD(Mtu, R"(xml:"mtu,omitempty")"))

struct HostVirtualNic {
  std::string Device;
  std::string Key;
  // The port group appears here and again in Spec. This one is written even when empty, the one in
  // Spec only when it has text, and setting one does not change the other.
  std::string Portgroup;
  // Held by value, so it is there even when its fields are empty; HostVirtualNicConfig wraps the
  // same type in an optional so that a change can leave it out.
  types::HostVirtualNicSpec Spec;
  std::string Port;
};
PELDOR_RECORD(HostVirtualNic, "types", PELDOR_FIELD(Device, R"(xml:"device")"),
              PELDOR_FIELD(Key, R"(xml:"key")"), PELDOR_FIELD(Portgroup, R"(xml:"portgroup")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"), PELDOR_FIELD(Port, R"(xml:"port,omitempty")"))

struct VirtualNicManagerNetConfig {
  std::string NicType;
  bool MultiSelectAllowed = false;
  std::vector<types::HostVirtualNic> CandidateVnic;
  // Holds strings, not records: getting from a selection to an IP address takes a match against
  // CandidateVnic.
  std::vector<std::string> SelectedVnic;
};
PELDOR_RECORD(VirtualNicManagerNetConfig, "types", PELDOR_FIELD(NicType, R"(xml:"nicType")"),
              PELDOR_FIELD(MultiSelectAllowed, R"(xml:"multiSelectAllowed")"),
              PELDOR_FIELD(CandidateVnic, R"(xml:"candidateVnic,omitempty")"),
              PELDOR_FIELD(SelectedVnic, R"(xml:"selectedVnic,omitempty")"))

struct HostVirtualNicManagerInfo {
  // The list is not keyed: finding the entry for one NicType is a scan, and nothing here rules out
  // two entries with the same NicType.
  std::vector<types::VirtualNicManagerNetConfig> NetConfig;
};
PELDOR_RECORD(HostVirtualNicManagerInfo, "types",
              PELDOR_FIELD(NetConfig, R"(xml:"netConfig,omitempty")"))

struct HostConfigInfo {
  // A plain reference, where HostListSummary has an optional one, so no presence check is needed.
  types::ManagedObjectReference Host;
  types::AboutInfo Product;
  // The way from here to an address goes through NetConfig, CandidateVnic, Spec and Ip to
  // IpAddress. Two steps on it are optional, this field and Ip, and both need a check before they
  // are followed.
  std::optional<types::HostVirtualNicManagerInfo> VirtualNicManagerInfo;
};
PELDOR_RECORD(HostConfigInfo, "types", PELDOR_FIELD(Host, R"(xml:"host")"),
              PELDOR_FIELD(Product, R"(xml:"product")"),
              PELDOR_FIELD(VirtualNicManagerInfo, R"(xml:"virtualNicManagerInfo,omitempty")"))

struct HostConfigManager {
  // Each manager is a reference to another object, not its data, and may be absent on its own.
  // Check the one you need; the presence of one says nothing of the others.
  std::optional<types::ManagedObjectReference> NetworkSystem;
  std::optional<types::ManagedObjectReference> FirewallSystem;
  std::optional<types::ManagedObjectReference> ServiceSystem;
  std::optional<types::ManagedObjectReference> StorageSystem;
  std::optional<types::ManagedObjectReference> DatastoreSystem;
  std::optional<types::ManagedObjectReference> DateTimeSystem;
  std::optional<types::ManagedObjectReference> VirtualNicManager;
  std::optional<types::ManagedObjectReference> CertificateManager;
  std::optional<types::ManagedObjectReference> AccountManager;
  // The braces on the last three fields give the same empty optional as the fields above have;
  // they also let an aggregate initializer stop before them.
  std::optional<types::ManagedObjectReference> AdvancedOption{};
  std::optional<types::ManagedObjectReference> DurvSystem{};
  std::optional<types::ManagedObjectReference> DurvInternalSystem{};
};
// All the tags carry omitempty, so a record with only NetworkSystem set writes a single element.
PELDOR_RECORD(HostConfigManager, "types",
              PELDOR_FIELD(NetworkSystem, R"(xml:"networkSystem,omitempty")"),
              PELDOR_FIELD(FirewallSystem, R"(xml:"firewallSystem,omitempty")"),
              PELDOR_FIELD(ServiceSystem, R"(xml:"serviceSystem,omitempty")"),
              PELDOR_FIELD(StorageSystem, R"(xml:"storageSystem,omitempty")"),
              PELDOR_FIELD(DatastoreSystem, R"(xml:"datastoreSystem,omitempty")"),
              PELDOR_FIELD(DateTimeSystem, R"(xml:"dateTimeSystem,omitempty")"),
              PELDOR_FIELD(VirtualNicManager, R"(xml:"virtualNicManager,omitempty")"),
              PELDOR_FIELD(CertificateManager, R"(xml:"certificateManager,omitempty")"),
              PELDOR_FIELD(AccountManager, R"(xml:"accountManager,omitempty")"),
              PELDOR_FIELD(AdvancedOption, R"(xml:"advancedOption,omitempty")"),
              PELDOR_FIELD(DurvSystem, R"(xml:"durvSystem,omitempty")"),
              PELDOR_FIELD(DurvInternalSystem, R"(xml:"durvInternalSystem,omitempty")"))

struct HostCapability {};
// A record without fields: its type can be named, held and recognised through reflection, but it
// has no member to keep any content in. The empty records below work the same way.
PELDOR_RECORD(HostCapability, "types")

struct HostSystemRemediationState {};
PELDOR_RECORD(HostSystemRemediationState, "types")

struct ApplyHostProfileConfigurationSpec {};
PELDOR_RECORD(ApplyHostProfileConfigurationSpec, "types")

struct ApplyHostProfileConfigurationResult {};
PELDOR_RECORD(ApplyHostProfileConfigurationResult, "types")

struct HostSystemComplianceCheckState {};
PELDOR_RECORD(HostSystemComplianceCheckState, "types")

struct ComplianceResult {};
PELDOR_RECORD(ComplianceResult, "types")

struct HostSystemResourceInfo {};
PELDOR_RECORD(HostSystemResourceInfo, "types")

struct AnswerFileStatusResult {};
// Adding a field to one of these empty records takes a member in the struct and a matching
// PELDOR_FIELD here; the registry list below names the type only and stays as it is.
PELDOR_RECORD(AnswerFileStatusResult, "types")

PELDOR_DAL25_ARRAY_OF(HostVirtualNic, types::HostVirtualNic, R"(xml:"HostVirtualNic,omitempty")")
PELDOR_DAL25_ARRAY_OF(VirtualNicManagerNetConfig, types::VirtualNicManagerNetConfig,
                      R"(xml:"VirtualNicManagerNetConfig,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_HOST_DATA_RECORDS(X)                                  \
  X(::peldor::torvane::dal25::types::HostRuntimeInfo)                      \
  X(::peldor::torvane::dal25::types::HostListSummaryConfigInfo)            \
  X(::peldor::torvane::dal25::types::HostListSummary)                      \
  X(::peldor::torvane::dal25::types::HostHardwareInfo)                     \
  X(::peldor::torvane::dal25::types::HostIpConfigIpV6Address)              \
  X(::peldor::torvane::dal25::types::HostIpConfigIpV6AddressConfiguration) \
  X(::peldor::torvane::dal25::types::HostIpConfig)                         \
  X(::peldor::torvane::dal25::types::HostVirtualNicSpec)                   \
  X(::peldor::torvane::dal25::types::HostVirtualNic)                       \
  X(::peldor::torvane::dal25::types::VirtualNicManagerNetConfig)           \
  X(::peldor::torvane::dal25::types::HostVirtualNicManagerInfo)            \
  X(::peldor::torvane::dal25::types::HostConfigInfo)                       \
  X(::peldor::torvane::dal25::types::HostConfigManager)                    \
  X(::peldor::torvane::dal25::types::HostCapability)                       \
  X(::peldor::torvane::dal25::types::HostSystemRemediationState)           \
  X(::peldor::torvane::dal25::types::ApplyHostProfileConfigurationSpec)    \
  X(::peldor::torvane::dal25::types::ApplyHostProfileConfigurationResult)  \
  X(::peldor::torvane::dal25::types::HostSystemComplianceCheckState)       \
  X(::peldor::torvane::dal25::types::ComplianceResult)                     \
  X(::peldor::torvane::dal25::types::HostSystemResourceInfo)               \
  X(::peldor::torvane::dal25::types::AnswerFileStatusResult)               \
  X(::peldor::torvane::dal25::types::ArrayOfHostVirtualNic)                \
  X(::peldor::torvane::dal25::types::ArrayOfVirtualNicManagerNetConfig)
// Applies PELDOR_DAL25_EXTERN to each entry of the list. This stands outside the namespace, so the
// entries are spelled from the global scope. A new record needs an entry of its own, and so does a
// new array type: PELDOR_DAL25_ARRAY_OF(HostVirtualNic, ...) is listed as ArrayOfHostVirtualNic.
// The two text enums are not in the list.
PELDOR_DAL25_HOST_DATA_RECORDS(PELDOR_DAL25_EXTERN)
