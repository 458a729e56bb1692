/*
 * Pins down how a single query spec is built, hashed and flagged. Fixed proposals go through
 * newQuerySpec, and the tests compare the canonical text and its CRC-32 with literal values, so a
 * change in ordering or punctuation shows up as a different hash. The rest covers which intervals
 * and providers are accepted, what a spec shares with its proposal and its copies, and the
 * summarized form, which is given its hash instead of computing it.
 */
#include "qcontroller/query_spec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "plogger/log_capture.h"
#include "qcontroller/logger.h"
#include "testing/log_lines.h"

namespace peldor::qcontroller {
namespace {

using statsprovider::CounterInstance;

const pcommon::RsrcId kHost9{{"HOST"}, "host-9", "moid"};

std::shared_ptr<const qcurator::QueryProposal> proposalOf(int64_t interval,
                                                          std::vector<CounterInstance> instances,
                                                          std::vector<dbs::DbID> specIDs = {1}) {
  auto proposal = std::make_shared<qcurator::QueryProposal>();
  proposal->Interval = interval;
  proposal->AcqSpecIDs = std::move(specIDs);
  proposal->CounterInstances = std::move(instances);
  return proposal;
}

std::shared_ptr<QuerySpec> specOf(const pcommon::RsrcId& provider,
                                  std::shared_ptr<const qcurator::QueryProposal> proposal) {
  auto [spec, err] = newQuerySpec(provider, std::move(proposal));
  EXPECT_FALSE(err) << err.Text();
  return spec;
}

// The pair covers both shapes of an instance in the canonical text: without resource ids it is
// just "{chandle:33}", with them a nested list follows. The ids of the second are written "vm"
// first to show that the text sorts them.
const CounterInstance kPlain{"cpu.usage", 1, 33, {}};
const CounterInstance kWithRids{"vm.cpu", 2, 105, {{"vm", "*"}, {"host", "host-9"}}};

TEST(QuerySpecHashTest, CanonicalTextIsSortedByBytesAndLoggedAndHashedWithCrc32) {
  // The capture has to exist before the spec is built, because the canonical text is logged during
  // construction.
  plogger::LogCapture log(Loggers());
  auto spec = specOf(kHost9, proposalOf(30, {kPlain, kWithRids}));

  // Sorting goes by bytes, not by number: "105" comes before "33" because '1' is less than '3',
  // although the proposal lists 33 first.
  const std::string text =
      "{HOST|host-9|moid|30|{{chandle:105|{{host|host-9}{vm|*}}}{chandle:33}}}";
  EXPECT_EQ(pseudoCanonicalize(*spec), text);
  EXPECT_EQ(spec->Hash(), 0x9F4C5448u);
  const std::string line = testing::LineOf(log.Text(), "QuerySpec pseudocanonicalized");
  EXPECT_NE(line.find(R"("string": ")" + text), std::string::npos) << line;
}

TEST(QuerySpecHashTest, OnlyHandlesAndResourceIdsCount) {
  const _hashKey expected = 0x9F4C5448u;
  // Counter id and MID both change while handle 105 and the resource ids stay, so the canonical
  // text stays the same.
  CounterInstance otherCidMid = kWithRids;
  otherCidMid.Cid = "vm.cpu.other";
  otherCidMid.Mid = 77;
  const struct {
    const char* name;
    std::vector<CounterInstance> instances;
  } cases[] = {
      {"instances in the other order", {kWithRids, kPlain}},
      {"another counter id and MID", {kPlain, otherCidMid}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(specOf(kHost9, proposalOf(30, c.instances))->Hash(), expected) << c.name;
  }
  // Resource ids are a map, so their order in the text never depends on the caller; other
  // handles do change the hash.
  CounterInstance otherHandle = kPlain;
  otherHandle.Chandle = 34;
  EXPECT_NE(specOf(kHost9, proposalOf(30, {otherHandle, kWithRids}))->Hash(), expected);
}

TEST(QuerySpecHashTest, WithoutInstancesAndWithoutScheme) {
  auto empty = specOf(kHost9, proposalOf(30, {}));
  // Without instances the list is left out altogether, with no empty braces after the interval.
  EXPECT_EQ(pseudoCanonicalize(*empty), "{HOST|host-9|moid|30}");
  EXPECT_EQ(empty->Hash(), 0x95F8486Bu);
  EXPECT_TRUE(empty->IsSummarized());

  // An empty scheme keeps its place as an empty field, giving "h-1||20", so the fields after it do
  // not shift.
  const pcommon::RsrcId noScheme{{"HOST"}, "h-1", ""};
  auto spec = specOf(
      noScheme, proposalOf(20, {{"c", 0, 12, {{"vm", "vm-3"}, {"host", "h-1"}}}, {"d", 0, 7, {}}}));
  EXPECT_EQ(pseudoCanonicalize(*spec),
            "{HOST|h-1||20|{{chandle:12|{{host|h-1}{vm|vm-3}}}{chandle:7}}}");
  EXPECT_EQ(spec->Hash(), 0x0355722Au);
  EXPECT_EQ(specOf(noScheme, proposalOf(20, {}))->Hash(), 0x3F3519C2u);
}

TEST(QuerySpecHashTest, DuplicateInstancesStayDuplicates) {
  // Equal instances are sorted but not merged, so listing a counter twice gives another text than
  // listing it once.
  auto spec = specOf(kHost9, proposalOf(30, {kPlain, kPlain}));
  EXPECT_EQ(pseudoCanonicalize(*spec), "{HOST|host-9|moid|30|{{chandle:33}{chandle:33}}}");
}

TEST(NewQuerySpecTest, AcceptsOnlyIntervalsThatDivideAMinute) {
  for (const int64_t interval : {10, 12, 15, 20, 30, 60}) {
    auto [spec, err] = newQuerySpec(kHost9, proposalOf(interval, {kPlain}));
    EXPECT_FALSE(err) << interval;
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->Interval(), interval);
  }
  // The refused values fail in different ways: 9 is too short, 25 and 45 are in range but do not
  // divide 60, 90 and 120 exceed a minute. -30 would pass a bare remainder test, as 60 % -30 is 0,
  // so the range counts too.
  for (const int64_t interval : {0, 9, 25, 45, 90, 120, -30}) {
    auto [spec, err] = newQuerySpec(kHost9, proposalOf(interval, {kPlain}));
    EXPECT_EQ(spec, nullptr) << interval;
    EXPECT_EQ(base::ErrorString(err), "Proposal contains an invalid interval") << interval;
  }
}

TEST(NewQuerySpecTest, SharesTheProposalsListsAndStartsUnrealised) {
  auto proposal = proposalOf(60, {kPlain, kWithRids}, {4, 9});
  auto spec = specOf(kHost9, proposal);
  // Comparing addresses proves that the lists are shared, not copied.
  EXPECT_EQ(&spec->CounterInstances(), &proposal->CounterInstances);
  EXPECT_EQ(&spec->AcqSpecIDs(), &proposal->AcqSpecIDs);
  EXPECT_EQ(spec->Provider(), kHost9);
  // A new spec has no query id until the provider has created the query, and no offset key until
  // the collection stores it.
  EXPECT_TRUE(spec->QueryID().empty());
  EXPECT_TRUE(spec->IntervalButterOffsetKey().empty());
  EXPECT_FALSE(spec->IsExecuting());

  // The spec keeps the proposal alive once the planner has let go of it.
  const std::weak_ptr<const qcurator::QueryProposal> watch = proposal;
  // This drops the test's own reference. The weak pointer does not count as an owner, so the
  // proposal can only be alive through the spec.
  proposal.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(spec->AcqSpecIDs(), (std::vector<dbs::DbID>{4, 9}));
}

TEST(NewQuerySpecTest, AnEmptyProviderIsAProgrammingError) {
  try {
    // An empty provider throws, whereas a bad interval comes back as an error; callers have to
    // expect both.
    std::ignore = newQuerySpec(pcommon::RsrcId{}, proposalOf(30, {}));
    FAIL() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(),
              "engineer person, what are you doing passing around empty Provider RsrcId?");
  }
}

TEST(QuerySpecTest, CopiesShareTheExecutingFlag) {
  auto spec = specOf(kHost9, proposalOf(30, {kPlain}));
  // Even a const copy can take and release the flag, since it changes the shared cell and not the
  // spec itself.
  const QuerySpec copy = *spec;
  EXPECT_TRUE(spec->SetExecuting());
  EXPECT_TRUE(copy.IsExecuting());
  EXPECT_FALSE(copy.SetExecuting()) << "an execution is already in progress";
  copy.ResetExecuting();
  EXPECT_FALSE(spec->IsExecuting());
  copy.ResetExecuting();  // nothing in progress: stays 0
  EXPECT_FALSE(spec->IsExecuting());
  // The surplus reset must not upset the next start: the flag can be taken again as usual.
  EXPECT_TRUE(spec->SetExecuting());
}

TEST(QuerySpecTest, StringShowsQueryIdIntervalAndProvider) {
  auto spec = specOf(kHost9, proposalOf(30, {kPlain}));
  // Before the query exists the id prints as nothing, but its brackets stay.
  EXPECT_EQ(spec->String(), "[query-id: ] [interval: 30] [provider: <HOST,host-9,moid>]");
  spec->setQueryID("q-7");
  EXPECT_EQ(spec->String(), "[query-id: q-7] [interval: 30] [provider: <HOST,host-9,moid>]");
}

TEST(QuerySpecTest, SummarizedSpecKeepsTheStoredHash) {
  // This hash belongs to the "h-1" spec with two instances above, while the spec here is for
  // host-9 and has none. Getting it back shows that the value is stored as given, not recomputed.
  const QuerySpec spec = newSummarizedQuerySpec("q-3", 20, kHost9, 0x0355722Au, {5, 6});
  EXPECT_TRUE(spec.IsSummarized());
  EXPECT_EQ(spec.Hash(), 0x0355722Au);
  EXPECT_EQ(spec.QueryID().str(), "q-3");
  EXPECT_EQ(spec.AcqSpecIDs(), (std::vector<dbs::DbID>{5, 6}));
  EXPECT_FALSE(spec.IsExecuting());
}

}  // namespace
}  // namespace peldor::qcontroller
