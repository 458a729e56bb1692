/*
 * Copies a host record and converts it to JSON and back, using the keys registered in host.h.
 */
#include "slthelper/host.h"

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace peldor::slthelper {

Host Host::DeepCopy() const {
  Host copy = *this;
  // The copy's JSON thus has [] where the original's has null.
  if (!copy.IPs) copy.IPs.emplace();
  return copy;
}

std::string Host::ToJson() const {
  // Nothing in the record can fail to encode.
  return base::json::Marshal(*this).value;
}

base::Result<std::optional<Host>> Json2Host(std::string_view json) {
  Host host;
  base::json::ParseOptions options;
  options.max_depth = 1000;
  // A partly filled host is dropped.
  if (base::Error err = base::json::Unmarshal(json, host, options)) return {std::nullopt, err};
  return {std::move(host), {}};
}

}  // namespace peldor::slthelper
