/*
 * Tests the service from a client's request down to the provider and back, and the records'
 * conversion by themselves. The fixture serves the real skeleton over a loopback, with a stub
 * provider behind it that records its arguments and returns a prepared answer. A test sends wire
 * text, then checks the reply, the log and what the stub saw; for refused input the stub must have
 * seen nothing. The parameterized suite at the end takes sample records, filled and default,
 * through the shared round-trip test.
 */
#include "dwixgen/peldor/acq_specs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kAcqSpecs = "com.tuvora.peldor.acq_specs";

// Each method records its argument first and then returns the shared `answer`, so a call counts as
// having reached the provider even when it is answered with an error.
class StubAcqSpecs final : public AcqSpecsProvider {
 public:
  base::Result<std::string> Create(const AcqSpecsCreateSpec& spec,
                                   const core::ExecutionContextPtr&) override {
    creates.Add(spec);
    // The id is returned beside the error in both cases. With `answer` unset the call succeeds
    // with "spec-1"; with it set the skeleton looks at the error first and ignores the id.
    return {"spec-1", answer};
  }
  base::Error Delete(const std::string& id, const core::ExecutionContextPtr&) override {
    deletes.Add(id);
    return answer;
  }
  base::Result<AcqSpecsInfo> Get(const std::string& id, const core::ExecutionContextPtr&) override {
    gets.Add(id);
    // Works on a copy so that the prepared info stays as the test set it, while the reply carries
    // the id that was asked for.
    AcqSpecsInfo copy = info;
    copy.Id = id;
    return {copy, answer};
  }
  base::Result<AcqSpecsListResult> List(const std::optional<AcqSpecsFilterSpec>& filter,
                                        const core::ExecutionContextPtr&) override {
    lists.Add(filter);
    return {AcqSpecsListResult(), answer};
  }
  base::Error Update(const std::string& id, const AcqSpecsUpdateSpec& spec,
                     const core::ExecutionContextPtr&) override {
    updates.Add({id, spec});
    return answer;
  }

  // Sums all five recorders, so a result of 0 shows that no operation at all came through, not
  // merely that the tested one did not.
  size_t Calls() const {
    return creates.All().size() + deletes.All().size() + gets.All().size() + lists.All().size() +
           updates.All().size();
  }

  // Set before the calls.
  base::Error answer;
  AcqSpecsInfo info;

  Recorded<AcqSpecsCreateSpec> creates;
  Recorded<std::string> deletes;
  Recorded<std::string> gets;
  Recorded<std::optional<AcqSpecsFilterSpec>> lists;
  Recorded<std::pair<std::string, AcqSpecsUpdateSpec>> updates;
};

// A not_found record with one message whose id, argument and text can be recognized in the reply.
// The tests turn it into an error with ToError, as a provider would.
std_errors::NotFound SpecNotFound() {
  dwixlib::dwix::std_::LocalizableMessage message;
  message.Id = "acqspecs.missing";
  message.DefaultMessage = "Acquisition spec 9 does not exist";
  message.Args = std::vector<std::string>{"9"};
  std_errors::NotFound err;
  err.Messages = std::vector{message};
  return err;
}

// Reduces messages to their default texts, for tests that compare the wording and not the message
// ids or arguments.
std::vector<std::string> DefaultTexts(const std::vector<Message>& messages) {
  std::vector<std::string> texts;
  for (const Message& m : messages) texts.push_back(m.defaultMessage);
  return texts;
}

// A counter spec without members is valid input because both its fields are optional.
const std::string kCounters = Struct("com.tuvora.peldor.acq_specs.counter_spec");
// A list of one resource that gives only its id value, which is enough for the binding to accept
// it.
const std::string kResources =
    "[" + Struct("com.tuvora.peldor.rsrc_id", R"("id_value":"vm-1")") + "]";

