// The deterministic estate of simulated hosts: names, numbers and its file.
#include "testing/qbx_estate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "testing/qbx_values.h"
#include "testing/temp_dir.h"

namespace peldor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps catalogue order, so the tests can check positions as well as names.
std::vector<std::string> CounterIds(const QbxEstate& estate) {
  std::vector<std::string> ids;
  for (const auto& entry : estate.catalogue()->entries()) ids.push_back(entry.counter.id);
  return ids;
}

TEST(QbxEstateTest, CountersTakeTheDefaultSetsNamesThenNumberedOnes) {
  // Asks for fewer counters than either set has names, so no numbered one appears and entry 2 is
  // the first VM counter.
  QbxEstate small({.hosts = 1, .host_counters = 2, .vm_counters = 3});
  EXPECT_THAT(CounterIds(small),
              ElementsAre("disk.throughput.usage.HOST", "disk.throughput.contention.HOST",
                          "disk.throughput.usage.VM", "disk.throughput.contention.VM",
                          "net.throughput.usage.VM"));
  const auto& entries = small.catalogue()->entries();
  EXPECT_EQ(entries[0].counter.level, QbxLevel::kHost);
  EXPECT_EQ(entries[2].counter.level, QbxLevel::kVm);
  EXPECT_EQ(entries[2].counter.metric, "disk.throughput.usage");
  for (std::size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ(entries[k].counter.value_number, static_cast<std::int64_t>(k) + 1);
    EXPECT_EQ(entries[k].counter.edition, 1);
  }

  // Asks for more counters than there are names: 23 host names fill indexes 0 to 22, counters 24
  // and 25 follow, and the VM counters begin at index 25. The 15 VM names end at 39, which leaves
  // index 40 for a numbered one. It is called 16, not 41, because numbering restarts with the
  // level.
  QbxEstate large({.hosts = 1, .host_counters = 25, .vm_counters = 16});
  std::vector<std::string> ids = CounterIds(large);
  ASSERT_EQ(ids.size(), 41u);
  EXPECT_EQ(ids[22], "power.capacity.usagePct.HOST");
  EXPECT_EQ(ids[23], "estate.counter24.HOST");
  EXPECT_EQ(ids[24], "estate.counter25.HOST");
  EXPECT_EQ(ids[25], "disk.throughput.usage.VM");
  EXPECT_EQ(ids[39], "power.capacity.usage.VM");
  EXPECT_EQ(ids[40], "estate.counter16.VM");
  EXPECT_EQ(large.catalogue()->entries()[40].counter.metric, "estate.counter16");
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(QbxEstateTest, HostsAndVmsFollowFromTheNumbersAndTheSeed) {
  QbxEstate estate({.hosts = 3, .host_counters = 1, .vm_counters = 1, .vms = 2, .seed = 9});
  ASSERT_EQ(estate.hosts().size(), 3u);
  // Indexes count from 0 and ids from 1, so hosts()[2].vms[1] is VM 2 of host 3, the arguments
  // QbxInstanceUuid gets below.
  EXPECT_EQ(estate.hosts()[2].id, "host-3");
  EXPECT_EQ(estate.hosts()[2].vms[1].id, "vm-3-2");
  EXPECT_EQ(estate.hosts()[2].vms[1].instance_uuid, QbxInstanceUuid(9, 3, 2));

  // The pattern fixes the version digit to 4 and the variant digit to 8, 9, a or b, the shape of a
  // random UUID.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 1; i <= 50; ++i) {
    for (int j = 1; j <= 20; ++j) {
      std::string u = QbxInstanceUuid(9, i, j);
      EXPECT_TRUE(std::regex_match(u, uuid)) << u;
      seen.insert(u);
    }
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_NE(QbxInstanceUuid(9, 1, 1), QbxInstanceUuid(10, 1, 1)) << "the seed counts";

  // Values are pure: the same arguments give the same value, each argument changes it, and
  // each is a quarter in range.
  const double v = QbxSampleValue(9, 1, 2, 3, 1714566896);
  EXPECT_EQ(v, QbxSampleValue(9, 1, 2, 3, 1714566896));
  EXPECT_NE(v, QbxSampleValue(9, 1, 2, 3, 1714566897));
  EXPECT_NE(v, QbxSampleValue(9, 1, 2, 4, 1714566896));
  EXPECT_NE(v, QbxSampleValue(9, 1, 3, 3, 1714566896));
  EXPECT_NE(v, QbxSampleValue(9, 2, 2, 3, 1714566896));
  EXPECT_NE(v, QbxSampleValue(8, 1, 2, 3, 1714566896));
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 100000);
  // Cutting v * 4 to an integer changes nothing only for whole quarters: 12.25 gives 49 and
  // passes, 12.3 gives 49.2 and fails.
  EXPECT_EQ(v * 4, static_cast<double>(static_cast<std::int64_t>(v * 4)));

  QbxHostSpec spec = estate.HostSpec(1);
  EXPECT_EQ(spec.id, "host-2");
  EXPECT_EQ(spec.number, 2);
  EXPECT_EQ(spec.seed, 9u);
  EXPECT_EQ(spec.catalogue, estate.catalogue()) << "one catalogue for every host";
  // The token is unset, not empty, until lifecycle tickets are on. HostSpec builds its result anew
  // at each call, so the next one picks the flag up.
  EXPECT_FALSE(spec.token);
  estate.lifecycle_tickets = true;
  EXPECT_EQ(estate.HostSpec(1).token, "lifecycle-ticket-host-2");
}

