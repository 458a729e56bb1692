// A stand-in for the management server's discovery agent: its REST API over plain HTTP on
// 127.0.0.1 (a port the system picks), under "/agents/slt-discovery-agent/api/v1". It checks
// HTTP basic authentication (liveness and readiness excepted), answers each operation with the
// next scripted answer, or else as an agent holding one registration would, and records every
// request it receives.
//
// Safe to script and query from any thread while it serves; stops on destruction.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/header.h"

namespace peldor::base::http {
class Server;
struct Request;
class ResponseWriter;
}  // namespace peldor::base::http

namespace peldor::testing {

inline constexpr std::string_view kDiscoveryAgentBasePath = "/agents/slt-discovery-agent/api/v1";

struct DiscoveryAgentOptions {
  // The credentials every request but liveness and readiness must carry.
  std::string user = "peldor-agent";
  std::string password;
  // The one registration the agent holds.
  std::string slt_id = "abc";
  std::string endpoint_url = "https://127.0.0.1:443/sdk";
  std::string hostname_or_ip = "127.0.0.1";
  int port = 443;
  // PEM texts of the registration's trusted roots.
  std::vector<std::string> trusted_roots;
};

class DiscoveryAgent {
 public:
  struct Answer {
    Answer(int status_ = 200, std::string body_ = "",
           std::vector<std::pair<std::string, std::string>> headers_ = {})
        : status(status_), body(std::move(body_)), headers(std::move(headers_)) {}

    int status;
    // Sent as it is, as "application/json" when not empty.
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  struct Request {
    // The operation id ("getSaltrimById"), or "" for a path the API does not have.
    std::string operation;
    std::string method;
    std::string path;  // without the query
    std::map<std::string, std::string> path_params;
    std::map<std::string, std::string> query;  // decoded
    base::http::Header header;
    std::string body;
  };

  explicit DiscoveryAgent(DiscoveryAgentOptions options = {});
  ~DiscoveryAgent();
  DiscoveryAgent(const DiscoveryAgent&) = delete;
  DiscoveryAgent& operator=(const DiscoveryAgent&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string HostPort() const;

  // The answers to the next calls of `operation`, in order; the last one stays for every later
  // call. Replaces what was scripted for it before.
  void Script(const std::string& operation, std::vector<Answer> answers);

  std::vector<Request> Requests() const;
  std::vector<Request> Requests(std::string_view operation) const;

  // The JSON of the registration, as getSaltrimById answers it.
  std::string RegistrationJson() const;

 private:
  void Serve(const base::http::Request& request, base::http::ResponseWriter& writer);
  Answer Respond(const Request& request);
  bool Authorized(const base::http::Header& header) const;

  const DiscoveryAgentOptions options_;
  mutable std::mutex mu_;
  std::map<std::string, std::vector<Answer>> scripts_;
  std::vector<Request> requests_;
  std::unique_ptr<base::http::Server> server_;
  int port_ = 0;
};

}  // namespace peldor::testing
