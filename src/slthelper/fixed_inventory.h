// The fixed inventory: the inventory of a listed set of hypervisor hosts, for test set-ups
// without a management server. Each host is logged in to as "root" on its own web-services
// endpoint, exactly as the management server is (dal_client.h), and its virtual machines are
// read once. Hosts are the listed ones, virtual machines come from each host, host tickets are
// acquired from each host; there are no switches and no event history, and the reads that need
// a management server answer "Error: Not implemented".
//
// Threads: built once; afterwards read-only, so any number of tasks may use it at once. The
// password is a secret: never logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "slthelper/dal_client.h"
#include "slthelper/host.h"
#include "slthelper/inventory_telemetry.h"
#include "slthelper/records.h"
#include "slthelper/slthelper.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::slthelper {

// How the listed hosts are reached; the same for all of them.
struct FixedInventoryConfig {
  // The password of "root"; there is no built-in one.
  std::string Password;
  // The hosts' web-services port: where they are logged in to, and the Port they are served with.
  int Port = 443;
};

// One listed host: the record served for it, its logged-in connection, and its virtual machines
// as read when the inventory was built, each with the listed id as the id value of its HostId.
struct hostAndClient {
  Host host;
  std::shared_ptr<dalClient> client;
  std::map<pcommon::RsrcId, Vm> vmMap;
};

// Logs in to the host at `address` and reads its virtual machines (within 60 seconds); the host
// is served under `id`, the empty one included. The login's or a read's error is returned; an
// address that would change the endpoint's URL (pnet::CheckHostAddress) fails before anything is
// sent.
base::Result<hostAndClient> createHostAndClient(std::string_view id, std::string_view address,
                                                const FixedInventoryConfig& config,
                                                std::shared_ptr<inventoryTelemetry> tele);

// The virtual machines of the host's own managed object {"HostSystem", "ha-host"}.
base::Result<std::vector<torvane::dal25::types::ManagedObjectReference>> getAllVms(
    const base::Context& ctx, dalClient& c);

// The inventory of the listed hosts, each with its own connection. The trackers tell it apart
// from the management server's, as it has no event history to follow.
class fixedInventory final : public SLTInventoryHelper {
 public:
  explicit fixedInventory(std::map<std::string, hostAndClient, std::less<>> realHosts)
      : realHosts_(std::move(realHosts)) {}

  base::Result<std::map<pcommon::RsrcId, Dvs>> GetDvssInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& dvsIds) override;
  base::Result<std::string> GetHostAuthInfo(const base::Context& ctx, std::string_view hostId,
                                            std::string_view hostName,
                                            std::string_view roleName) override;
  base::Result<std::optional<Host>> GetHostByDNS(const base::Context& ctx,
                                                 std::string_view dnsName) override;
  base::Result<std::optional<Host>> GetHostByID(const base::Context& ctx,
                                                std::string_view hostId) override;
  base::Result<std::optional<Host>> GetHostByIP(const base::Context& ctx,
                                                std::string_view ip) override;
  base::Result<std::int64_t> GetHostUptime(const base::Context& ctx,
                                           std::string_view hostId) override;
  base::Result<std::vector<Host>> GetHosts(const base::Context& ctx) override;
  std::string GetSLTSessionCookie() override;
  std::string GetSltUUID(const base::Context& ctx) override;
  base::Result<std::map<pcommon::RsrcId, Vm>> GetVmsInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& vmIds) override;
  base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& hostIds) override;
  base::Result<bool> IsHostAvailable(const base::Context& ctx, std::string_view hostId) override;
  void SltLogout(const base::Context& ctx) override;

 private:
  const std::map<std::string, hostAndClient, std::less<>> realHosts_;
};

// The inventory of the listed hosts (id to address). A host that cannot be logged in to or read
// is logged and left out; when none is left the error is "No real host in the fixed inventory".
base::Result<std::shared_ptr<SLTInventoryHelper>> NewFixedInventoryWithRealHosts(
    const std::map<std::string, std::string>& hosts, const FixedInventoryConfig& config);

}  // namespace peldor::slthelper
