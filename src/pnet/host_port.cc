#include "pnet/host_port.h"

#include <fmt/core.h>

#include <boost/url/parse.hpp>

namespace peldor::pnet {

std::string JoinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

HostAndPort SplitAddress(std::string_view address, int port) {
  std::string given = port > 0 ? std::to_string(port) : "";
  auto parsed = boost::urls::parse_uri_reference(address);
  if (!parsed) return {std::string(address), given.empty() ? "80" : given};
  const boost::urls::url_view& u = *parsed;
  // An IP literal's host is given without its brackets, so that joining adds them once.
  std::string host = u.host_address();
  if (u.has_port() && !u.port().empty()) return {host, std::string(u.port())};
  if (host.empty()) host = std::string(address);
  if (!given.empty()) return {host, given};
  return {host, u.scheme() == "https" ? "443" : "80"};
}

std::string getHostAndPort(std::string_view address, int port) {
  HostAndPort hp = SplitAddress(address, port);
  return JoinHostPort(hp.host, hp.port);
}

}  // namespace peldor::pnet
