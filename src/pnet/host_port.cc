/*
 * Turns an address and an optional port number into the host and port to dial. SplitAddress first
 * tries BareHostPort, then parses the text as a URL reference, where a port in the URL wins over
 * the given one and the scheme decides the default. getHostAndPort passes the result to
 * JoinHostPort, which puts back the brackets that splitting took off an IPv6 host.
 */
#include "pnet/host_port.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <charconv>
#include <optional>
#include <string>

namespace peldor::pnet {
namespace {

bool IsPortNumber(std::string_view text) {
  // Five digits give at most 99999, so from_chars below cannot overflow an int and its result
  // needs no check.
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  int port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  return port > 0 && port <= 65535;
}

// "host:port" written without a scheme. A URL parser reads "proxy.local:2878" as the scheme
// "proxy.local" with the path "2878", and refuses "127.0.0.1:2878" outright; neither is meant.
std::optional<HostAndPort> BareHostPort(std::string_view address) {
  if (address.find("//") != std::string_view::npos) return std::nullopt;
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = address.substr(0, colon);
  std::string_view port = address.substr(colon + 1);
  // A second colon, as in "::1:80", leaves it unclear where the host ends, so the text goes on to
  // the URL parser.
  if (host.find(':') != std::string_view::npos || !IsPortNumber(port)) return std::nullopt;
  return HostAndPort{std::string(host), std::string(port)};
}

}  // namespace

std::string JoinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

HostAndPort SplitAddress(std::string_view address, int port) {
  if (auto bare = BareHostPort(address)) return *std::move(bare);
  std::string given = port > 0 ? std::to_string(port) : "";
  auto parsed = boost::urls::parse_uri_reference(address);
  if (!parsed) return {std::string(address), given.empty() ? "80" : given};
  const boost::urls::url_view& u = *parsed;
  // An IP literal's host is given without its brackets, so that joining adds them once.
  std::string host = u.host_address();
  if (u.has_port() && !u.port().empty()) return {host, std::string(u.port())};
  // A bare "example.com" parses as a path with no host, so the whole text becomes the host.
  if (host.empty()) host = std::string(address);
  if (!given.empty()) return {host, given};
  return {host, u.scheme() == "https" ? "443" : "80"};
}

std::string getHostAndPort(std::string_view address, int port) {
  HostAndPort hp = SplitAddress(address, port);
  return JoinHostPort(hp.host, hp.port);
}

}  // namespace peldor::pnet
