// The service's own JSON-RPC server answering the health check ("com.tuvora.peldor.health"
// "get") over loopback, beside nginx answering the same POST with the same reply bytes in the
// same run. Our server is set up as start-up sets it up (SetupDWIX with every service of the
// table over stores that fail every read, the filters and the single-sign-on check in front),
// with a metadata file that opens only the health check to unauthenticated callers. A third side
// serves the same call with the JSON-RPC handler alone on the I/O thread, in front of nothing
// but the health service, to show what the server's chain and its hand-over to the pool cost.
// server_rounds.h says how the rounds run and what they print.
//
//   jsonrpc_bench [seconds per run, default 5] [connections, default 64] [rounds, default 9]
//
// Needs wrk, h2load and nginx (scripts/install-deps.sh installs them); without one it says
// which and does nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../engine_server.h"
#include "../server_rounds.h"
#include "base/http/server/server.h"
#include "dwixgen/peldor/impl/status_impl.h"
#include "dwixgen/peldor/status.h"
#include "dwixruntime/log/errors_only.h"
#include "dwixruntime/protocol/server/handler.h"
#include "dwixruntime/provider/local_provider.h"
#include "jsonrpc/server.h"
#include "plogger/loggers.h"
#include "testing/failing_data_access.h"

namespace {

using namespace peldor;
constexpr int kWorkers = 2;  // I/O threads of the bare handler's engine, worker processes of nginx

// Every service of the table guarded by a session as shipped, the health check open.
constexpr const char* kBenchMetadata = R"({
  "metamodel": {"component": {"name": "com.tuvora.peldor", "packages": []}},
  "privilege": {"component": {"name": "com.tuvora.peldor", "default": {},
                              "com.tuvora.peldor.health": {"get": []}}},
  "Authentication": {"Component": {"Name": "com.tuvora.peldor",
    "Schemes": {
      "session": {"Type": "SessionId",
                  "AuthenticationScheme": "com.tuvora.dwix.std.security.session_id"},
      "open": {"Type": "None",
               "AuthenticationScheme": "com.tuvora.dwix.std.security.no_authentication"}},
    "Packages": {"com.tuvora.peldor": ["session"], "com.tuvora.kivra": ["session"],
                 "com.tuvora.dwix": ["session"]},
    "Operations": {"com.tuvora.peldor.health.get": "open"}}}})";

// The call as the framework's clients send it without credentials: naming the no-authentication
// scheme. (A call without any security context is served too, with a debug note from the
// single-sign-on check.)
constexpr const char* kRequestBody =
    R"({"id":"bench-1","jsonrpc":"2.0","method":"invoke","params":{"ctx":{"appCtx":)"
    R"({"opId":"bench-1"},"securityCtx":{"schemeId":)"
    R"("com.tuvora.dwix.std.security.no_authentication"}},)"
    R"("input":{"STRUCTURE":{"operation-input":{}}},)"
    R"("operationId":"get","serviceId":"com.tuvora.peldor.health"}})";

// The service's server on a free port, set up over failing stores; null when it cannot be.
std::unique_ptr<jsonrpc::Server> ServiceServer(const std::string& metadataFile, int& port) {
  auto server = std::make_unique<jsonrpc::Server>();
  server->Options.DwixAuthJsonPathUserOption = metadataFile;
  server->Options.ResourceBundlesDirPathUserOption = PELDOR_SOURCE_ROOT "/resources/messages";
  jsonrpc::HandlerConfiguration config;
  config.Sltsa =
      std::make_shared<const sltservices::SltSa>(sltservices::SltSa{"127.0.0.1", 9, "svc", "pw"});
  auto stores = std::make_shared<dataaccesstest::FailingDataAccess>();
  config.Coredb = stores;
  config.Sttdb = stores;
  config.Tsdb = stores;
  if (base::Error err = server->SetupDWIX(base::Context::Background(), config)) {
    std::fprintf(stderr, "jsonrpc_bench: set-up failed: %s\n", err.Text().c_str());
    return nullptr;
  }
  auto [bound, err] = server->HTTPListener();
  if (err || !bound) {
    std::fprintf(stderr, "jsonrpc_bench: the server has no plain listener\n");
    return nullptr;
  }
  port = bound->port;
  return server;
}

// The JSON-RPC handler in front of the health service alone.
base::http::Handler BareHealthHandler() {
  auto [local, err] = dwixruntime::provider::NewLocalProvider("bench", false);
  if (err) return nullptr;
  std::ignore = local->AddInterface(dwixgen::peldor::NewHealthApiInterface(
      std::make_shared<dwixgen::peldor::impl::HealthImpl>()));  // the only interface
  return base::http::Handler(dwixruntime::protocol::server::AsHTTPHandler(
      dwixruntime::protocol::server::NewJsonRpcHandler(local)));
}

}  // namespace

int main(int argc, char** argv) {
  auto [shape, rounds] = bench::RoundsFromCommandLine(argc, argv);
  shape.content_type = "application/json";
  if (const char* missing = bench::MissingRoundProgram()) {
    std::printf("jsonrpc_bench: %s is missing (scripts/install-deps.sh installs it); nothing "
                "measured\n",
                missing);
    return 0;
  }
  // Records below error would cost more than the calls themselves.
  plogger::GetLogger();
  std::ignore = plogger::SetLoggerLevel(plogger::Level::Error);  // the logger was just built
  dwixruntime::log::SetLogger(std::make_shared<dwixruntime::log::ErrorsOnlyLogger>());

  std::string dir = (std::filesystem::temp_directory_path() / "peldor-jsonrpc-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  std::ofstream(dir + "/metadata.json") << kBenchMetadata;
  shape.body_file = dir + "/request.json";
  const std::string body = kRequestBody;
  std::ofstream(shape.body_file) << body;

  std::vector<bench::ServerSide> sides = {
      {"the service's JSON-RPC server (as served)", "server", 0},
      {"JSON-RPC handler alone, on the I/O thread", "bare handler", 0},
      {"nginx, the same reply (reference)", "nginx", 0},
  };
  auto server = ServiceServer(dir + "/metadata.json", sides[0].port);
  if (!server) return 1;
  auto serving = std::async(std::launch::async, [&server] { return server->Serve(); });
  auto bare =
      bench::ServeEngine(BareHealthHandler(), false, kWorkers, "jsonrpc_bench", sides[1].port);
  if (!bare) return 1;

  const std::string request =
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + shape.content_type +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (!bench::WaitForPort(sides[0].port)) return 1;
  const std::string reply = bench::Fetch(sides[0].port, request);
  if (reply.empty() || reply.find(R"("ok":true)") == std::string::npos ||
      bench::Fetch(sides[1].port, request) != reply) {
    std::fprintf(stderr, "jsonrpc_bench: the call failed: %s\n", reply.c_str());
    return 1;
  }
  bench::Nginx nginx(reply, shape.content_type, kWorkers);
  if (!nginx.up()) {
    std::fprintf(stderr, "jsonrpc_bench: nginx did not start\n");
    return 1;
  }
  sides[2].port = nginx.port();

  std::printf("JSON-RPC health check (POST of %zu bytes, reply of %zu) over loopback\n",
              body.size(), reply.size());
  const bool ok = bench::RunServerRounds(sides, shape, request, rounds);
  std::filesystem::remove_all(dir);
  nginx.Stop();
  std::ignore = server->Shutdown();  // the benchmark ends anyway
  std::ignore = serving.get();
  std::ignore = bare->Shutdown(std::chrono::seconds(1));
  return ok ? 0 : 1;
}
