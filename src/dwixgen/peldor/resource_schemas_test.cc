/*
 * Tests the bindings of the two schema services by calling them through a loopback server with
 * stub providers behind it. The schema tests share a fixture whose stub records the ids it
 * receives and answers with a preset schema and error, which must be assigned before the call. The
 * resource-types service is tested for its refusal of an undeclared error. The rest covers the
 * REST metadata, the membership test of the enum and the round trip of the records.
 */
#include "dwixgen/peldor/resource_schemas.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kSchemas = "com.tuvora.peldor.resource_address_schemas";

// Returns the preset schema and error for whatever id it is given; with `answer` left at its
// default the call succeeds.
class StubSchemas final : public ResourceAddressSchemasProvider {
 public:
  base::Result<ResourceAddressSchemasInfo> Get(const std::string& id,
                                               const core::ExecutionContextPtr&) override {
    gets.Add(id);
    return {info, answer};
  }

  // Set before the calls.
  base::Error answer;
  ResourceAddressSchemasInfo info;

  Recorded<std::string> gets;
};

ResourceAddressSchemasResourceIdDefinition Definition(std::string key, std::string type,
                                                      std::string options) {
  ResourceAddressSchemasResourceIdDefinition d;
  d.Key = std::move(key);
  d.Type_ = std::move(type);
  // The enum type accepts any text, so a test can build a definition whose option is not one of
  // the listed values.
  d.QueryOptions = ResourceAddressSchemasQueryCapabilitiesEnum(std::move(options));
  return d;
}

class ResourceAddressSchemasTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Get(std::string_view members) {
    return served->Call(kSchemas, "get", OperationInput(members));
  }

  // Each of these members is built from the one before it, so their order of declaration must stay
  // as it is.
  std::shared_ptr<StubSchemas> stub = std::make_shared<StubSchemas>();
  std::shared_ptr<core::ApiInterface> skeleton = NewResourceAddressSchemasApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// Tries no member at all, an id that is a number, and a member of another name. Each request must
// fail with a message and one log entry, and none may reach the provider.
TEST_F(ResourceAddressSchemasTest, GetWithoutATextualIdIsInvalidInput) {
  for (std::string_view members : {"", R"("id":7)", R"("other":"1")"}) {
    LogCapture captured;
    auto reply = Get(members);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << members;
    EXPECT_FALSE(MessagesOf(reply.result.Error()).empty()) << members;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << members;
  }
  EXPECT_TRUE(stub->gets.All().empty());
}

// Neither direction judges the values: the provider receives "abc" and the empty string as sent,
// and the client receives the definitions in the stored order.
TEST_F(ResourceAddressSchemasTest, AnyIdReachesTheProviderAndTheSchemaTravelsAsStored) {
  stub->info.Id = "12";
  stub->info.Schema = {Definition("host", "HOST", "EQUAL"), Definition("vm", "VM", "EQUAL_ALL"),
                       Definition("disk", "DISK", "ANYTHING_GOES")};
  for (std::string_view members : {R"("id":"abc")", R"("id":"12")", R"("id":"")"}) {
    auto reply = Get(members);
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
    // The stub ignores the id it is asked for, so the reply carries "12" in each round; the ids
    // sent are checked after the loop.
    EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), "12");
    auto schema = ItemsOf(FieldOf(reply.result.Output(), "schema"));
    ASSERT_EQ(schema.size(), 3u) << reply.body;
    EXPECT_EQ(TextOf(FieldOf(schema[0], "key")), "host");
    EXPECT_EQ(TextOf(FieldOf(schema[1], "type")), "VM");
    EXPECT_EQ(TextOf(FieldOf(schema[1], "query_options")), "EQUAL_ALL");
    EXPECT_EQ(TextOf(FieldOf(schema[2], "query_options")), "ANYTHING_GOES");
  }
  EXPECT_EQ(stub->gets.All(), (std::vector<std::string>{"abc", "12", ""}));
}

// Schema is left at its default, and the client must still find the field, as a list with no
// items.
TEST_F(ResourceAddressSchemasTest, AnEmptySchemaIsAnEmptyList) {
  stub->info.Id = "3";
  auto reply = Get(R"("id":"3")");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto schema = FieldOf(reply.result.Output(), "schema");
  ASSERT_NE(schema, nullptr) << reply.body;
  EXPECT_EQ(schema->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(schema).empty());
}

