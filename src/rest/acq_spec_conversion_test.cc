/*
 * Checks the spec conversions in both directions and then as a round trip. REST input is written
 * as JSON and decoded by the real model code, so the tests also cover how missing, null and empty
 * members reach the conversion. Results in the other direction are compared as produced JSON text,
 * which shows which members are left out as well as their values.
 */
#include "rest/acq_spec_conversion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "rest/models/model.h"

namespace peldor::rest {
namespace {

// A function that returns a value cannot use the ASSERT macros, so a body that does not decode is
// recorded as a failure and the test goes on with the spec as it stands.
models::AcqSpec Parse(std::string_view body) {
  models::AcqSpec spec;
  base::Error err = models::UnmarshalBinary(body, spec);
  EXPECT_FALSE(err) << err.Text();
  return spec;
}

dbs::AcqSpec Stored(std::string_view body) {
  models::AcqSpec spec = Parse(body);
  auto [stored, err] = Models2dbsAcqSpec(&spec);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_TRUE(stored.has_value());
  // The fallback keeps a failed conversion from dereferencing an empty optional; the expectations
  // above have already marked the test as failed.
  return stored.value_or(dbs::AcqSpec{});
}

TEST(Models2dbsAcqSpecTest, ConvertsFieldByField) {
  // The key, the status and the null element are there to be dropped: three list elements go in
  // and two resources come out. The first resource names no predicate and must come out as
  // "EQUAL".
  dbs::AcqSpec got =
      Stored(R"({"counters":{"cid_mid":{"cid":"cpu.usage","mid":"7"}},"expiration":1900000000,)"
             R"("interval":30,"memo_":"m","status":"DISABLED","resources":[)"
             R"({"type":"HOST","id_value":"host-1","scheme":"moid","key":"k"},null,)"
             R"({"type":"VM","id_value":"","predicate":"ALL"}]})");
  dbs::AcqSpec want;
  want.Counters.Cidmid = dbs::AcqSpecCidMid{"cpu.usage", 7, true};
  want.Resources = std::vector<dbs::ResourceIdSpec>{
      {pcommon::RsrcId{"HOST", "host-1", "moid"}, "EQUAL"},
      {pcommon::RsrcId{"VM", "", ""}, "ALL"},
  };
  want.IntervalSecs = 30;
  want.Expiration = 1900000000;
  want.Memo = "m";
  EXPECT_EQ(got, want);
}

TEST(Models2dbsAcqSpecTest, CountersAndIds) {
  // With the mid missing, the number is 0 and IsMidSet is false; the next case gives the mid as
  // "0" and must differ in the flag alone.
  EXPECT_EQ(Stored(R"({"counters":{"cid_mid":{"cid":"c"}},"resources":[]})").Counters,
            (dbs::CounterSpec{dbs::AcqSpecCidMid{"c", 0, false}, 0}));
  EXPECT_EQ(Stored(R"({"counters":{"cid_mid":{"cid":"c","mid":"0"}}})").Counters.Cidmid,
            (dbs::AcqSpecCidMid{"c", 0, true}));
  EXPECT_EQ(Stored(R"({"counters":{"set_id":"12"},"resources":[]})").Counters,
            (dbs::CounterSpec{dbs::AcqSpecCidMid{}, 12}));
  EXPECT_EQ(Stored(R"({"counters":{},"resources":[]})").Counters, dbs::CounterSpec{});
  EXPECT_EQ(Stored(R"({"resources":[]})").Counters, dbs::CounterSpec{});
  EXPECT_EQ(Stored(R"({"id":"42","counters":{}})").Id, 42);

  // Absent and empty resources must stay distinct, as validation refuses the first and accepts the
  // second.
  const dbs::AcqSpec noResources = Stored(R"({"counters":{}})");
  EXPECT_FALSE(noResources.Resources.has_value());
  const dbs::AcqSpec emptyResources = Stored(R"({"counters":{},"resources":[]})");
  ASSERT_TRUE(emptyResources.Resources.has_value());
  EXPECT_TRUE(emptyResources.Resources->empty());
}

TEST(Models2dbsAcqSpecTest, NumbersThatAreNotDecimal64BitIntegersAreErrors) {
  struct Case {
    std::string body;
    std::string want;
  };
  // One bad number for each of mid, set_id and id. Base 10 takes no "0x" prefix, and
  // 9223372036854775808 is 2^63, one more than the largest signed 64-bit value, so it fails by
  // range and not by syntax.
  const Case cases[] = {
      {R"({"counters":{"cid_mid":{"cid":"c","mid":"x"}}})",
       R"(strconv.ParseInt: parsing "x": invalid syntax)"},
      {R"({"counters":{"set_id":"0x10"}})", R"(strconv.ParseInt: parsing "0x10": invalid syntax)"},
      {R"({"id":"9223372036854775808","counters":{}})",
       R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
  };
  for (const Case& c : cases) {
    models::AcqSpec spec = Parse(c.body);
    auto [stored, err] = Models2dbsAcqSpec(&spec);
    EXPECT_EQ(err.Text(), c.want) << c.body;
    EXPECT_FALSE(stored.has_value()) << c.body;
  }
  // An absent spec gives neither a value nor an error, so a caller cannot take the lack of an
  // error as proof that there is a spec.
  auto [none, err] = Models2dbsAcqSpec(nullptr);
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(err);
}

TEST(Dbs2ModelsAcqSpecTest, ShowsEveryStoredSpecEnabledWithACidMid) {
  dbs::AcqSpec stored;
  stored.Id = 9;
  stored.Counters.CounterSet = 12;
  stored.Resources = std::vector<dbs::ResourceIdSpec>{
      {pcommon::RsrcId{"HOST", "", "moid"}, "EQUAL"},
  };
  stored.IntervalSecs = 20;
  stored.Expiration = 1;  // long past
  stored.Memo = "a<b";
  // The user and the creation time have no member in the REST spec, so the expected text below
  // must not contain them.
  stored.UserID = "someone";
  stored.CreatedAt = 5;
  auto [json, err] = models::ProduceJSON(Dbs2ModelsAcqSpec(stored));
  ASSERT_FALSE(err);
  // The mid is missing because IsMidSet is false, while the empty cid is written because its tag
  // has no omitempty. The "<" of the memo stays unescaped, and the text ends with a newline.
  EXPECT_EQ(json,
            R"({"counters":{"cid_mid":{"cid":""}},"expiration":1,"id":"9","interval":20,)"
            R"("memo_":"a<b","resources":[{"id_value":"","predicate":"EQUAL","scheme":"moid",)"
            R"("type":"HOST"}],"status":"ENABLED"})"
            "\n");

  dbs::AcqSpec withMid;
  withMid.Counters.Cidmid = dbs::AcqSpecCidMid{"cpu", 7, true};
  auto [second, secondErr] = models::ProduceJSON(Dbs2ModelsAcqSpecs({dbs::AcqSpec{}, withMid}));
  ASSERT_FALSE(secondErr);
  // A default spec shows the omission rules: id, expiration, interval and memo vanish when 0 or
  // empty, but absent resources are written as null.
  EXPECT_EQ(second, R"([{"counters":{"cid_mid":{"cid":""}},"resources":null,"status":"ENABLED"},)"
                    R"({"counters":{"cid_mid":{"cid":"cpu","mid":"7"}},"resources":null,)"
                    R"("status":"ENABLED"}])"
                    "\n");
  EXPECT_TRUE(Dbs2ModelsAcqSpecs({}).empty());
}

TEST(AcqSpecConversionTest, StoredSpecsComeBackUnchanged) {
  // Holds only values that survive both directions: a cid with its mid, explicit predicates, and
  // no counter set, user or times, which the REST form would lose.
  dbs::AcqSpec stored;
  stored.Id = 3;
  stored.Counters.Cidmid = dbs::AcqSpecCidMid{"net.rx", 11, true};
  stored.Resources = std::vector<dbs::ResourceIdSpec>{
      {pcommon::RsrcId{"HOST", "host-7", "moid"}, "EQUAL"},
      {pcommon::RsrcId{"VM", "", ""}, "ALL"},
  };
  stored.IntervalSecs = 15;
  stored.Expiration = 1900000000;
  stored.Memo = "memo";
  models::AcqSpec rest = Dbs2ModelsAcqSpec(stored);
  auto [back, err] = Models2dbsAcqSpec(&rest);
  ASSERT_FALSE(err);
  EXPECT_EQ(back, stored);
}

}  // namespace
}  // namespace peldor::rest
