/*
 * Sends JSON requests through a loopback server to the endpoints interface and checks both the
 * arguments that reach the provider and the reply that comes back. StubEndpoints stands behind the
 * interface, records what it is given and returns a preset answer. A test usually makes its calls
 * through EndpointsTest, looks at the reply, then reads the recorded arguments. Further tests read
 * the interface's metadata without a call, and a parameterized suite takes a filled and a default
 * value of each record.
 */
#include "dwixgen/peldor/endpoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dwixgen/peldor/family_rest_test_util.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kEndpoints = "com.tuvora.peldor.endpoints";
constexpr std::string_view kCreateSpec = "com.tuvora.peldor.endpoints.create_spec";
constexpr std::string_view kUpdateSpec = "com.tuvora.peldor.endpoints.update_spec";
constexpr std::string_view kFilterSpec = "com.tuvora.peldor.endpoints.filter_spec";

// Each method stores its arguments before it answers, so a call is recorded even when the answer
// is an error. The execution context is ignored.
class StubEndpoints final : public EndpointsProvider {
 public:
  base::Result<std::string> Create(const EndpointsCreateSpec& spec,
                                   const core::ExecutionContextPtr&) override {
    creates.Add(spec);
    // The id is fixed, so a test can look for "17" in the reply. With a default answer the result
    // counts as success.
    return {"17", answer};
  }
  base::Error Delete(const std::vector<std::string>& ids,
                     const core::ExecutionContextPtr&) override {
    deletes.Add(ids);
    return answer;
  }
  base::Result<std::vector<EndpointsInfo>> List(const std::optional<EndpointsFilterSpec>& filter,
                                                const core::ExecutionContextPtr&) override {
    lists.Add(filter);
    return {listed, answer};
  }
  base::Error Update(const std::string& id, const EndpointsUpdateSpec& spec,
                     const core::ExecutionContextPtr&) override {
    updates.Add({id, spec});
    return answer;
  }

  // Sums the records of the four operations. Zero after a request shows that it was refused before
  // it reached the provider, whichever operation it named.
  size_t Calls() const {
    return creates.All().size() + deletes.All().size() + lists.All().size() + updates.All().size();
  }

  // Set before the calls.
  base::Error answer;
  // Left empty, it makes list answer with an empty list, which one test relies on.
  std::vector<EndpointsInfo> listed;

  Recorded<EndpointsCreateSpec> creates;
  Recorded<std::vector<std::string>> deletes;
  Recorded<std::optional<EndpointsFilterSpec>> lists;
  Recorded<std::pair<std::string, EndpointsUpdateSpec>> updates;
};

class EndpointsTest : public ::testing::Test {
 protected:
  // The members are the inside of the operation's input, as JSON text without the outer braces. An
  // empty text sends an input with no parameter at all.
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members) {
    return served->Call(kEndpoints, op, OperationInput(members));
  }

  // The order of these three members matters: they are initialized from top to bottom, and the
  // skeleton needs the stub as the server needs the skeleton. Destruction runs the other way, so
  // the server goes first.
  std::shared_ptr<StubEndpoints> stub = std::make_shared<StubEndpoints>();
  std::shared_ptr<core::ApiInterface> skeleton = NewEndpointsApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// Wraps the fields of a create spec as the one parameter of "create", so the tests write just the
// fields.
std::string EndpointCreateInput(std::string_view members) {
  return R"("endpoint":)" + Struct(kCreateSpec, members);
}

TEST(EndpointsStatusEnumTest, MembershipIsExactlyTheThreeValues) {
  for (std::string_view text : {"ENABLED", "DISABLED", "INVALID"}) {
    EXPECT_TRUE(EndpointsStatusEnum::EndpointsStatusEnum_(text)) << text;
  }
  // The match is on the whole text and on case: "enabled" differs in case, "ENABLE" is a mere
  // prefix, and the empty text is no value either.
  for (std::string_view text : {"enabled", "Enabled", "ENABLE", ""}) {
    EXPECT_FALSE(EndpointsStatusEnum::EndpointsStatusEnum_(text)) << '"' << text << '"';
  }
}

