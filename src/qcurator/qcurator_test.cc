/*
 * Runs the real curator against in-memory fakes of the four components it reads and checks the
 * plans, telemetry and log records it produces. The fixture shares each fake with the curator, so
 * a test sets the fakes' public fields, calls plan() and then inspects both the result and the
 * arguments the fakes recorded. Plans are compared as JSON text. Metrics outlive a single test, so
 * they are checked as differences from a starting value.
 */
#include "qcurator/qcurator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "acqspecmgr/unused_manager_test_util.h"
#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "base/metrics/registry.h"
#include "plogger/log_capture.h"
#include "qcurator/logger.h"
#include "qcurator/telemetry.h"
#include "testing/failing_data_access.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::qcurator {
namespace {

using statsprovider::CounterInstance;
using ResourceIds = std::map<std::string, std::string>;

// Serves both as the provider most tests plan for and as a resource in their specs.
const pcommon::RsrcId kHost9{{"HOST"}, "host-9", "moid"};
constexpr dbs::DbID kHost9DbID = 7;

// Knows the providers of `dbIDs`; nothing else is asked of it.
class FakeProviderManager final : public ppm::Interface {
 public:
  std::map<pcommon::RsrcId, dbs::DbID> dbIDs{{kHost9, kHost9DbID}};

  std::optional<base::Chan<ppm::Event>> CreateEventChannel(std::size_t) override { return {}; }
  std::vector<ppm::Provider> GetAll() override { return {}; }
  statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId&) override { return {}; }
  std::optional<ppm::Provider> GetByDbID(dbs::DbID) override { return {}; }
  std::optional<ppm::Provider> GetByRsrcID(const pcommon::RsrcId&) override { return {}; }
  // Answers 0 for an id outside the map, which the curator reports as "Provider not available".
  dbs::DbID GetDbID(const pcommon::RsrcId& id) override {
    const auto found = dbIDs.find(id);
    return found == dbIDs.end() ? 0 : found->second;
  }
  pcommon::RsrcId GetRsrcID(dbs::DbID) override { return {}; }
  bool IsAvailable(const pcommon::RsrcId&) override { return true; }
  void ProviderUnavailableHint(const pcommon::RsrcId&) override {}
};

// Virtual machines need bridge ids; `bridgeIDs` are the ones it can convert. Records every
// conversion asked for.
class FakeResourceManager final : public prm::ResourceManager {
 public:
  // Empty unless a test fills it, so by default the curator logs that the provider has no
  // resources.
  pcommon::RsrcIdSet relevantFCRs;
  // Maps an id as the specs carry it to its bridge id.
  prm::RidToRidMap bridgeIDs;
  // One element per call, holding the ids in the order given, so a test can check both the number
  // of calls and their input.
  std::vector<std::vector<pcommon::RsrcId>> conversions;

  base::Chan<prm::ResourceEventList> ClaimEventsChannel() override { return events_; }
  std::vector<pcommon::RsrcId> GetProvidersForResource(const pcommon::RsrcId&) override {
    return {};
  }
  pcommon::RsrcIdSet GetRelevantFCRsForProvider(const pcommon::RsrcId&) override {
    return relevantFCRs;
  }
  std::vector<pcommon::RsrcId> RsrcsPresent(const std::vector<pcommon::RsrcId>&) override {
    return {};
  }
  // An id without a bridge id is missing from the answer instead of causing an error; the curator
  // detects failed conversions by that gap. Repeated ids are recorded as often as they come but
  // answered once, since the result is a map.
  prm::RidToRidMap ToBridgeID(const std::vector<pcommon::RsrcId>& ids) override {
    conversions.push_back(ids);
    prm::RidToRidMap found;
    for (const pcommon::RsrcId& id : ids) {
      if (const auto bridge = bridgeIDs.find(id); bridge != bridgeIDs.end()) found.insert(*bridge);
    }
    return found;
  }
  prm::RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>&) override { return {}; }
  bool IsSchemeConversionNeeded(const pcommon::RsrcId* id) override {
    return id != nullptr && id->RsrcType == pcommon::RsrcTypeVM;
  }

 private:
  base::Chan<prm::ResourceEventList> events_{1};
};

