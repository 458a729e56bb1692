// Router: chooses the handler of a request by its method and path among routes of a method and
// a template of literal and "{name}" segments ("/stats/counter-sets/{counterSet}"). The handler
// finds the text of each variable (percent-decoded) in its request context with RouteVariables.
// A path that no template matches is answered 404, one whose template matches for other methods
// only 405.
//
// Routes are added before the router serves; it is then only read, from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/server/server.h"
#include "base/sync/context.h"

namespace peldor::base::http {

// Variable name to its text in the matched path.
using PathVariables = std::map<std::string, std::string, std::less<>>;

// The variables of the route that matched the request `ctx` belongs to; empty outside a route.
const PathVariables& RouteVariables(const Context& ctx);

class Router {
 public:
  // Routes are tried in the order they were added; the first match serves.
  void Handle(std::string method, std::string_view pathTemplate, Handler handler);
  void ServeHTTP(const Context& ctx, const Request& request, ResponseWriter& w) const;
  // The router as the engine takes it; the router must outlive the function.
  Handler AsHandler() const;

 private:
  struct Segment {
    std::string text;
    bool variable = false;
  };
  struct Route {
    std::string method;
    std::vector<Segment> segments;
    Handler handler;
  };
  // The variables of `path` under `route`, or false when it does not match.
  static bool Match(const Route& route, const std::vector<std::string_view>& path,
                    PathVariables& vars);

  std::vector<Route> routes_;
};

}  // namespace peldor::base::http
