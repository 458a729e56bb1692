/*
 * Walks the request's headers in order and turns those that carry call context into properties. A
 * name holding the marker gives its own key, in lower case and then respelled by a small table;
 * the language and session headers are known by their whole names. User-Agent is handled after the
 * walk, so it has the last word on its key.
 */
#include "dwixruntime/protocol/server/copy_headers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "base/reflect/type_of.h"
#include "base/strings/strings.h"

namespace peldor::dwixruntime::protocol::server {
namespace {

// Has to be lower case, as it is searched for in a lower-cased name.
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

// Whether the name holds the context marker in any case; most names do not, and are then looked
// at without a lower-case copy.
bool ContainsMarker(std::string_view name) {
  // Adding on the left avoids an unsigned wrap; a name shorter than the marker gets no pass.
  for (size_t at = 0; at + kCtxMarker.size() <= name.size(); ++at) {
    if (base::strings::EqualFold(name.substr(at, kCtxMarker.size()), kCtxMarker)) return true;
  }
  return false;
}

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
  const std::vector<base::http::Header::Field>& fields = request.header.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, value] = fields[i];
    // A name may repeat: its first value is the one copied.
    const auto same = [&](const base::http::Header::Field& f) {
      return base::strings::EqualFold(f.first, name);
    };
    // Whole names are compared, so "Dwix-Ctx-Color" and "X-Dwix-Ctx-Color" both get through and
    // set "color" in turn.
    if (std::any_of(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i), same)) {
      continue;
    }
    if (ContainsMarker(name)) {
      const std::string lower = base::strings::ToLowerAscii(name);
      // In "x-dwix-ctx-actid" the marker is at 2 and has 9 characters, so the key starts at 11:
      // "actid".
      std::string_view key =
          std::string_view(lower).substr(lower.find(kCtxMarker) + kCtxMarker.size());
      // A second marker ends the key: "a-dwix-ctx-b" becomes "a-". With no second marker, find
      // gives npos and the key stays whole.
      key = key.substr(0, key.find(kCtxMarker));
      app.SetProperty(RestoredKey(std::string(key)), value);
    } else if (base::strings::EqualFold(name, "accept-language")) {
      app.SetProperty("accept-language", value);
    } else if (base::strings::EqualFold(name, "tuvora-api-session-id")) {
      // A security context already there is kept, and these two properties are set on it.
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