// Both errors are declared by "get", so each must arrive under its own name and with its single
// message, not as an internal server error.
TEST_F(ResourceAddressSchemasTest, GetPassesOnItsDeclaredErrors) {
  const base::Error answers[] = {
      StandardError<std_errors::NotFound>("schemas.none", "No schema 9"),
      StandardError<std_errors::InvalidArgument>("schemas.bad", "Bad id"),
  };
  for (const base::Error& err : answers) {
    stub->answer = err;
    auto reply = Get(R"("id":"9")");
    EXPECT_EQ(ErrorName(reply.result), err.Text());
    EXPECT_EQ(MessagesOf(reply.result.Error()).size(), 1u) << reply.body;
  }
}

TEST_F(ResourceAddressSchemasTest, TheRestFormCarriesTheIdInThePath) {
  const auto* metadata = MethodMetadata(*skeleton, "get");
  ASSERT_NE(metadata, nullptr);
  const auto& rest = metadata->RestMetadata();
  EXPECT_EQ(rest.HttpMethod(), "GET");
  EXPECT_EQ(rest.UrlTemplate(), "/stats/rsrc-addr-schemas/{id}");
  EXPECT_EQ(rest.SuccessCode(), 200);
  EXPECT_EQ(rest.PathParamsNameMap(), (dwixruntime::protocol::NameMap{{"id", "id"}}));
  // The id is the only parameter, and its type is a plain string rather than a typed id.
  ASSERT_EQ(rest.ParamsTypeMap().size(), 1u);
  EXPECT_TRUE(dwixruntime::bindings::BindingAs<dwixruntime::bindings::StringType>(
      rest.ParamsTypeMap().at("id")));
  EXPECT_TRUE(rest.QueryParamsNameMap().empty());
  EXPECT_TRUE(rest.BodyParamActualName().empty());
}

// The local provider always fails with NotFound, which "list" of this service does not declare.
// The client must get an internal server error, and the server must log the replacement once.
TEST(ResourceTypesTest, ListRefusesTheErrorsItDoesNotDeclare) {
  class Refusing final : public ResourceTypesProvider {
   public:
    base::Result<std::vector<ResourceTypesSummary>> List(
        const core::ExecutionContextPtr&) override {
      return {{}, StandardError<std_errors::NotFound>("types.none", "None")};
    }
  };
  auto served = ServeOverLoopback({NewResourceTypesApiInterface(std::make_shared<Refusing>())});
  LogCapture captured;
  auto reply = served->Call("com.tuvora.peldor.resource_types", "list", OperationInput());
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInternalServerError);
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

// Membership is an exact comparison: "equal" fails on case, "EQUAL_ALL " on its trailing space,
// and "ALL" because part of a value is not enough.
TEST(ResourceAddressSchemasQueryCapabilitiesEnumTest, MembershipIsExactlyTheTwoValues) {
  for (std::string_view text : {"EQUAL", "EQUAL_ALL"}) {
    EXPECT_TRUE(
        ResourceAddressSchemasQueryCapabilitiesEnum::ResourceAddressSchemasQueryCapabilitiesEnum_(
            text))
        << text;
  }
  for (std::string_view text : {"ALL", "equal", "EQUAL_ALL ", ""}) {
    EXPECT_FALSE(
        ResourceAddressSchemasQueryCapabilitiesEnum::ResourceAddressSchemasQueryCapabilitiesEnum_(
            text))
        << '"' << text << '"';
  }
}

// Supplies a filled and a default-constructed record for each of the three structures.
std::vector<RecordCase> ResourceSchemaRecords() {
  ResourceAddressSchemasInfo full;
  full.Id = "4";
  // The second definition has an empty key and type and an option outside the enum, so the round
  // trip must keep such values as well.
  full.Schema = {Definition("host", "HOST", "EQUAL"), Definition("", "", "OTHER")};
  ResourceTypesSummary type;
  type.Type_ = "VM";
  return {
      Case("ResourceAddressSchemasResourceIdDefinition_set", Definition("vm", "VM", "EQUAL_ALL")),
      Case("ResourceAddressSchemasResourceIdDefinition_unset",
           ResourceAddressSchemasResourceIdDefinition()),
      Case("ResourceAddressSchemasInfo_set", full),
      Case("ResourceAddressSchemasInfo_unset", ResourceAddressSchemasInfo()),
      Case("ResourceTypesSummary_set", type),
      Case("ResourceTypesSummary_unset", ResourceTypesSummary()),
  };
}

// Googletest builds the test names from these case names, which must therefore stay unique and
// free of characters other than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ResourceSchemas, RecordRoundTripTest,
                         ::testing::ValuesIn(ResourceSchemaRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
