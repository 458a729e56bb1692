// The certificate thumbprints a client accepts, by "host:port": a server whose certificate is
// not trusted or not valid for its name is accepted when its leaf certificate has the
// thumbprint stored for its address.
//
// Safe to use from several threads at once; `hostsMu` guards `hosts`.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::torvane::dal25::soap {

class Thumbprints {
 public:
  // Stores `thumbprint` for `host` ("h" means "h:443"); an empty thumbprint removes the entry.
  void Set(std::string_view host, std::string_view thumbprint);
  // The thumbprint stored for `host`, or "".
  std::string Get(std::string_view host) const;
  // Reads files of "host thumbprint" lines (`files` separated by ":"); a file that does not
  // exist is skipped, lines that do not split in two are ignored.
  base::Error Load(std::string_view files);
  // Stores every entry of `other`.
  void CopyFrom(const Thumbprints& other);

 private:
  base::Error LoadFile(const std::string& name);

  mutable std::mutex hostsMu;
  std::map<std::string, std::string, std::less<>> hosts;
};

// `host` with ":443" added when it has no port; a colon inside brackets is no port separator.
std::string HostWithPort(std::string_view host);

}  // namespace peldor::torvane::dal25::soap
