#include "slthelper/slthelper.h"

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "slthelper/logger.h"

namespace peldor::slthelper {
namespace {

class ServerInventory final : public SLTInventoryHelper {
 public:
  base::Result<std::string> GetSltUUID(const base::Context&) override { return {"", {}}; }
  base::Error SltLogout(const base::Context&) override { return {}; }
};

class FixedInventory final : public SLTInventoryHelper {
 public:
  base::Result<std::string> GetSltUUID(const base::Context&) override { return {"slt_guid", {}}; }
  base::Error SltLogout(const base::Context&) override { return {}; }
};

class AgentHelper final : public SLTSAHelper {};
class InertTracker final : public EntityTracker {};

}  // namespace

base::Result<Inventory> New(const base::Context&, const Config& config) {
  if (!config.Sltsa) throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("Creating SLT client and login to SLT",
                          plogger::String("SLT IP", config.Sltsa->Host));
  Inventory inv{std::make_shared<ServerInventory>(), nullptr};
  if (config.RuntimeEnv == "OrlakAgentPlatform") inv.helper = std::make_shared<AgentHelper>();
  return {inv, {}};
}

base::Result<std::shared_ptr<SLTInventoryHelper>> NewFixedInventoryWithRealHosts(
    const std::map<std::string, std::string>& hosts) {
  if (hosts.empty()) return {nullptr, base::Error::New("No real host in the fixed inventory")};
  return {std::make_shared<FixedInventory>(), {}};
}

std::shared_ptr<EntityTracker> StartHostTracker(const base::Context&,
                                                std::shared_ptr<SLTInventoryHelper> inventory,
                                                util::recoverable::ActionOnPanic action) {
  if (!inventory || !action) throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("Creating HostTracker to track Host Events");
  return std::make_shared<InertTracker>();
}

std::shared_ptr<EntityTracker> NoopTracker() { return std::make_shared<InertTracker>(); }

}  // namespace peldor::slthelper