// The counter catalogue of one provider, read in `readTime` on `clock`.
class FakeStateStore final : public dataaccesstest::FailingDataAccess {
 public:
  // Must be the clock the curator measures with, otherwise the advance made during a read would
  // not show up as its duration.
  explicit FakeStateStore(base::FakeClock& clock) : clock_(clock) {}

  acqspecmgr::CounterSummaries catalogue;
  base::Error readError;
  base::Duration readTime = std::chrono::nanoseconds(1500);
  std::vector<dbs::DbID> readsFor;

  // Advances the clock before deciding on the error, so a failed read takes time as well.
  base::Result<acqspecmgr::CounterSummaries> GetExpandedCounterMetadataSummarys(
      dbs::DbID pid) override {
    readsFor.push_back(pid);
    clock_.Advance(readTime);
    if (readError) return {{}, readError};
    return {catalogue, {}};
  }

 private:
  base::FakeClock& clock_;
};

// Answers the lookup with `specs`; a spec's counters are its own counter or those of
// `counterSets`.
class FakeAcqSpecManager final : public acqspecmgr::testutil::UnusedManager {
 public:
  std::vector<dbs::AcqSpec> specs;
  base::Error lookupError;
  // Keyed by the number a spec holds in Counters.CounterSet.
  std::map<dbs::DbID, std::vector<dbs::AcqSpecCidMid>> counterSets;
  std::vector<pcommon::RsrcIdSet> lookedUpFcrs;
  std::vector<acqspecmgr::CounterSummaries> lookedUpCounters;

  // Records its arguments even when it then fails, so an empty record proves that the curator
  // never got as far as the lookup.
  base::Result<std::vector<dbs::AcqSpec>> GetByFcrResourcesAndCounters(
      const pcommon::RsrcIdSet& fcrs, const acqspecmgr::CounterSummaries& counters) override {
    lookedUpFcrs.push_back(fcrs);
    lookedUpCounters.push_back(counters);
    if (lookupError) return {{}, lookupError};
    return {specs, {}};
  }
  // A CounterSet of 0 means the spec names its one counter itself. Any other number selects a set,
  // and a number without an entry gives an empty list.
  std::vector<dbs::AcqSpecCidMid> GetCidMids(const dbs::AcqSpec& spec) override {
    if (spec.Counters.CounterSet != 0) return counterSets[spec.Counters.CounterSet];
    return {spec.Counters.Cidmid};
  }
};

// A catalogue entry. In the planned instances `mid` appears as the edition and `id` as the handle:
// edition(31, "cpu.usage", 1, ...) leads to CounterInstance{"cpu.usage", 1, 31, ...}.
dbs::ExpandedCounterMetadataSummary edition(dbs::DbID id, const char* cid, int64_t mid,
                                            const char* status,
                                            std::map<pcommon::RsrcType, std::string> typeMap) {
  dbs::ExpandedCounterMetadataSummary e;
  e.Id = id;
  e.CidMid = {cid, mid};
  e.EdStatus = status;
  e.TypeMap = std::move(typeMap);
  return e;
}

// With the default predicate the resource is matched by its id; with "ALL" the id is ignored and
// may be blank.
dbs::ResourceIdSpec resource(const char* type, const char* id, const char* predicate = "") {
  return {{{type}, id, "moid"}, predicate};
}

// A spec that names its single counter itself. Tests that want a counter set assign
// Counters.CounterSet afterwards.
dbs::AcqSpec spec(dbs::DbID id, int64_t interval, const char* cid,
                  std::vector<dbs::ResourceIdSpec> resources) {
  dbs::AcqSpec s;
  s.Id = id;
  s.IntervalSecs = interval;
  s.Counters.Cidmid.CID = cid;
  s.Resources = std::move(resources);
  return s;
}

