// A loopback HTTP proxy that only tunnels (CONNECT), with optional basic authentication, for
// tests of clients that go through a proxy. It listens on 127.0.0.1 on a port the system picks
// and refuses targets outside loopback, so a test can never reach out through it.
//
// Safe to query from any thread while it runs; stops and joins its thread on destruction.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peldor::testing {

class ConnectProxy {
 public:
  // With an empty `user`, no authentication is asked for; otherwise a CONNECT without the
  // matching Proxy-Authorization gets 407.
  explicit ConnectProxy(std::string user = "", std::string password = "");
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>", and the same with "user:password@" when authentication is on.
  std::string Url() const;
  std::string UrlWithAuth() const;

  // Tunnels to `target` ("host:port", a name that need not resolve) go to `address`
  // ("127.0.0.1:port") instead, as a proxy in front of a virtual host would send them.
  void Route(const std::string& target, const std::string& address);

  // The "host:port" targets of the tunnels opened so far, in order.
  std::vector<std::string> Tunnels() const;
  // How many CONNECT requests were refused for missing or wrong credentials.
  int AuthFailures() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace peldor::testing
