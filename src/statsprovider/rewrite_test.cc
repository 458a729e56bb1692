/*
 * Exercises two in-place rewrites of a provider's answers: adding the provider's own level to
 * counter schemas, and converting bridge ids in snapshot addresses, with that level added there on
 * request. A fake converter holds a fixed map and records the ids it is asked for, so the tests
 * can tell how often and with what it was called. Two of the snapshot tests start from one shared
 * sample and compare the fields beside the addresses with a new copy of it; the captured log text
 * is checked as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plogger/log_capture.h"
#include "statsprovider/execute_result.h"
#include "statsprovider/list_result.h"
#include "statsprovider/logger.h"

namespace peldor::statsprovider {
namespace {

// The order here is type, id, scheme, whereas Level below takes key, type, scheme, id; mind this
// when copying values between them.
const pcommon::RsrcId kHost{"HOST", "host-3", "moid"};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Resuming one character past the last hit also counts overlapping matches.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ModifyListResult, AddsTheProviderLevelToCountersOfTheProvider) {
  ListResult r;
  r.LastUpdated = 42;
  r.Unregistered = {"gone"};
  r.Registered.resize(3);
  r.Registered[0].AddRootRsrcIdDef("host", "HOST");
  r.Registered[1].AddRootRsrcIdDef("vm", "VM");
  r.Registered[1].AddRootRsrcIdDef("nic", "NIC");
  // r.Registered[2] has no schema: it describes the provider too.

  r.ModifyListResult(kHost);

  const std::vector<ResourceIDDef>& hostSchema = r.Registered[0].RsrcIDSchema;
  ASSERT_EQ(hostSchema.size(), 2u);
  EXPECT_EQ(hostSchema[0].Key, "host");
  const ResourceIDDef& self = hostSchema[1];
  EXPECT_EQ(self.Key, "@self");
  EXPECT_EQ(self.TypeInfo.Type.str(), "HOST");
  EXPECT_EQ(self.Parent, "");
  EXPECT_EQ(self.QueryOptions.str(), "EQUAL");
  EXPECT_EQ(r.Registered[1].RsrcIDSchema.size(), 2u);
  EXPECT_EQ(r.Registered[1].RsrcIDSchema[1].Key, "nic");
  ASSERT_EQ(r.Registered[2].RsrcIDSchema.size(), 1u);
  EXPECT_EQ(r.Registered[2].RsrcIDSchema[0].Key, "@self");
  EXPECT_EQ(r.LastUpdated, 42);
  EXPECT_EQ(r.Unregistered, std::vector<CID>{"gone"});
}

// Converts the bridge ids of virtual machines and switches it was given.
class FakeConverter final : public BridgeIDConverter {
 public:
  explicit FakeConverter(RidToRidMap known) : known_(std::move(known)) {}

  RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>& ids) override {
    // The request is recorded even when nothing in it is known. Unknown ids are simply missing
    // from the returned map, which is how the caller can tell.
    calls.push_back(ids);
    RidToRidMap found;
    for (const pcommon::RsrcId& id : ids) {
      if (auto it = known_.find(id); it != known_.end()) found.insert(*it);
    }
    return found;
  }
  bool IsSchemeConversionNeeded(const pcommon::RsrcId* id) override {
    // A null id needs no conversion; that test comes first because the type is read through the
    // pointer.
    return id != nullptr && (id->RsrcType == "VM" || id->RsrcType == "DVS");
  }

  std::vector<std::vector<pcommon::RsrcId>> calls;

 private:
  const RidToRidMap known_;
};

ResourceID Level(std::string key, std::string type, std::string scheme, std::string id) {
  return {std::move(key), pcommon::RsrcType(std::move(type)), std::move(scheme), std::move(id)};
}

// Two snapshots: a machine known by its bridge id, and one unknown beside a level that needs no
// conversion.
ExecuteResult TwoSnapshots() {
  ExecuteResult r;
  r.Query = "q-1";
  r.Timestamp.unix_seconds = 1709280000;
  r.Timestamp.offset_seconds = 7200;
  r.Messages.push_back({"m", "text", {}, {}, {}});
  r.Snapshots.resize(2);
  r.Snapshots[0].Resource = {Level("vm", "VM", "guid", "u-1")};
  r.Snapshots[0].Values = {{101, 0.5, "cpu"}};
  r.Snapshots[1].Resource = {Level("nic", "NIC", "", "vmnic0"), Level("vm", "VM", "guid", "u-2")};
  r.Snapshots[1].Values = {{102, 7, ""}, {103, 8, ""}};
  return r;
}

void ExpectUntouched(const ExecuteResult& r) {
  // Addresses are left out of the comparison, since the rewrite may change them. The size
  // assertions come before the loops index into both results.
  const ExecuteResult before = TwoSnapshots();
  EXPECT_EQ(r.Query, before.Query);
  EXPECT_EQ(r.Timestamp, before.Timestamp);
  ASSERT_EQ(r.Messages.size(), 1u);
  EXPECT_EQ(r.Messages[0].ID, "m");
  ASSERT_EQ(r.Snapshots.size(), 2u);
  for (size_t i = 0; i < r.Snapshots.size(); ++i) {
    ASSERT_EQ(r.Snapshots[i].Values.size(), before.Snapshots[i].Values.size());
    for (size_t j = 0; j < r.Snapshots[i].Values.size(); ++j) {
      EXPECT_EQ(r.Snapshots[i].Values[j].Chandle, before.Snapshots[i].Values[j].Chandle);
      EXPECT_EQ(r.Snapshots[i].Values[j].Value, before.Snapshots[i].Values[j].Value);
    }
  }
}

TEST(ModifyExecuteResult, ConvertsKnownBridgeIdsAndAddsTheProviderLevel) {
  plogger::LogCapture log(Loggers());
  FakeConverter converter({{{"VM", "u-1", "guid"}, {"VM", "vm-7", "moid"}}});
  ExecuteResult r = TwoSnapshots();

  // Only "u-1" is in the converter's map: it becomes "vm-7" with scheme "moid", while "u-2" stays
  // as it came. Both addresses end with the provider's level.
  r.ModifyExecuteResult(kHost, converter, true);

  const ResourceID self = Level("@self", "HOST", "moid", "host-3");
  EXPECT_EQ(r.Snapshots[0].Resource, (ResourceAddr{Level("vm", "VM", "moid", "vm-7"), self}));
  EXPECT_EQ(r.Snapshots[1].Resource, (ResourceAddr{Level("nic", "NIC", "", "vmnic0"),
                                                   Level("vm", "VM", "guid", "u-2"), self}));
  // One call carries the ids of both snapshots in order; the "NIC" level is not asked about.
  ASSERT_EQ(converter.calls.size(), 1u);
  EXPECT_EQ(converter.calls[0],
            (std::vector<pcommon::RsrcId>{{"VM", "u-1", "guid"}, {"VM", "u-2", "guid"}}));
  ExpectUntouched(r);

  const std::string text = log.Text();
  // One line, for "u-2" alone; the summary message checked further down belongs to the case where
  // no id was found.
  EXPECT_EQ(Count(text, "BridgeID not found"), 1u) << text;
  EXPECT_NE(text.find("DEBUG"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("BridgeID": {"rsrc_type":"VM","id_value":"u-2","scheme":"guid"})"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No resources with BridgeID"), std::string::npos) << text;
}

TEST(ModifyExecuteResult, AConverterThatKnowsNoneLogsOnce) {
  plogger::LogCapture log(Loggers());
  FakeConverter converter({});
  ExecuteResult r = TwoSnapshots();

  // With false as the last argument no provider level is added, so the addresses keep one and two
  // levels. An empty map from the converter gives a single summary line in place of one line per
  // id.
  r.ModifyExecuteResult(kHost, converter, false);

  EXPECT_EQ(r.Snapshots[0].Resource, ResourceAddr{Level("vm", "VM", "guid", "u-1")});
  EXPECT_EQ(r.Snapshots[1].Resource.size(), 2u);
  ExpectUntouched(r);
  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "No resources with BridgeID were found in RM"), 1u) << text;
  EXPECT_EQ(text.find("BridgeID not found"), std::string::npos) << text;
}

TEST(ModifyExecuteResult, WithoutBridgeIdsOnlyTheProviderLevelIsAdded) {
  plogger::LogCapture log(Loggers());
  FakeConverter converter({{{"VM", "u-1", "guid"}, {"VM", "vm-7", "moid"}}});
  ExecuteResult r;
  r.Snapshots.resize(2);
  r.Snapshots[0].Resource = {Level("nic", "NIC", "", "vmnic0")};

  // Neither address holds a type the converter handles, so it is not called and nothing is logged.
  // The second snapshot starts with no levels and ends with just the provider's.
  r.ModifyExecuteResult(kHost, converter, true);

  const ResourceID self = Level("@self", "HOST", "moid", "host-3");
  EXPECT_EQ(r.Snapshots[0].Resource, (ResourceAddr{Level("nic", "NIC", "", "vmnic0"), self}));
  EXPECT_EQ(r.Snapshots[1].Resource, ResourceAddr{self});
  EXPECT_TRUE(converter.calls.empty());
  EXPECT_EQ(log.Text(), "");

  ExecuteResult empty;
  empty.ModifyExecuteResult(kHost, converter, true);
  EXPECT_TRUE(empty.Snapshots.empty());
  EXPECT_TRUE(converter.calls.empty());
}

}  // namespace
}  // namespace peldor::statsprovider
