// The service's own JSON-RPC server answering the health check ("com.tuvora.peldor.health"
// "get") over loopback, beside nginx answering the same POST with the same reply bytes in the
// same run. Our server is set up as start-up sets it up (SetupDWIX with every service of the
// table over stores that fail every read, the shipped API metadata, the filters and the
// single-sign-on check in front, the service's loggers writing to files at error level) and is
// asked two ways: as a logged-in client calls it, with a security context of the session scheme
// (a session opened with a bearer token of the management stand-in's user), and anonymously,
// without any security context, which the single-sign-on check writes an error record with its
// stack trace for. A third side serves the session call with the JSON-RPC handler alone on the
// I/O thread, in front of nothing but the health service, to show what the server's chain and its
// hand-over to the pool cost. Then the logged-in call over HTTP/2 on the server's TLS listener
// (each connection with 10 streams at once, the client offering "h2" alone), beside nginx
// answering the same reply over HTTP/2 on TLS. server_rounds.h says how the rounds run and what
// they print.
//
//   jsonrpc_bench [seconds per run, default 5] [connections, default 64] [rounds, default 9]
//
// Needs wrk, h2load and nginx (scripts/install-deps.sh installs them); without one it says
// which and does nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "dwixruntime/protocol/server/handler.h"
#include "dwixruntime/provider/local_provider.h"
#include "jsonrpc/server.h"
#include "main/package_loggers.h"
#include "plogger/loggers.h"
#include "ssolib/ssolib.h"
#include "testing/failing_data_access.h"
#include "testing/mgmt_api_user.h"
#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/tls_ca.h"
#include "tools/dwix_client.h"

