#include <string_view>
#include <vector>

#include "auth/rest/api_errors.h"
#include "auth/rest/authorizer.h"

namespace peldor::auth::rest {
namespace {

using Check = base::Result<bool> (sltservices::ExternalAuthorizer::*)(
    const base::Context&, const std::string&, const sltservices::GroupList&);

struct Rule {
  std::vector<std::string_view> methods;
  std::vector<std::string_view> prefixes;
  // None: allowed without asking.
  Check check = nullptr;
};

using EA = sltservices::ExternalAuthorizer;

// Walked in order; the first rule whose method and prefix match decides, and a request no rule
// matches is refused. Prefixes are compared with the target as sent, query included.
const std::vector<Rule> kRules = {
    {{"GET"}, {"/stats/data", "/stats/acq-specs", "/stats/rsrc-addrs"}, &EA::HasQueryAnyPermission},
    {{"GET"},
     {"/stats/providers", "/stats/rsrc-types", "/stats/rsrc-addr-schemas", "/stats/metrics",
      "/stats/counters"},
     &EA::HasDiscoveryPermission},
    {{"POST", "PATCH", "DELETE"}, {"/stats/acq-specs"}, &EA::HasCollectAnyPermission},
    {{"POST", "PATCH"}, {"/stats/config", "/stats/retentions"}, &EA::HasConfigEditPermission},
    {{"GET"}, {"/stats/config", "/stats/retentions"}, &EA::HasConfigViewPermission},
    {{"GET"}, {"/stats/health"}},
    {{"GET"}, {"/stats/introspect"}, &EA::HasTelemetryPermission},
    {{"POST"}, {"/stats/login", "/stats/logout"}},
};

bool Matches(const Rule& rule, std::string_view method, std::string_view target) {
  bool methodMatches = false;
  for (std::string_view m : rule.methods) methodMatches = methodMatches || m == method;
  if (!methodMatches) return false;
  for (std::string_view prefix : rule.prefixes) {
    if (target.starts_with(prefix)) return true;
  }
  return false;
}

bool IsEncodedSeparatorOrDot(std::string_view escape) {
  if (escape.size() < 3) return false;
  const char hi = escape[1];
  const char lo = static_cast<char>(escape[2] | 0x20);  // hex digits compare without case
  return (hi == '2' && (lo == 'f' || lo == 'e')) || (hi == '5' && lo == 'c');
}

// Whether a router that cleans paths would serve `target` under another path than the one the
// rules see: "." and ".." segments, empty segments (a single trailing "/" aside) and escaped
// "/", "\" or ".", which some routers decode before they match.
bool WouldBeNormalised(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  if (path.find("//") != std::string_view::npos) return true;
  for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
    if (IsEncodedSeparatorOrDot(path.substr(at, 3))) return true;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

sltservices::GroupList GroupsOf(const Principal& principal) {
  const auto& groups = principal.GroupNames();
  if (groups.empty()) return std::nullopt;
  return groups;
}

}  // namespace

base::Error authorizeRequest(const base::Context& ctx, const Request& request,
                             const Principal& principal,
                             sltservices::ExternalAuthorizer& authorizer) {
  if (WouldBeNormalised(request.Target)) return AuthorizationFailed();
  for (const Rule& rule : kRules) {
    if (!Matches(rule, request.Method, request.Target)) continue;
    if (rule.check == nullptr) return {};
    auto [granted, err] = (authorizer.*rule.check)(ctx, principal.UserName(), GroupsOf(principal));
    if (err) return err;
    return granted ? base::Error() : AuthorizationFailed();
  }
  return AuthorizationFailed();
}

}  // namespace peldor::auth::rest