// Two creates are sent, one with the required fields alone and one with a port and a token. In the
// JSON an optional value is wrapped as {"OPTIONAL":...} and a secret as {"SECRET":...}; the
// provider sees neither wrapper.
TEST_F(EndpointsTest, ACreateWithoutPortAndAuthenticationReachesTheProviderAsSent) {
  auto reply =
      Call("create", EndpointCreateInput(R"("uri":"http://h","name":"n","push_data_format":"x")"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(TextOf(reply.result.Output()), "17");

  // The bindings leave the port's meaning to the service: text that is no number passes.
  reply =
      Call("create", EndpointCreateInput(R"("uri":"u","name":"n","push_data_format":"csv",)"
                                         R"("port":{"OPTIONAL":"80x"},"auth_data":{"OPTIONAL":)" +
                                         Struct("com.tuvora.peldor.endpoints.auth_spec",
                                                R"("token":{"OPTIONAL":{"SECRET":"tok"}})") +
                                         "}"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;

  // Both requests must have been recorded, in the order sent, before the entries are indexed.
  const auto creates = stub->creates.All();
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0].Uri, "http://h");
  EXPECT_FALSE(creates[0].Port);
  EXPECT_FALSE(creates[0].AuthData);
  // Comparing an optional with a text is false when the optional is empty, so this checks presence
  // as well. AuthData below is dereferenced and needs its own assertion first.
  EXPECT_EQ(creates[1].Port, "80x");
  ASSERT_TRUE(creates[1].AuthData);
  EXPECT_EQ(creates[1].AuthData->Token, "tok");
  EXPECT_FALSE(creates[1].AuthData->Basic);
}

// Each case names the field that its members leave out, while the other required fields are
// present, so the refusal can come from that field alone.
TEST_F(EndpointsTest, ACreateSpecWithoutARequiredFieldIsInvalidInput) {
  for (const auto& [field, members] : std::vector<std::pair<std::string, std::string>>{
           {"uri", R"("name":"n","push_data_format":"MORRANT")"},
           {"name", R"("uri":"u","push_data_format":"MORRANT")"},
           {"push_data_format", R"("uri":"u","name":"n")"}}) {
    // A new capture for each pass keeps the count at one per request instead of adding up over the
    // loop.
    LogCapture captured;
    auto reply = Call("create", EndpointCreateInput(members));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << field;
    EXPECT_FALSE(MessagesOf(reply.result.Error()).empty()) << field;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << field;
  }
  // Checked after the loop, so it covers all three refused requests.
  EXPECT_EQ(stub->Calls(), 0u);
}

TEST_F(EndpointsTest, ListWithoutFilterGetsNullAndAnyStatusTextPasses) {
  auto reply = Call("list", "");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // No endpoint: an empty list, never a missing one.
  ASSERT_NE(reply.result.Output(), nullptr);
  EXPECT_EQ(reply.result.Output()->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(reply.result.Output()).empty());

  // "enabled" is no value of the status enum, but the filter binds its status as plain text.
  reply = Call("list", OptionalStruct("filter", kFilterSpec, R"("status":{"OPTIONAL":"enabled"})"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;

  const auto lists = stub->lists.All();
  ASSERT_EQ(lists.size(), 2u);
  // A missing filter arrives as nullopt and not as a filter whose fields are unset, so the
  // provider can tell the two apart.
  EXPECT_FALSE(lists[0]);
  ASSERT_TRUE(lists[1]);
  EXPECT_EQ(lists[1]->Status, "enabled");
  EXPECT_FALSE(lists[1]->Name);
  EXPECT_FALSE(lists[1]->PushDataFormat);
}

TEST_F(EndpointsTest, AListedEndpointCarriesItsRequiredFieldsAndNeverAnAbsentOne) {
  // Port, AuthData and StatusReason stay unset here, while the required members are filled. The
  // required ones must be found in the reply, even a count of "0".
  EndpointsInfo info;
  info.Id = "5";
  info.Uri = "http://h";
  info.Name = "n";
  info.PushDataFormat = "MORRANT";
  info.Status = EndpointsStatusEnum("ENABLED");
  info.AcqspecCount = "0";
  stub->listed = {info};
  auto reply = Call("list", "");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto items = ItemsOf(reply.result.Output());
  ASSERT_EQ(items.size(), 1u);
  for (const char* field : {"id", "uri", "name", "push_data_format", "status", "acqspec_count"}) {
    EXPECT_NE(FieldOf(items[0], field), nullptr) << field;
  }
  EXPECT_EQ(TextOf(FieldOf(items[0], "acqspec_count")), "0");
}

// The status text is outside the enum's three values on purpose: the binding hands it on
// unchanged, so refusing it is up to the provider.
TEST_F(EndpointsTest, AnUpdateOfTheStatusAloneLeavesEveryOtherFieldNull) {
  auto reply = Call("update", R"("id":"3","endpoint":)" +
                                  Struct(kUpdateSpec, R"("status":{"OPTIONAL":"SOMETHING"})"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  const auto updates = stub->updates.All();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].first, "3");
  const EndpointsUpdateSpec& spec = updates[0].second;
  ASSERT_TRUE(spec.Status);
  EXPECT_EQ(spec.Status->value, "SOMETHING");
  // One set field among the five would make the whole expression true, and the provider would then
  // take it for a requested change.
  EXPECT_FALSE(spec.Uri || spec.Port || spec.Name || spec.AuthData || spec.PushDataFormat);
}

// The endpoint is the number 7, which is no structure and would be an error of its own. A single
// message, about a nil where a STRING was due, shows that conversion stopped at the missing id.
TEST_F(EndpointsTest, AnUpdateWithoutIdIsInvalidInputAndTheEndpointIsNeverRead) {
  LogCapture captured;
  auto reply = Call("update", R"("endpoint":7)");
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  ASSERT_EQ(MessagesOf(reply.result.Error()).size(), 1u) << reply.body;
  EXPECT_EQ(MessagesOf(reply.result.Error())[0].args, (std::vector<std::string>{"nil", "STRING"}));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_EQ(stub->Calls(), 0u);
}

// A missing list and an empty one differ: the first is refused as invalid input, the second
// reaches the provider.
TEST_F(EndpointsTest, DeleteNeedsItsListAndPassesAnEmptyOneOn) {
  auto reply = Call("delete", "");
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  EXPECT_EQ(stub->Calls(), 0u);

  reply = Call("delete", R"("epids":[])");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  reply = Call("delete", R"("epids":["7","x"])");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // Two entries for three requests, as the refused one left no record. The id "x" passes because
  // the binding asks for text and not for digits.
  EXPECT_EQ(stub->deletes.All(), (std::vector<std::vector<std::string>>{{}, {"7", "x"}}));
}

TEST_F(EndpointsTest, NotFoundPassesOnlyFromTheOperationsThatDeclareIt) {
  // The stub now gives this error from all four operations, so what differs in the replies comes
  // from the errors that each operation declares.
  stub->answer = StandardError<std_errors::NotFound>("endpoints.none", "No endpoint 8");
  EXPECT_EQ(ErrorName(Call("delete", R"("epids":["8"])").result), error_ids::kNotFound);
  EXPECT_EQ(ErrorName(Call("update", R"("id":"8","endpoint":)" + Struct(kUpdateSpec)).result),
            error_ids::kNotFound);

  // For create and list the same error is undeclared, so the caller gets an internal server error
  // and the server logs the replacement once.
  for (const auto& [op, members] : std::vector<std::pair<std::string, std::string>>{
           {"create", EndpointCreateInput(R"("uri":"u","name":"n","push_data_format":"MORRANT")")},
           {"list", ""}}) {
    LogCapture captured;
    auto reply = Call(op, members);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInternalServerError) << op;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1) << op;
  }
}

TEST_F(EndpointsTest, TheRestFormsFollowTheOperations) {
  // The rules shared by the services are checked first; the table below adds what is particular to
  // this one.
  ExpectFamilyRestMetadata(*skeleton);
  namespace protocol = dwixruntime::protocol;
  struct Want {
    std::string operation, method, url;
    protocol::NameMap path, query;
    std::string body;
  };
  // An empty body name means that the parameters travel in the URL. Update uses both places: id
  // fills the {id} of the path and endpoint is the body.
  const Want wants[] = {
      {"create", "POST", "/stats/endpoints", {}, {}, "endpoint"},
      {"delete", "DELETE", "/stats/endpoints", {}, {{"epids", "epids"}}, ""},
      {"list",
       "GET",
       "/stats/endpoints",
       {},
       {{"filter.name", "name"},
        {"filter.push_data_format", "push_data_format"},
        {"filter.status", "status"}},
       ""},
      {"update", "PATCH", "/stats/endpoints/{id}", {{"id", "id"}}, {}, "endpoint"},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE(want.operation);
    // The pointer must be checked before it is used, because an operation missing from the
    // interface would otherwise be dereferenced as null.
    const auto* metadata = MethodMetadata(*skeleton, want.operation);
    ASSERT_NE(metadata, nullptr);
    const auto& rest = metadata->RestMetadata();
    EXPECT_EQ(rest.HttpMethod(), want.method);
    EXPECT_EQ(rest.UrlTemplate(), want.url);
    EXPECT_EQ(rest.PathParamsNameMap(), want.path);
    EXPECT_EQ(rest.QueryParamsNameMap(), want.query);
    EXPECT_EQ(rest.BodyParamActualName(), want.body);
  }
  // A filter field is bound as optional, as its structure is.
  const auto& listRest = MethodMetadata(*skeleton, "list")->RestMetadata();
  for (const char* path : {"filter.name", "filter.push_data_format", "filter.status"}) {
    EXPECT_TRUE(bindings::BindingAs<bindings::OptionalType>(listRest.ParamsTypeMap().at(path)))
        << path;
  }
}

TEST_F(EndpointsTest, TheOperationsAreDefinedInTheirOrderWithTheSecretsAsSecrets) {
  EXPECT_EQ(skeleton->Identifier().Name(), kEndpoints);
  const core::InterfaceDefinition definition = skeleton->Definition();
  std::vector<std::string> names;
  for (const auto& [name, id] : definition.MethodIdentifiers()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"create", "delete", "list", "update"}));

  // The password is an ordinary std::string in the record; it becomes a SECRET value on conversion
  // because its binding says so. The kind is checked here on a record converted directly, without
  // a request.
  EndpointsBasicAuth basic;
  basic.Username = "u";
  basic.Password = "pw";
  auto [value, errors] = basic.GetDataValue_();
  ASSERT_TRUE(errors.empty());
  auto password = data::ValueAs<data::StructValue>(value)->Field("password").value;
  EXPECT_EQ(password->Type(), data::SECRET);
}

