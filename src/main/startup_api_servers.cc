// The wiring of the API servers: the agent REST server in the agent environment, otherwise the
// JSON-RPC server and, on request, the REST server, with what their handlers serve from.
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "auth/rest/rest_auth.h"
#include "base/openapi/server/document.h"
#include "base/proc/signal_hub.h"
#include "handlers/handlers.h"
#include "main/startup_process.h"
#include "oaprestserver/restapi/embedded_spec.h"
#include "plogger/field.h"
#include "rest/restapi/embedded_spec.h"
#include "rest/restapi/operations/peldor_api.h"
#include "util/env_vars.h"

namespace peldor {
namespace {

// The agent REST server's port from SERVER_PORT; errors name the variable. The listener refuses a
// number that is no port when it opens.
int ParseServerPort(const std::string& text) {
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("SERVER_PORT: strconv.Atoi: parsing \"" + text + "\": invalid syntax");
  }
  return port;
}

}  // namespace

// A server's shutdown is the last step of the process: a listener that fails to close goes with
// it, and there is nothing left to report to. The servers start one after the other, each on a
// task of its own, and take their signals from one run of the hub, so a signal that comes after
// the first has started still stops the ones that start later.
void StartupProcess::CreateServers() {
  std::shared_ptr<base::proc::SignalSource> signals = base::proc::SignalHub::Process().NewRun();
  if (agent_) {
    auto [document, err] =
        base::openapi::server::Analyze(std::string(oaprestserver::restapi::SwaggerJSON));
    if (err) throw std::runtime_error(err.Text());
    oapApi_ = oaprestserver::restapi::operations::NewOapPeldorAPI(std::move(document));
    oaprest_ = std::make_unique<oaprestserver::restapi::Server>(oapApi_);
    oaprest_->Options.Port = ParseServerPort(util::GetEnvVar("SERVER_PORT"));
    oaprest_->SetSignals(signals);
    steps_.Defer("shut down agent REST server", [this] {
      std::ignore = oaprest_->Shutdown();  // it never fails
    });
    return;
  }
  auto [document, err] = rest::restapi::EmbeddedDocument();
  if (err) throw std::runtime_error(err.Text());
  rest_ = std::make_unique<rest::restapi::Server>(
      rest::restapi::operations::NewPeldorAPI(std::move(document)));
  jsonrpc_ = std::make_unique<jsonrpc::Server>();
  rest_->SetSignals(signals);
  jsonrpc_->SetSignals(signals);
  steps_.Defer("shut down REST server", [this] { std::ignore = rest_->Shutdown(); });
  steps_.Defer("shut down JSON-RPC server", [this] { std::ignore = jsonrpc_->Shutdown(); });
}

void StartupProcess::Serve() {
  if (!agent_) {
    auto cancel = Background();
    StartAPIServers(ctx_);
    steps_.Defer("cancel API context", cancel);
  }
  if (hooks_.serving) hooks_.serving();
  serving_.Wait();
}

void StartupProcess::StartAPIServers(const base::Context& apiCtx) {
  jsonrpc::HandlerConfiguration h{.Sltsa = sltsa_,
                                  .AcqSpecMgr = acqSpecs_.manager,
                                  .AcqSpecSync = acqSpecs_.sync,
                                  .ClientMgr = comm_.clientMgr,
                                  .CntrSetMgr = cntrSets_,
                                  .Coredb = data_,
                                  .Sttdb = data_,
                                  .Tsdb = data_,
                                  .StreamManager = streams_.manager};
  if (base::Error err = jsonrpc_->SetupDWIX(apiCtx, h)) {
    Log().Fatal("Failed to setup DWIX", plogger::Err(err));
  }
  // The JSON-RPC server never times out writing a response.
  jsonrpc_->Options.WriteTimeout = {};
  jsonrpc_->Options.TLSWriteTimeout = {};
  StartServing([this] { return jsonrpc_->Serve(); }, "Failed to start jrpc server");
  if (!config_.StartRestServer) return;

  Log().Info("Setting up and starting REST server.");
  auth::rest::InstantiateAPIAuthHandlers(apiCtx, sltsa_, config_.BypassAuth);
  handlers::InstantiateHandlers(data_, data_, data_, acqSpecs_.manager, cntrSets_);
  rest_->ConfigureAPI();
  StartServing([this] { return rest_->Serve(); }, "Failed to start rest server");
}

}  // namespace peldor
