// The JSON-RPC handler on the server engine answering a trivial operation over loopback, beside
// nginx answering the same POST with the same reply bytes in the same run. The handler runs as
// the service runs it, on the pool for handlers that may block (operations reach the stores), and
// once more on the I/O thread, to show what the hand-over costs. server_rounds.h says how the
// rounds run and what they print.
//
//   jsonrpc_bench [seconds per run, default 5] [connections, default 64] [rounds, default 9]
//
// Needs wrk, h2load and nginx (scripts/install-deps.sh installs them).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../engine_server.h"
#include "../server_rounds.h"
#include "base/http/server/server.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/errors_only.h"
#include "dwixruntime/protocol/server/handler.h"

namespace {

using namespace peldor;
constexpr int kWorkers = 2;  // I/O threads of our engine, worker processes of nginx

// Answers every call with the same short text.
class PingProvider final : public dwixruntime::core::APIProvider {
 public:
  dwixruntime::core::MethodResult Invoke(std::string_view, std::string_view,
                                         const dwixruntime::data::DataValuePtr&,
                                         const dwixruntime::core::ExecutionContextPtr&) override {
    return dwixruntime::core::MethodResult(dwixruntime::data::NewStringValue("pong"), nullptr);
  }
};

constexpr const char* kRequestBody =
    R"({"id":"bench-1","jsonrpc":"2.0","method":"invoke","params":{"ctx":{"appCtx":)"
    R"({"opId":"bench-1"},"securityCtx":{}},"input":{"STRUCTURE":{"bench.ping":)"
    R"({"name":"peldor"}}},"operationId":"ping","serviceId":"com.tuvora.peldor.bench"}})";

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  bench::LoadShape shape;
  shape.seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  shape.connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  shape.threads = bench::ClientThreads(shape.connections);
  shape.content_type = "application/json";
  if (!bench::LoadGeneratorsPresent() || std::system("command -v nginx >/dev/null") != 0) {
    std::fprintf(stderr,
                 "jsonrpc_bench: wrk, h2load and nginx are needed (scripts/install-deps.sh)\n");
    return 1;
  }
  dwixruntime::log::SetLogger(std::make_shared<dwixruntime::log::ErrorsOnlyLogger>());
  auto handler = base::http::Handler(dwixruntime::protocol::server::AsHTTPHandler(
      dwixruntime::protocol::server::NewJsonRpcHandler(std::make_shared<PingProvider>())));
  std::vector<bench::ServerSide> sides = {
      {"JSON-RPC handler, on the pool (as served)", "pool", 0},
      {"JSON-RPC handler, on the I/O thread", "I/O thread", 0},
      {"nginx, the same reply (reference)", "nginx", 0},
  };
  auto pooled = bench::ServeEngine(handler, true, kWorkers, "jsonrpc_bench", sides[0].port);
  auto inline_server = bench::ServeEngine(handler, false, kWorkers, "jsonrpc_bench", sides[1].port);
  if (!pooled || !inline_server) return 1;

  const std::string body = kRequestBody;
  const std::string request =
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + shape.content_type +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string reply = bench::Fetch(sides[0].port, request);
  if (reply.empty() || reply.find("\"pong\"") == std::string::npos) {
    std::fprintf(stderr, "jsonrpc_bench: the call failed: %s\n", reply.c_str());
    return 1;
  }
  bench::Nginx nginx(reply, shape.content_type, kWorkers);
  if (!nginx.up()) {
    std::fprintf(stderr, "jsonrpc_bench: nginx did not start\n");
    return 1;
  }
  sides[2].port = nginx.port();

  std::string dir = (std::filesystem::temp_directory_path() / "peldor-jsonrpc-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  shape.body_file = dir + "/request.json";
  std::ofstream(shape.body_file) << body;

  std::printf(
      "JSON-RPC call of a trivial operation (POST of %zu bytes, reply of %zu) over "
      "loopback\n",
      body.size(), reply.size());
  const bool ok = bench::RunServerRounds(sides, shape, request, rounds);
  std::filesystem::remove_all(dir);
  nginx.Stop();
  std::ignore = pooled->Shutdown(std::chrono::seconds(1));  // the benchmark ends anyway
  std::ignore = inline_server->Shutdown(std::chrono::seconds(1));
  return ok ? 0 : 1;
}
