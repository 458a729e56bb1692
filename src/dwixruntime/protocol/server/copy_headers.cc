#include "dwixruntime/protocol/server/copy_headers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "base/reflect/type_of.h"
#include "base/strings/strings.h"

namespace peldor::dwixruntime::protocol::server {
namespace {

constexpr std::string_view kCtxMarker = "dwix-ctx-";

// The keys whose capitalisation is restored, in lower case and as restored.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kRestoredKeys{{
    {"opid", "opId"},
    {"actid", "actId"},
    {"$showunreleasedapis", "$showUnreleasedAPIs"},
    {"$useragent", "$userAgent"},
    {"$donotroute", "$doNotRoute"},
    {"tuvorasessionid", "tuvoraSessionId"},
    {"activationid", "ActivationId"},
}};

std::string RestoredKey(std::string key) {
  for (const auto& [lower, restored] : kRestoredKeys) {
    if (key == lower) return std::string(restored);
  }
  return key;
}

base::reflect::Any Text(std::string value) {
  base::reflect::Any a;
  a.Set(base::reflect::TypeOf<std::string>(), std::make_shared<std::string>(std::move(value)));
  return a;
}

}  // namespace

void CopyHeadersToContexts(core::ExecutionContext& ctx, const base::http::Request& request) {
  core::ApplicationContext& app = *ctx.ApplicationContext();
  // A name may repeat: its first value is the one copied.
  std::vector<std::string> seen;
  for (const auto& [name, value] : request.header.Fields()) {
    std::string lower = base::strings::ToLowerAscii(name);
    if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
    seen.push_back(lower);
    if (const size_t at = lower.find(kCtxMarker); at != std::string::npos) {
      std::string_view key = std::string_view(lower).substr(at + kCtxMarker.size());
      key = key.substr(0, key.find(kCtxMarker));
      app.SetProperty(RestoredKey(std::string(key)), value);
    } else if (lower == "accept-language") {
      app.SetProperty("accept-language", value);
    } else if (lower == "tuvora-api-session-id") {
      if (ctx.SecurityContext() == nullptr) ctx.SetSecurityContext(core::NewSecurityContextImpl());
      ctx.SecurityContext()->SetProperty("sessionId", Text(value));
      ctx.SecurityContext()->SetProperty("schemeId", Text(std::string(kSessionScheme)));
    }
  }
  if (request.header.Has("User-Agent")) {
    app.SetProperty("$userAgent", request.header.Get("User-Agent"));
  }
}

}  // namespace peldor::dwixruntime::protocol::server