TEST(QbxEstateTest, TheFileGivesBackTheEstate) {
  TempDir dir;
  QbxEstate estate({.hosts = 2, .host_counters = 3, .vm_counters = 4, .vms = 2, .seed = 77});
  QbxHosts hosts;
  // Served before it is written, so the file holds the ports the system picked and the checks
  // below can tell them from the default 0.
  ASSERT_FALSE(estate.ServeOn(hosts));
  estate.ca_file = "/tmp/ca.pem";
  estate.lifecycle_tickets = true;
  const std::string path = dir.File("estate.json");
  ASSERT_FALSE(estate.Write(path));

  auto [read, err] = QbxEstate::Read(path);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(read.size().seed, 77u);
  EXPECT_EQ(read.size().host_counters, 3);
  EXPECT_EQ(read.size().vm_counters, 4);
  EXPECT_EQ(CounterIds(read), CounterIds(estate));
  EXPECT_EQ(read.ca_file, "/tmp/ca.pem");
  EXPECT_TRUE(read.lifecycle_tickets);
  ASSERT_EQ(read.hosts().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.hosts()[i].port, hosts.Port(estate.hosts()[i].id));
    EXPECT_GT(read.hosts()[i].port, 0);
    EXPECT_EQ(read.hosts()[i].address, "127.0.0.1");
    EXPECT_EQ(read.hosts()[i].vms[1].instance_uuid, estate.hosts()[i].vms[1].instance_uuid);
  }
  EXPECT_NE(read.hosts()[0].port, read.hosts()[1].port);

  std::string text;
  {
    std::ifstream in(path);
    // One getline is enough only because the JSON is written on a single line.
    std::getline(in, text);
  }
  const std::string uuid = estate.hosts()[1].vms[0].instance_uuid;
  std::string tampered = text;
  // The estate has seed 77, so a uuid made from seed 1 has the right form but is not the one its
  // numbers give.
  tampered.replace(tampered.find(uuid), uuid.size(), QbxInstanceUuid(1, 1, 1));
  // The rows fail at different steps of Read: comparing VMs, looking up the first member, and
  // parsing. The last expects only the prefix that Bad adds, so it does not depend on the parser's
  // wording.
  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {tampered, "VM 1 of host-2 is not the estate's vm-2-1"},
      {"[]", "\"seed\" must be an unsigned integer"},
      {"{\"seed\":", "estate file"},
  };
  for (const auto& c : bad) {
    std::string bad_path = dir.Write("bad.json", c.text);
    auto [unused, bad_err] = QbxEstate::Read(bad_path);
    ASSERT_TRUE(bad_err) << c.text;
    EXPECT_THAT(bad_err.Text(), HasSubstr(c.error));
  }
  EXPECT_TRUE(QbxEstate::Read(dir.File("missing.json")).err);
}

}  // namespace
}  // namespace peldor::testing
