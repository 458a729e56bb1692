// Test support for the JSON-RPC server: a server set up as start-up sets it up (a metadata file
// of the test's choosing, the checkout's message bundle, a management server that is never
// asked), Serve run on a task of the test, and a blocking loopback client that speaks raw HTTP.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/sync/context.h"
#include "jsonrpc/logger.h"
#include "jsonrpc/server.h"
#include "plogger/write_syncer.h"
#include "testing/run_command.h"
#include "testing/source_root.h"
#include "testing/temp_dir.h"

namespace peldor::jsonrpc {

// The metadata file the service ships.
inline const std::string kShippedMetadata =
    peldor::testing::SourceRoot() + "/resources/jsonrpc/com.tuvora.peldor_metadata.json";

// An invoke of the introspection service's "list", as a client writes it.
inline constexpr std::string_view kListServices =
    R"({"jsonrpc":"2.0","id":1,"method":"invoke","params":{"serviceId":)"
    R"("com.tuvora.dwix.std.introspection.service","operationId":"list",)"
    R"("input":{"STRUCTURE":{"operation-input":{}}},"ctx":{"appCtx":{}}}})";

// A metadata file that opens the introspection service's "list" to every caller and lists
// nothing else.
inline constexpr std::string_view kOpenListMetadata = R"({
  "metamodel": {"component": {"name": "t", "packages": []}},
  "privilege": {"component": {"name": "t", "default": {},
                              "com.tuvora.dwix.std.introspection.service": {"list": []}}},
  "Authentication": {"Component": {"Name": "t",
    "Schemes": {"open": {"Type": "None",
                         "AuthenticationScheme": "com.tuvora.dwix.std.security.no_authentication"}},
    "Operations": {"com.tuvora.dwix.std.introspection.service.list": "open"}}}})";

// A server whose metadata is `metadata` (written into `dir`), listening on loopback-reachable
// system-chosen ports; the tests change its options before SetupDWIX.
inline std::unique_ptr<Server> NewTestServer(const testing::TempDir& dir,
                                             std::string_view metadata = kOpenListMetadata) {
  auto server = std::make_unique<Server>();
  server->Options.DwixAuthJsonPathUserOption = dir.Write("metadata.json", metadata);
  server->Options.ResourceBundlesDirPathUserOption =
      peldor::testing::SourceRoot() + "/resources/messages";
  return server;
}

// What start-up hands over, with a management server address nobody answers on: the tests'
// calls never reach it.
inline HandlerConfiguration TestConfiguration() {
  HandlerConfiguration config;
  config.Sltsa =
      std::make_shared<const sltservices::SltSa>(sltservices::SltSa{"127.0.0.1", 9, "svc", "pw"});
  return config;
}

// Serve on a task of its own; Result waits for what it returned.
class Serving {
 public:
  explicit Serving(Server& server)
      : server_(server),
        result_(std::async(std::launch::async, [&server] { return server.Serve(); })) {}
  ~Serving() {
    std::ignore = server_.Shutdown();  // every test stops the server it started
    if (result_.valid()) std::ignore = result_.get();
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  base::Error Result() { return result_.get(); }

 private:
  Server& server_;
  std::future<base::Error> result_;
};

// For death tests: the package's records go to standard error, where the test reads them.
inline void LogToStderr() {
  auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Info);
  plogger::Plogger lg =
      plogger::NewLogger(level, {{plogger::StderrSyncer(), level}}, base::SystemClock());
  Loggers().Set(lg, plogger::FormattedLogger(lg));
}

using testing::CommandOutput;
using testing::RunCommand;

// The test client with `args`.
inline CommandOutput DwixCall(const std::string& args) {
  return RunCommand(std::string(PELDOR_DWIX_CALL) + " " + args);
}

// One blocking connection to a port of the loopback that sends raw requests and reads raw
// answers.
class RawClient {
 public:
  // Connects to `port` of `address` (an IPv4 address of the loopback).
  explicit RawClient(int port, const char* address = "127.0.0.1")
      : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    EXPECT_EQ(Connect(fd_, port, address), 0) << address << ":" << port;
  }

  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void Send(std::string_view body) {
    SendRaw("POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
  }

  // Sends `bytes` as they are.
  void SendRaw(std::string_view bytes) {
    EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Shuts the sending side of the connection; answers can still be read.
  void ShutSending() { EXPECT_EQ(::shutdown(fd_, SHUT_WR), 0); }

  // Whether an answer (or the end of the connection) is ready to read right now.
  bool ReadyNow() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // One whole answer (head and a Content-Length body); empty when the connection ended first.
  std::string ReadAnswer() {
    while (true) {
      const size_t headEnd = buffer_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const size_t at = buffer_.find("Content-Length: ");
        const size_t length = at < headEnd ? std::stoul(buffer_.substr(at + 16)) : 0;
        if (buffer_.size() >= headEnd + 4 + length) {
          std::string answer = buffer_.substr(0, headEnd + 4 + length);
          buffer_.erase(0, answer.size());
          return answer;
        }
      }
      if (!Fill()) return "";
    }
  }

  // True when the server closes the connection (within a generous deadline).
  bool ClosedByServer() {
    while (Fill()) {
    }
    return eof_;
  }

 private:
  static int Connect(int fd, int port, const char* address) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::inet_pton(AF_INET, address, &addr.sin_addr), 1) << address;
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }

  // Reads what comes within a minute; false at the end of the connection or the deadline.
  bool Fill() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 60'000) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace peldor::jsonrpc
