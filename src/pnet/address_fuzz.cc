// Feeds arbitrary bytes to the address helpers as an address, a host name and a URL path. None
// may crash; a host and port is always joined with a colon, a URL that passed its own check
// begins with its scheme, and an address taken as a host alone makes no URL, or one of that host,
// the port given and the path given, nothing else.
#include <boost/url/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pnet/endpoint_url.h"
#include "pnet/host_address.h"
#include "pnet/host_port.h"
#include "pnet/localhost.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace peldor::pnet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Check(getHostAndPort(text, 0).find(':') != std::string::npos);
  Check(getHostAndPort(text, 8443).find(':') != std::string::npos);
  IsLocalhost(text);

  const std::size_t half = text.size() / 2;
  const auto [url, err] =
      ConstructHostEndpointUrl("https", text.substr(0, half), "443", text.substr(half));
  Check(err ? url.empty() : url.starts_with("https://"));

  if (!CheckHostAddress(text)) {
    const auto [own, own_err] = ConstructHostEndpointUrl("https", text, "443", "sdk");
    if (own_err) {
      Check(own.empty());
    } else {
      const auto parsed = boost::urls::parse_uri(own);
      Check(parsed && parsed->host_address() == text && !parsed->has_userinfo() &&
            parsed->port() == "443" && parsed->encoded_path() == "/sdk" && !parsed->has_query() &&
            !parsed->has_fragment());
    }
  }
  return 0;
}
