/*
 * Runs tables of good and bad input through the identifier, address and counter validators, then
 * checks what a refusal logs. Rid, Def, Counter and Schema fill in acceptable values for whatever
 * a case does not set, so that a result can be traced to one rule. The two log tests capture the
 * output around a single call, one for a counter refused by size and one for a counter refused by
 * its key.
 */
#include "statsprovider/validators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plogger/log_capture.h"
#include "statsprovider/logger.h"

namespace peldor::statsprovider {
namespace {

TEST(IsBadIdentifier, Cases) {
  struct Case {
    std::string text;
    bool bad;
  };
  // The rows from the no-break space to the next line character are white space only after UTF-8
  // decoding, so a test of single bytes would miss them. The last two rows show that undecodable
  // bytes are stepped over and not refused.
  const Case cases[] = {
      {"", true},
      {"a b", true},
      {"a\tb", true},
      {"a\nb", true},
      {"a\u00a0b", true},  // no-break space
      {"a\u2003b", true},  // em space
      {"a\u3000b", true},  // ideographic space
      {"a\u0085b", true},  // next line
      {"a@b", true},
      {"a:b", true},
      {"a`b", true},
      {"a\\b", true},
      {"a\"b", true},
      {"a'b", true},
      {"a/b", true},
      {"cpu.usage-avg_(x)[0]", false},
      {"Zäh\u200bler", false},  // zero-width space is not white space
      {"a\xff", false},         // not UTF-8: no white space
      {"\xc2", false},          // a truncated sequence
  };
  for (const Case& c : cases) EXPECT_EQ(IsBadIdentifier(c.text), c.bad) << c.text;
  // Puts each refused character between two good letters, so nothing else can cause the refusal.
  // The list repeats kBadChars; a character added there is not covered until it is added here.
  for (char ch : std::string("!@#$%^&*|<>{}=+?,:;~\"'/\\`")) {
    EXPECT_TRUE(IsBadIdentifier(std::string("x") + ch + "y")) << ch;
  }
}

ResourceID Rid(std::string key, std::string type, std::string id = "host-1",
               std::string scheme = "moid") {
  return ResourceID{std::move(key), pcommon::RsrcType(std::move(type)), std::move(scheme),
                    std::move(id)};
}

TEST(IsBadRsrcAddr, Cases) {
  struct Case {
    const char* name;
    ResourceAddr addr;
    bool bad;
  };
  // The duplicate rule looks at the key alone: two levels keyed vm are refused although their ids
  // vm-1 and vm-2 differ.
  const std::vector<Case> cases = {
      {"empty", {}, true},
      {"two self keys", {Rid("@self", "HOST"), Rid("@self", "HOST")}, true},
      {"self beside a key", {Rid("vm", "VM"), Rid("@self", "HOST")}, false},
      {"two ids with one key", {Rid("vm", "VM", "vm-1"), Rid("vm", "VM", "vm-2")}, true},
      {"type with a space", {Rid("vm", "V M")}, true},
      {"empty type", {Rid("vm", "")}, true},
      {"bad key", {Rid("v:m", "VM")}, true},
      {"bad id value and scheme are not examined", {Rid("vm", "VM", "a b", "c:d")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBadRsrcAddr(&c.addr), c.bad) << c.name;
  EXPECT_TRUE(IsBadRsrcAddr(nullptr));
}

TEST(IsBadRsrcAddrTypeIn, Cases) {
  // An empty type list is good here, whereas IsBadRsrcAddr refuses an empty address before it
  // looks at types.
  EXPECT_FALSE(IsBadRsrcAddrTypeIn({}));
  EXPECT_FALSE(IsBadRsrcAddrTypeIn({"VM", "HOST"}));
  EXPECT_TRUE(IsBadRsrcAddrTypeIn({"VM", "HO ST"}));
  EXPECT_TRUE(IsBadRsrcAddrTypeIn({""}));
}

// An empty parent skips the parent rule, so entries built without one do not depend on the rest of
// the schema.
ResourceIDDef Def(std::string key, std::string type, std::string parent = "") {
  ResourceIDDef d;
  d.Key = std::move(key);
  d.TypeInfo.Type = pcommon::RsrcType(std::move(type));
  d.Parent = std::move(parent);
  d.QueryOptions = QueryCapabilitiesEqual;
  return d;
}

StatsCounter Counter(std::vector<ResourceIDDef> schema, int editions = 1) {
  StatsCounter c;
  c.Cid = "cpu.usage";
  c.Metric = "cpu.usage.avg";
  c.RsrcIDSchema = std::move(schema);
  // The validator looks at the number of editions, not their content; zero editions leaves
  // Metadata empty, which is itself a reason for refusal.
  for (int i = 0; i < editions; ++i) {
    CounterMetadata m;
    m.Mid = i + 1;
    m.Status = "CURRENT";
    c.Metadata.push_back(m);
  }
  return c;
}

// The keys k0, k1 and so on are distinct, so a large schema cannot fail the duplicate rule in
// place of the size rule.
std::vector<ResourceIDDef> Schema(int n) {
  std::vector<ResourceIDDef> schema;
  for (int i = 0; i < n; ++i) schema.push_back(Def("k" + std::to_string(i), "VM"));
  return schema;
}

TEST(IsBadStatsCounter, Cases) {
  struct Case {
    const char* name;
    StatsCounter counter;
    bool bad;
  };
  StatsCounter badCid = Counter({Def("vm", "VM")});
  badCid.Cid = "cpu usage";
  StatsCounter badMetric = Counter({Def("vm", "VM")});
  badMetric.Metric = "";
  // Both limits are inclusive: 50 entries with 100 editions pass, while 101 editions fail even
  // with one entry.
  const std::vector<Case> cases = {
      {"valid", Counter({Def("@self", "HOST"), Def("vm", "VM", "@self")}), false},
      {"empty schema", Counter({}), true},
      {"no editions", Counter({Def("vm", "VM")}, 0), true},
      {"50 entries and 100 editions", Counter(Schema(50), 100), false},
      {"101 editions", Counter(Schema(1), 101), true},
      {"bad cid", badCid, true},
      {"bad metric", badMetric, true},
      {"two self keys", Counter({Def("@self", "HOST"), Def("@self", "HOST")}), true},
      {"parent that is no key", Counter({Def("vm", "VM", "host")}), true},
      {"parent named later", Counter({Def("vm", "VM", "host"), Def("host", "HOST")}), false},
      {"parent is itself", Counter({Def("vm", "VM", "vm")}), false},
      {"key a:b", Counter({Def("a:b", "VM")}), true},
      {"key with a no-break space", Counter({Def("a\u00a0b", "VM")}), true},
      {"bad type", Counter({Def("vm", "V M")}), true},
      {"same key twice", Counter({Def("vm", "VM"), Def("vm", "HOST")}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBadStatsCounter(&c.counter), c.bad) << c.name;
  EXPECT_TRUE(IsBadStatsCounter(nullptr));
}

TEST(IsBadStatsCounter, TooManySchemaEntriesIsRefusedWithTheWarning) {
  // The capture has to exist before the validator runs, or the warning would not be in its text.
  plogger::LogCapture logs(Loggers());
  // 51 entries are one over the limit and 3 editions are far below theirs, so the schema alone
  // causes the refusal. The differing counts also show that the two logged numbers are not
  // swapped.
  StatsCounter c = Counter(Schema(51), 3);
  EXPECT_TRUE(IsBadStatsCounter(&c));
  const std::string text = logs.Text();
  EXPECT_NE(text.find("WARN"), std::string::npos) << text;
  EXPECT_NE(text.find("Counter rejected due to DOS concern"), std::string::npos) << text;
  EXPECT_NE(text.find(R"x("len(statsCounter.Metadata)": 3, "len(statsCounter.RsrcIDSchema)": 51)x"),
            std::string::npos)
      << text;
}

TEST(IsBadStatsCounter, OnlyTheSizeRuleLogs) {
  plogger::LogCapture logs(Loggers());
  StatsCounter c = Counter({Def("a:b", "VM")});
  EXPECT_TRUE(IsBadStatsCounter(&c));
  // The colon in the key is refused by the identifier rule, which returns without writing a
  // record.
  EXPECT_EQ(logs.Text(), "");
}

}  // namespace
}  // namespace peldor::statsprovider
