// The counter sets the quick start's road collects, found in the answer of
// "com.tuvora.peldor.counter_sets" "list" (a JSON list of {"id", "counters": [{"cid", ...}]}).
// A store holds the default sets of hosts, virtual machines and distributed switches, and maybe
// sets of its users: the host set is the first whose counters all end in ".HOST", the
// virtual-machine set the first whose counters all end in ".VM".
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/json/value.h"

namespace peldor::tools {

struct RoadCounterSets {
  std::string host;
  std::string vm;
};

// The two sets' ids; an error when either is missing.
base::Result<RoadCounterSets> ChooseRoadCounterSets(const base::json::Value& sets);

}  // namespace peldor::tools
