/*
 * Keeps operation handlers in a map of methods, each holding a map of path templates, and matches
 * both exactly.
 */
#include "base/openapi/server/route_table.h"

#include <utility>

#include "base/strings/strings.h"

namespace peldor::base::openapi::server {

void RouteTable::Add(std::string_view method, std::string_view path, OperationHandler handler) {
  // Adding the same method and path again replaces the handler.
  handlers_[std::string(method)][std::string(path)] = std::move(handler);
}

std::optional<OperationHandler> RouteTable::Find(std::string_view method,
                                                 std::string_view path) const {
  // A root operation must therefore be added under ""; one stored as "/" would not be found.
  if (path == "/") path = "";
  auto byMethod = handlers_.find(strings::ToUpperAscii(method));
  if (byMethod == handlers_.end()) return std::nullopt;
  auto found = byMethod->second.find(path);
  if (found == byMethod->second.end()) return std::nullopt;
  return found->second;
}

}  // namespace peldor::base::openapi::server
