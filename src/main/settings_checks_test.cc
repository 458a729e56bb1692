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
  EXPECT_FALSE(CheckPort(0));
  EXPECT_FALSE(CheckPort(65535));
  EXPECT_EQ(CheckPort(-1).Text(), "-1 is not a port (0 to 65535)");
  EXPECT_TRUE(CheckPort(65536));
}

}  // namespace
}  // namespace peldor
