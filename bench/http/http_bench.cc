// The server engine for a small JSON answer over loopback, beside nginx serving the same bytes in
// the same run: over HTTP/1.1, then over HTTP/2 on TLS (each connection with 10 streams at once,
// the client offering "h2" alone). Our engine is measured twice: with a handler declared as never
// blocking (it runs on the I/O thread) and with one that may block (it runs on the handler pool,
// as every handler that reaches a store does). server_rounds.h says how the rounds run and what
// they print.
//
//   http_bench [seconds per run, default 5] [connections, default 64] [rounds, default 9]
//
// Needs wrk, h2load and nginx (scripts/install-deps.sh installs them).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../engine_server.h"
#include "../server_rounds.h"
#include "base/http/server/server.h"
#include "testing/tls_ca.h"

namespace {

using peldor::base::Context;
using namespace peldor::base::http;

constexpr const char* kAnswer = R"({"status":"ok","value":42})";
constexpr int kWorkers = 2;   // I/O threads of our engine, worker processes of nginx
constexpr int kStreams = 10;  // streams at once on each HTTP/2 connection

void SmallAnswer(const Context&, const Request&, ResponseWriter& w) {
  w.header().Set("Content-Type", "application/json");
  std::ignore = w.Write(kAnswer);  // fails only once the client has gone
}

// Serves the answer from our engine, with either kind of handler, and from nginx, over TLS with
// `cert` when it is given, and runs `rounds` against the three sides.
bool MeasureSides(const std::optional<peldor::testing::IssuedCert>& cert,
                  const std::function<bool(const std::vector<bench::ServerSide>&)>& rounds) {
  std::optional<bench::NginxTls> nginx_tls;
  std::optional<TlsSettings> tls;
  if (cert) {
    nginx_tls = bench::NginxTls{cert->cert_path, cert->key_path};
    tls = TlsSettings{cert->cert_path, cert->key_path, ""};
  }
  bench::Nginx nginx(kAnswer, "application/json", kWorkers, nginx_tls);
  if (!nginx.up()) {
    std::fprintf(stderr, "http_bench: nginx did not start%s\n", cert ? " over TLS" : "");
    return false;
  }
  std::vector<bench::ServerSide> sides = {
      {"engine, never-blocking handler", "never-blocking", 0},
      {"engine, handler that may block", "may-block", 0},
      {"nginx (reference)", "nginx", nginx.port()},
  };
  auto inline_server =
      bench::ServeEngine(SmallAnswer, false, kWorkers, "http_bench", sides[0].port, tls);
  auto pooled_server =
      bench::ServeEngine(SmallAnswer, true, kWorkers, "http_bench", sides[1].port, tls);
  if (!inline_server || !pooled_server) return false;
  const bool ok = rounds(sides);
  nginx.Stop();
  std::ignore = inline_server->Shutdown(std::chrono::seconds(1));  // the benchmark ends anyway
  std::ignore = pooled_server->Shutdown(std::chrono::seconds(1));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [shape, rounds] = bench::RoundsFromCommandLine(argc, argv);
  if (bench::MissingRoundProgram() != nullptr) {
    std::fprintf(stderr,
                 "http_bench: wrk, h2load and nginx are needed (scripts/install-deps.sh)\n");
    return 1;
  }
  std::printf("small JSON answer (GET, %zu bytes) over loopback\n", std::string(kAnswer).size());
  if (!MeasureSides(std::nullopt, [&](const std::vector<bench::ServerSide>& sides) {
        return bench::RunServerRounds(sides, shape, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                      rounds);
      })) {
    return 1;
  }
  // The same answer over HTTP/2 on TLS, every side with the same certificate (EC P-256).
  peldor::testing::TestCa ca;
  const peldor::testing::IssuedCert cert = ca.Issue();
  const bool ok = MeasureSides(cert, [&](const std::vector<bench::ServerSide>& sides) {
    return bench::RunH2Rounds(sides, shape, kStreams, rounds);
  });
  return ok ? 0 : 1;
}
