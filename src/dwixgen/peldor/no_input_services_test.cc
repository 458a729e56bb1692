// What the seven services whose one operation takes no input share: the input is never read, any
// other operation name is refused before the provider is called, the method definition holds the
// declared errors beside the implicit ones, introspection lists the operation, and the REST form
// is a bare GET.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/no_input_stubs_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::TextsOf;

// A skeleton over a stub and the stub's call count.
struct Served {
  std::shared_ptr<core::ApiInterface> skeleton;
  std::function<int()> calls;
};

// Stub is named by the caller and Make is deduced, so one generic lambda serves each row of the
// table. The counting closure shares ownership of the stub, so the count can still be read
// whatever the skeleton does with its own pointer.
template <class Stub, class Make>
Served Over(Make make) {
  auto stub = std::make_shared<Stub>();
  return {make(stub), [stub] { return stub->calls.load(); }};
}

// One row of the table below. The row holds a factory rather than a ready skeleton, so every test
// gets a stub of its own.
struct NoInputService {
  std::string name;
  std::string id;
  std::string operation;
  std::string urlTemplate;
  // Adds the not-found error to the list that the method definition test expects.
  bool declaresNotFound = false;
  std::function<Served()> serve;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the service's name for a
// failing case; without it the struct would be shown as raw bytes.
void PrintTo(const NoInputService& service, std::ostream* os) { *os << service.name; }

const NoInputService kServices[] = {
    {"Health", "com.tuvora.peldor.health", "get", "/stats/health", false,
     [] { return Over<StubHealth>([](auto s) { return NewHealthApiInterface(s); }); }},
    {"Management", "com.tuvora.peldor.management", "get", "/stats/management", false,
     [] { return Over<StubManagement>([](auto s) { return NewManagementApiInterface(s); }); }},
    {"Metrics", "com.tuvora.peldor.metrics", "list", "/stats/metrics", false,
     [] { return Over<StubMetrics>([](auto s) { return NewMetricsApiInterface(s); }); }},
    {"Providers", "com.tuvora.peldor.providers", "list", "/stats/providers", false,
     [] { return Over<StubProviders>([](auto s) { return NewProvidersApiInterface(s); }); }},
    {"PushDataFormats", "com.tuvora.peldor.push_data_formats", "list", "/stats/push-data-formats",
     false,
     [] {
       return Over<StubPushDataFormats>([](auto s) { return NewPushDataFormatsApiInterface(s); });
     }},
    {"ResourceTypes", "com.tuvora.peldor.resource_types", "list", "/stats/rsrc-types", false,
     [] {
       return Over<StubResourceTypes>([](auto s) { return NewResourceTypesApiInterface(s); });
     }},
    {"RetentionPlans", "com.tuvora.peldor.retention_plans", "get_default",
     "/stats/retentions/default", true,
     [] {
       return Over<StubRetentionPlans>([](auto s) { return NewRetentionPlansApiInterface(s); });
     }},
};

class NoInputServiceTest : public ::testing::TestWithParam<NoInputService> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() works in a
  // member initializer. Each test constructs a new fixture, and its call count therefore starts at
  // 0.
  Served served = GetParam().serve();
};

TEST_P(NoInputServiceTest, AnInputWithFieldsIsAnsweredLikeAnEmptyOne) {
  auto loopback = ServeOverLoopback({served.skeleton});
  // The reply to an empty input is the baseline for the second call.
  auto empty = loopback->Call(GetParam().id, GetParam().operation, OperationInput());
  ASSERT_TRUE(empty.result.IsSuccess()) << empty.body;
  EXPECT_EQ(served.calls(), 1);

  // Neither "filter" nor "id" belongs to the operation. The stub answers the same record both
  // times, so a difference between the bodies could only come from the input.
  auto filled = loopback->Call(
      GetParam().id, GetParam().operation,
      OperationInput(R"("filter":{"STRUCTURE":{"x.filter":{"page":"2"}}},"id":"7")"));
  ASSERT_TRUE(filled.result.IsSuccess()) << filled.body;
  EXPECT_EQ(filled.body, empty.body);
  // The count goes from 1 to 2, which shows that the filled input reached the provider too.
  EXPECT_EQ(served.calls(), 2);
}

