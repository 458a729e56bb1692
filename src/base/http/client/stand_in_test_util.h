// A stand-in peer of the client's tests on the server engine: plain HTTP, or TLS with a test
// certificate, on a loopback port of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/http/server/server.h"
#include "testing/tls_ca.h"

namespace peldor::base::http {

struct StandIn {
  std::unique_ptr<Server> server;
  int port = 0;

  explicit StandIn(Handler handler, const testing::IssuedCert* cert = nullptr) {
    ServerConfig config;
    config.handler = std::move(handler);
    config.io_threads = 1;
    server = NewServer(std::move(config));
    ListenerConfig listener;
    listener.host = "127.0.0.1";
    if (cert) listener.tls = TlsSettings{cert->cert_path, cert->key_path, ""};
    auto [bound, err] = server->Listen(listener);
    EXPECT_FALSE(err) << ErrorString(err);
    port = bound.port;
  }

  std::string Url(const std::string& scheme, const std::string& path = "/",
                  const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(port) + path;
  }
};

}  // namespace peldor::base::http
