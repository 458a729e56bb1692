/*
 * Checks which hosts and counters the builder picks and in what order, the fields of a single
 * spec, and its two errors. The tests go through buildAcqSpecs, except that the strategy test
 * calls synthAcqSpecs directly. Expected counter names come from CounterRsrcMap, so the selection
 * cases state just how many each host gets.
 */
#include "synthesis/build_acq_specs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "synthesis/mapping_test_util.h"
#include "testing/spec_creation_fakes.h"

namespace peldor::synthesis {
namespace {

using peldor::testing::HostProvider;
using testutil::Mapping;

// (host, counter) of every spec, in build order.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<dbs::AcqSpec>& specs) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const dbs::AcqSpec& s : specs) {
    pairs.emplace_back(s.Resources->front().RsrcId.IdValue, s.Counters.Cidmid.CID);
  }
  return pairs;
}

// n must not exceed the 22 "HOST" counters, or resize() would pad the list with empty names.
std::vector<std::string> SortedCounters(std::size_t n) {
  std::vector<std::string> all = CounterRsrcMap().at("HOST");
  std::sort(all.begin(), all.end());
  all.resize(n);
  return all;
}

TEST(BuildAcqSpecs, TakesHostsInIdOrderAndCountersInOrderWithinEach) {
  // A provider that is not a host sits among hosts that are out of id order, so both the filtering
  // and the sorting show in the result.
  ppm::Provider notAHost;
  notAHost.RsrcID = {"OBS", "obs-1", "name"};
  const std::vector<ppm::Provider> providers = {HostProvider("host-b"), notAHost,
                                                HostProvider("host-a"), HostProvider("host-c")};
  // Counts of 0 or less take everything and 99 is capped at 22, while a mapping that names no
  // counts is expected to give 5 counters per host. With two mappings host-a appears twice, since
  // each mapping picks from the full list afresh.
  const struct {
    std::vector<const char*> mappings;
    std::vector<std::pair<std::string, std::size_t>> hostsAndCounters;  // per mapping
  } cases[] = {
      {{"HOST"}, {{"host-a", 5}, {"host-b", 5}, {"host-c", 5}}},
      {{"HOST.r0.c0"}, {{"host-a", 22}, {"host-b", 22}, {"host-c", 22}}},
      {{"HOST.r-3.c99"}, {{"host-a", 22}, {"host-b", 22}, {"host-c", 22}}},
      {{"HOST.r1", "HOST.r2.c1"}, {{"host-a", 5}, {"host-a", 1}, {"host-b", 1}}},
  };
  base::FakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mappings.front());
    std::vector<SynthMapping> mappings;
    for (const char* m : c.mappings) mappings.push_back(Mapping(m));
    auto [specs, err] = buildAcqSpecs(mappings, providers, clock);
    ASSERT_FALSE(err) << err.Text();
    std::vector<std::pair<std::string, std::string>> want;
    for (const auto& [host, n] : c.hostsAndCounters) {
      for (const std::string& counter : SortedCounters(n)) want.emplace_back(host, counter);
    }
    EXPECT_EQ(Pairs(specs), want);
  }
}

TEST(BuildAcqSpecs, ASpecNamesOneHostAndOneCounter) {
  base::FakeClock clock;
  auto [specs, err] = buildAcqSpecs({Mapping("HOST.r1.c1.i15.e60")}, {HostProvider("h-1")}, clock);
  ASSERT_FALSE(err);
  ASSERT_EQ(specs.size(), 1u);
  dbs::AcqSpec want;
  want.Counters.Cidmid = {"cpu.capacity.contention.HOST", 0, false};
  want.Resources = std::vector<dbs::ResourceIdSpec>{{{"HOST", "h-1", "moid"}, "EQUAL"}};
  want.IntervalSecs = 15;
  // The fake clock is not advanced, so Now() still reads what the build saw.
  want.Expiration = base::UnixSeconds(clock.Now()) + 60;
  // The memo's date depends on the local time zone, so it is copied from the result for the
  // comparison and its prefix is checked separately.
  want.Memo = specs[0].Memo;
  EXPECT_EQ(specs[0], want);
  EXPECT_TRUE(specs[0].Memo.starts_with("synthetic AcqSpec: (expires-on: ")) << specs[0].Memo;
}

TEST(BuildAcqSpecs, AMappingWithoutSpecsFailsTheWholeBuild) {
  base::FakeClock clock;
  // The first case has a host but no "VM" counters, the second has counters but no host. In the
  // first, the specs already built for "HOST" must not come back.
  const struct {
    std::vector<const char*> mappings;
    std::vector<ppm::Provider> providers;
  } cases[] = {
      {{"HOST", "VM"}, {HostProvider("h-1")}},
      {{"HOST"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<SynthMapping> mappings;
    for (const char* m : c.mappings) mappings.push_back(Mapping(m));
    auto [specs, err] = buildAcqSpecs(mappings, c.providers, clock);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), "resources/counters list is empty for given type");
    EXPECT_TRUE(specs.empty());
  }
}

TEST(BuildAcqSpecs, OnlyTheFixedStrategyIsKnown) {
  base::FakeClock clock;
  SynthMapping m = Mapping("HOST");
  m.Strategy = "RANDOM";
  // Resources and counters are both non-empty, which leaves the strategy as the sole cause of
  // failure.
  auto [specs, err] = synthAcqSpecs(m, {{{"HOST", "h-1", "moid"}}}, {"c"}, clock);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Unknown Strategy in mapping");
}

}  // namespace
}  // namespace peldor::synthesis
