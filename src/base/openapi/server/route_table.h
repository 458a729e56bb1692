// What every API object keeps the same way: its operations' handlers by method and path
// template, and its codecs by media type. A table is filled once, then only read; reading is
// safe from any number of threads.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/openapi/server/api.h"

namespace peldor::base::openapi::server {

class RouteTable {
 public:
  // `method` in upper case, `path` relative to the base path.
  void Add(std::string_view method, std::string_view path, OperationHandler handler);
  // The method compared in upper case; the template "/" is looked up as "".
  std::optional<OperationHandler> Find(std::string_view method, std::string_view path) const;

 private:
  std::map<std::string, std::map<std::string, OperationHandler, std::less<>>, std::less<>>
      handlers_;
};

// A codec per listed media type: `json` for "application/json", replaced by the one `custom`
// registers for the type; types neither knows are left out.
template <class Codec>
std::map<std::string, Codec> CodecsFor(const std::vector<std::string>& mediaTypes,
                                       const Codec& json,
                                       const std::map<std::string, Codec>& custom) {
  std::map<std::string, Codec> out;
  for (const std::string& type : mediaTypes) {
    if (type == kJSONMime) out[type] = json;
    if (auto it = custom.find(type); it != custom.end()) out[type] = it->second;
  }
  return out;
}

}  // namespace peldor::base::openapi::server
