/*
 * Checks the edition choice on its own and then the instances built with it. The first test runs a
 * table of edition lists through the choice and compares handle, MID and warning; the second mixes
 * counters with and without a named MID over a small catalogue. Both build their editions with the
 * same helper, which keeps the order given, as the result can depend on it.
 */
#include "qcurator/counter_instances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/encode.h"
#include "plogger/log_capture.h"
#include "qcurator/logger.h"
#include "testing/log_lines.h"

namespace peldor::qcurator {
namespace {

using statsprovider::CounterInstance;

struct editionCase {
  dbs::DbID id;
  int64_t mid;
  const char* status;
};

// Every edition gets the same counter id, which the choice never reads.
std::vector<dbs::ExpandedCounterMetadataSummary> editionsOf(const std::vector<editionCase>& cases) {
  std::vector<dbs::ExpandedCounterMetadataSummary> editions;
  for (const editionCase& c : cases) {
    dbs::ExpandedCounterMetadataSummary e;
    e.Id = c.id;
    e.CidMid = {"cpu.usage", c.mid};
    e.EdStatus = c.status;
    editions.push_back(e);
  }
  return editions;
}

// The mirrored rows show where order matters: deprecated 5 then unmarked 8 gives 8 with a warning,
// while unmarked 5 then deprecated 8 gives 8 without one, since the later of the two wins either
// way. In the first row the choice moves from 3 to 6 to 9 as the status rises.
TEST(DetermineMidAndCHandleTest, StatusesRankDefaultCurrentDeprecatedUnmarked) {
  const struct {
    std::vector<editionCase> editions;
    int64_t chandle;
    bool warned;
  } cases[] = {
      {{{3, 103, "DEPRECATED"}, {6, 106, "CURRENT"}, {9, 109, "DEFAULT"}}, 9, false},
      {{{3, 103, "CURRENT"}, {6, 106, ""}, {9, 109, "DEPRECATED"}}, 3, false},
      {{{3, 103, ""}, {6, 106, ""}}, 6, true},
      {{{2, 102, "DEPRECATED"}, {7, 107, "DEPRECATED"}}, 2, false},
      {{{4, 104, "REMOVED"}, {5, 105, "CURRENT"}}, 5, false},
      {{{31, 131, "DEFAULT"}, {35, 135, "DEFAULT"}, {40, 140, "CURRENT"}}, 31, false},
      {{{9, 109, "DEPRECATED"}, {12, 112, "CURRENT"}}, 12, false},
      {{{9, 109, "CURRENT"}, {12, 112, "CURRENT"}}, 9, false},
      {{{5, 105, "DEPRECATED"}, {8, 108, ""}}, 8, true},
      {{{5, 105, ""}, {8, 108, "DEPRECATED"}}, 8, false},
      {{{10, 110, "CURRENT"}, {11, 111, "DEFAULT"}, {12, 112, "DEFAULT"}}, 11, false},
      {{{5, 105, "EXPERIMENTAL"}, {6, 106, "REMOVED"}}, 0, true},
  };
  for (const auto& c : cases) {
    // A new capture for each row, so that a warning logged for one row isn't counted for the next.
    plogger::LogCapture log(Loggers());
    const midAndCHandle got = determineMidAndCHandle(editionsOf(c.editions));
    const std::string where = ::testing::PrintToString(c.chandle);
    EXPECT_EQ(got.chandle, c.chandle) << where;
    // The MID always comes with the chosen edition (100 + its id here; nothing chosen gives 0).
    EXPECT_EQ(got.mid, c.chandle == 0 ? 0 : 100 + c.chandle) << where;
    const std::string warning =
        testing::LineOf(log.Text(), "Counter Edition Status is not designated.");
    // Checks both directions: a warning on a row that expects none fails too.
    EXPECT_EQ(!warning.empty(), c.warned) << where << log.Text();
    if (c.warned) {
      EXPECT_NE(warning.find("\"Mid\": " + std::to_string(got.mid)), std::string::npos) << warning;
      EXPECT_NE(warning.find("\"Chandle\": " + std::to_string(got.chandle)), std::string::npos)
          << warning;
    }
  }
}

TEST(ConstructStatsCounterInstancesTest, NamedMidsTakeTheSmallestEditionCarryingThem) {
  acqspecmgr::CounterSummaries catalogue;
  // Editions 8 and 11 share MID 4, and the larger id has the higher-ranking status. Getting 8 for
  // that MID shows that status plays no part once a MID is named.
  catalogue[statsprovider::CID("cpu.usage")] =
      editionsOf({{8, 4, "DEPRECATED"}, {11, 4, "CURRENT"}, {12, 5, "DEFAULT"}});
  // A key with an empty list, unlike "unknown", which has no key at all; both must yield no
  // instance.
  catalogue[statsprovider::CID("empty")] = {};
  const std::map<std::string, std::string> ids{{"host", "host-9"}};

  const std::vector<dbs::AcqSpecCidMid> counters{
      {"cpu.usage", 4, true},   // MID 4: the smaller of 8 and 11
      {"cpu.usage", 6, true},   // no edition carries MID 6: -1, made all the same
      {"cpu.usage", 0, false},  // no MID: the DEFAULT edition
      {"unknown", 0, false},    // not in the catalogue: no instance
      {"empty", 0, false},      // no editions: no instance
  };
  const std::vector<CounterInstance> expected{
      {"cpu.usage", 4, 8, ids}, {"cpu.usage", 6, -1, ids}, {"cpu.usage", 5, 12, ids}};
  // Comparing the encoded text checks the number of instances, their order and their encoded
  // fields at once.
  auto [got, gotErr] =
      base::json::Marshal(constructStatsCounterInstances(counters, ids, catalogue));
  auto [want, wantErr] = base::json::Marshal(expected);
  // Stops before the comparison, since two failed encodings could yield equal text.
  ASSERT_FALSE(gotErr || wantErr);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace peldor::qcurator
