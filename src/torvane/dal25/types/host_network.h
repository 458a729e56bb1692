// The records of a host's network system: port groups, virtual switches, virtual NICs (their
// specification is in host_data.h), DNS and IP-route configurations (held through their Base...
// families and written with their kind attribute), the network configuration applied at once,
// physical NIC link speeds and hints. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/host_data.h"

namespace peldor::torvane::dal25::types {

// Each switch has three states, so a change can name only what it means to set: AllowPromiscuous
// set to false with the other two unset writes one element, allowPromiscuous, and says nothing
// about the others.
struct HostNetworkSecurityPolicy {
  std::optional<bool> AllowPromiscuous;
  std::optional<bool> MacChanges;
  std::optional<bool> ForgedTransmits;
};
PELDOR_RECORD(HostNetworkSecurityPolicy, "types",
              PELDOR_FIELD(AllowPromiscuous, R"(xml:"allowPromiscuous,omitempty")"),
              PELDOR_FIELD(MacChanges, R"(xml:"macChanges,omitempty")"),
              PELDOR_FIELD(ForgedTransmits, R"(xml:"forgedTransmits,omitempty")"))

struct HostNetworkPolicy {
  // Unset leaves the policy element empty; a set but default security record still writes a
  // security element with nothing in it.
  std::optional<types::HostNetworkSecurityPolicy> Security;
};
PELDOR_RECORD(HostNetworkPolicy, "types", PELDOR_FIELD(Security, R"(xml:"security,omitempty")"))

// A port group of a standard switch: its name, VLAN, switch and policy (all always written).
struct HostPortGroupSpec {
  std::string Name;
  // Written even when 0, so 0 is a value that is sent and not a mark for an unset VLAN.
  std::int32_t VlanId = 0;
  std::string VswitchName;
  // Held by value, so a policy element goes out even when nothing in it is set.
  // HostVirtualSwitchSpec makes its policy optional and can leave it out.
  types::HostNetworkPolicy Policy;
};
PELDOR_RECORD(HostPortGroupSpec, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(VlanId, R"(xml:"vlanId")"),
              PELDOR_FIELD(VswitchName, R"(xml:"vswitchName")"),
              PELDOR_FIELD(Policy, R"(xml:"policy")"))

struct HostVirtualSwitchSpec {
  // The two numbers of this record treat 0 differently: NumPorts is written as 0, while an Mtu of
  // 0 is left out. A spec with 128 ports and no other field set writes numPorts alone.
  std::int32_t NumPorts = 0;
  std::optional<types::HostNetworkPolicy> Policy;
  std::int32_t Mtu = 0;
};
PELDOR_RECORD(HostVirtualSwitchSpec, "types", PELDOR_FIELD(NumPorts, R"(xml:"numPorts")"),
              PELDOR_FIELD(Policy, R"(xml:"policy,omitempty")"),
              PELDOR_FIELD(Mtu, R"(xml:"mtu,omitempty")"))

// Which port group or distributed port a virtual NIC reaches the network through.
struct HostVirtualNicConnection {
  std::string Portgroup;
};
PELDOR_RECORD(HostVirtualNicConnection, "types",
              PELDOR_FIELD(Portgroup, R"(xml:"portgroup,omitempty")"))

// DNS settings, held through BaseHostDnsConfig.
struct HostDnsConfig {
  // Does not suppress the other fields: with Dhcp true, any Address entries that are set are still
  // written beside it.
  bool Dhcp = false;
  std::string VirtualNicDevice;
  // HostName and DomainName have no omitempty. A record built just to change Address still sends
  // both, as empty text unless they are filled in, so start from the current settings when
  // changing one part.
  std::string HostName;
  std::string DomainName;
  std::vector<std::string> Address;
  std::vector<std::string> SearchDomain;
};
PELDOR_RECORD(HostDnsConfig, "types", PELDOR_FIELD(Dhcp, R"(xml:"dhcp")"),
              PELDOR_FIELD(VirtualNicDevice, R"(xml:"virtualNicDevice,omitempty")"),
              PELDOR_FIELD(HostName, R"(xml:"hostName")"),
              PELDOR_FIELD(DomainName, R"(xml:"domainName")"),
              PELDOR_FIELD(Address, R"(xml:"address,omitempty")"),
              PELDOR_FIELD(SearchDomain, R"(xml:"searchDomain,omitempty")"))

struct BaseHostDnsConfig : base::reflect::Interface {};
// Adds nothing to Interface but a type of its own, which marks a field as taking this family. Fill
// it with Hold and read it with PartOf, which returns nullptr for an empty holder.
PELDOR_INTERFACE(BaseHostDnsConfig, "types")

struct HostDnsConfigSpec : HostDnsConfig {
  // This is the one field that sets the Spec apart from HostDnsConfig; code that needs it must ask
  // the holder for a HostDnsConfigSpec, since the base part does not show it.
  std::optional<types::HostVirtualNicConnection> VirtualNicConnection;
};
// PELDOR_BASE makes the base record known to reflection; C++ inheritance alone would not. With it,
// PartOf<HostDnsConfig> on a holder of a HostDnsConfigSpec follows the reference, sees that the
// kind differs, walks the fields and returns the embedded base.
PELDOR_RECORD(HostDnsConfigSpec, "types", PELDOR_BASE(HostDnsConfig, ""),
              PELDOR_FIELD(VirtualNicConnection, R"(xml:"virtualNicConnection,omitempty")"))

// The default gateways, held through BaseHostIpRouteConfig.
struct HostIpRouteConfig {
  // Each gateway has its own device field, one pair for IPv4 and one for IPv6. The four are
  // independent strings, each left out when empty, so setting only DefaultGateway writes one
  // element.
  std::string DefaultGateway;
  std::string GatewayDevice;
  std::string IpV6DefaultGateway;
  std::string IpV6GatewayDevice;
};
PELDOR_RECORD(HostIpRouteConfig, "types",
              PELDOR_FIELD(DefaultGateway, R"(xml:"defaultGateway,omitempty")"),
              PELDOR_FIELD(GatewayDevice, R"(xml:"gatewayDevice,omitempty")"),
              PELDOR_FIELD(IpV6DefaultGateway, R"(xml:"ipV6DefaultGateway,omitempty")"),
              PELDOR_FIELD(IpV6GatewayDevice, R"(xml:"ipV6GatewayDevice,omitempty")"))

struct BaseHostIpRouteConfig : base::reflect::Interface {};
// The routing counterpart of BaseHostDnsConfig: it can hold a HostIpRouteConfig or the
// HostIpRouteConfigSpec that extends it.
PELDOR_INTERFACE(BaseHostIpRouteConfig, "types")

struct HostIpRouteConfigSpec : HostIpRouteConfig {
  // The connections are optional records beside the device names inherited from the base; setting
  // one does not fill in the matching device name.
  std::optional<types::HostVirtualNicConnection> GatewayDeviceConnection;
  std::optional<types::HostVirtualNicConnection> IpV6GatewayDeviceConnection;
};
// The base entry also carries the tags of the inherited gateways, so only the two added fields are
// listed here.
PELDOR_RECORD(HostIpRouteConfigSpec, "types", PELDOR_BASE(HostIpRouteConfig, ""),
              PELDOR_FIELD(GatewayDeviceConnection, R"(xml:"gatewayDeviceConnection,omitempty")"),
              PELDOR_FIELD(IpV6GatewayDeviceConnection,
                           R"(xml:"ipV6GatewayDeviceConnection,omitempty")"))

struct HostIpRouteEntry {
  std::string Network;
  // The destination is split in two: for a /24 network Network carries the network address and
  // this field 24. A prefix of 0, as in a default route, is a real value and is written.
  std::int32_t PrefixLength = 0;
  std::string Gateway;
  std::string DeviceName;
};
PELDOR_RECORD(HostIpRouteEntry, "types", PELDOR_FIELD(Network, R"(xml:"network")"),
              PELDOR_FIELD(PrefixLength, R"(xml:"prefixLength")"),
              PELDOR_FIELD(Gateway, R"(xml:"gateway")"),
              PELDOR_FIELD(DeviceName, R"(xml:"deviceName,omitempty")"))

// ChangeOperation is "add", "remove" or "ignore".
struct HostIpRouteOp {
  std::string ChangeOperation;
  // Held by value, so the whole route is sent with each operation, "remove" included; there is no
  // shorter way here to point at an existing route.
  types::HostIpRouteEntry Route;
};
PELDOR_RECORD(HostIpRouteOp, "types", PELDOR_FIELD(ChangeOperation, R"(xml:"changeOperation")"),
              PELDOR_FIELD(Route, R"(xml:"route")"))

struct HostIpRouteTableConfig {
  std::vector<types::HostIpRouteOp> IpRoute;
  // The v is lower case here and in the tag "ipv6Route", unlike "ipV6DefaultGateway" above. Keep
  // it so, as XML names are case sensitive. Both lists share one operation type, so nothing in an
  // entry says which list it belongs to.
  std::vector<types::HostIpRouteOp> Ipv6Route;
};
PELDOR_RECORD(HostIpRouteTableConfig, "types", PELDOR_FIELD(IpRoute, R"(xml:"ipRoute,omitempty")"),
              PELDOR_FIELD(Ipv6Route, R"(xml:"ipv6Route,omitempty")"))

struct HostVirtualSwitchConfig {
  std::string ChangeOperation;
  // The name stands outside Spec, so an entry can point at its switch without carrying a Spec.
  std::string Name;
  std::optional<types::HostVirtualSwitchSpec> Spec;
};
PELDOR_RECORD(HostVirtualSwitchConfig, "types",
              PELDOR_FIELD(ChangeOperation, R"(xml:"changeOperation,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Spec, R"(xml:"spec,omitempty")"))

struct HostPortGroupConfig {
  std::string ChangeOperation;
  // Unlike a switch entry, this one has no name of its own: the port group is named by Spec->Name,
  // so an entry without a Spec names none.
  std::optional<types::HostPortGroupSpec> Spec;
};
PELDOR_RECORD(HostPortGroupConfig, "types",
              PELDOR_FIELD(ChangeOperation, R"(xml:"changeOperation,omitempty")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,omitempty")"))

struct HostVirtualNicConfig {
  std::string ChangeOperation;
  // Left out when empty, so an entry can describe a NIC that has no device name yet.
  std::string Device;
  // Written even when empty, while the Portgroup inside Spec is left out when it has no text.
  std::string Portgroup;
  std::optional<types::HostVirtualNicSpec> Spec;
};
PELDOR_RECORD(HostVirtualNicConfig, "types",
              PELDOR_FIELD(ChangeOperation, R"(xml:"changeOperation,omitempty")"),
              PELDOR_FIELD(Device, R"(xml:"device,omitempty")"),
              PELDOR_FIELD(Portgroup, R"(xml:"portgroup")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,omitempty")"))

// A network configuration applied at once.
struct HostNetworkConfig {
  std::vector<types::HostVirtualSwitchConfig> Vswitch;
  std::vector<types::HostPortGroupConfig> Portgroup;
  std::vector<types::HostVirtualNicConfig> Vnic;
  // An empty holder is left out. To set it, pass Hold a shared_ptr to a HostDnsConfig or a
  // HostDnsConfigSpec; the holder keeps the reference, so later changes to that record show
  // through it.
  BaseHostDnsConfig DnsConfig;
  BaseHostIpRouteConfig IpRouteConfig;
  std::optional<types::HostIpRouteTableConfig> RouteTableConfig;
};
// The two holder fields carry typeattr because the element name does not tell which record of the
// family is inside: dnsConfig may be a HostDnsConfig or a HostDnsConfigSpec, and the kind
// attribute decides between them. The other fields have one fixed type and need none.
PELDOR_RECORD(HostNetworkConfig, "types", PELDOR_FIELD(Vswitch, R"(xml:"vswitch,omitempty")"),
              PELDOR_FIELD(Portgroup, R"(xml:"portgroup,omitempty")"),
              PELDOR_FIELD(Vnic, R"(xml:"vnic,omitempty")"),
              PELDOR_FIELD(DnsConfig, R"(xml:"dnsConfig,omitempty,typeattr")"),
              PELDOR_FIELD(IpRouteConfig, R"(xml:"ipRouteConfig,omitempty,typeattr")"),
              PELDOR_FIELD(RouteTableConfig, R"(xml:"routeTableConfig,omitempty")"))

struct HostNetworkConfigResult {
  // Plain device names, not NIC records; both lists may be empty, and nothing here ties an entry
  // to the Vnic entry that caused it.
  std::vector<std::string> VnicDevice;
  std::vector<std::string> ConsoleVnicDevice;
};
PELDOR_RECORD(HostNetworkConfigResult, "types",
              PELDOR_FIELD(VnicDevice, R"(xml:"vnicDevice,omitempty")"),
              PELDOR_FIELD(ConsoleVnicDevice, R"(xml:"consoleVnicDevice,omitempty")"))

struct PhysicalNicLinkInfo {
  // Both link fields are written even at their defaults, so a default record reads as speed 0 and
  // half duplex rather than as unknown.
  std::int32_t SpeedMb = 0;
  bool Duplex = false;
};
PELDOR_RECORD(PhysicalNicLinkInfo, "types", PELDOR_FIELD(SpeedMb, R"(xml:"speedMb")"),
              PELDOR_FIELD(Duplex, R"(xml:"duplex")"))

struct PhysicalNicIpHint {
  std::string IpSubnet;
};
PELDOR_RECORD(PhysicalNicIpHint, "types", PELDOR_FIELD(IpSubnet, R"(xml:"ipSubnet")"))

struct PhysicalNicNameHint {
  std::string Network;
};
PELDOR_RECORD(PhysicalNicNameHint, "types", PELDOR_FIELD(Network, R"(xml:"network")"))

// What a physical NIC sees of the networks behind it.
struct PhysicalNicHintInfo {
  std::string Device;
  // Subnet and network hints are separate lists, not pairs: the entries at the same position need
  // not belong together, and either list may be empty.
  std::vector<types::PhysicalNicIpHint> Subnet;
  std::vector<types::PhysicalNicNameHint> Network;
};
PELDOR_RECORD(PhysicalNicHintInfo, "types", PELDOR_FIELD(Device, R"(xml:"device")"),
              PELDOR_FIELD(Subnet, R"(xml:"subnet,omitempty")"),
              PELDOR_FIELD(Network, R"(xml:"network,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_HOST_NETWORK_RECORDS(X)                    \
  X(::peldor::torvane::dal25::types::HostNetworkSecurityPolicy) \
  X(::peldor::torvane::dal25::types::HostNetworkPolicy)         \
  X(::peldor::torvane::dal25::types::HostPortGroupSpec)         \
  X(::peldor::torvane::dal25::types::HostVirtualSwitchSpec)     \
  X(::peldor::torvane::dal25::types::HostVirtualNicConnection)  \
  X(::peldor::torvane::dal25::types::HostDnsConfig)             \
  X(::peldor::torvane::dal25::types::HostDnsConfigSpec)         \
  X(::peldor::torvane::dal25::types::HostIpRouteConfig)         \
  X(::peldor::torvane::dal25::types::HostIpRouteConfigSpec)     \
  X(::peldor::torvane::dal25::types::HostIpRouteEntry)          \
  X(::peldor::torvane::dal25::types::HostIpRouteOp)             \
  X(::peldor::torvane::dal25::types::HostIpRouteTableConfig)    \
  X(::peldor::torvane::dal25::types::HostVirtualSwitchConfig)   \
  X(::peldor::torvane::dal25::types::HostPortGroupConfig)       \
  X(::peldor::torvane::dal25::types::HostVirtualNicConfig)      \
  X(::peldor::torvane::dal25::types::HostNetworkConfig)         \
  X(::peldor::torvane::dal25::types::HostNetworkConfigResult)   \
  X(::peldor::torvane::dal25::types::PhysicalNicLinkInfo)       \
  X(::peldor::torvane::dal25::types::PhysicalNicIpHint)         \
  X(::peldor::torvane::dal25::types::PhysicalNicNameHint)       \
  X(::peldor::torvane::dal25::types::PhysicalNicHintInfo)
// The list holds the base records and the Spec records that extend them as separate entries, since
// each has a descriptor of its own. The holder types BaseHostDnsConfig and BaseHostIpRouteConfig
// are not in it.
PELDOR_DAL25_HOST_NETWORK_RECORDS(PELDOR_DAL25_EXTERN)
