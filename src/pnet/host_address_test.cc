#include "pnet/host_address.h"

#include <gtest/gtest.h>

namespace peldor::pnet {
namespace {

TEST(HostAddressTest, OnlyAnAddressOrANameAloneNamesAHost) {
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
      {std::string(63, 'a') + ".example", true},
      {"999.999.999.999", false},
      {"10.0.0", false},
      {"10.0.0.1:443", false},
      {"host-1.example:1", false},
      {"[fe80::1]", false},
      {"[fe80::1]:8443", false},
      {":443", false},
      {"-host", false},
      {"host-", false},
      {"host_1", false},
      {"a..b", false},
      {"host.", false},
      {".host", false},
      {"h:1:2", false},
      {"evil.example/sdk?", false},
      {"user@10.0.0.1", false},
      {"10.0.0.1#x", false},
      {"a b", false},
      {"a%2e", false},
      {"fe80::1%eth0", false},
      {std::string(64, 'a') + ".example", false},
      {std::string(50, 'a') + "." + std::string(50, 'a') + "." + std::string(50, 'a') + "." +
           std::string(50, 'a') + "." + std::string(50, 'a'),
       false},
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
