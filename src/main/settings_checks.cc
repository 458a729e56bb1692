#include "main/settings_checks.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace peldor {
namespace {

bool isIPv4(std::string_view s) {
  in_addr a{};
  return inet_pton(AF_INET, std::string(s).c_str(), &a) == 1;
}

bool isIPv6(std::string_view s) {
  in6_addr a{};
  return inet_pton(AF_INET6, std::string(s).c_str(), &a) == 1;
}

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A DNS name: dot-separated labels of letters, digits and inner hyphens. Digits and dots alone
// read as an IPv4 address, so such a name must be one.
bool isHostName(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  bool allNumeric = true;
  for (size_t begin = 0; begin <= s.size();) {
    size_t dot = s.find('.', begin);
    if (dot == std::string_view::npos) dot = s.size();
    std::string_view label = s.substr(begin, dot - begin);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (char c : label) {
      const bool ok =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    allNumeric = allNumeric && isDigits(label);
    begin = dot + 1;
  }
  return !allNumeric;
}

// The port of a peer's address: 0 would reach no server.
base::Error checkPortText(std::string_view text) {
  int64_t port = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (!isDigits(text) || ec != std::errc() || end != text.data() + text.size() || port < 1 ||
      port > kMaxPort) {
    return base::Error::New(
        fmt::format("port \"{}\" is not a number from 1 to {}", text, kMaxPort));
  }
  return {};
}

base::Error checkHost(std::string_view host) {
  if (isIPv4(host) || isHostName(host)) return {};
  return base::Error::New(fmt::format("\"{}\" is neither an IP address nor a host name", host));
}

}  // namespace

base::Error CheckPeerPort(int64_t port) {
  if (port >= 1 && port <= kMaxPort) return {};
  return base::Error::New(fmt::format("{} is not a port of a server (1 to {})", port, kMaxPort));
}

base::Error CheckHostAddress(std::string_view address) {
  if (address.empty()) return base::Error::New("the address is empty");
  if (address.front() == '[') {
    const size_t close = address.find(']');
    if (close == std::string_view::npos || !isIPv6(address.substr(1, close - 1))) {
      return base::Error::New(fmt::format("\"{}\" is not a bracketed IPv6 address", address));
    }
    std::string_view rest = address.substr(close + 1);
    if (rest.empty()) return {};
    if (rest.front() != ':') {
      return base::Error::New(fmt::format("\"{}\" has text after its address", address));
    }
    return checkPortText(rest.substr(1));
  }
  if (isIPv6(address)) return {};
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos) return checkHost(address);
  if (address.find(':', colon + 1) != std::string_view::npos) {
    return base::Error::New(fmt::format("\"{}\" is not an IPv6 address", address));
  }
  if (base::Error err = checkHost(address.substr(0, colon))) return err;
  return checkPortText(address.substr(colon + 1));
}

base::Error CheckFixedInventoryEntry(std::string_view id, std::string_view address) {
  if (id.empty()) return base::Error::New("a host id must come before the colon");
  if (base::Error err = CheckHostAddress(address)) {
    return base::Error::New(fmt::format("host {}: {}", id, err.Text()));
  }
  return {};
}

base::Error CheckFileSettings(const peldorConfig& config) {
  for (const auto& [id, address] : config.FixedInventory) {
    if (base::Error err = CheckFixedInventoryEntry(id, address)) {
      return base::Error::New("fixed_inventory: " + err.Text());
    }
  }
  return {};
}

}  // namespace peldor
