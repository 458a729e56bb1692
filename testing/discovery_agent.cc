/*
 * Answers a discovery agent's HTTP API from a server inside the test process. Serve copies each
 * incoming request, Match names its operation from the route table, and Respond records it and
 * picks the answer: a refusal, the test's scripted answer or a built-in default. The mutex guards
 * the recorded requests and the scripts, which the server's handler and the test's threads share.
 */
#include "testing/discovery_agent.h"

#include <boost/url/parse_query.hpp>
#include <boost/url/pct_string_view.hpp>
#include <cstdint>
#include <stdexcept>
#include <tuple>

#include "base/http/server/server.h"
#include "base/json/base64.h"
#include "base/json/escape.h"
#include "base/strings/strings.h"

namespace peldor::testing {
namespace {

struct Route {
  std::string_view operation;
  std::string_view method;
  std::vector<std::string_view> segments;  // "{name}" captures one segment
};

const std::vector<Route>& Routes() {
  // No method and path fit two of these entries, so their order does not matter now; Match takes
  // the first fit, so an overlapping entry would make it matter. The views point at string
  // literals, which outlive the table.
  static const std::vector<Route> routes{
      {"acquireHostToken",
       "GET",
       {"registered-saltrims", "{id}", "hosts", "{name}", "token", "{tokenType}"}},
      {"getHosts", "GET", {"registered-saltrims", "{id}", "hosts"}},
      {"getLiveness", "GET", {"liveness"}},
      {"getReadiness", "GET", {"readiness"}},
      {"acquireSecurityToken", "GET", {"registered-saltrims", "{id}", "token", "{tokenType}"}},
      {"getSaltrimById", "GET", {"registered-saltrims", "{id}"}},
      {"getSaltrimTrustedRoots", "GET", {"registered-saltrims", "{id}", "trusted-roots"}},
      {"listSaltrims", "GET", {"registered-saltrims"}},
      {"registerNewSaltrim", "POST", {"registered-saltrims"}},
      {"getThumbprint", "GET", {"saltrim", "certificate-thumbprint"}},
      {"precheck", "POST", {"saltrim", "precheck"}},
  };
  return routes;
}

// Text with a malformed percent escape comes back unchanged instead of failing the request.
std::string Decode(std::string_view encoded) {
  auto pct = boost::urls::make_pct_string_view(encoded);
  return pct ? pct->decode() : std::string(encoded);
}

// Fills the operation and the path parameters of `request` when its path is one of the API's.
void Match(DiscoveryAgent::Request& request) {
  std::string_view path = request.path;
  if (!path.starts_with(kDiscoveryAgentBasePath)) return;
  path.remove_prefix(kDiscoveryAgentBasePath.size());
  // Turns away a path that merely begins with the same characters as the base path but continues
  // without a slash.
  if (!path.starts_with('/')) return;
  // Splitting comes before decoding, so an escaped slash (%2F) stays inside its segment and cannot
  // change the segment count.
  std::vector<std::string_view> segments = base::strings::Split(path.substr(1), "/");
  for (const Route& route : Routes()) {
    // A known path with the wrong method matches nothing either, so it ends as a 404, not a 405.
    if (route.method != request.method || route.segments.size() != segments.size()) continue;
    // Starts empty for each route, so captures from a route that fails at a later segment are not
    // kept.
    std::map<std::string, std::string> params;
    bool matches = true;
    for (size_t i = 0; i < segments.size() && matches; ++i) {
      std::string_view want = route.segments[i];
      if (want.starts_with('{')) {
        // Cuts off the braces: {id} has four characters, so two are taken from position 1, giving
        // id.
        params[std::string(want.substr(1, want.size() - 2))] = Decode(segments[i]);
      } else {
        matches = want == segments[i];
      }
    }
    if (matches) {
      request.operation = route.operation;
      request.path_params = std::move(params);
      return;
    }
  }
}

// A key given twice keeps its last value, and a query that does not parse counts as having no
// parameters.
std::map<std::string, std::string> Query(std::string_view query) {
  std::map<std::string, std::string> out;
  auto params = boost::urls::parse_query(query);
  if (!params) return out;
  for (auto param : *params) out[param.key.decode()] = param.value.decode();
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out;
  base::json::AppendQuoted(out, text);
  return out;
}

DiscoveryAgent::Answer Json(int status, std::string body) { return {status, std::move(body), {}}; }

}  // namespace

DiscoveryAgent::DiscoveryAgent(DiscoveryAgentOptions options) : options_(std::move(options)) {
  base::http::ServerConfig config;
  config.io_threads = 1;
  config.handler = [this](const base::Context&, const base::http::Request& request,
                          base::http::ResponseWriter& writer) { Serve(request, writer); };
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  auto [bound, err] = server_->Listen(listener);
  // Throwing here stops a test at once instead of letting it go on with a port nobody serves.
  if (err) throw std::runtime_error("discovery agent stand-in: " + err.Text());
  port_ = bound.port;
}

DiscoveryAgent::~DiscoveryAgent() {
  // A stand-in going away has no one to tell that a connection outlived the grace period.
  std::ignore = server_->Shutdown(std::chrono::seconds(5));
}

std::string DiscoveryAgent::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

// Replaces what was scripted for the operation. The answers are used in order and the last one
// repeats: A, B gives A, B, B and so on. An empty list brings back the built-in answer.
void DiscoveryAgent::Script(const std::string& operation, std::vector<Answer> answers) {
  std::lock_guard lock(mu_);
  scripts_[operation] = std::move(answers);
}

std::vector<DiscoveryAgent::Request> DiscoveryAgent::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<DiscoveryAgent::Request> DiscoveryAgent::Requests(std::string_view operation) const {
  std::vector<Request> out;
  // Requests returns a copy, so its elements can be moved out without touching the record, and the
  // lock is no longer held here.
  for (Request& r : Requests()) {
    if (r.operation == operation) out.push_back(std::move(r));
  }
  return out;
}

std::string DiscoveryAgent::RegistrationJson() const {
  return "{\"endpointUrl\":" + Quoted(options_.endpoint_url) +
         ",\"hostnameOrIp\":" + Quoted(options_.hostname_or_ip) +
         ",\"id\":" + Quoted(options_.slt_id) + ",\"port\":" + std::to_string(options_.port) +
         ",\"trustedThumbprint\":{\"digestAlgorithm\":\"SHA-1\",\"thumbprint\":\"\"}}";
}

// Compares the whole header value, scheme included: user a with password b must send exactly Basic
// YTpi.
bool DiscoveryAgent::Authorized(const base::http::Header& header) const {
  const std::string credentials = options_.user + ":" + options_.password;
  std::string expected = "Basic ";
  base::json::AppendBase64(expected, reinterpret_cast<const std::uint8_t*>(credentials.data()),
                           credentials.size());
  return header.Get("Authorization") == expected;
}

void DiscoveryAgent::Serve(const base::http::Request& in, base::http::ResponseWriter& writer) {
  Request request;
  request.method = in.method;
  request.path = in.path;
  request.query = Query(in.query);
  request.header = in.header;
  request.body = in.body;
  // Match needs the method and path filled in above, and Respond needs the operation it sets.
  Match(request);
  Answer answer = Respond(request);
  for (const auto& [name, value] : answer.headers) writer.header().Add(name, value);
  // Answers without a body, such as the 404 and 401 from Respond, get no Content-Type.
  if (!answer.body.empty()) writer.header().Set("Content-Type", "application/json");
  writer.WriteHeader(answer.status);
  // A client that hung up is the test's own doing; the stand-in has nothing to report.
  std::ignore = writer.Write(answer.body);
}

DiscoveryAgent::Answer DiscoveryAgent::Respond(const Request& request) {
  {
    // Recorded before any check, so tests also see requests that are refused or match no
    // operation.
    std::lock_guard lock(mu_);
    requests_.push_back(request);
  }
  const std::string& op = request.operation;
  if (op.empty()) return Json(404, "");
  // Liveness and readiness need no credentials. For the rest this check precedes the scripts, so a
  // scripted answer is reached only with the right credentials.
  if (op != "getLiveness" && op != "getReadiness" && !Authorized(request.header)) {
    return {401, "", {{"WWW-Authenticate", "Basic realm=\"slt-discovery-agent\""}}};
  }
  {
    std::lock_guard lock(mu_);
    auto script = scripts_.find(op);
    if (script != scripts_.end() && !script->second.empty()) {
      std::vector<Answer>& answers = script->second;
      Answer answer = answers.front();
      // The last answer is left in place, which is what makes it repeat.
      if (answers.size() > 1) answers.erase(answers.begin());
      return answer;
    }
  }
  // Applies only to routes that capture an id. It follows the scripts, so a scripted answer is
  // given whatever id the path names.
  auto id = request.path_params.find("id");
  if (id != request.path_params.end() && id->second != options_.slt_id) {
    return Json(400, "{\"code\":404,\"message\":" +
                         Quoted("no management server is registered as " + id->second) +
                         ",\"status\":400}");
  }
  // The inner quotes are part of the body, which is a JSON string and not bare text.
  if (op == "getLiveness") return Json(200, "\"alive\"");
  if (op == "getReadiness") return Json(200, "\"ready\"");
  if (op == "getSaltrimById") return Json(200, RegistrationJson());
  if (op == "listSaltrims") return Json(200, "[" + RegistrationJson() + "]");
  if (op == "getHosts") return Json(200, "[]");
  if (op == "getSaltrimTrustedRoots") {
    std::string roots;
    for (const std::string& pem : options_.trusted_roots) {
      roots += (roots.empty() ? "" : ",") + Quoted(pem);
    }
    return Json(200, "{\"certificates\":[" + roots + "],\"crls\":[]}");
  }
  if (op == "acquireSecurityToken" || op == "acquireHostToken") {
    // Builds a predictable token from the request: type saml, host h1 and tokenRole admin give
    // saml-token-h1-admin. The lookup with at cannot throw, since the routes of both operations
    // capture tokenType.
    std::string token = request.path_params.at("tokenType") + "-token";
    if (auto name = request.path_params.find("name"); name != request.path_params.end()) {
      token += "-" + name->second;
    }
    if (auto role = request.query.find("tokenRole"); role != request.query.end()) {
      token += "-" + role->second;
    }
    return Json(200, "{\"token\":" + Quoted(token) + "}");
  }
  if (op == "registerNewSaltrim") return Json(201, "{\"guid\":" + Quoted(options_.slt_id) + "}");
  if (op == "getThumbprint")
    return Json(200, "{\"digestAlgorithm\":\"SHA-1\",\"thumbprint\":\"\"}");
  // Only precheck is left at this point; an operation added to the routes without a branch above
  // would get this answer too.
  return Json(200, "{\"kxqAccount\":{},\"resgisteredWithHostname\":\"\"}");
}

}  // namespace peldor::testing
