/*
 * Pins the wire and log forms of the catalogue, snapshot and address records. JSON text is decoded
 * into a record and single fields are compared; a counter is also encoded again and compared with
 * its source, so a key lost on the way shows. The remaining tests build records in memory and
 * check their text form, the count of values over several snapshots, and how appended schema
 * levels change whether a counter needs the provider's level.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/parse.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/resource_addr.h"
#include "statsprovider/snapshot.h"

namespace peldor::statsprovider {
namespace {

// Every key of a counter, its schema levels and its editions.
constexpr const char* kCounterFixture = R"({
  "id": "cpu.usage",
  "metric": "cpu.usage.average",
  "rsrc_id_schema": [
    {
      "key": "@self",
      "type_info": {
        "type": "HOST",
        "label": {"id": "l.host", "default_message": "Host", "args": ["a", "b"],
                  "localized": {"OPTIONAL": "Gastgeber"}, "params": {"OPTIONAL": null}},
        "description": {"id": "d.host", "default_message": "The host", "args": [],
                        "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": {"n": 1}}}
      },
      "parent": "",
      "query_options": "EQUAL",
      "label": {"id": "l", "default_message": "Self", "args": [],
                "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}},
      "description": {"id": "d", "default_message": "", "args": ["x"],
                      "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}}
    }
  ],
  "editions": [
    {
      "id": 9007199254740993,
      "status": "CURRENT",
      "type_info": {"type": "RATE",
                    "label": {"id": "", "default_message": "", "args": [],
                              "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}},
                    "description": {"id": "", "default_message": "", "args": [],
                                    "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}}},
      "unit_info": {"unit": "PERCENT",
                    "label": {"id": "u", "default_message": "%", "args": [],
                              "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}},
                    "description": {"id": "", "default_message": "", "args": [],
                                    "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}}},
      "unit_factor_info": {"unit_factor": "ONE",
                    "label": {"id": "", "default_message": "", "args": [],
                              "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}},
                    "description": {"id": "", "default_message": "", "args": [],
                                    "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}}},
      "rollups": [
        {"rollup": "AVG",
         "label": {"id": "", "default_message": "", "args": [],
                   "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}},
         "description": {"id": "", "default_message": "", "args": [],
                         "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}}}
      ],
      "label": {"id": "e", "default_message": "Edition", "args": [],
                "localized": {"OPTIONAL": true}, "params": {"OPTIONAL": [1, "two"]}},
      "description": {"id": "", "default_message": "", "args": [],
                      "localized": {"OPTIONAL": null}, "params": {"OPTIONAL": null}}
    }
  ]
})";

TEST(Records, CounterFixtureRoundTripsWithEveryKey) {
  StatsCounter counter;
  ASSERT_FALSE(base::json::Unmarshal(kCounterFixture, counter));
  EXPECT_EQ(counter.Cid.str(), "cpu.usage");
  ASSERT_EQ(counter.RsrcIDSchema.size(), 1u);
  EXPECT_EQ(counter.RsrcIDSchema[0].TypeInfo.Type.str(), "HOST");
  EXPECT_EQ(counter.RsrcIDSchema[0].QueryOptions, QueryCapabilitiesEqual);
  ASSERT_EQ(counter.Metadata.size(), 1u);
  // The id is 2^53 + 1, which a double cannot hold: a decoder that passed integers through
  // floating point would yield 9007199254740992 here.
  EXPECT_EQ(counter.Metadata[0].Mid, 9007199254740993);
  EXPECT_EQ(counter.Metadata[0].UnitInfo.Unit.str(), "PERCENT");

  auto [text, err] = base::json::Marshal(counter);
  ASSERT_FALSE(err) << err.Text();
  auto [again, perr] = base::json::Parse(text);
  ASSERT_FALSE(perr);
  auto [fixture, ferr] = base::json::Parse(kCounterFixture);
  ASSERT_FALSE(ferr);
  // Both sides are parsed documents, because the fixture is laid out over many lines and the
  // encoder writes compact text; comparing strings would fail on whitespace alone.
  EXPECT_EQ(again, fixture) << text;
}

// The first value has handle 0 and no cid, so only "value" is written. The second has value 0,
// which is still written, since leaving it out would make a measured zero look like no number.
TEST(Records, CounterValueLeavesOutZeroHandleAndEmptyCid) {
  struct Case {
    CounterValue value;
    const char* json;
  };
  const Case cases[] = {
      {{0, 1.5, CID()}, R"({"value":1.5})"},
      {{7, 0, CID("cpu")}, R"({"chandle":7,"value":0,"cid":"cpu"})"},
  };
  for (const Case& c : cases) {
    auto [text, err] = base::json::Marshal(c.value);
    ASSERT_FALSE(err);
    EXPECT_EQ(text, c.json);
  }
}

// The first value comes without a cid and the second without a handle, so decoding has to accept
// either key being absent.
TEST(Records, SnapshotDecodes) {
  Snapshot s;
  ASSERT_FALSE(base::json::Unmarshal(
      R"({"resource_ids":[{"key":"vm","type":"VM","scheme":"moid","id_value":"vm-1"}],)"
      R"("values":[{"chandle":3,"value":2.5},{"value":1,"cid":"mem"}]})",
      s));
  ASSERT_EQ(s.Resource.size(), 1u);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(s.Resource[0], (ResourceID{"vm", "VM", "moid", "vm-1"}));
  ASSERT_EQ(s.Values.size(), 2u);
  EXPECT_EQ(s.Values[0].Chandle, 3);
  EXPECT_EQ(s.Values[1].CID.str(), "mem");
}

TEST(Records, StringForms) {
  const ResourceAddr one = {{"host", "HOST", "moid", "host-1"}};
  EXPECT_EQ(String(one), "[0]: <HOST,host,host-1,moid>\\n");
  const ResourceAddr two = {{"vm", "VM", "moid", "vm-7"}, {"@self", "HOST", "", "h"}};
  // An empty scheme still gets its comma, giving "<HOST,@self,h,>", so a level prints four
  // positions whatever is unset. The doubled backslash in the literal stands for one backslash,
  // followed by the letter n.
  EXPECT_EQ(String(two), "[0]: <VM,vm,vm-7,moid>\\n[1]: <HOST,@self,h,>\\n");
  EXPECT_EQ(String(ResourceAddr{}), "");
}

TEST(Records, SnapshotsNumValues) {
  EXPECT_EQ(SnapshotsNumValues({}), 0);
  // Snapshot 1 stays without values and adds nothing: 2 + 0 + 5 = 7.
  std::vector<Snapshot> snaps(3);
  snaps[0].Values.resize(2);
  snaps[2].Values.resize(5);
  EXPECT_EQ(SnapshotsNumValues(snaps), 7);
}

TEST(Records, RootLevelsAndTheProviderLevelRule) {
  StatsCounter c;
  // A counter with no schema levels counts as describing the provider, and a "NIC" level alone
  // does not change that.
  EXPECT_TRUE(c.IsProviderRsrcIdDefRequired());
  c.AddRootRsrcIdDef("nic", "NIC");
  EXPECT_TRUE(c.IsProviderRsrcIdDefRequired());
  c.AddRootRsrcIdDef("@self", "HOST");
  ASSERT_EQ(c.RsrcIDSchema.size(), 2u);
  EXPECT_EQ(c.RsrcIDSchema[0].Key, "nic");
  // Levels are appended, so the new one sits at index 1, behind "nic".
  const ResourceIDDef& self = c.RsrcIDSchema[1];
  EXPECT_EQ(self.Key, "@self");
  EXPECT_EQ(self.TypeInfo.Type.str(), "HOST");
  EXPECT_EQ(self.Parent, "");
  EXPECT_EQ(self.QueryOptions.str(), "EQUAL");
  // A "VM" level turns the answer to false, even with the provider's own level already in the
  // schema.
  c.AddRootRsrcIdDef("vm", "VM");
  EXPECT_FALSE(c.IsProviderRsrcIdDefRequired());
}

}  // namespace
}  // namespace peldor::statsprovider
