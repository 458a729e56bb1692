// Requests per second of the JSON-RPC handler, driven by wrk over loopback with one canned
// "invoke" POST whose input is a STRUCTURE of 20 fields, answered by an echo provider; beside
// it, in the same run, the same engine answering the same reply bytes from a handler that
// decodes nothing. Both handlers run on the I/O thread, so the ratio is the handler's own cost;
// bench/jsonrpc measures the call as served, against nginx.
//
//   dwix_jsonrpc_handler_bench [seconds per run, default 5] [connections, default 64]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "../engine_server.h"
#include "../load_generators.h"
#include "../loopback_http.h"
#include "base/http/client/client.h"
#include "base/http/server/server.h"
#include "dwixruntime/log/errors_only.h"
#include "dwixruntime/protocol/server/handler.h"

namespace {

using namespace peldor;
constexpr int kIoThreads = 2;

// Answers every call with its input, keeping nothing.
class EchoProvider final : public dwixruntime::core::APIProvider {
 public:
  dwixruntime::core::MethodResult Invoke(std::string_view, std::string_view,
                                         const dwixruntime::data::DataValuePtr& input,
                                         const dwixruntime::core::ExecutionContextPtr&) override {
    return dwixruntime::core::MethodResult(input, nullptr);
  }
};

std::string Request() {
  std::string fields;
  for (int i = 0; i < 20; ++i) {
    if (i > 0) fields += ',';
    const std::string name = "field" + std::to_string(i < 10 ? 0 : 1) + std::to_string(i % 10);
    switch (i % 4) {
      case 0:
        fields += '"' + name + R"(":"value of )" + name + '"';
        break;
      case 1:
        fields += '"' + name + R"(":)" + std::to_string(1714559696 + i);
        break;
      case 2:
        fields += '"' + name + R"(":)" + std::to_string(i) + ".25";
        break;
      default:
        fields += '"' + name + R"(":{"OPTIONAL":"text"})";
        break;
    }
  }
  return R"({"id":"bench-1","jsonrpc":"2.0","method":"invoke","params":{"ctx":{"appCtx":)"
         R"({"opId":"bench-1"},"securityCtx":{}},"input":{"STRUCTURE":{"bench.input":{)" +
         fields + R"(}}},"operationId":"echo","serviceId":"com.tuvora.peldor.bench"}})";
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 64;
  if (std::system("command -v wrk >/dev/null") != 0) {
    std::fprintf(stderr, "dwix_jsonrpc_handler_bench: wrk is needed (scripts/install-deps.sh)\n");
    return 1;
  }
  const std::string request = Request();
  dwixruntime::log::SetLogger(std::make_shared<dwixruntime::log::ErrorsOnlyLogger>());

  auto handler = dwixruntime::protocol::server::NewJsonRpcHandler(std::make_shared<EchoProvider>());
  int handlerPort = 0;
  auto handlerServer =
      bench::ServeEngine(dwixruntime::protocol::server::AsHTTPHandler(handler), false, kIoThreads,
                         "dwix_jsonrpc_handler_bench", handlerPort);
  if (!handlerServer) return 1;

  // The reply bytes, taken from the handler itself.
  base::http::ClientConfig clientConfig;
  clientConfig.proxy_from_environment = false;
  auto client = base::http::NewClient(clientConfig);
  base::http::ClientRequest post{
      "POST", "http://127.0.0.1:" + std::to_string(handlerPort) + "/", {}, request};
  auto [reply, replyErr] = client->Do(base::Context::Background(), post);
  if (replyErr || reply.status != 200) {
    std::fprintf(stderr, "dwix_jsonrpc_handler_bench: the canned call failed\n");
    return 1;
  }
  int cannedPort = 0;
  auto cannedServer = bench::ServeEngine(
      [body = reply.body](const base::Context&, const base::http::Request&,
                          base::http::ResponseWriter& w) {
        w.header().Set("Content-Type", "application/json");
        std::ignore = w.Write(body);  // fails only once the client has gone
      },
      false, kIoThreads, "dwix_jsonrpc_handler_bench", cannedPort);
  if (!cannedServer) return 1;

  std::string dir = (std::filesystem::temp_directory_path() / "peldor-wrk-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  bench::LoadShape shape;
  shape.seconds = seconds;
  shape.connections = connections;
  shape.threads = bench::ClientThreads(connections);
  shape.body_file = dir + "/request.json";
  shape.content_type = "application/json";
  std::ofstream(shape.body_file) << request;
  const double ours = bench::Wrk(handlerPort, shape);
  const double canned = bench::Wrk(cannedPort, shape);
  std::filesystem::remove_all(dir);

  std::printf(
      "JSON-RPC echo of a 20-field STRUCTURE (%zu bytes in, %zu out), %d connections, "
      "%d s each, loopback\n",
      request.size(), reply.body.size(), connections, seconds);
  std::printf("  JsonRpcHandler:               %10.0f requests/s\n", ours);
  std::printf("  engine, canned reply (ref.):  %10.0f requests/s\n", canned);
  if (ours > 0 && canned > 0) std::printf("  ratio: %.2f\n", ours / canned);
  return ours > 0 && canned > 0 ? 0 : 1;
}
