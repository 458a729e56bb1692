// The inventory of the management server: every read asks the server afresh through the
// logged-in connection (inventory_reads.h), host credentials come from the function chosen for
// the environment (host_ticket.h), and the server's identity is the service content read when
// the connection was made. The trackers open their collectors on `client`.
//
// Threads: holds no lock of its own; the connection is safe to share, so any number of tasks may
// call it at once. Credentials and the session cookie are never logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "slthelper/dal_client.h"
#include "slthelper/host_ticket.h"
#include "slthelper/inventory_telemetry.h"
#include "slthelper/slthelper.h"

namespace peldor::slthelper {

class sltInventoryImpl final : public SLTInventoryHelper {
 public:
  sltInventoryImpl(std::shared_ptr<dalClient> c, std::shared_ptr<inventoryTelemetry> t,
                   hostAuthInfoFunc hostAuthInfo)
      : client(std::move(c)), tele(std::move(t)), fnGetHostAuthInfo(std::move(hostAuthInfo)) {}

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
  // The service content's instance UUID, without a request.
  std::string GetSltUUID(const base::Context& ctx) override;
  base::Result<std::map<pcommon::RsrcId, Vm>> GetVmsInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& vmIds) override;
  base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& hostIds) override;
  base::Result<bool> IsHostAvailable(const base::Context& ctx, std::string_view hostId) override;
  void SltLogout(const base::Context& ctx) override;

  const std::shared_ptr<dalClient> client;
  const std::shared_ptr<inventoryTelemetry> tele;
  const hostAuthInfoFunc fnGetHostAuthInfo;
};

}  // namespace peldor::slthelper
