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

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A label the C library's address parser reads as a number: decimal (octal with a leading zero)
// or hexadecimal after "0x".
bool isNumberLabel(std::string_view label) {
  if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    return std::all_of(label.begin() + 2, label.end(), isHexDigit);
  }
  return !label.empty() &&
         std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers alone, with or without a final dot: text that can only mean an IPv4 address, though
// not one written as four decimal parts.
bool isNumber(std::string_view s) {
  if (s.ends_with('.')) s.remove_suffix(1);
  for (size_t begin = 0; begin <= s.size();) {
    size_t dot = s.find('.', begin);
    if (dot == std::string_view::npos) dot = s.size();
    if (!isNumberLabel(s.substr(begin, dot - begin))) return false;
    begin = dot + 1;
  }
  return true;
}

// Characters that end a URL's host or change what it names.
bool changesTheUrl(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c <= ' ' || c == 0x7f) return true;
  switch (c) {
    case ':':
    case '/':
    case '?':
    case '#':
    case '%':
    case '[':
    case ']':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

base::Error CheckHostAddress(std::string_view address) {
  if (address.empty()) return base::Error::New("the address is empty");
  if (isIpAddress(address)) return {};
  if (std::none_of(address.begin(), address.end(), changesTheUrl) && !isNumber(address)) return {};
  return base::Error::New(fmt::format("\"{}\" is neither an IP address nor a host name", address));
}

}  // namespace peldor::pnet