namespace {

using namespace peldor;
constexpr int kWorkers = 2;   // I/O threads of the bare handler's engine, worker processes of nginx
constexpr int kStreams = 10;  // streams at once on each HTTP/2 connection

constexpr const char* kMetadataFile =
    PELDOR_SOURCE_ROOT "/resources/jsonrpc/com.tuvora.peldor_metadata.json";
constexpr const char* kUser = "bench-user";
constexpr const char* kPassword = "bench-Pa55";

// The call with `securityCtx` (an object's members, or none at all when empty).
std::string HealthCall(const std::string& securityCtx) {
  return R"({"id":"bench-1","jsonrpc":"2.0","method":"invoke","params":{"ctx":{"appCtx":)"
         R"({"opId":"bench-1"})" +
         (securityCtx.empty() ? std::string() : R"(,"securityCtx":{)" + securityCtx + "}") +
         R"(},"input":{"STRUCTURE":{"operation-input":{}}},)"
         R"("operationId":"get","serviceId":"com.tuvora.peldor.health"}})";
}

// A session of the stand-in's API user, opened through the server as a client opens it; empty
// (after saying why) when it cannot be.
std::string OpenSession(int port, const testing::MgmtApiUser& user) {
  tools::DwixClient client("http://127.0.0.1:" + std::to_string(port) + "/");
  auto [id, err] = client.OpenSession(user.BearerAssertion());
  if (err) std::fprintf(stderr, "jsonrpc_bench: no session: %s\n", err.Text().c_str());
  return id;
}

// The whole POST of `body` to "/".
std::string Post(const std::string& contentType, const std::string& body) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The service's server on free ports, plain and TLS (with `tls`'s certificate), set up over
// failing stores; null when it cannot be.
std::unique_ptr<jsonrpc::Server> ServiceServer(int mgmtPort, const testing::IssuedCert& tls,
                                               int& port, int& tlsPort) {
  auto server = std::make_unique<jsonrpc::Server>();
  server->Options.EnabledListeners = {"http", "https"};
  server->Options.TLSCertificate = tls.cert_path;
  server->Options.TLSCertificateKey = tls.key_path;
  server->Options.DwixAuthJsonPathUserOption = kMetadataFile;
  server->Options.ResourceBundlesDirPathUserOption = PELDOR_SOURCE_ROOT "/resources/messages";
  jsonrpc::HandlerConfiguration config;
  config.Sltsa = std::make_shared<const sltservices::SltSa>(
      sltservices::SltSa{"127.0.0.1", mgmtPort, kUser, kPassword});
  // As start-up does: the single-sign-on checks of a bearer token ask the stand-in.
  std::ignore = ssolib::Init(*config.Sltsa);  // its address is made of a number and 127.0.0.1
  auto stores = std::make_shared<dataaccesstest::FailingDataAccess>();
  config.Coredb = stores;
  config.Sttdb = stores;
  config.Tsdb = stores;
  if (base::Error err = server->SetupDWIX(base::Context::Background(), config)) {
    std::fprintf(stderr, "jsonrpc_bench: set-up failed: %s\n", err.Text().c_str());
    return nullptr;
  }
  auto [bound, err] = server->HTTPListener();
  auto [tlsBound, tlsErr] = server->TLSListener();
  if (err || !bound || tlsErr || !tlsBound) {
    std::fprintf(stderr, "jsonrpc_bench: the server lacks a plain or a TLS listener\n");
    return nullptr;
  }
  port = bound->port;
  tlsPort = tlsBound->port;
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
    std::printf(
        "jsonrpc_bench: %s is missing (scripts/install-deps.sh installs it); nothing "
        "measured\n",
        missing);
    return 0;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "peldor-jsonrpc-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    std::fprintf(stderr, "jsonrpc_bench: no temporary directory: %s\n", std::strerror(errno));
    return 1;
  }
  // The logs and request files go on every return, a failed run's too.
  std::shared_ptr<void> removeDir(nullptr, [&dir](void*) { std::filesystem::remove_all(dir); });
  // The service's loggers, into files as the service writes them; records below error would cost
  // more than the calls themselves.
  auto [mainLogger, teleLogger] = plogger::MainConfigureGetLogger(
      dir + "/service.log", "", dir + "/errors.log", "error", 0, 0, 0, 0);
  setupPackageLoggers(mainLogger, teleLogger);

  testing::MgmtServer mgmt;
  testing::OpenMgmtAccount(mgmt, kUser, kPassword);
  auto [user, userErr] = testing::MgmtApiUser::Grant(mgmt, kUser, kMetadataFile);
  if (userErr) {
    std::fprintf(stderr, "jsonrpc_bench: %s\n", userErr.Text().c_str());
    return 1;
  }

  std::vector<bench::ServerSide> sides = {
      {"the service's JSON-RPC server, a logged-in call (session)", "session", 0},
      {"the service's JSON-RPC server, an anonymous call (no security context)", "anonymous", 0},
      {"JSON-RPC handler alone, on the I/O thread", "bare handler", 0},
      {"nginx, the same reply (reference)", "nginx", 0},
  };
  testing::TestCa ca;
  const testing::IssuedCert cert = ca.Issue();
  int tlsPort = 0;
  auto server = ServiceServer(mgmt.Port(), cert, sides[0].port, tlsPort);
  if (!server) return 1;
  sides[1].port = sides[0].port;
  auto serving = std::async(std::launch::async, [&server] { return server->Serve(); });
  // Serve returns only once the server is shut down, and the future waits for it when it goes:
  // every return from here shuts it down first, so a failure ends the benchmark instead of
  // holding it.
  std::shared_ptr<void> stopServer(nullptr, [&server, &serving](void*) {
    std::ignore = server->Shutdown();
    if (base::Error err = serving.get()) {
      std::fprintf(stderr, "jsonrpc_bench: the server failed: %s\n", err.Text().c_str());
    }
  });
  auto bare =
      bench::ServeEngine(BareHealthHandler(), false, kWorkers, "jsonrpc_bench", sides[2].port);
  if (!bare) return 1;
  if (!bench::WaitForPort(sides[0].port)) {
    std::fprintf(stderr, "jsonrpc_bench: the service's server does not accept on port %d\n",
                 sides[0].port);
    return 1;
  }
  const std::string session = OpenSession(sides[0].port, *user);
  if (session.empty()) return 1;

  const std::string body = HealthCall(
      R"("schemeId":"com.tuvora.dwix.std.security.session_id","sessionId":")" + session + "\"");
  const std::string anonymousBody = HealthCall("");
  shape.body_file = dir + "/request.json";
  std::ofstream(shape.body_file) << body;
  sides[1].body_file = dir + "/anonymous.json";
  std::ofstream(sides[1].body_file) << anonymousBody;
  const std::string request = Post(shape.content_type, body);
  sides[1].request = Post(shape.content_type, anonymousBody);

  const std::string reply = bench::Fetch(sides[0].port, request);
  if (reply.empty() || reply.find(R"("ok":true)") == std::string::npos ||
      bench::Fetch(sides[0].port, sides[1].request) != reply ||
      bench::Fetch(sides[2].port, request) != reply) {
    std::fprintf(stderr, "jsonrpc_bench: the call failed: %s\n", reply.c_str());
    return 1;
  }
  bench::Nginx nginx(reply, shape.content_type, kWorkers);
  if (!nginx.up()) {
    std::fprintf(stderr, "jsonrpc_bench: nginx did not start\n");
    return 1;
  }
  sides[3].port = nginx.port();

  std::printf(
      "JSON-RPC health check (POST of %zu bytes with a session, %zu without; reply of %zu) over "
      "loopback\n",
      body.size(), anonymousBody.size(), reply.size());
  bool ok = bench::RunServerRounds(sides, shape, request, rounds);
  nginx.Stop();

  // The logged-in call over HTTP/2 on the TLS listener, beside nginx over HTTP/2 on TLS.
  bench::Nginx nginxH2(reply, shape.content_type, kWorkers,
                       bench::NginxTls{cert.cert_path, cert.key_path});
  if (ok && !nginxH2.up()) {
    std::fprintf(stderr, "jsonrpc_bench: nginx did not start over TLS\n");
    ok = false;
  }
  if (ok) {
    const std::vector<bench::ServerSide> h2Sides = {
        {"the service's JSON-RPC server, a logged-in call (session), over HTTP/2", "session",
         tlsPort},
        {"nginx, the same reply over HTTP/2 (reference)", "nginx", nginxH2.port()},
    };
    ok = bench::RunH2Rounds(h2Sides, shape, kStreams, rounds);
  }
  nginxH2.Stop();
  std::ignore = bare->Shutdown(std::chrono::seconds(1));
  return ok ? 0 : 1;
}
