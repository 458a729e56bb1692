#include "slthelper/slthelper.h"

#include <fmt/format.h>

#include <optional>
#include <tuple>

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

namespace {

// The wait for the discovery agent's record: ends when `ctx` is cancelled, but not when its
// deadline passes, which bounds the login alone.
class AgentWait {
 public:
  explicit AgentWait(const base::Context& ctx) {
    auto [wait, stop] = base::WithCancel(base::Context::Background());
    ctx_ = wait;
    follow_ = ctx.OnDone([ctx, stop] {
      if (ctx.Err() != base::DeadlineExceeded) stop();
    });
    stop_ = std::move(stop);
  }
  ~AgentWait() {
    std::ignore = follow_.Stop();  // ran or not: either way it is over
    stop_();
  }
  AgentWait(const AgentWait&) = delete;
  AgentWait& operator=(const AgentWait&) = delete;

  const base::Context& Context() const { return ctx_; }

 private:
  base::Context ctx_;
  base::CancelFunc stop_;
  base::DoneCallback follow_;
};

}  // namespace

Inventory New(const base::Context& ctx, Config config) {
  if (!config.Sltsa) throw base::Panic(util::recoverable::NilArgumentsError());
  config.InventoryTelemetry = newInventoryTelemetry();
  std::shared_ptr<sltdaClient> sltda;
  std::shared_ptr<SLTSAHelper> helper;
  // The context of the clients and the login: `ctx` itself, or in the agent environment one
  // that gives them the whole of `ctx`'s time once the agent's record is in.
  base::Context login = ctx;
  base::CancelFunc endLogin = [] {};
  std::optional<AgentWait> wait;
  if (config.RuntimeEnv == "OrlakAgentPlatform") {
    const std::optional<base::Time> deadline = ctx.Deadline();
    const base::Duration bound =
        deadline ? *deadline - base::SystemClock().Now() : base::Duration::zero();
    wait.emplace(ctx);
    auto [agent, agent_err] = fnNewSltdaClient(wait->Context(), config);
    if (agent_err) Loggers().Logger().Fatal(agent_err.Text());
    if (deadline) {
      std::tie(login, endLogin) = base::WithTimeout(wait->Context(), bound);
    } else {
      login = wait->Context();
    }
    sltda = std::move(agent);
    auto [rest, rest_err] = newRestClient(login, config, sltda);
    if (rest_err) Loggers().Logger().Fatal(rest_err.Text());
    helper = std::make_shared<sltsaHelper>(sltda, std::move(rest));
    Loggers().Logger().Info("Creating SLT client and login to SLT",
                            plogger::String("SLT IP", sltda->sltInfo.HostnameOrIP.value_or("")));
  } else {
    helper = std::make_shared<sltsaHelper>(nullptr, nullptr);
    Loggers().Logger().Info("Creating SLT client and login to SLT",
                            plogger::String("SLT IP", config.Sltsa->Host));
  }
  auto [c, err] = newClient(login, config, sltda);
  endLogin();
  if (err && login.Err().Is(base::DeadlineExceeded)) {
    Loggers().Logger().Fatal(
        fmt::format("The management server {}:{} did not complete the login in time ({}): {}",
                    config.Sltsa->Host, config.Sltsa->Port, config.LoginDeadlineNote, err.Text()));
  }
  if (err) Loggers().Logger().Fatal(err.Text());
  hostAuthInfoFunc hostAuthInfo = fetchHostAuthInfo(config, c, sltda);
  return {std::make_shared<sltInventoryImpl>(std::move(c), config.InventoryTelemetry,
                                             std::move(hostAuthInfo)),
          std::move(helper)};
}

std::shared_ptr<EntityTracker> NoopTracker() { return std::make_shared<noopTracker>(); }

}  // namespace peldor::slthelper
