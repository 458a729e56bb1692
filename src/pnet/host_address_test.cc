#include "pnet/host_address.h"

#include <gtest/gtest.h>

namespace peldor::pnet {
namespace {

// Whatever a resolver may take is left to it; what would change the URL the address goes into,
// or the address dialled, is refused.
TEST(HostAddressTest, AnythingButWhatWouldChangeTheUrlGoesOnToTheResolver) {
  const struct {
    std::string address;
    bool ok;
  } cases[] = {
      {"10.0.0.1", true},
      {"127.0.0.1", true},
      {"host-1.example", true},
      {"Host-1.Example", true},
      {"localhost", true},
      {"1host", true},
      {"fe80::1", true},
      {"::ffff:127.0.0.1", true},
      {"host_1", true},
      {"host1.example.", true},
      {"_service.host.example", true},
      {"-host", true},
      {"a..b", true},
      {"1.example", true},
      {"0x7f.host", true},
      {"h\xc3\xa9te.example", true},
      {std::string(64, 'a') + ".example", true},
      // A port, or a colon outside an IPv6 address.
      {"10.0.0.1:443", false},
      {"host-1.example:1", false},
      {":443", false},
      {"h:1:2", false},
      // A path, a query, a fragment.
      {"evil.example/sdk", false},
      {"evil.example?x", false},
      {"10.0.0.1#x", false},
      // A percent sign: an escape or a zone.
      {"a%2e", false},
      {"fe80::1%eth0", false},
      // Brackets.
      {"[fe80::1]", false},
      {"[fe80::1]:8443", false},
      {"[host]", false},
      // User information.
      {"user@10.0.0.1", false},
      {"@host", false},
      // Blanks and control characters.
      {"a b", false},
      {" host", false},
      {"host\t", false},
      {"ho\nst", false},
      {std::string("ho\0st", 5), false},
      // Numbers that are no IPv4 address.
      {"999.999.999.999", false},
      {"10.0.0", false},
      {"2130706433", false},
      {"0x7f.1", false},
      {"0x7F000001", false},
      {"0177.0.0.1", false},
      {"10.0.0.1.", false},
      {"1.2.3.4.5", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!CheckHostAddress(c.address), c.ok) << c.address;
  }
  EXPECT_EQ(CheckHostAddress("").Text(), "the address is empty");
  EXPECT_EQ(CheckHostAddress("999.999.999.999").Text(),
            "\"999.999.999.999\" is neither an IP address nor a host name");
}

}  // namespace
}  // namespace peldor::pnet
