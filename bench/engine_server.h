// Our server engine on a free loopback port, as the HTTP benchmarks start it.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "base/http/server/server.h"

namespace bench {

// The engine serving `handler` with `io_threads` I/O threads, over TLS when `tls` is given; its
// port goes to `port`. Null, the reason printed under `bench_name`, when it cannot listen.
inline std::unique_ptr<peldor::base::http::Server> ServeEngine(
    peldor::base::http::Handler handler, bool may_block, int io_threads, const char* bench_name,
    int& port, std::optional<peldor::base::http::TlsSettings> tls = std::nullopt) {
  peldor::base::http::ServerConfig config;
  config.io_threads = io_threads;
  config.handler_may_block = may_block;
  config.handler = std::move(handler);
  auto server = peldor::base::http::NewServer(std::move(config));
  peldor::base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  listener.tls = std::move(tls);
  auto [bound, err] = server->Listen(listener);
  if (err) {
    std::fprintf(stderr, "%s: %s\n", bench_name, err.Text().c_str());
    return nullptr;
  }
  port = bound.port;
  return server;
}

}  // namespace bench
