#include "pnet/endpoint_url.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/url/parse.hpp>

#include "pnet/host_port.h"

namespace peldor::pnet {
namespace {

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool KeepInPath(unsigned char c) {
  if (IsAlnum(c)) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

// Sub-delimiters, ":" and brackets stay as they are in a host; anything else that is not
// unreserved is escaped, and the check below refuses it.
bool KeepInHost(unsigned char c) {
  if (IsAlnum(c)) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"':
      return true;
    default:
      return false;
  }
}

template <class Keep>
std::string Escape(std::string_view s, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A host name cannot carry escaped ASCII characters; escaped UTF-8 bytes are allowed.
base::Error CheckHostEscapes(std::string_view url, std::string_view host) {
  for (std::size_t i = host.find('%'); i != std::string_view::npos; i = host.find('%', i + 1)) {
    int hi = i + 2 < host.size() ? HexValue(host[i + 1]) : -1;
    if (hi < 0 || HexValue(host[i + 2]) < 0 || hi < 8) {
      return base::Error::New(
          fmt::format("parse \"{}\": invalid URL escape \"{}\"", url, host.substr(i, 3)));
    }
  }
  return {};
}

}  // namespace

base::Result<std::string> ConstructHostEndpointUrl(std::string_view scheme,
                                                   std::string_view hostName, std::string_view port,
                                                   std::string_view path) {
  std::string host;
  if (!port.empty()) {
    host = JoinHostPort(hostName, port);
  } else if (hostName.find(':') != std::string_view::npos) {
    host = fmt::format("[{}]", hostName);
  } else {
    host = std::string(hostName);
  }
  const std::string escaped_host = Escape(host, KeepInHost);
  std::string url = fmt::format("{}:", scheme);
  if (!host.empty() || !path.empty()) url += "//";
  url += escaped_host;
  if (!path.empty() && path.front() != '/' && !host.empty()) url += '/';
  url += path == "*" ? std::string("*") : Escape(path, KeepInPath);

  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return {"", base::Error::New(fmt::format("parse \"{}\": {}", url, parsed.error().message()))};
  }
  if (base::Error err = CheckHostEscapes(url, parsed->encoded_host())) return {"", err};
  // The parser reads as much of the authority as it can and takes the rest for the path, so
  // a bad port shows as an authority shorter than the one written.
  if (parsed->encoded_authority() != escaped_host ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {"", base::Error::New(
                    fmt::format("parse \"{}\": invalid port \":{}\" after host", url, port))};
  }
  return {std::move(url), {}};
}

}  // namespace peldor::pnet
