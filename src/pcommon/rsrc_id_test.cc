/*
 * Checks type classification, id comparison, duplicate detection, JSON text and predicate support,
 * mostly through tables of inputs and expected results. Several loops attach the row's input to a
 * failure, so a broken row can be told from its neighbours. Types are given as plain strings,
 * which lets the tables include lower-case and empty ones.
 */
#include "pcommon/rsrc_id.h"

#include <gtest/gtest.h>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "pcommon/query_predicate.h"

namespace peldor::pcommon {
namespace {

TEST(RsrcTypeTest, SupportsQP) {
  struct Case {
    const char* type;
    const char* qp;
    bool want;
  };
  // Support for ALL does not follow from the first-class groups: VM and DVS are both non-provider
  // types, yet only VM takes it, and GW_SPAN takes it while belonging to neither group.
  const Case cases[] = {
      {"VM", "ALL", true},       {"HOST", "ALL", false},   {"GW_SPAN", "ALL", true},
      {"DVS", "ALL", false},     {"PELDOR", "ALL", false}, {"NAXT", "ALL", false},
      {"OBS", "ALL", false},     {"DURV", "ALL", false},   {"HOST", "", true},
      {"HOST", "EQUAL", true},   {"VM", "any", false},     {"VM", "equal", false},
      {"GW_SPAN", "all", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RsrcType(c.type).SupportsQP(c.qp), c.want) << c.type << " " << c.qp;
  }
}

TEST(RsrcTypeTest, Sets) {
  struct Case {
    const char* type;
    bool provider;
    bool non_provider;
  };
  // The last three rows belong to neither group; lower-case host shows that the match is
  // case-sensitive.
  const Case cases[] = {
      {"HOST", true, false}, {"PELDOR", true, false},   {"NAXT", true, false},
      {"OBS", true, false},  {"DURV", true, false},     {"VM", false, true},
      {"DVS", false, true},  {"GW_SPAN", false, false}, {"host", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    RsrcType t(c.type);
    EXPECT_EQ(t.IsProviderFCRType(), c.provider) << c.type;
    EXPECT_EQ(t.IsNonProviderFCRType(), c.non_provider) << c.type;
    EXPECT_EQ(t.IsFCRType(), c.provider || c.non_provider) << c.type;
  }
}

TEST(RsrcIdTest, Classification) {
  struct Case {
    RsrcId id;
    bool empty, provider, non_provider_fcr, fcr, fcr_type;
    const char* text;
  };
  // The first row has a provider type but no id value, so only the type-level check holds; the
  // last has just a scheme, which is enough to make it not empty.
  const Case cases[] = {
      {{"HOST", "", "moid"}, false, false, false, false, true, "<HOST,,moid>"},
      {{"HOST", "host-1", "moid"}, false, true, false, true, true, "<HOST,host-1,moid>"},
      {{"VM", "vm-1", ""}, false, false, true, true, true, "<VM,vm-1,>"},
      {{"GW_SPAN", "s", ""}, false, false, false, false, false, "<GW_SPAN,s,>"},
      {{}, true, false, false, false, false, "<,,>"},
      {{"", "", "moid"}, false, false, false, false, false, "<,,moid>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.id.IsEmpty(), c.empty);
    EXPECT_EQ(c.id.IsProvider(), c.provider);
    EXPECT_EQ(c.id.IsNonProviderFCR(), c.non_provider_fcr);
    EXPECT_EQ(c.id.IsFCR(), c.fcr);
    EXPECT_EQ(c.id.IsFCRType(), c.fcr_type);
    EXPECT_EQ(c.id.String(), c.text);
  }
}

TEST(RsrcIdTest, EqualityAndDuplicates) {
  std::optional<RsrcId> none;
  RsrcId a = GetRsrcId("HOST", "host-1", "moid");
  EXPECT_TRUE(AreRsrcIdsEqual(none, none));
  EXPECT_FALSE(AreRsrcIdsEqual(a, none));
  EXPECT_FALSE(AreRsrcIdsEqual(none, a));
  EXPECT_TRUE(AreRsrcIdsEqual(a, RsrcId{"HOST", "host-1", "moid"}));
  EXPECT_FALSE(AreRsrcIdsEqual(a, RsrcId{"HOST", "Host-1", "moid"}));
  EXPECT_FALSE(AreRsrcIdsEqual(a, RsrcId{"HOST", "host-1", ""}));

  // The same id value and scheme under another type is no duplicate, and neither is a single
  // absent entry.
  EXPECT_FALSE(IsDupRsrcId({a, RsrcId{"VM", "host-1", "moid"}, none}));
  EXPECT_TRUE(IsDupRsrcId({a, RsrcId{"VM", "x", ""}, RsrcId{"HOST", "host-1", "moid"}}));
  EXPECT_TRUE(IsDupRsrcId({none, a, none}));

  // Three initialisers give two elements, because the repeated a hashes and compares equal.
  RsrcIdSet set{a, a, RsrcId{"VM", "x", ""}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(RsrcIdTest, Json) {
  struct Case {
    RsrcId id;
    const char* json;
  };
  const Case cases[] = {
      {{"HOST", "host-1", ""}, R"({"rsrc_type":"HOST","id_value":"host-1"})"},
      {{"VM", "vm-1", "moid"}, R"({"rsrc_type":"VM","id_value":"vm-1","scheme":"moid"})"},
      {{}, R"({"rsrc_type":"","id_value":""})"},
  };
  for (const Case& c : cases) {
    auto [text, err] = base::json::Marshal(c.id);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(text, c.json);
    // Starts with all fields empty, so a scheme left out of the text comes back as empty and the
    // round trip still matches.
    RsrcId back;
    ASSERT_FALSE(base::json::Unmarshal(text, back));
    EXPECT_EQ(back, c.id);
  }
  auto [text, err] = base::json::Marshal(ResourceID{"k", "VM", "", "vm-1"});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text, R"({"key":"k","type":"VM","scheme":"","id_value":"vm-1"})");
}

TEST(QueryPredicateTest, Supported) {
  for (const char* qp : {"", "EQUAL", "ALL"}) EXPECT_TRUE(IsSupportedQueryPredicate(qp)) << qp;
  // The first two differ from accepted values only in case.
  for (const char* qp : {"all", "Equal", "ANY"}) EXPECT_FALSE(IsSupportedQueryPredicate(qp)) << qp;
}

}  // namespace
}  // namespace peldor::pcommon
