#include "slthelper/slthelper.h"

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "slthelper/dal_client.h"
#include "slthelper/host_ticket.h"
#include "slthelper/logger.h"
#include "slthelper/noop_tracker.h"
#include "slthelper/rest_client.h"
#include "slthelper/slt_inventory.h"
#include "slthelper/sltda_client.h"
#include "slthelper/sltsa_helper.h"

namespace peldor::slthelper {

Inventory New(const base::Context& ctx, Config config) {
  if (!config.Sltsa) throw base::Panic(util::recoverable::NilArgumentsError());
  config.InventoryTelemetry = newInventoryTelemetry();
  std::shared_ptr<sltdaClient> sltda;
  std::shared_ptr<SLTSAHelper> helper;
  if (config.RuntimeEnv == "OrlakAgentPlatform") {
    auto [agent, agent_err] = fnNewSltdaClient(ctx, config);
    if (agent_err) Loggers().Logger().Fatal(agent_err.Text());
    sltda = std::move(agent);
  }
  if (sltda) {
    auto [rest, rest_err] = newRestClient(ctx, config, sltda);
    if (rest_err) Loggers().Logger().Fatal(rest_err.Text());
    helper = std::make_shared<sltsaHelper>(sltda, std::move(rest));
    Loggers().Logger().Info("Creating SLT client and login to SLT",
                            plogger::String("SLT IP", sltda->sltInfo.HostnameOrIP.value_or("")));
  } else {
    helper = std::make_shared<sltsaHelper>(nullptr, nullptr);
    Loggers().Logger().Info("Creating SLT client and login to SLT",
                            plogger::String("SLT IP", config.Sltsa->Host));
  }
  auto [c, err] = newClient(ctx, config, sltda);
  if (err) Loggers().Logger().Fatal(err.Text());
  hostAuthInfoFunc hostAuthInfo = fetchHostAuthInfo(config, c, sltda);
  return {std::make_shared<sltInventoryImpl>(std::move(c), config.InventoryTelemetry,
                                             std::move(hostAuthInfo)),
          std::move(helper)};
}

std::shared_ptr<EntityTracker> NoopTracker() { return std::make_shared<noopTracker>(); }

}  // namespace peldor::slthelper
