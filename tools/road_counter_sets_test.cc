/*
 * Checks that the host and virtual-machine ids are picked by the counters in a set, not by its
 * place in the list. SetJson writes a built-in default set as list JSON under an id the test
 * chooses, and Choose joins such texts, parses them and passes the value to ChooseRoadCounterSets.
 * No store is opened.
 */
#include "tools/road_counter_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json/escape.h"
#include "base/json/parse.h"
#include "cntrsetmgr/default_sets.h"

namespace peldor::tools {
namespace {

// A set as "com.tuvora.peldor.counter_sets" "list" answers it.
std::string SetJson(const std::string& id, const dbs::CounterSet& set) {
  std::string out = R"({"id":)";
  base::json::AppendQuoted(out, id, false);
  out += R"(,"counters":[)";
  for (const dbs::AcqSpecCidMid& counter : *set.Counters) {
    // Right after "[" the last character is '[', so the first counter gets no comma; later it is
    // '}'.
    if (out.back() != '[') out += ',';
    out += R"({"cid":)";
    base::json::AppendQuoted(out, counter.CID, false);
    out += '}';
  }
  return out + "]}";
}

// A parse error fails the test but does not stop it, as gtest's ASSERT macros need a void
// function.
base::Result<RoadCounterSets> Choose(const std::vector<std::string>& sets) {
  std::string list = "[";
  for (const std::string& set : sets) list += (list.size() > 1 ? "," : "") + set;
  auto [value, err] = base::json::Parse(list + "]");
  EXPECT_FALSE(err) << err.Text();
  return ChooseRoadCounterSets(value);
}

TEST(RoadCounterSetsTest, TheHostSetIsTheOneOfHostCountersWhereverTheDefaultSetsStand) {
  const std::string host = SetJson("1", cntrsetmgr::hostCounterSet());
  const std::string vm = SetJson("2", cntrsetmgr::vmCounterSet());
  const std::string dvs = SetJson("3", cntrsetmgr::dvsCounterSet());
  // As a fresh store lists them (the switch set last), and in the other orders that put another
  // set last.
  const std::vector<std::vector<std::string>> orders = {
      {host, vm, dvs}, {dvs, vm, host}, {vm, dvs, host}, {host, dvs, vm}};
  for (const auto& order : orders) {
    auto [sets, err] = Choose(order);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(sets.host, "1");
    EXPECT_EQ(sets.vm, "2");
  }
}

TEST(RoadCounterSetsTest, MixedOrMissingSetsAreNotTaken) {
  // Has one counter of each kind, so neither suffix holds for the whole set.
  const std::string mixed = R"({"id":"7","counters":[{"cid":"a.HOST"},{"cid":"b.VM"}]})";
  // "All counters end in .HOST" is trivially true of no counters, so an empty set could pass for
  // either kind.
  const std::string empty = R"({"id":"8","counters":[]})";
  const std::string vm = SetJson("2", cntrsetmgr::vmCounterSet());
  auto [sets, err] = Choose({mixed, empty, vm, SetJson("3", cntrsetmgr::dvsCounterSet())});
  EXPECT_EQ(err.Text(), "the host and virtual-machine counter sets are not both stored");

  // Two host sets qualify here, "1" before "9", and the earlier must win.
  const std::string later = SetJson("9", cntrsetmgr::hostCounterSet());
  auto [chosen, cerr] = Choose({mixed, SetJson("1", cntrsetmgr::hostCounterSet()), vm, later});
  ASSERT_FALSE(cerr) << cerr.Text();
  EXPECT_EQ(chosen.host, "1");
}

}  // namespace
}  // namespace peldor::tools
