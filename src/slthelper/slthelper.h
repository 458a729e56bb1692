// The management server's inventory: the hosts, virtual machines and switches it manages, the
// credentials of its hosts, its identity and session, and the trackers that turn its event
// history into tracker events; in the agent platform also the appliance helper, which gives the
// server's endpoint, trusted roots, tokens and REST sessions. New logs in to the management
// server (slt_inventory.h, sltsa_helper.h); the trackers follow its event history (trackers.h).
// The inventory of a fixed list of hosts is fixed_inventory.h.
//
// Every interface here is safe to use from several threads.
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
#include "inventory/agenthelper/agenthelper.h"
#include "pcommon/rsrc_id.h"
#include "slthelper/config.h"
#include "slthelper/entity_tracker.h"
#include "slthelper/host.h"
#include "slthelper/records.h"
#include "util/recoverable/recoverable.h"

namespace peldor::slthelper {

// The inventory of the management server (or of a fixed list of hosts). A host read that finds
// no host (not found, of an unsupported version, or without a datacenter) answers none and no
// error.
class SLTInventoryHelper {
 public:
  virtual ~SLTInventoryHelper() = default;
  virtual base::Result<std::map<pcommon::RsrcId, Dvs>> GetDvssInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& dvsIds) = 0;
  // The credential a host accepts for `roleName`.
  virtual base::Result<std::string> GetHostAuthInfo(const base::Context& ctx,
                                                    std::string_view hostId,
                                                    std::string_view hostName,
                                                    std::string_view roleName) = 0;
  virtual base::Result<std::optional<Host>> GetHostByDNS(const base::Context& ctx,
                                                         std::string_view dnsName) = 0;
  virtual base::Result<std::optional<Host>> GetHostByID(const base::Context& ctx,
                                                        std::string_view hostId) = 0;
  virtual base::Result<std::optional<Host>> GetHostByIP(const base::Context& ctx,
                                                        std::string_view ip) = 0;
  // The host's boot time in Unix seconds.
  virtual base::Result<std::int64_t> GetHostUptime(const base::Context& ctx,
                                                   std::string_view hostId) = 0;
  virtual base::Result<std::vector<Host>> GetHosts(const base::Context& ctx) = 0;
  // The session cookie's value; may be empty.
  virtual std::string GetSLTSessionCookie() = 0;
  // The management server's instance UUID, read once when the connection was made.
  virtual std::string GetSltUUID(const base::Context& ctx) = 0;
  virtual base::Result<std::map<pcommon::RsrcId, Vm>> GetVmsInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& vmIds) = 0;
  // Each host to the set of its virtual machines.
  virtual base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& hostIds) = 0;
  virtual base::Result<bool> IsHostAvailable(const base::Context& ctx, std::string_view hostId) = 0;
  // Ends the sessions the inventory holds.
  virtual void SltLogout(const base::Context& ctx) = 0;
};

// The appliance helper: what the agent platform learns of the management server through its
// discovery agent. Tokens and session ids are secrets: never logged.
class SLTSAHelper : public inventory::agenthelper::AgentHelper {
 public:
  // A new REST session of the management server; its id.
  virtual base::Result<std::string> CreateSession(const base::Context& ctx) = 0;
  // The token of the KXQ cloud-services platform.
  base::Result<std::string> GetKXQToken(const base::Context& ctx) override = 0;
  // A SAML token of the management server for `roleName` ("" for the default role).
  virtual base::Result<std::string> GetSltSAMLToken(const base::Context& ctx,
                                                    std::string_view roleName) = 0;
  virtual std::string GetSltsaEndpointURL(const base::Context& ctx) = 0;
  // The management server's trusted root certificates, one PEM text each.
  virtual base::Result<std::vector<std::string>> GetSltsaTrustedRootCAs(
      const base::Context& ctx) = 0;
};

struct Inventory {
  std::shared_ptr<SLTInventoryHelper> inventory;
  // Outside the agent environment a helper without members, which answers every operation with
  // its "not supported" error; absent with the fixed inventory.
  std::shared_ptr<SLTSAHelper> helper;
};

// Creates the inventory's counters (into the configuration's InventoryTelemetry), in the agent
// environment the discovery agent's client (fnNewSltdaClient) and the REST client, then the
// logged-in SOAP connection, and returns the inventory and the appliance helper. Cancelling `ctx`
// ends the construction. In the agent environment the agent's registration, and the trusted roots
// before each client is made, are waited for without a time limit; each client's service-content
// and service-versions reads and the first login get the configuration's LoginTimeout.
// Never returns on failure: a client that cannot be made or a first login that fails ends the
// process with a fatal record of the error.
Inventory New(const base::Context& ctx, Config config);

// The trackers of hosts, virtual machines and switches, which follow the management server's
// event history until `ctx` ends. The host tracker needs the management server's inventory; the
// other two give a tracker that never delivers for the fixed inventory. A missing argument ends
// the process.
std::shared_ptr<EntityTracker> StartHostTracker(const base::Context& ctx,
                                                std::shared_ptr<SLTInventoryHelper> inventory,
                                                util::recoverable::ActionOnPanic action);
std::shared_ptr<EntityTracker> StartVmTracker(const base::Context& ctx,
                                              std::shared_ptr<SLTInventoryHelper> inventory,
                                              util::recoverable::ActionOnPanic action);
std::shared_ptr<EntityTracker> StartDvsTracker(const base::Context& ctx,
                                               std::shared_ptr<SLTInventoryHelper> inventory,
                                               util::recoverable::ActionOnPanic action);
// A tracker that delivers no events, for the fixed inventory.
std::shared_ptr<EntityTracker> NoopTracker();

}  // namespace peldor::slthelper
