// Host versions compared part by part, and the management addresses taken from a host's network
// configuration.
#include "slthelper/host_records.h"

#include <gtest/gtest.h>

#include "slthelper/telemetry_test_util.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;

TEST(HostRecordsTest, VersionsCompareAsNumbersPartByPart) {
  struct Case {
    std::string_view version;
    bool supported;
  };
  // The first differing part decides: 8.0.0a passes on 8 against 7 before "0a" is looked at, and
  // 6.99.99 fails on 6. An empty version reads as zeros and fails on 0 against 7.
  const Case cases[] = {
      {"7.0.0", true},    {"7.0", true},     {"7", true},       {"7.0.3", true},
      {"10.0.1", true},   {"7.0.0.1", true}, {"8.0.0a", true},  {"6.7.0", false},
      {"6.99.99", false}, {"", false},       {"6.7.0a", false}, {"7.0.0beta", true},
  };
  for (const Case& c : cases) {
    // Fresh counters for each case, so the expected count is exactly 0 or 1.
    TestCounters counters;
    torvane::dal25::mo::HostSystem host;
    host.Config.emplace();
    host.Config->Product.Version = std::string(c.version);
    EXPECT_EQ(isSupportedHostVersion(host, *counters.telemetry), c.supported) << c.version;
    EXPECT_EQ(counters.unsupported->value(), c.supported ? 0 : 1) << c.version;
  }
  EXPECT_LT(compareVersions("7.0.0", "7.0.0a"), 0);
  EXPECT_EQ(compareVersions("7.0", "7.0.0.0"), 0);
  // As text "10" would sort before "9".
  EXPECT_GT(compareVersions("7.10", "7.9"), 0);

  TestCounters counters;
  EXPECT_FALSE(isSupportedHostVersion(torvane::dal25::mo::HostSystem{}, *counters.telemetry))
      << "a host without its config block";
  EXPECT_EQ(counters.unsupported->value(), 1);
}

TEST(HostRecordsTest, OneAddressPerManagementEntryWithACandidate) {
  // Without an argument value the adapter has no IP block at all, which differs from an empty
  // address.
  auto adapter = [](std::optional<std::string> ip) {
    types::HostVirtualNic nic;
    if (ip) nic.Spec.Ip = types::HostIpConfig{false, *ip, ""};
    return nic;
  };
  torvane::dal25::mo::HostSystem host;
  // The three checks up to the filled list cover each level that may be absent: the configuration,
  // then its network manager block, then an empty list of entries.
  EXPECT_EQ(getHostIP(host), std::nullopt);
  host.Config.emplace();
  EXPECT_EQ(getHostIP(host), std::nullopt);
  host.Config->VirtualNicManagerInfo.emplace();
  auto& entries = host.Config->VirtualNicManagerInfo->NetConfig;
  entries.push_back({"vmotion", false, {adapter("10.0.9.1")}, {}});
  entries.push_back({"management", false, {}, {}});
  entries.push_back({"management", false, {adapter(std::nullopt), adapter("10.0.0.8")}, {}});
  EXPECT_EQ(getHostIP(host), std::nullopt);
  entries.push_back({"management", false, {adapter("10.0.0.1"), adapter("10.0.0.2")}, {}});
  entries.push_back({"management", false, {adapter("10.0.1.1")}, {}});
  EXPECT_EQ(getHostIP(host), (std::vector<std::string>{"10.0.0.1", "10.0.1.1"}));
}

}  // namespace
}  // namespace peldor::slthelper