// Records compared by their JSON text, which also shows what differs.
template <class T>
std::string jsonOf(const T& value) {
  // A failed encoding is reported but does not stop the test.
  auto [text, err] = base::json::Marshal(value);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

// Metric names in registry form.
std::string metric(std::string_view name) { return introspect::RegistryName(name); }

// The running total of a summary, or 0 while no such metric is registered. Other tests in the
// process may have added to it, so callers subtract a value taken beforehand. Expects the
// collector to give one family with its metric first.
double summarySum(std::string_view name) {
  auto registered = base::metrics::DefaultRegistry().Lookup(metric(name));
  if (!registered) return 0;
  std::vector<base::metrics::MetricFamily> families;
  registered->collector->Collect(families);
  return families.at(0).metrics.at(0).summary->sample_sum;
}

// Every test gets new fakes and a new curator. They hold the same objects, so changes a test makes
// to a fake after construction take effect at the next plan() call.
class QueryCuratorTest : public ::testing::Test {
 protected:
  QueryCuratorTest() {
    // The two schemas differ on purpose: cpu.usage has a key for hosts only, vm.cpu for hosts and
    // virtual machines. Which one a spec uses therefore shows in its resource ids.
    store->catalogue[statsprovider::CID("cpu.usage")] = {
        edition(31, "cpu.usage", 1, "DEFAULT", {{pcommon::RsrcTypeHost, "host"}})};
    store->catalogue[statsprovider::CID("vm.cpu")] = {
        edition(40, "vm.cpu", 2, "CURRENT",
                {{pcommon::RsrcTypeHost, "host"}, {pcommon::RsrcTypeVM, "vm"}})};
  }

  base::Result<Plan> plan(const pcommon::RsrcId* provider = &kHost9) {
    return curator->ComputePlan(base::Context::Background(), provider);
  }

  // Declared first because the store and the curator keep references to it; the curator comes last
  // because its initializer uses all the other members.
  base::FakeClock clock;
  std::shared_ptr<FakeProviderManager> providers = std::make_shared<FakeProviderManager>();
  std::shared_ptr<FakeResourceManager> resources = std::make_shared<FakeResourceManager>();
  std::shared_ptr<FakeStateStore> store = std::make_shared<FakeStateStore>(clock);
  std::shared_ptr<FakeAcqSpecManager> specs = std::make_shared<FakeAcqSpecManager>();
  std::shared_ptr<Interface> curator = NewQueryCurator(store, specs, resources, providers, &clock);
};

// Follows three specs through the whole path: two share interval 20 and one has 60, so two
// proposals are expected, with ids and instances in spec order.
TEST_F(QueryCuratorTest, SpecsOfOneIntervalMergeIntoOneProposal) {
  const pcommon::RsrcId vm1{{"VM"}, "vm-1", "moid"};
  resources->relevantFCRs = {vm1};
  resources->bridgeIDs[vm1] = {{"VM"}, "bridge-vm-1", "bridge"};
  specs->specs = {
      spec(1, 20, "cpu.usage", {resource("HOST", "host-9")}),
      spec(2, 20, "vm.cpu", {resource("HOST", "host-9"), resource("VM", "vm-1")}),
      spec(3, 60, "vm.cpu", {resource("HOST", "host-9"), resource("VM", "", "ALL")}),
  };

  auto [got, err] = plan();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(got.size(), 2u);
  const QueryProposal twenty{
      {1, 2},
      20,
      {CounterInstance{"cpu.usage", 1, 31, {{"host", "host-9"}}},
       CounterInstance{"vm.cpu", 2, 40, {{"host", "host-9"}, {"vm", "bridge-vm-1"}}}}};
  // The VM of spec 3 has a blank id, but its "ALL" predicate turns the value into "*" without any
  // conversion.
  const QueryProposal sixty{
      {3}, 60, {CounterInstance{"vm.cpu", 2, 40, {{"host", "host-9"}, {"vm", "*"}}}}};
  EXPECT_EQ(jsonOf(*got.at(20)), jsonOf(twenty));
  EXPECT_EQ(jsonOf(*got.at(60)), jsonOf(sixty));

  // One conversion for the plan, of every id not matched with "ALL".
  const std::vector<pcommon::RsrcId> addressed{kHost9, kHost9, vm1, kHost9};
  // Spec 1 contributes host-9, spec 2 host-9 and vm-1, spec 3 host-9 only. Hosts are passed along
  // too, although they need no bridge id.
  EXPECT_EQ(resources->conversions, (std::vector<std::vector<pcommon::RsrcId>>{addressed}));
  // The specs looked up by the provider with its first-class resources, and the catalogue.
  ASSERT_EQ(specs->lookedUpFcrs.size(), 1u);
  // The fake returned vm-1 alone; the curator itself added host-9, the provider.
  EXPECT_EQ(specs->lookedUpFcrs[0], (pcommon::RsrcIdSet{vm1, kHost9}));
  EXPECT_EQ(specs->lookedUpCounters[0], store->catalogue);
  EXPECT_EQ(store->readsFor, (std::vector<dbs::DbID>{kHost9DbID}));
}

// Pins the key names and their order in the encoded text, since the other tests compare JSON made
// by the same encoder on both sides and would not notice a renamed key.
TEST(QueryProposalTest, JsonKeys) {
  const QueryProposal proposal{{4}, 30, {CounterInstance{"cpu.usage", 1, 31, {{"host", "h"}}}}};
  auto [text, err] = base::json::Marshal(proposal);
  ASSERT_FALSE(err);
  EXPECT_EQ(text,
            R"({"acq_spec_ids":[4],"interval":30,"counter_instances":[{"counter":"cpu.usage",)"
            R"("edition":1,"chandle":31,"resource_ids":{"host":"h"}}]})");
}

// The fake knows no bridge ids here, so every VM conversion fails. Spec 1 survives on its host,
// while spec 2 loses its only resource and does not appear in the proposal's ids.
TEST_F(QueryCuratorTest, BridgeIdsReplaceVirtualMachinesThatNeedThem) {
  plogger::LogCapture log(Loggers());
  testing::MetricDeltas deltas(
      {"qcurator:bridge_id_conversion_failure_count", "qcurator:acqspec_without_resources_count"});
  specs->specs = {
      // vm-2 has no bridge id: left out, the host stays.
      spec(1, 10, "vm.cpu", {resource("HOST", "host-9"), resource("VM", "vm-2")}),
      // Nothing but vm-2: no resource left.
      spec(2, 10, "vm.cpu", {resource("VM", "vm-2")}),
  };
  auto [got, err] = plan();
  ASSERT_FALSE(err);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(
      jsonOf(*got.at(10)),
      jsonOf(QueryProposal{{1}, 10, {CounterInstance{"vm.cpu", 2, 40, {{"host", "host-9"}}}}}));
  // Counted per spec resource, not per distinct id: vm-2 fails once in each of the two specs.
  EXPECT_EQ(deltas.Delta("qcurator:bridge_id_conversion_failure_count"), 2);
  EXPECT_EQ(deltas.Delta("qcurator:acqspec_without_resources_count"), 1);
  EXPECT_NE(testing::LineOf(log.Text(), "Cannot find a valid BridgeID").find("<VM,vm-2,moid>"),
            std::string::npos)
      << log.Text();
  EXPECT_NE(testing::LineOf(log.Text(), "AcqSpec with no resources").find(R"("AcqSpecID": 2)"),
            std::string::npos)
      << log.Text();
}

// Shows that one schema serves all counters of a spec, and which skips are counted. All four specs
// use interval 15, yet only the first reaches the proposal.
TEST_F(QueryCuratorTest, ResourceIdsFollowTheFirstCatalogedCounterSchema) {
  testing::MetricDeltas deltas(
      {"qcurator:acqspec_without_resources_count", "qcurator:acqspec_without_counter_count"});
  // The order matters: the unknown counter is passed over and vm.cpu supplies the schema. Were
  // cpu.usage ahead of it, the VM resource would be dropped for want of a key.
  specs->counterSets[50] = {
      {"not.cataloged", 0, false}, {"vm.cpu", 0, false}, {"cpu.usage", 0, false}};
  dbs::AcqSpec fromSet = spec(1, 15, "",
                              {resource("HOST", "host-9"), resource("HOST", "host-1"),
                               resource("VM", "", "ALL"), resource("DVS", "dvs-1")});
  fromSet.Counters.CounterSet = 50;
  specs->specs = {
      fromSet,
      // A resource type without a key in the schema: no resource left.
      spec(2, 15, "cpu.usage", {resource("DVS", "dvs-1")}),
      // No counter of the catalogue: skipped without a count.
      spec(3, 15, "not.cataloged", {resource("HOST", "host-9")}),
      // No counter at all.
      spec(4, 15, "", {resource("HOST", "host-9")}),
  };
  specs->counterSets[60] = {};
  // Turns spec 4 into one whose counter set exists but is empty.
  specs->specs.back().Counters.CounterSet = 60;

  auto [got, err] = plan();
  ASSERT_FALSE(err);
  ASSERT_EQ(got.size(), 1u);
  // vm.cpu's schema has a key for VM; the later host replaces the earlier one; DVS has no key.
  const ResourceIds ids{{"host", "host-1"}, {"vm", "*"}};
  // The cpu.usage instance carries the vm key as well, although its own schema has none, because
  // both instances get the ids worked out from vm.cpu.
  EXPECT_EQ(jsonOf(*got.at(15)), jsonOf(QueryProposal{{1},
                                                      15,
                                                      {CounterInstance{"vm.cpu", 2, 40, ids},
                                                       CounterInstance{"cpu.usage", 1, 31, ids}}}));
  // Spec 2 is the one counted here and spec 4 the one below; spec 3 adds to neither.
  EXPECT_EQ(deltas.Delta("qcurator:acqspec_without_resources_count"), 1);
  EXPECT_EQ(deltas.Delta("qcurator:acqspec_without_counter_count"), 1);
}

// Guards against merging equal instances: the list holds one instance for each spec even though
// the two are the same.
TEST_F(QueryCuratorTest, IdenticalInstancesOfTwoSpecsStayDuplicated) {
  specs->specs = {spec(1, 30, "cpu.usage", {resource("HOST", "host-9")}),
                  spec(2, 30, "cpu.usage", {resource("HOST", "host-9")})};
  auto [got, err] = plan();
  ASSERT_FALSE(err);
  const CounterInstance instance{"cpu.usage", 1, 31, {{"host", "host-9"}}};
  EXPECT_EQ(jsonOf(*got.at(30)), jsonOf(QueryProposal{{1, 2}, 30, {instance, instance}}));
}

// The blocks share one fixture and run in order, each getting one stage further than the last: the
// null check, the provider's id, the catalogue read and the spec lookup.
TEST_F(QueryCuratorTest, RefusedProvidersAndFailedReads) {
  testing::MetricDeltas deltas({"qcurator:provider_not_available_count",
                                "qcurator:get_expanded_counter_metadata_summarys_error_count"});
  {
    auto [got, err] = plan(nullptr);
    EXPECT_EQ(base::ErrorString(err), "Error: Bad input");
  }
  {
    const pcommon::RsrcId unknown{{"HOST"}, "host-1", "moid"};
    auto [got, err] = plan(&unknown);
    EXPECT_EQ(base::ErrorString(err), "Provider not available");
    EXPECT_EQ(deltas.Delta("qcurator:provider_not_available_count"), 1);
    // An unknown provider is turned away before the state store is asked.
    EXPECT_TRUE(store->readsFor.empty());
  }
  {
    const base::Error down = base::Error::New("state store down");
    store->readError = down;
    auto [got, err] = plan();
    EXPECT_EQ(err, down) << "the store's error, unchanged";
    EXPECT_EQ(deltas.Delta("qcurator:get_expanded_counter_metadata_summarys_error_count"), 1);
    // A failed read must end the call before the spec lookup.
    EXPECT_TRUE(specs->lookedUpFcrs.empty());
    // Cleared so that the next block gets past the catalogue read and reaches the failing lookup.
    store->readError = {};
  }
  {
    const base::Error failed = base::Error::New("lookup failed");
    specs->lookupError = failed;
    auto [got, err] = plan();
    EXPECT_EQ(err, failed) << "the manager's error, unchanged";
    EXPECT_TRUE(got.empty());
  }
}

// Takes the two ways to an empty plan without error: a catalogue but no specs, then no catalogue.
// The record checked in the first block also depends on the fake's default of no relevant
// resources.
TEST_F(QueryCuratorTest, NothingToCollectGivesAnEmptyPlan) {
  plogger::LogCapture log(Loggers());
  testing::MetricDeltas deltas({"qcurator:none_counter_metadata_for_provider_count",
                                "qcurator:empty_acqspec_fetched_count"});
  {
    auto [got, err] = plan();
    EXPECT_FALSE(err);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(deltas.Delta("qcurator:empty_acqspec_fetched_count"), 1);
    EXPECT_NE(log.Text().find("No resources for provider"), std::string::npos);
    EXPECT_NE(log.Text().find("AcqSpecManager returned an empty list"), std::string::npos);
    // Without specs the curator stops before it asks for any bridge ids.
    EXPECT_TRUE(resources->conversions.empty());
  }
  {
    store->catalogue.clear();
    auto [got, err] = plan();
    EXPECT_FALSE(err);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(deltas.Delta("qcurator:none_counter_metadata_for_provider_count"), 1);
    EXPECT_NE(testing::LineOf(log.Text(), "No counter metadata").find("<HOST,host-9,moid>"),
              std::string::npos);
    // The one lookup is left over from the first block; the second adds none.
    EXPECT_EQ(specs->lookedUpFcrs.size(), 1u) << "no lookup without a catalogue";
  }
}

TEST_F(QueryCuratorTest, CatalogueReadsAreTimedInNanosecondsOnTheClock) {
  plogger::LogCapture log(Loggers());
  // Taken first because the summary may already hold reads timed by earlier tests.
  const double before = summarySum(kCatalogueReadTimeSummaryName);
  // Differs from the fake's default of 1500, so the expected sum can only come from this setting.
  store->readTime = std::chrono::nanoseconds(2500);
  // The plan itself is empty, as no specs are set; the read is timed all the same.
  std::ignore = plan();
  EXPECT_EQ(summarySum(kCatalogueReadTimeSummaryName) - before, 2500);
  EXPECT_NE(testing::LineOf(log.Text(), "GetExpandedCounterMetadataSummarys execution time")
                .find("\"Duration\": "),
            std::string::npos)
      << log.Text();
}

// Leaves out one argument at a time, so that each refusal has a single cause, and ends with a
// complete set that must be accepted.
TEST(NewQueryCuratorTest, EveryPartIsRequired) {
  base::FakeClock clock;
  auto providers = std::make_shared<FakeProviderManager>();
  auto resources = std::make_shared<FakeResourceManager>();
  auto store = std::make_shared<FakeStateStore>(clock);
  auto specs = std::make_shared<FakeAcqSpecManager>();
  // True only for a Panic with exactly this text. Finishing without a throw gives false, and an
  // exception of another type escapes and fails the test.
  const auto refused = [](auto make) {
    try {
      make();
    } catch (const base::Panic& p) {
      return p.Text() == "Error: Bad parameters";
    }
    return false;
  };
  // The clock is left at its default in these calls; only the last refusal passes a null one.
  EXPECT_TRUE(refused([&] { NewQueryCurator(nullptr, specs, resources, providers); }));
  EXPECT_TRUE(refused([&] { NewQueryCurator(store, nullptr, resources, providers); }));
  EXPECT_TRUE(refused([&] { NewQueryCurator(store, specs, nullptr, providers); }));
  EXPECT_TRUE(refused([&] { NewQueryCurator(store, specs, resources, nullptr); }));
  EXPECT_TRUE(refused([&] { NewQueryCurator(store, specs, resources, providers, nullptr); }));
  EXPECT_NE(NewQueryCurator(store, specs, resources, providers), nullptr);
}

}  // namespace
}  // namespace peldor::qcurator
