// Every operation that takes a record parameter binds it by reference; a call without it is
// refused before any provider is reached, naming the record's own kind, STRUCTURE.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/cache.h"
#include "dwixgen/peldor/configuration.h"
#include "dwixgen/peldor/data_stream.h"
#include "dwixgen/peldor/endpoints.h"
#include "dwixgen/peldor/skeleton_test_util.h"

namespace peldor::dwixgen::peldor {
namespace {

using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;

TEST(RecordParametersTest, AMissingRecordIsAnInvalidArgumentNamingStructure) {
  // The refusal comes before any provider call, so none is given.
  auto served =
      ServeOverLoopback({NewAcqSpecsApiInterface(nullptr), NewCacheApiInterface(nullptr),
                         NewConfigurationApiInterface(nullptr), NewDataStreamApiInterface(nullptr),
                         NewEndpointsApiInterface(nullptr)});
  struct Case {
    std::string service;
    std::string operation;
    std::string otherParameters;
  };
  const std::vector<Case> cases = {
      {"com.tuvora.peldor.acq_specs", "create", ""},
      {"com.tuvora.peldor.acq_specs", "update", R"("id":"1")"},
      {"com.tuvora.peldor.cache", "get", ""},
      {"com.tuvora.peldor.configuration", "update", ""},
      {"com.tuvora.peldor.data_stream", "create", ""},
      {"com.tuvora.peldor.endpoints", "create", ""},
      {"com.tuvora.peldor.endpoints", "update", R"("id":"1")"},
  };
  for (const Case& c : cases) {
    auto reply = served->Call(c.service, c.operation, OperationInput(c.otherParameters));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << c.service << c.operation;
    EXPECT_EQ(MessagesOf(reply.result.Error()),
              (std::vector<Message>{{"dwix.bindings.typeconverter.unexpected.runtime.value",
                                     {"nil", "STRUCTURE"},
                                     "Expected a value of type 'STRUCTURE', but received a value "
                                     "of type 'nil'"}}))
        << c.service << " " << c.operation;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
