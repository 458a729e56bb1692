// Host-and-port text for dialling: addresses come as URLs ("https://h:8443"), bare host names
// or IP addresses, with a port that may be missing.
#pragma once

#include <string>
#include <string_view>

namespace peldor::pnet {

// "host:port", or "[host]:port" when the host contains ":" (an IPv6 address).
std::string JoinHostPort(std::string_view host, std::string_view port);

struct HostAndPort {
  std::string host;  // without brackets
  std::string port;  // decimal text
};

// The host and port to dial for `address` and `port` (0 or less means none given):
// - "host:port" without "//", whose port is a decimal number from 1 to 65535 and whose host
//   holds no ":": that host and that port, whatever `port` says;
// - an address that does not parse as a URL: the whole address, and the port, else "80";
// - a URL whose host carries a port: that host and that port, whatever `port` says;
// - otherwise the URL's host (the whole address when it has none, as for a bare host name),
//   and the port, else "443" for the scheme "https", else "80".
HostAndPort SplitAddress(std::string_view address, int port);

// SplitAddress joined by JoinHostPort.
std::string getHostAndPort(std::string_view address, int port);

}  // namespace peldor::pnet
