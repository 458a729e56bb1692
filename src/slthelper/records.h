// The records the inventory hands out beside Host: a virtual machine's placement, a distributed
// switch's members, and the endpoints of the appliance-level providers. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "pcommon/rsrc_id.h"

namespace peldor::slthelper {

struct Vm {
  // The host that runs the machine; all three fields empty when the server names none.
  pcommon::RsrcId HostId;
  // Empty when the server gives none.
  std::string InstanceUuid;

  friend bool operator==(const Vm&, const Vm&) = default;
};

struct Dvs {
  // The member hosts, in the server's order.
  std::vector<pcommon::RsrcId> HostIds;
  std::string Uuid;

  friend bool operator==(const Dvs&, const Dvs&) = default;
};

// The address of an appliance-level provider's endpoint; Obs, Naxt and PeldorSLTSA are one each.
struct ProviderEndpoint {
  std::string IdValue;
  std::string DNSName;
  std::optional<std::vector<std::string>> IPs;
  std::string Port;

  friend bool operator==(const ProviderEndpoint&, const ProviderEndpoint&) = default;
};
PELDOR_RECORD(ProviderEndpoint, "slthelper", PELDOR_FIELD(IdValue, R"(json:"id_value")"),
              PELDOR_FIELD(DNSName, R"(json:"dns_name")"), PELDOR_FIELD(IPs, R"(json:"ip_addrss")"),
              PELDOR_FIELD(Port, R"(json:"port")"))

// The observability agent.
struct Obs : ProviderEndpoint {};
PELDOR_RECORD(Obs, "slthelper", PELDOR_BASE(ProviderEndpoint, ""))

// The NAXT agent.
struct Naxt : ProviderEndpoint {};
PELDOR_RECORD(Naxt, "slthelper", PELDOR_BASE(ProviderEndpoint, ""))

// A peer Peldor on the management server's appliance.
struct PeldorSLTSA : ProviderEndpoint {};
PELDOR_RECORD(PeldorSLTSA, "slthelper", PELDOR_BASE(ProviderEndpoint, ""))

// The DURV storage service. The bearer token is a secret: never logged.
struct Durv {
  std::string IdValue;
  std::string DNSName;
  std::vector<std::string> IPs;
  std::string Port;
  std::string Endpoint;
  std::string BearerToken;
  std::string Scheme;
};

}  // namespace peldor::slthelper