// The members below depend on one another and are initialized in the order they are declared: the
// stub, the skeleton that calls it, then the loopback that serves the skeleton. Reordering them
// would use a pointer before it is set.
class AcqSpecsTest : public ::testing::Test {
 protected:
  // `members` is the inside of the operation's input structure, written as wire text; an empty
  // string sends an input structure without any fields.
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members) {
    return served->Call(kAcqSpecs, op, OperationInput(members));
  }

  std::shared_ptr<StubAcqSpecs> stub = std::make_shared<StubAcqSpecs>();
  std::shared_ptr<core::ApiInterface> skeleton = NewAcqSpecsApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// Parameters are extracted in definition order and the first failure ends the call. The single
// message about the id, with none about the malformed spec, shows that extraction stopped there.
TEST_F(AcqSpecsTest, UpdateWithoutIdIsInvalidInputAndTheSpecIsNeverRead) {
  LogCapture captured;
  // The spec is no structure at all, which would fail too if it were read.
  auto reply = Call("update", R"("acq_spec":7)");
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  // Comparing the whole list also proves that there is exactly one message. "nil" is the kind
  // reported for a parameter that is absent from the input.
  EXPECT_EQ(MessagesOf(reply.result.Error()),
            (std::vector<Message>{{"dwix.bindings.typeconverter.unexpected.runtime.value",
                                   {"nil", "STRING"},
                                   "Expected a value of type 'STRING', but received a value of "
                                   "type 'nil'"}}));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_EQ(stub->Calls(), 0u);
}

// Each pair names the missing field and supplies the other required one, so only the named field
// can be the cause of the refusal.
TEST_F(AcqSpecsTest, ACreateSpecMissingARequiredFieldIsInvalidInput) {
  for (const auto& [field, members] : std::vector<std::pair<std::string, std::string>>{
           {"resources", R"("counters":)" + kCounters},
           {"counters", R"("resources":)" + kResources}}) {
    LogCapture captured;
    auto reply = Call(
        "create", R"("acq_spec":)" + Struct("com.tuvora.peldor.acq_specs.create_spec", members));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << field;
    // Looks for the text among the messages without fixing their number or order, since the
    // conversion may report more than this one.
    EXPECT_THAT(DefaultTexts(MessagesOf(reply.result.Error())),
                ::testing::Contains("Field '" + field +
                                    "' missing from structure "
                                    "'com.tuvora.peldor.acq_specs.create_spec'"));
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << field;
  }
  EXPECT_EQ(stub->Calls(), 0u);
}

// The operation input is itself a structure and passes the skeleton's first check. The 'nil' in
// the message is the absent "acq_spec" parameter, and 'STRUCTURE' is what its reference resolves
// to.
TEST_F(AcqSpecsTest, CreateWithoutASpecNamesTheStructureItExpected) {
  auto reply = Call("create", "");
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  EXPECT_EQ(DefaultTexts(MessagesOf(reply.result.Error())),
            (std::vector<std::string>{
                "Expected a value of type 'STRUCTURE', but received a value of type 'nil'"}));
  EXPECT_EQ(stub->Calls(), 0u);
}

// Sends only the two required fields. The optional ones must arrive as std::nullopt and not as
// zero, an empty string or an empty list, because a provider may treat those differently.
TEST_F(AcqSpecsTest, AMinimalCreateSpecReachesTheProviderWithItsOptionalsUnset) {
  auto reply = Call("create", R"("acq_spec":)" + Struct("com.tuvora.peldor.acq_specs.create_spec",
                                                        R"("counters":)" + kCounters +
                                                            R"(,"resources":)" + kResources));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(TextOf(reply.result.Output()), "spec-1");
  // Checks the raw body as well, where the id must stand as a bare string and not be wrapped in a
  // structure.
  EXPECT_NE(reply.body.find(R"("output":"spec-1")"), std::string::npos) << reply.body;

  ASSERT_EQ(stub->creates.All().size(), 1u);
  const AcqSpecsCreateSpec spec = stub->creates.All()[0];
  EXPECT_EQ(spec.Counters.CidMid, std::nullopt);
  EXPECT_EQ(spec.Counters.SetId, std::nullopt);
  ASSERT_EQ(spec.Resources.size(), 1u);
  EXPECT_EQ(spec.Resources[0].IdValue, "vm-1");
  EXPECT_EQ(spec.Endpoints, std::nullopt);
  EXPECT_EQ(spec.Interval, std::nullopt);
  EXPECT_EQ(spec.Expiration, std::nullopt);
  EXPECT_EQ(spec.Memo_, std::nullopt);
}

