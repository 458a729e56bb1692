// One hypervisor host as the service knows it. The provider manager stores its JSON as the
// provider's metadata and reads it back with Json2Host. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"

namespace peldor::slthelper {

using HostAvailabilityAtQueryTime = int;
// Never produced by the inventory's reads.
inline constexpr HostAvailabilityAtQueryTime HostAvailabilityUndefined = 0;
inline constexpr HostAvailabilityAtQueryTime HostAvailableAtQueryTime = 1;
inline constexpr HostAvailabilityAtQueryTime HostTemporarilyUnavailableAtQueryTime = 2;

struct Host {
  // The host's managed-object identifier.
  std::string IdValue;
  // Managed-object identifier of the datacenter that holds the host.
  std::string DatacenterId;
  // The host's inventory name.
  std::string DNSName;
  // Addresses of the management network adapters; absent is written as null.
  std::optional<std::vector<std::string>> IPs;
  // The host's port in decimal.
  std::string Port;
  // Boot time in Unix seconds; -1 when the server gives none.
  std::int64_t BootTimeStamp = 0;
  HostAvailabilityAtQueryTime AvailabilityAtQueryTime = HostAvailabilityUndefined;

  // A copy with its own list of addresses, present (empty) even when this one has none.
  Host DeepCopy() const;
  // Every key, in field order.
  std::string ToJson() const;
  bool WasTemporarilyUnavailableAtQueryTime() const {
    return AvailabilityAtQueryTime == HostTemporarilyUnavailableAtQueryTime;
  }

  friend bool operator==(const Host&, const Host&) = default;
};
// The key "ip_addrss" is spelled so in the stored metadata.
PELDOR_RECORD(Host, "slthelper", PELDOR_FIELD(IdValue, R"(json:"id_value")"),
              PELDOR_FIELD(DatacenterId, R"(json:"datacenter_id")"),
              PELDOR_FIELD(DNSName, R"(json:"dns_name")"), PELDOR_FIELD(IPs, R"(json:"ip_addrss")"),
              PELDOR_FIELD(Port, R"(json:"port")"),
              PELDOR_FIELD(BootTimeStamp, R"(json:"boot_timestamp")"),
              PELDOR_FIELD(AvailabilityAtQueryTime, R"(json:"availability_at_query_time")"))

// The host in `json`; the parser's or decoder's error, and no host, when it is not one.
base::Result<std::optional<Host>> Json2Host(std::string_view json);

}  // namespace peldor::slthelper
