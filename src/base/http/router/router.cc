/*
 * Dispatches a request to the first route, in order of registration, whose template and method
 * both fit. Handle cuts a template into segments once; ServeHTTP cuts the request path the same
 * way, compares the two and passes the decoded variables to the handler through the context, where
 * RouteVariables finds them. Nothing is locked, so routes must be in place before requests are
 * served from several threads.
 */
#include "base/http/router/router.h"

#include <utility>

#include "base/http/url_escape.h"

namespace peldor::base::http {
namespace {

const ContextKey<PathVariables> kPathVariables{"route variables"};

// The pieces are views into the path, which must outlive them. "/" gives one empty piece and "/a/"
// gives "a" and "", so a trailing slash makes a different path.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  for (;;) {
    size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

void WriteText(ResponseWriter& w, int status, std::string_view text) {
  w.header().Set("Content-Type", "text/plain; charset=utf-8");
  w.header().Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  w.Write(text);
}

}  // namespace

const PathVariables& RouteVariables(const Context& ctx) {
  // Gives the returned reference something lasting to point at when the context holds no
  // variables.
  static const PathVariables none;
  const PathVariables* vars = ctx.Value(kPathVariables);
  return vars != nullptr ? *vars : none;
}

void Router::Handle(std::string method, std::string_view pathTemplate, Handler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  for (std::string_view part : SplitPath(pathTemplate)) {
    const bool variable = part.size() >= 2 && part.front() == '{' && part.back() == '}';
    route.segments.push_back(
        {std::string(variable ? part.substr(1, part.size() - 2) : part), variable});
  }
  routes_.push_back(std::move(route));
}

bool Router::Match(const Route& route, const std::vector<std::string_view>& path,
                   PathVariables& vars) {
  if (route.segments.size() != path.size()) return false;
  // An earlier route may have filled some variables before it failed.
  vars.clear();
  for (size_t i = 0; i < path.size(); ++i) {
    const Segment& segment = route.segments[i];
    if (!segment.variable) {
      if (segment.text != path[i]) return false;
      continue;
    }
    if (path[i].empty()) return false;
    // Decoding comes after the split, so an escaped slash stays within one value.
    auto [decoded, err] = Unescape(path[i], false);
    if (err) return false;
    vars[segment.text] = std::move(decoded);
  }
  return true;
}

void Router::ServeHTTP(const Context& ctx, const Request& request, ResponseWriter& w) const {
  const std::vector<std::string_view> path = SplitPath(request.path);
  PathVariables vars;
  bool otherMethod = false;
  for (const Route& route : routes_) {
    if (!Match(route, path, vars)) continue;
    if (route.method != request.method) {
      // A later route may still take this method; 405 is sent only when none does.
      otherMethod = true;
      continue;
    }
    route.handler(WithValue(ctx, kPathVariables, std::move(vars)), request, w);
    return;
  }
  if (otherMethod) return WriteText(w, 405, "405 method not allowed\n");
  WriteText(w, 404, "404 page not found\n");
}

Handler Router::AsHandler() const {
  // The handler keeps a bare pointer: the router must outlive it and stay at its address.
  return [this](const Context& ctx, const Request& request, ResponseWriter& w) {
    ServeHTTP(ctx, request, w);
  };
}

}  // namespace peldor::base::http
