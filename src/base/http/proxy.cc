/*
 * Decides from proxy settings and a request URL whether the request goes direct or through a
 * proxy. Read collects the variables once; ProxyFor then splits the URL into a lower-case target,
 * picks the variable by scheme and lets UseProxy run the target through the loopback rule and the
 * NO_PROXY entries, where the first match settles it. Addresses are compared as 16 bytes, so IPv4
 * and IPv6 share one path. No name is resolved: address entries apply only to URLs that carry a
 * literal address.
 */
#include "base/http/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/strings/strings.h"

namespace peldor::base::http {
namespace {

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped), or nothing.
std::optional<std::array<unsigned char, 16>> ParseIp(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  std::string s(text);
  std::array<unsigned char, 16> out{};
  unsigned char v4[4];
  if (inet_pton(AF_INET, s.c_str(), v4) == 1) {
    out[10] = out[11] = 0xff;
    std::copy(v4, v4 + 4, out.begin() + 12);
    return out;
  }
  if (inet_pton(AF_INET6, s.c_str(), out.data()) == 1) return out;
  return std::nullopt;
}

bool IsV4(const std::array<unsigned char, 16>& ip) {
  return std::all_of(ip.begin(), ip.begin() + 10, [](unsigned char b) { return b == 0; }) &&
         ip[10] == 0xff && ip[11] == 0xff;
}

bool IsLoopback(const std::array<unsigned char, 16>& ip) {
  if (IsV4(ip)) return ip[12] == 127;
  std::array<unsigned char, 16> one{};
  one[15] = 1;
  return ip == one;
}

// Splits "host:port", "[v6]:port", "host" into host and port ("" when none).
std::pair<std::string, std::string> SplitHostPort(std::string_view hp) {
  if (!hp.empty() && hp.front() == '[') {
    auto close = hp.find(']');
    if (close == std::string_view::npos) return {std::string(hp), ""};
    std::string host(hp.substr(1, close - 1));
    std::string_view rest = hp.substr(close + 1);
    return {host, rest.starts_with(":") ? std::string(rest.substr(1)) : ""};
  }
  auto colon = hp.rfind(':');
  // Just one colon separates a port; with several, as in "fe80::1", the text is a bare IPv6
  // address and stays whole.
  if (colon != std::string_view::npos && hp.find(':') == colon) {
    return {std::string(hp.substr(0, colon)), std::string(hp.substr(colon + 1))};
  }
  return {std::string(hp), ""};
}

struct Target {
  std::string scheme;
  std::string host;  // lower case, without brackets
  std::string port;  // the scheme's default when the URL has none
};

Target ParseTarget(std::string_view url) {
  Target t;
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return t;
  t.scheme = strings::ToLowerAscii(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  auto [host, port] = SplitHostPort(rest);
  t.host = strings::ToLowerAscii(host);
  if (port.empty()) port = (t.scheme == "https" || t.scheme == "wss") ? "443" : "80";
  t.port = port;
  return t;
}

std::string WithScheme(const std::string& proxy) {
  if (proxy.empty()) return "";
  for (const char* scheme : {"http://", "https://", "socks5://", "socks5h://"}) {
    // The comparison ignores case, but the proxy is returned as it was spelt.
    if (strings::ToLowerAscii(proxy).starts_with(scheme)) return proxy;
  }
  return "http://" + proxy;
}

bool CidrContains(std::string_view cidr, const std::array<unsigned char, 16>& ip) {
  auto slash = cidr.find('/');
  auto net = ParseIp(cidr.substr(0, slash));
  if (!net) return false;
  // A prefix length that is not a plain number within the address's bits makes no network.
  const std::string_view prefix = cidr.substr(slash + 1);
  int bits = -1;
  auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
  if (ec != std::errc() || end != prefix.data() + prefix.size() || bits < 0 ||
      bits > (IsV4(*net) ? 32 : 128)) {
    return false;
  }
  if (IsV4(*net)) {
    if (!IsV4(ip)) return false;
    bits += 96;
  }
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    // A last partial byte compares only its high bits: fe80::/10 checks byte 0 whole and byte 1
    // with 0xff << 6, cut to 0xc0.
    unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
    if (((*net)[i] & mask) != (ip[i] & mask)) return false;
  }
  return true;
}

// Whether NO_PROXY leaves `t` to go through the proxy.
bool UseProxy(const std::string& no_proxy, const Target& t) {
  if (t.host.empty()) return true;
  if (t.host == "localhost") return false;
  auto ip = ParseIp(t.host);
  if (ip && IsLoopback(*ip)) return false;
  std::string_view rest = no_proxy;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    // Lower case to agree with the target's host, which ParseTarget has lowered.
    std::string entry = strings::ToLowerAscii(strings::Trim(rest.substr(0, comma), " \t"));
    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return false;
    if (entry.find('/') != std::string::npos) {
      if (ip && CidrContains(entry, *ip)) return false;
      continue;
    }
    auto [host, port] = SplitHostPort(entry);
    // An address entry never reaches the suffix match below, even when it does not fit the target.
    if (auto entry_ip = ParseIp(host)) {
      if (ip && *ip == *entry_ip && (port.empty() || port == t.port)) return false;
      continue;
    }
    // A leading dot or "*." means subdomains only; a bare name covers itself too. "example.com"
    // becomes ".example.com", which a.example.com ends with and notexample.com does not, and the
    // bare host is compared separately.
    if (host.starts_with("*.")) host = host.substr(1);
    bool match_host = false;
    if (!host.starts_with(".")) {
      match_host = true;
      host = "." + host;
    }
    bool hit = t.host.ends_with(host) || (match_host && t.host == host.substr(1));
    if (hit && (port.empty() || port == t.port)) return false;
  }
  return true;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::Read(const std::function<std::string(const char*)>& getenv) {
  auto get = [&](const char* name) -> std::string {
    if (getenv) return getenv(name);
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  auto any = [&](const char* upper, const char* lower) {
    std::string v = get(upper);
    // A variable set to nothing counts as unset, so the lower-case name still gets its turn.
    return v.empty() ? get(lower) : v;
  };
  ProxyEnvironment env;
  env.http_proxy = any("HTTP_PROXY", "http_proxy");
  env.https_proxy = any("HTTPS_PROXY", "https_proxy");
  env.no_proxy = any("NO_PROXY", "no_proxy");
  env.cgi = !get("REQUEST_METHOD").empty();
  return env;
}

std::string ProxyEnvironment::ProxyFor(std::string_view url) const {
  Target t = ParseTarget(url);
  std::string proxy;
  if (t.scheme == "https" || t.scheme == "wss") {
    proxy = https_proxy;
  } else if (t.scheme == "http" || t.scheme == "ws") {
    // Only the http and ws branch stops here; https and wss requests of a CGI program still use
    // their proxy.
    if (cgi) return "";
    proxy = http_proxy;
  }
  if (proxy.empty() || !UseProxy(no_proxy, t)) return "";
  return WithScheme(proxy);
}

std::string ProxyEnvironment::CurlNoProxy() const {
  std::string out = "localhost,127.0.0.0/8,::1";
  if (!no_proxy.empty()) out += "," + no_proxy;
  return out;
}

}  // namespace peldor::base::http