// The first call sends no filter and the second a filter with only a status. "PAUSED" is not among
// the enum's listed values, so its arrival shows that conversion does not restrict the text.
TEST_F(AcqSpecsTest, ListPassesAnAbsentFilterAsNullAndAnyStatusUnchanged) {
  ASSERT_TRUE(Call("list", "").result.IsSuccess());
  auto reply = Call("list", R"("filter":{"OPTIONAL":)" +
                                Struct("com.tuvora.peldor.acq_specs.filter_spec",
                                       R"("status":{"OPTIONAL":"PAUSED"})") +
                                "}");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // The stub answers with a default list result, which must convert to a page without items and
  // not fail.
  EXPECT_TRUE(ItemsOf(FieldOf(reply.result.Output(), "acq_specs")).empty());

  // The recorder keeps the calls in order: index 0 is the call without a filter, index 1 the one
  // with a status.
  auto filters = stub->lists.All();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0], std::nullopt);
  ASSERT_TRUE(filters[1].has_value());
  EXPECT_EQ(filters[1]->Status, AcqSpecsStatusEnum("PAUSED"));
  EXPECT_EQ(filters[1]->Page, std::nullopt);
  EXPECT_EQ(filters[1]->Endpoints, std::nullopt);
}

// The provider can only tell "leave as it is" from "set to empty" if unsent fields stay unset, so
// every field but the memo is checked for std::nullopt.
TEST_F(AcqSpecsTest, AnUpdateSpecWithOnlyAMemoLeavesEveryOtherFieldUnset) {
  auto reply =
      Call("update", R"("id":"9","acq_spec":)" + Struct("com.tuvora.peldor.acq_specs.update_spec",
                                                        R"("memo_":{"OPTIONAL":"note"})"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // A void operation still writes an output, the value null.
  EXPECT_NE(reply.body.find(R"("output":null)"), std::string::npos) << reply.body;

  ASSERT_EQ(stub->updates.All().size(), 1u);
  const auto [id, spec] = stub->updates.All()[0];
  EXPECT_EQ(id, "9");
  EXPECT_EQ(spec.Memo_, std::optional<std::string>("note"));
  EXPECT_EQ(spec.Counters, std::nullopt);
  EXPECT_EQ(spec.Resources, std::nullopt);
  EXPECT_EQ(spec.Endpoints, std::nullopt);
  EXPECT_EQ(spec.Interval, std::nullopt);
  EXPECT_EQ(spec.Expiration, std::nullopt);
}

// The same provider error is sent through operations that differ in what they declare: "list" does
// not name not_found, "delete" and "get" do.
TEST_F(AcqSpecsTest, NotFoundPassesWhereDeclaredAndIsAnInternalErrorElsewhere) {
  stub->answer = std_errors::ToError(SpecNotFound());
  {
    LogCapture captured;
    auto reply = Call("list", "");
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInternalServerError);
    // The record's own message must not leak into the internal error. The field itself stays
    // present as an empty list, which the next check tells apart from a missing field.
    EXPECT_TRUE(MessagesOf(reply.result.Error()).empty());
    EXPECT_NE(FieldOf(reply.result.Error(), "messages"), nullptr) << "an empty list, not none";
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
  }
  for (std::string_view op : {"delete", "get"}) {
    auto reply = Call(op, R"("id":"9")");
    EXPECT_EQ(ErrorName(reply.result), error_ids::kNotFound) << op;
    // Where the error is declared, the id, argument and default text that the provider set all
    // come through unchanged.
    EXPECT_EQ(
        MessagesOf(reply.result.Error()),
        (std::vector<Message>{{"acqspecs.missing", {"9"}, "Acquisition spec 9 does not exist"}}))
        << op;
  }
}

// Contrasts two kinds of empty field in one reply: the memo is a plain string and is written as
// "", while the status reason is optional and reads back as null.
TEST_F(AcqSpecsTest, AnInfoWritesAnEmptyMemoAndLeavesANullReasonUnset) {
  // Gives the status a listed value; the default-constructed enum has an empty text.
  stub->info.Status = AcqSpecsStatusEnum("ENABLED");
  auto reply = Call("get", R"("id":"9")");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_NE(reply.body.find(R"("memo_":"")"), std::string::npos) << reply.body;
  EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "memo_")), "");
  EXPECT_EQ(FieldOf(reply.result.Output(), "status_reason"), nullptr) << reply.body;
  EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), "9");
}

