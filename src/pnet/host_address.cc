#include "pnet/host_address.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace peldor::pnet {
namespace {

bool isIpAddress(std::string_view s) {
  const std::string text(s);
  in6_addr buf{};
  return inet_pton(AF_INET, text.c_str(), &buf) == 1 ||
         inet_pton(AF_INET6, text.c_str(), &buf) == 1;
}

bool isDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHostName(std::string_view s) {
  if (s.size() > 253) return false;
  bool allNumeric = true;
  for (size_t begin = 0; begin <= s.size();) {
    size_t dot = s.find('.', begin);
    if (dot == std::string_view::npos) dot = s.size();
    const std::string_view label = s.substr(begin, dot - begin);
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

}  // namespace

base::Error CheckHostAddress(std::string_view address) {
  if (address.empty()) return base::Error::New("the address is empty");
  if (isIpAddress(address) || isHostName(address)) return {};
  return base::Error::New(fmt::format("\"{}\" is neither an IP address nor a host name", address));
}

}  // namespace peldor::pnet
