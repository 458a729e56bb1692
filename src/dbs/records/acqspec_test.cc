/*
 * Tests the acquisition-spec and counter-set records without a database. The JSON tests pin the
 * exact stored texts, their round trip and the panic on undecodable input, whose log text is read
 * through LogCapture. The remaining tests run the prefix check, the resource selection and the
 * list comparison, and check that a copy is independent. Entry builds the resource entries these
 * tests share.
 */
#include "dbs/records/acqspec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "dbs/records/counter_set.h"
#include "dbs/records/log_capture_test_util.h"

namespace peldor::dbs {
namespace {

// The predicate comes before the scheme, the reverse of their order in the record, so a test can
// set a predicate alone.
ResourceIdSpec Entry(const char* type, const char* id, const char* qp = "",
                     const char* scheme = "") {
  return ResourceIdSpec{pcommon::RsrcId{type, id, scheme}, qp};
}

TEST(AcqSpecJson, StoredCountersAndResourcesAreCompactAndOrdered) {
  CounterSpec counters{.Cidmid = {.CID = "c1", .MID = 7, .IsMidSet = true}};
  EXPECT_EQ(acqSpecCountersJSON(counters),
            R"({"cidmid":{"cid":"c1","mid":7,"IsMidSet":true},"counter_set":0})");
  EXPECT_EQ(acqSpecCountersJSON(CounterSpec{.CounterSet = 42}),
            R"({"cidmid":{"cid":"","mid":0,"IsMidSet":false},"counter_set":42})");

  // One entry has a scheme and one does not: the second text leaves the scheme key out but keeps
  // the empty predicate.
  ResourceSpec resources{{Entry("HOST", "host-1", "EQUAL", "moid"), Entry("VM", "vm-1")}};
  EXPECT_EQ(acqSpecResourcesJSON(resources),
            R"([{"rsrc_id":{"rsrc_type":"HOST","id_value":"host-1","scheme":"moid"},)"
            R"("query_predicate":"EQUAL"},)"
            R"({"rsrc_id":{"rsrc_type":"VM","id_value":"vm-1"},"query_predicate":""}])");
  EXPECT_EQ(acqSpecResourcesJSON(std::nullopt), "null");
  EXPECT_EQ(acqSpecResourcesJSON(ResourceSpec(std::in_place)), "[]");
}

TEST(AcqSpecJson, StoredTextsReadBackToEqualRecords) {
  CounterSpec counters{.Cidmid = {.CID = "cpu.usage", .MID = -3, .IsMidSet = true},
                       .CounterSet = 9};
  EXPECT_EQ(acqSpecCountersFromJSON(acqSpecCountersJSON(counters)), counters);
  // Covers absent, empty and filled lists; the ids hold markup characters and quotes to check that
  // any escaping is undone on reading.
  for (const ResourceSpec& resources :
       {ResourceSpec(), ResourceSpec(std::in_place),
        ResourceSpec{{Entry("HOST", "h<&>", "ALL", "moid"), Entry("VM", "vm-\"1\"")}}}) {
    EXPECT_EQ(acqSpecResourcesFromJSON(acqSpecResourcesJSON(resources)), resources);
  }
}

TEST(CounterSetJson, StoredCountersAreACompactList) {
  std::optional<std::vector<AcqSpecCidMid>> counters{{{"c1", 7, true}, {"c2", 0, false}}};
  const std::string text = counterSetCountersJSON(counters);
  EXPECT_EQ(text,
            R"([{"cid":"c1","mid":7,"IsMidSet":true},{"cid":"c2","mid":0,"IsMidSet":false}])");
  EXPECT_EQ(counterSetCountersFromJSON(text), counters);
  EXPECT_EQ(counterSetCountersJSON(std::nullopt), "null");
  EXPECT_EQ(counterSetCountersJSON(std::vector<AcqSpecCidMid>{}), "[]");
}

TEST(AcqSpecJson, UndecodableStoredTextPanicsWithTheColumnNamed) {
  // Must exist before the failing calls, as their log records are searched below.
  LogCapture log;
  // Three ways to fail: text cut off after a key, an object where a list is expected, and a number
  // where a counter record is expected.
  EXPECT_THROW(acqSpecCountersFromJSON("{\"cidmid\":"), base::Panic);
  EXPECT_THROW(acqSpecResourcesFromJSON("{}"), base::Panic);
  EXPECT_THROW(counterSetCountersFromJSON("[1]"), base::Panic);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Json Unmarshal error: acqSpec.Counters"), std::string::npos) << text;
  EXPECT_NE(text.find("Json Unmarshal error: acqSpec.Resources"), std::string::npos) << text;
  EXPECT_NE(text.find("Json Unmarshal error: cntrset.Counters"), std::string::npos) << text;
}

// The match is exact and anchored at the start: a missing semicolon, a capital T or the prefix
// further along gives false, while the bare prefix gives true.
TEST(AcqSpec, InternalUserIds) {
  struct Case {
    const char* user;
    bool internal;
  } cases[] = {
      {"tuvora-qel-internal;x", true},   {"tuvora-qel-internal;", true},
      {"tuvora-qel-internal", false},    {"Tuvora-qel-internal;x", false},
      {"x;tuvora-qel-internal;", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInternalUserID(c.user), c.internal) << c.user;
}

// Each case gives a list and the id GetFCR must pick. A VM loses to a later HOST, but of two
// providers the earlier one, OBS, is returned at once. The empty-id case needs the id checks to
// turn down a HOST or VM that has no id value.
TEST(AcqSpec, FirstClassResource) {
  struct Case {
    const char* name;
    std::vector<ResourceIdSpec> resources;
    std::optional<pcommon::RsrcId> fcr;
  } cases[] = {
      {"provider wins over an earlier vm",
       {Entry("VM", "vm-1"), Entry("HOST", "host-1")},
       pcommon::RsrcId{"HOST", "host-1", ""}},
      {"first non-provider",
       {Entry("VM", "vm-1"), Entry("DVS", "dvs-1")},
       pcommon::RsrcId{"VM", "vm-1", ""}},
      {"ALL is skipped", {Entry("HOST", "host-1", "ALL")}, std::nullopt},
      {"ALL host, then vm",
       {Entry("HOST", "host-1", "ALL"), Entry("VM", "vm-2", "EQUAL")},
       pcommon::RsrcId{"VM", "vm-2", ""}},
      {"empty id value never", {Entry("HOST", ""), Entry("VM", "")}, std::nullopt},
      {"not first-class", {Entry("GW_SPAN", "s-1"), Entry("DATASTORE", "ds-1")}, std::nullopt},
      {"first provider of several",
       {Entry("OBS", "o-1", "", "moid"), Entry("HOST", "host-1")},
       pcommon::RsrcId{"OBS", "o-1", "moid"}},
  };
  for (const Case& c : cases) {
    AcqSpec spec;
    spec.Resources = c.resources;
    EXPECT_EQ(spec.GetFCR(), c.fcr) << c.name;
  }
  EXPECT_EQ(AcqSpec{}.GetFCR(), std::nullopt);
}

// The two methods filter one list differently: the ALL host is missing from the addresses but kept
// among the first-class entries, and GW_SPAN the other way round. DVS with an empty id is in both,
// because GetFcrSpec goes by the type and not the id value.
TEST(AcqSpec, ResourceAddressesAndFirstClassEntries) {
  AcqSpec spec;
  spec.Resources = {{Entry("HOST", "host-1", "ALL"), Entry("VM", "vm-1", "EQUAL"),
                     Entry("GW_SPAN", "s-1"), Entry("DVS", "", "")}};
  EXPECT_EQ(
      spec.ExtractRsrcAddr(),
      (std::vector<pcommon::RsrcId>{{"VM", "vm-1", ""}, {"GW_SPAN", "s-1", ""}, {"DVS", "", ""}}));
  EXPECT_EQ(spec.GetFcrSpec(),
            (ResourceSpec{{Entry("HOST", "host-1", "ALL"), Entry("VM", "vm-1", "EQUAL"),
                           Entry("DVS", "", "")}}));
  EXPECT_TRUE(AcqSpec{}.ExtractRsrcAddr().empty());
  EXPECT_TRUE(Empty(AcqSpec{}.GetFcrSpec()));
}

// The first two cases have equal lengths, so the search decides: both a's are found in [a,b], but
// b is not found in [a,a].
TEST(ResourceSpecOps, EmptyAndOneSidedEquals) {
  const ResourceIdSpec a = Entry("HOST", "host-1", "EQUAL");
  const ResourceIdSpec b = Entry("VM", "vm-1");
  const ResourceIdSpec aOtherPredicate = Entry("HOST", "host-1", "ALL");
  const ResourceIdSpec aOtherScheme = Entry("HOST", "host-1", "EQUAL", "moid");
  struct Case {
    const char* name;
    ResourceSpec self;
    ResourceSpec other;
    bool equal;
  } cases[] = {
      {"[a,a] with [a,b]", {{a, a}}, {{a, b}}, true},
      {"[a,b] with [a,a]", {{a, b}}, {{a, a}}, false},
      {"order does not matter", {{a, b}}, {{b, a}}, true},
      {"lengths differ", {{a}}, {{a, a}}, false},
      {"predicate counts", {{a}}, {{aOtherPredicate}}, false},
      {"scheme counts", {{a}}, {{aOtherScheme}}, false},
      {"absent and empty", std::nullopt, ResourceSpec(std::in_place), true},
  };
  // The address of an optional is never null, even when the list is absent; the null pointer is
  // tested below, where even an absent list is unequal to it.
  for (const Case& c : cases) EXPECT_EQ(Equals(c.self, &c.other), c.equal) << c.name;
  EXPECT_FALSE(Equals(ResourceSpec(), nullptr));
  EXPECT_FALSE(Equals(ResourceSpec{{a}}, nullptr));

  EXPECT_TRUE(Empty(std::nullopt));
  EXPECT_TRUE(Empty(ResourceSpec(std::in_place)));
  EXPECT_FALSE(Empty(ResourceSpec{{a}}));
}

TEST(AcqSpec, DeepCopyIsIndependent) {
  AcqSpec spec{.Id = 4,
               .Counters = {.CounterSet = 2},
               .Resources = {{Entry("HOST", "host-1")}},
               .IntervalSecs = 20,
               .UserID = "u",
               .Expiration = 99,
               .EndpointSpecIDs = {{101, 102}},
               .Memo = "m",
               .CreatedAt = 1,
               .ModifiedAt = 2,
               .Internal = false};
  AcqSpec copy = spec.DeepCopy();
  EXPECT_EQ(copy, spec);
  // Growing both containers in the copy would show in the original if they shared storage; it must
  // keep 1 resource and 2 endpoint ids.
  copy.Resources->push_back(Entry("VM", "vm-1"));
  copy.EndpointSpecIDs->insert(103);
  EXPECT_EQ(spec.Resources->size(), 1u);
  EXPECT_EQ(spec.EndpointSpecIDs->size(), 2u);

  // An absent set must stay absent in the copy, not become an empty one.
  AcqSpec noEndpoints;
  EXPECT_FALSE(noEndpoints.DeepCopy().EndpointSpecIDs.has_value());
}

}  // namespace
}  // namespace peldor::dbs
