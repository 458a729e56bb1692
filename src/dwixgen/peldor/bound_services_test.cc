// The six services of the specs-and-counters group are served side by side by one local provider,
// which introspection shows with each service's operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/cache.h"
#include "dwixgen/peldor/configuration.h"
#include "dwixgen/peldor/counter_metadata.h"
#include "dwixgen/peldor/counter_sets.h"
#include "dwixgen/peldor/counters.h"
#include "dwixgen/peldor/skeleton_test_util.h"

namespace peldor::dwixgen::peldor {
namespace {

using dwixruntime::provider::Sorted;
using dwixruntime::provider::TextsOf;

// The test first asks introspection for the service ids, then asks once per service for its
// operations, so both the registration and each skeleton's operation table are checked.
TEST(BoundServicesTest, OneProviderServesAllSixAndIntrospectionListsTheirOperations) {
  // Registration and introspection never reach a provider, so none is given.
  auto served = ServeOverLoopback(
      {NewAcqSpecsApiInterface(nullptr), NewCacheApiInterface(nullptr),
       NewConfigurationApiInterface(nullptr), NewCounterSetsApiInterface(nullptr),
       NewCounterMetadataApiInterface(nullptr), NewCountersApiInterface(nullptr)});

  auto services = served->Call("com.tuvora.dwix.std.introspection.service", "list");
  ASSERT_TRUE(services.result.IsSuccess()) << services.body;
  std::vector<std::string> ours;
  for (const std::string& id : TextsOf(services.result.Output())) {
    // Ids outside this prefix are dropped, so services that do not belong to the group cannot
    // disturb the comparison.
    if (id.starts_with("com.tuvora.peldor.")) ours.push_back(id);
  }
  // The reply is sorted first, so the expected ids must stand in sorted order too: "counter_sets"
  // comes before "counters" because '_' sorts before 's'.
  EXPECT_EQ(Sorted(ours),
            (std::vector<std::string>{
                "com.tuvora.peldor.acq_specs", "com.tuvora.peldor.cache",
                "com.tuvora.peldor.configuration", "com.tuvora.peldor.counter_metadata",
                "com.tuvora.peldor.counter_sets", "com.tuvora.peldor.counters"}));

  // The names within a row must be sorted, as they are compared with a sorted reply; the rows
  // themselves may stand in any order.
  const std::pair<std::string, std::vector<std::string>> operations[] = {
      {"com.tuvora.peldor.acq_specs", {"create", "delete", "get", "list", "update"}},
      {"com.tuvora.peldor.cache", {"get"}},
      {"com.tuvora.peldor.configuration", {"get", "update"}},
      {"com.tuvora.peldor.counter_sets", {"get", "list"}},
      {"com.tuvora.peldor.counter_metadata", {"get", "get_default", "list"}},
      {"com.tuvora.peldor.counters", {"get", "list"}},
  };
  for (const auto& [id, names] : operations) {
    // The raw strings put quotes around the id, giving for example
    // "service_id":"com.tuvora.peldor.cache".
    auto reply = served->Call("com.tuvora.dwix.std.introspection.operation", "list",
                              OperationInput(R"("service_id":")" + id + R"(")"));
    ASSERT_TRUE(reply.result.IsSuccess()) << id << reply.body;
    // A mismatch here lets the loop go on to the remaining services, while a failed call above
    // ends the test.
    EXPECT_EQ(Sorted(TextsOf(reply.result.Output())), names) << id;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
