// The search index and the option manager of the stand-in management server (mgmt_server.h).
// FindByIp and FindByDnsName look through the inventory: a host (vmSearch false) by its "name"
// (hosts are named by their address or DNS name), a virtual machine by "guest.ipAddress" or
// "guest.hostName". QueryOptions answers from a settable table: every option for no name, the
// option of that key, or every key below a name that ends with ".".
//
// Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

class MgmtLookup {
 public:
  explicit MgmtLookup(const MgmtInventory& inventory) : inventory_(inventory) {}

  void SetOption(std::string key, MgmtValue value);
  // The answer to a search or option query; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);

 private:
  const MgmtInventory& inventory_;
  std::mutex mu_;
  std::map<std::string, MgmtValue, std::less<>> options_;
};

}  // namespace peldor::testing
