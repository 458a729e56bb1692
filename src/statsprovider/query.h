// The records of a provider query: what the service asks a provider to collect (CounterInstance,
// CreateSpec, UpdateSpec) and what the provider answers about its queries (CreateResult,
// QueryInfo). JSON keys are the provider API's; CreateSpec and UpdateSpec have none, since the
// request builder of each provider kind converts them. Plain values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

// The time to live, in seconds, that the service asks for every query it creates.
inline constexpr std::int64_t QueryMaxTTLSec = 600;

// One counter of a query. Chandle is the service's stored id of the counter edition; the
// provider echoes it in every CounterValue of this instance. ResourceIds maps each schema key to
// the id value to collect, "*" for every resource of that level.
struct CounterInstance {
  CID Cid;
  std::int64_t Mid = 0;
  std::int64_t Chandle = 0;
  std::map<std::string, std::string> ResourceIds;
};
PELDOR_RECORD(CounterInstance, "statsprovider", PELDOR_FIELD(Cid, R"(json:"counter")"),
              PELDOR_FIELD(Mid, R"(json:"edition")"), PELDOR_FIELD(Chandle, R"(json:"chandle")"),
              PELDOR_FIELD(ResourceIds, R"(json:"resource_ids")"))

// The argument of CreateQuery.
struct CreateSpec {
  std::int64_t TimeToLive = 0;  // seconds
  std::vector<CounterInstance> CounterInstances;
};
PELDOR_RECORD(CreateSpec, "statsprovider", PELDOR_FIELD(TimeToLive, ""),
              PELDOR_FIELD(CounterInstances, ""))

// The argument of UpdateQuery.
struct UpdateSpec {
  std::int64_t TimeToLive = 0;  // seconds
  std::vector<CounterInstance> AddInstances;
  std::vector<CounterInstance> RemoveInstances;
};
PELDOR_RECORD(UpdateSpec, "statsprovider", PELDOR_FIELD(TimeToLive, ""),
              PELDOR_FIELD(AddInstances, ""), PELDOR_FIELD(RemoveInstances, ""))

// The answer of CreateQuery: the new query's id and the provider's messages.
struct CreateResult {
  QueryID Query;
  std::vector<LocalizableMessage> Messages;
};
PELDOR_RECORD(CreateResult, "statsprovider", PELDOR_FIELD(Query, R"(json:"query")"),
              PELDOR_FIELD(Messages, R"(json:"messages")"))

// The answer of GetQuery.
struct QueryInfo {
  QueryID Query;
  std::string View;
  std::string Owner;
  std::int64_t TimeToLive = 0;  // seconds
  std::vector<CounterInstance> Instances;
};
PELDOR_RECORD(QueryInfo, "statsprovider", PELDOR_FIELD(Query, R"(json:"query")"),
              PELDOR_FIELD(View, R"(json:"view")"), PELDOR_FIELD(Owner, R"(json:"owner")"),
              PELDOR_FIELD(TimeToLive, R"(json:"time_to_live")"),
              PELDOR_FIELD(Instances, R"(json:"instances")"))

}  // namespace peldor::statsprovider