TEST_P(NoInputServiceTest, AnotherOperationNameIsRefusedWithoutCallingTheProvider) {
  // Picks a name the service does not have: "list" gives "get", while "get" and "get_default" both
  // give "list".
  const std::string other = GetParam().operation == "list" ? "get" : "list";
  LogCapture captured;
  auto result = InvokeDirectly(*served.skeleton, other, WireValue(OperationInput()));
  // An unknown name passed straight to the skeleton comes back as internal_server_error, not as
  // operation_not_found.
  EXPECT_EQ(ErrorName(result), error_ids::kInternalServerError);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid method call"), 1);
  EXPECT_EQ(served.calls(), 0);
}

TEST_P(NoInputServiceTest, TheMethodDefinitionHoldsTheDeclaredAndTheImplicitErrors) {
  // Kept in alphabetical order, because the names collected below are sorted before the
  // comparison.
  std::vector<std::string> expected = {"com.tuvora.dwix.std.errors.error",
                                       "com.tuvora.dwix.std.errors.internal_server_error",
                                       "com.tuvora.dwix.std.errors.invalid_argument",
                                       "com.tuvora.dwix.std.errors.operation_not_found",
                                       "com.tuvora.dwix.std.errors.unauthenticated",
                                       "com.tuvora.dwix.std.errors.unauthorized",
                                       "com.tuvora.dwix.std.errors.unexpected_input"};
  if (GetParam().declaresNotFound) {
    // Index 3 lies between invalid_argument and operation_not_found, where the not-found name
    // keeps the list sorted.
    expected.insert(expected.begin() + 3, std::string(error_ids::kNotFound));
  }
  auto definition = served.skeleton->MethodDefinition(
      core::MethodIdentifier(served.skeleton->Identifier(), GetParam().operation));
  ASSERT_NE(definition, nullptr);
  std::vector<std::string> names;
  for (const auto& error : definition->ErrorDefinitions()) names.push_back(error->Name());
  // Sorting makes the order of definition irrelevant, while a missing, additional or repeated
  // error still fails the comparison of the whole vectors.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

TEST_P(NoInputServiceTest, IntrospectionListsTheOneOperation) {
  auto loopback = ServeOverLoopback({served.skeleton});
  auto reply = loopback->Call("com.tuvora.dwix.std.introspection.operation", "list",
                              OperationInput(R"("service_id":")" + GetParam().id + R"(")"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // Comparing the whole list also fails if a second operation is reported.
  EXPECT_EQ(TextsOf(reply.result.Output()), std::vector<std::string>{GetParam().operation});
}

TEST_P(NoInputServiceTest, TheRestFormIsABareGet) {
  const auto* metadata = MethodMetadata(*served.skeleton, GetParam().operation);
  ASSERT_NE(metadata, nullptr);
  const auto& rest = metadata->RestMetadata();
  EXPECT_EQ(rest.HttpMethod(), "GET");
  EXPECT_EQ(rest.UrlTemplate(), GetParam().urlTemplate);
  EXPECT_EQ(rest.SuccessCode(), 200);
  // With no input there is nothing to place in the path, the query or the body, so each of these
  // mappings has to be empty.
  EXPECT_TRUE(rest.Fields().empty());
  EXPECT_TRUE(rest.ParamsTypeMap().empty());
  EXPECT_TRUE(rest.PathParamsNameMap().empty());
  EXPECT_TRUE(rest.QueryParamsNameMap().empty());
  EXPECT_TRUE(rest.BodyParamActualName().empty());
}

// Case names may hold only letters, digits and underscores and must be unique, so the short name
// is used and not the dotted id. A full test name ends in, for example,
// TheRestFormIsABareGet/Health.
INSTANTIATE_TEST_SUITE_P(Services, NoInputServiceTest, ::testing::ValuesIn(kServices),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