// The expected lists contain three errors that the service's table does not name:
// internal_server_error, operation_not_found and unexpected_input. A method definition carries
// them beside the declared ones.
TEST_F(AcqSpecsTest, MethodDefinitionsDeclareNotFoundOnlyWhereASpecIsNamed) {
  const std::vector<std::string> common = {"com.tuvora.dwix.std.errors.error",
                                           "com.tuvora.dwix.std.errors.internal_server_error",
                                           "com.tuvora.dwix.std.errors.invalid_argument",
                                           "com.tuvora.dwix.std.errors.operation_not_found",
                                           "com.tuvora.dwix.std.errors.unauthenticated",
                                           "com.tuvora.dwix.std.errors.unauthorized",
                                           "com.tuvora.dwix.std.errors.unexpected_input"};
  std::vector<std::string> withNotFound = common;
  // Index 3 lies between invalid_argument and operation_not_found, which keeps the list in
  // alphabetical order for the comparison with the sorted names.
  withNotFound.insert(withNotFound.begin() + 3, std::string(error_ids::kNotFound));
  for (const auto& [op, expected] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{"create", common},
                                                                     {"delete", withNotFound},
                                                                     {"list", common},
                                                                     {"get", withNotFound},
                                                                     {"update", withNotFound}}) {
    auto definition =
        skeleton->MethodDefinition(core::MethodIdentifier(skeleton->Identifier(), op));
    ASSERT_NE(definition, nullptr) << op;
    std::vector<std::string> names;
    for (const auto& error : definition->ErrorDefinitions()) names.push_back(error->Name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << op;
  }
  const core::InterfaceDefinition definition = skeleton->Definition();
  std::vector<std::string> operations;
  for (const auto& [name, id] : definition.MethodIdentifiers()) operations.push_back(name);
  // The identifiers come from a map keyed by name, so they appear alphabetically, with "get"
  // before "list", and not in the order of the service's table.
  EXPECT_EQ(operations, (std::vector<std::string>{"create", "delete", "get", "list", "update"}));
}

// The second group shows that the match is exact: lower case, an empty text, an unlisted word and
// a trailing space are each refused. Conversion still lets such texts pass; only this membership
// test tells them apart.
TEST(AcqSpecsStatusEnumTest, MembershipIsExactlyTheFourValues) {
  for (std::string_view text : {"ENABLED", "DISABLED", "EXPIRED", "INVALID"}) {
    EXPECT_TRUE(AcqSpecsStatusEnum::AcqSpecsStatusEnum_(text)) << text;
  }
  for (std::string_view text : {"enabled", "", "PAUSED", "ENABLED "}) {
    EXPECT_FALSE(AcqSpecsStatusEnum::AcqSpecsStatusEnum_(text)) << '"' << text << '"';
  }
}

