#include "pnet/host_port.h"

#include <gtest/gtest.h>

#include "pnet/endpoint_url.h"
#include "pnet/http_transport.h"
#include "pnet/localhost.h"

namespace peldor::pnet {
namespace {

TEST(HostPortTest, GetHostAndPort) {
  struct Case {
    const char* address;
    int port;
    const char* want;
  };
  const Case cases[] = {
      {"https://example.com", 0, "example.com:443"},
      {"http://example.com", 0, "example.com:80"},
      {"https://h:8443", 9, "h:8443"},
      {"https://example.com", 9, "example.com:9"},
      {"https://[::1]:8443/x", 0, "[::1]:8443"},
      {"https://[::1]", 0, "[::1]:443"},  // brackets once, not twice
      {"example.com", 0, "example.com:80"},
      {"example.com", 8080, "example.com:8080"},
      {"127.0.0.1", -1, "127.0.0.1:80"},
      {"::1", 5, "[::1]:5"},  // not a URL: the whole address is the host
      // "host:port" without a scheme names that host and port.
      {"proxy.local:2878", 0, "proxy.local:2878"},
      {"proxy.local:2878", 9, "proxy.local:2878"},
      {"127.0.0.1:5000", 0, "127.0.0.1:5000"},
      {"localhost:1", 0, "localhost:1"},
      // Other forms stay as they were: an IPv6 address, a port that is no port, a URL.
      {"::1:80", 0, "[::1:80]:80"},
      {"proxy.local:65536", 0, "[proxy.local:65536]:80"},
      {"proxy.local:0", 0, "[proxy.local:0]:80"},
      {"h:2878/p", 0, "[h:2878/p]:80"},
      {"http://h:2878", 0, "h:2878"},
      {":2878", 0, "[:2878]:80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getHostAndPort(c.address, c.port), c.want) << c.address << " " << c.port;
  }
}

TEST(HostPortTest, ConstructHostEndpointUrl) {
  struct Case {
    const char *scheme, *host, *port, *path;
    const char* want;  // "" when an error is expected
  };
  const Case cases[] = {
      {"https", "::1", "443", "/p", "https://[::1]:443/p"},
      {"https", "::1", "", "/p", "https://[::1]/p"},
      {"https", "host.example", "8443", "/sdk", "https://host.example:8443/sdk"},
      {"http", "h", "", "a b/c?d", "http://h/a%20b/c%3Fd"},
      {"https", "h", "", "", "https://h"},
      {"https", "h", "x1", "/p", ""},     // a port must be digits
      {"https", "a b", "443", "/p", ""},  // no escaped ASCII in a host name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto [url, err] = ConstructHostEndpointUrl(c.scheme, c.host, c.port, c.path);
    EXPECT_EQ(url, c.want);
    EXPECT_EQ(static_cast<bool>(err), *c.want == '\0') << err.Text();
  }
}

TEST(HostPortTest, IsLocalhost) {
  for (const char* h :
       {"127.9.9.9", "127.0.0.1", "::1", "localhost", "localhost6", "::ffff:127.0.0.2"}) {
    EXPECT_TRUE(IsLocalhost(h)) << h;
  }
  for (const char* h :
       {"LOCALHOST", "128.0.0.1", "::2", "10.0.0.1", "localhost.localdomain", "", "[::1]"}) {
    EXPECT_FALSE(IsLocalhost(h)) << h;
  }
}

TEST(HostPortTest, DefaultHttpTransport) {
  using std::chrono::seconds;
  HttpTransport t = GetDefaultHttpTransport();
  EXPECT_TRUE(t.ProxyFromEnvironment);
  EXPECT_EQ(t.DialTimeout, seconds(30));
  EXPECT_EQ(t.DialKeepAlive, seconds(30));
  EXPECT_TRUE(t.DualStack);
  EXPECT_EQ(t.MaxIdleConns, 100);
  EXPECT_EQ(t.IdleConnTimeout, seconds(90));
  EXPECT_EQ(t.TLSHandshakeTimeout, seconds(10));
  EXPECT_EQ(t.ExpectContinueTimeout, seconds(1));
}

}  // namespace
}  // namespace peldor::pnet
