#include "main/settings_checks.h"

#include <gtest/gtest.h>

namespace peldor {
namespace {

TEST(SettingsChecksTest, HostAddresses) {
  const struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"10.0.0.1", true},
      {"10.0.0.1:443", true},
      {"host-1.example", true},
      {"host-1.example:1", true},
      {"host-1.example:0", false},
      {"fe80::1", true},
      {"[fe80::1]", true},
      {"[fe80::1]:8443", true},
      {"localhost:65535", true},
      {"", false},
      {"999.999.999.999", false},
      {"10.0.0", false},
      {"10.0.0.1:", false},
      {"10.0.0.1:65536", false},
      {"10.0.0.1:-1", false},
      {"10.0.0.1:x", false},
      {":443", false},
      {"-host", false},
      {"host_1", false},
      {"a..b", false},
      {"[fe80::1]x", false},
      {"[10.0.0.1]:80", false},
      {"h:1:2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!CheckHostAddress(c.address), c.ok) << c.address;
  }
  EXPECT_FALSE(CheckPeerPort(1));
  EXPECT_FALSE(CheckPeerPort(65535));
  EXPECT_EQ(CheckPeerPort(0).Text(), "0 is not a port of a server (1 to 65535)");
  EXPECT_TRUE(CheckPeerPort(65536));
}

}  // namespace
}  // namespace peldor
