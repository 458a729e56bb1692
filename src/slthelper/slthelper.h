// The management server's inventory: the hosts, virtual machines and switches it manages, and
// the trackers that turn its event history into tracker events. Until the management-server
// client lands, New and the host tracker are inert stand-ins: they log, hold no session and
// deliver no events. The fixed inventory answers as the real one does.
//
// Every interface here is safe to use from several threads.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "sltservices/sltsa.h"
#include "util/recoverable/recoverable.h"

namespace peldor::slthelper {

// The inventory of the management server (or of a fixed list of hosts).
class SLTInventoryHelper {
 public:
  virtual ~SLTInventoryHelper() = default;
  // The management server's UUID; "slt_guid" for the fixed inventory.
  virtual base::Result<std::string> GetSltUUID(const base::Context& ctx) = 0;
  // Ends the sessions the inventory holds.
  virtual base::Error SltLogout(const base::Context& ctx) = 0;
};

// The appliance helper of the agent environment (the discovery agent's view of the server).
class SLTSAHelper {
 public:
  virtual ~SLTSAHelper() = default;
};

// A tracker of one kind of inventory entity.
class EntityTracker {
 public:
  virtual ~EntityTracker() = default;
};

struct ClientConfig {
  int MaxConnsPerHost = 0;
  int IdleConnTimeoutSecs = 0;
  int MaxIdleConns = 0;
  int KeepAliveSecs = 0;
};

struct Config {
  std::shared_ptr<const sltservices::SltSa> Sltsa;
  ClientConfig DalClientCfg;
  ClientConfig SLTDAClientCfg;
  int SLTDAAPIRetryIntervalSecs = 0;
  std::string RuntimeEnv;
};

struct Inventory {
  std::shared_ptr<SLTInventoryHelper> inventory;
  // Present only in the agent environment.
  std::shared_ptr<SLTSAHelper> helper;
};

// Logs in to the management server and returns its inventory. `ctx` bounds the construction.
base::Result<Inventory> New(const base::Context& ctx, const Config& config);

// The inventory of the listed hosts (id to IP address) instead of the management server's.
// The error "No real host in the fixed inventory" when the list is empty.
base::Result<std::shared_ptr<SLTInventoryHelper>> NewFixedInventoryWithRealHosts(
    const std::map<std::string, std::string>& hosts);

// Tracks host events until `ctx` ends.
std::shared_ptr<EntityTracker> StartHostTracker(const base::Context& ctx,
                                                std::shared_ptr<SLTInventoryHelper> inventory,
                                                util::recoverable::ActionOnPanic action);
// A tracker that delivers no events, for the fixed inventory.
std::shared_ptr<EntityTracker> NoopTracker();

}  // namespace peldor::slthelper