AcqSpecsCounterSpec FullCounters() {
  AcqSpecsCounterSpec c;
  // The optional has to hold a value before its fields can be assigned on the following lines.
  c.CidMid.emplace();
  c.CidMid->Cid = "cpu.usage";
  c.CidMid->Mid = "3";
  c.SetId = "set-1";
  return c;
}

RsrcId Vm() {
  RsrcId r;
  r.IdValue = "vm-1";
  r.Type_ = "VM";
  return r;
}

// Sets every field, with values that a careless conversion could change: two equal resources, an
// empty endpoint in a list and a negative expiration.
AcqSpecsInfo FullInfo() {
  AcqSpecsInfo r;
  r.Id = "9";
  r.Counters = FullCounters();
  r.Resources = {Vm(), Vm()};
  r.Endpoints = std::vector<std::string>{"ep-1", ""};
  r.Interval = 20;
  r.Expiration = -1;
  r.Memo_ = "memo";
  r.Status = AcqSpecsStatusEnum("EXPIRED");
  r.StatusReason = "ran out";
  return r;
}

// Pairs a filled and a default record for each of the six types, so both the set and the unset
// form of each optional field are converted. The records have virtual methods and so are not
// aggregates, which is why the filled ones are built field by field in lambdas called on the spot.
std::vector<RecordCase> AcqSpecsRecords() {
  return {
      Case("AcqSpecsCounterSpec_set", FullCounters()),
      Case("AcqSpecsCounterSpec_unset", AcqSpecsCounterSpec()),
      Case("AcqSpecsCreateSpec_set",
           [] {
             AcqSpecsCreateSpec r;
             r.Counters = FullCounters();
             r.Resources = {Vm()};
             r.Endpoints = std::vector<std::string>{"ep-1"};
             r.Interval = 1;
             r.Expiration = 1700000000;
             // A memo that is set but empty, which must not come back as unset.
             r.Memo_ = "";
             return r;
           }()),
      Case("AcqSpecsCreateSpec_unset", AcqSpecsCreateSpec()),
      Case("AcqSpecsInfo_set", FullInfo()),
      Case("AcqSpecsInfo_unset", AcqSpecsInfo()),
      Case("AcqSpecsListResult_set",
           [] {
             AcqSpecsListResult r;
             // Mixes a filled and a default item, so that one element's fields cannot be mistaken
             // for the next one's.
             r.AcqSpecs = {FullInfo(), AcqSpecsInfo()};
             r.Next = "page-2";
             return r;
           }()),
      Case("AcqSpecsListResult_unset", AcqSpecsListResult()),
      Case("AcqSpecsFilterSpec_set",
           [] {
             AcqSpecsFilterSpec r;
             r.Page = "page-2";
             // An empty list that is set, as opposed to no list: the two mean different things to
             // a provider.
             r.Endpoints = std::vector<std::string>{};
             r.Status = AcqSpecsStatusEnum("PAUSED");
             return r;
           }()),
      Case("AcqSpecsFilterSpec_unset", AcqSpecsFilterSpec()),
      Case("AcqSpecsUpdateSpec_set",
           [] {
             AcqSpecsUpdateSpec r;
             r.Counters = FullCounters();
             r.Resources = std::vector<RsrcId>{Vm()};
             r.Endpoints = std::vector<std::string>{"ep-2"};
             r.Interval = 5;
             // Zero is a value here and must stay distinct from an unset expiration.
             r.Expiration = 0;
             r.Memo_ = "m";
             return r;
           }()),
      Case("AcqSpecsUpdateSpec_unset", AcqSpecsUpdateSpec()),
  };
}

// Uses each case's name as the test's name; GoogleTest requires these to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(AcqSpecs, RecordRoundTripTest, ::testing::ValuesIn(AcqSpecsRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
