#include "slthelper/slthelper.h"

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "slthelper/logger.h"
#include "slthelper/noop_tracker.h"
#include "util/nil_value.h"

namespace peldor::slthelper {
namespace {

const base::Error& NotImplemented() {
  static const base::Error err = base::Error::New("Error: Not implemented");
  return err;
}

// Answers every read with NotImplemented until the management-server client lands.
class InertInventory final : public SLTInventoryHelper {
 public:
  explicit InertInventory(std::string uuid) : uuid_(std::move(uuid)) {}

  base::Result<std::map<pcommon::RsrcId, Dvs>> GetDvssInfo(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::string> GetHostAuthInfo(const base::Context&, std::string_view,
                                            std::string_view, std::string_view) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::optional<Host>> GetHostByDNS(const base::Context&, std::string_view) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::optional<Host>> GetHostByID(const base::Context&, std::string_view) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::optional<Host>> GetHostByIP(const base::Context&, std::string_view) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::int64_t> GetHostUptime(const base::Context&, std::string_view) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::vector<Host>> GetHosts(const base::Context&) override {
    return {{}, NotImplemented()};
  }
  std::string GetSLTSessionCookie() override { return ""; }
  std::string GetSltUUID(const base::Context&) override { return uuid_; }
  base::Result<std::map<pcommon::RsrcId, Vm>> GetVmsInfo(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, NotImplemented()};
  }
  base::Result<bool> IsHostAvailable(const base::Context&, std::string_view) override {
    return {{}, NotImplemented()};
  }
  void SltLogout(const base::Context&) override {}

 private:
  const std::string uuid_;
};

class InertApplianceHelper final : public SLTSAHelper {
 public:
  base::Result<std::string> CreateSession(const base::Context&) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::string> GetKXQToken(const base::Context&) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::string> GetSltSAMLToken(const base::Context&, std::string_view) override {
    return {{}, NotImplemented()};
  }
  std::string GetSltsaEndpointURL(const base::Context&) override { return ""; }
  base::Result<std::vector<std::string>> GetSltsaTrustedRootCAs(const base::Context&) override {
    return {{}, NotImplemented()};
  }
};

}  // namespace

base::Result<Inventory> New(const base::Context&, const Config& config) {
  if (!config.Sltsa) throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("Creating SLT client and login to SLT",
                          plogger::String("SLT IP", config.Sltsa->Host));
  Inventory inv{std::make_shared<InertInventory>(""), nullptr};
  if (config.RuntimeEnv == "OrlakAgentPlatform") {
    inv.helper = std::make_shared<InertApplianceHelper>();
  }
  return {inv, {}};
}

std::shared_ptr<EntityTracker> StartHostTracker(const base::Context&,
                                                std::shared_ptr<SLTInventoryHelper> inventory,
                                                util::recoverable::ActionOnPanic action) {
  if (util::IsAnyNilValue(inventory, action))
    throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("Creating HostTracker to track Host Events");
  return std::make_shared<noopTracker>();
}

std::shared_ptr<EntityTracker> NoopTracker() { return std::make_shared<noopTracker>(); }

}  // namespace peldor::slthelper
