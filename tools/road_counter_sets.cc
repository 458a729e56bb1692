/*
 * Picks two counter sets out of a JSON list by the endings of their counters' cids: one set purely
 * of host counters, one purely of virtual-machine counters. A set that mixes endings fits neither,
 * and unless both kinds are found the caller gets an error.
 */
#include "tools/road_counter_sets.h"

#include <string_view>
#include <utility>

namespace peldor::tools {
namespace {

// True when the set has counters and every one's cid ends in `suffix`.
bool AllCountersEndIn(const base::json::Value& set, std::string_view suffix) {
  const base::json::Value* counters = set.Find("counters");
  // Without this check an empty set would pass the loop and match both suffixes.
  if (counters == nullptr || counters->items().empty()) return false;
  for (const base::json::Value& counter : counters->items()) {
    const base::json::Value* cid = counter.Find("cid");
    if (cid == nullptr || !cid->IsString() || !std::string_view(cid->text()).ends_with(suffix)) {
      return false;
    }
  }
  return true;
}

}  // namespace

base::Result<RoadCounterSets> ChooseRoadCounterSets(const base::json::Value& sets) {
  RoadCounterSets found;
  for (const base::json::Value& set : sets.items()) {
    const base::json::Value* id = set.Find("id");
    if (id == nullptr || !id->IsString()) continue;
    // The first match in list order wins; later ones are ignored.
    if (found.host.empty() && AllCountersEndIn(set, ".HOST")) found.host = std::string(id->text());
    if (found.vm.empty() && AllCountersEndIn(set, ".VM")) found.vm = std::string(id->text());
  }
  if (found.host.empty() || found.vm.empty()) {
    return {{}, base::Error::New("the host and virtual-machine counter sets are not both stored")};
  }
  return {std::move(found), {}};
}

}  // namespace peldor::tools
