// The server's search index: finding a host or a virtual machine by address or DNS name.
#pragma once

#include <optional>
#include <string>

#include "torvane/object/wrappers.h"

namespace peldor::torvane::object {

struct SearchIndex : Common {
  using Common::Common;

  // The host (`vmSearch` false) or virtual machine with the address `ip`, within `datacenter`
  // when one is given: its wrapper, or none (and no error) when nothing matches. A found object
  // of a kind NewReference does not know fails with "Unknown managed entity: <kind>".
  base::Result<std::optional<object::Reference>> FindByIp(const base::Context& ctx,
                                                          const Datacenter* datacenter,
                                                          const std::string& ip,
                                                          bool vmSearch) const;
  // The same by DNS name.
  base::Result<std::optional<object::Reference>> FindByDnsName(const base::Context& ctx,
                                                               const Datacenter* datacenter,
                                                               const std::string& dnsName,
                                                               bool vmSearch) const;
};

// The search index of the client's service content.
SearchIndex NewSearchIndex(std::shared_ptr<dal25::Client> c);

}  // namespace peldor::torvane::object