// Supplies a filled and a default-constructed value of each record. The filled ones set every
// member, so that a member left out of a binding has a value to lose. In the default ones the
// optionals are empty and the required texts are "".
std::vector<RecordCase> EndpointsRecords() {
  EndpointsBasicAuth basic;
  basic.Username = "u";
  basic.Password = "pw";
  // Sets both ways at once, which the binding allows, and is reused in the create, info and update
  // records so that nested structures are covered too.
  EndpointsAuthSpec auth;
  auth.Basic = basic;
  auth.Token = "tok";
  EndpointsCreateSpec create;
  create.Uri = "http://h";
  create.Port = "2878";
  create.Name = "n";
  create.AuthData = auth;
  create.PushDataFormat = "MORRANT";
  EndpointsInfo info;
  info.Id = "3";
  info.Uri = "http://h";
  info.Port = "2878";
  info.Name = "n";
  info.AuthData = auth;
  info.PushDataFormat = "MORRANT";
  info.Status = EndpointsStatusEnum("INVALID");
  info.StatusReason = "dial tcp: refused";
  info.AcqspecCount = "2";
  EndpointsFilterSpec filter;
  filter.Name = "n";
  filter.PushDataFormat = "morrant";
  filter.Status = "ENABLED";
  EndpointsUpdateSpec update;
  update.Uri = "u";
  update.Port = "1";
  update.Name = "n";
  update.AuthData = auth;
  update.PushDataFormat = "MORRANT";
  update.Status = EndpointsStatusEnum("DISABLED");
  return {
      Case("EndpointsBasicAuth_set", basic),
      Case("EndpointsBasicAuth_unset", EndpointsBasicAuth()),
      Case("EndpointsAuthSpec_set", auth),
      Case("EndpointsAuthSpec_unset", EndpointsAuthSpec()),
      Case("EndpointsCreateSpec_set", create),
      Case("EndpointsCreateSpec_unset", EndpointsCreateSpec()),
      Case("EndpointsInfo_set", info),
      Case("EndpointsInfo_unset", EndpointsInfo()),
      Case("EndpointsFilterSpec_set", filter),
      Case("EndpointsFilterSpec_unset", EndpointsFilterSpec()),
      Case("EndpointsUpdateSpec_set", update),
      Case("EndpointsUpdateSpec_unset", EndpointsUpdateSpec()),
  };
}

// The case name becomes the end of the test name, as in ".../EndpointsInfo_set". GoogleTest
// requires these names to be unique and made of letters, digits and underscores, so a new case
// needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Endpoints, RecordRoundTripTest, ::testing::ValuesIn(EndpointsRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
