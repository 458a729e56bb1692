/*
 * Tests the resource-addresses bindings end to end: a request goes through a loopback server and
 * the skeleton to a stub provider, and the reply comes back the same way. The stub returns preset
 * values and records its arguments, so a test can check both what the provider received and what
 * the client got. Preset values must therefore be assigned before the call. The last test of the
 * fixture reads the skeleton's metadata directly, without a call, and a parameterized suite at the
 * end feeds set and unset records to the shared round-trip test.
 */
#include "dwixgen/peldor/resource_addresses.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dwixgen/peldor/family_rest_test_util.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/struct_value.h"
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
using dwixruntime::provider::Unwrapped;

// Used both to address the calls and as the expected identifier of the skeleton.
constexpr std::string_view kAddresses = "com.tuvora.peldor.resource_addresses";

// Answers whatever it is asked with the preset value and the preset error together. With `answer`
// left at its default the call succeeds.
class StubAddresses final : public ResourceAddressesProvider {
 public:
  base::Result<ResourceAddressesInfo> Get(const std::string& id,
                                          const core::ExecutionContextPtr&) override {
    gets.Add(id);
    return {info, answer};
  }
  base::Result<ResourceAddressesListResult> List(
      const std::optional<ResourceAddressesFilterSpec>& filter,
      const core::ExecutionContextPtr&) override {
    lists.Add(filter);
    return {listed, answer};
  }

  // Set before the calls.
  base::Error answer;
  ResourceAddressesInfo info;
  ResourceAddressesListResult listed;

  // Kept in call order, which the tests rely on when they match recorded arguments to the inputs
  // they sent.
  Recorded<std::string> gets;
  Recorded<std::optional<ResourceAddressesFilterSpec>> lists;
};

// `members` is the inside of the structure without its braces, so "page":{"OPTIONAL":"900"} gives
// a filter with the page alone set. An unset field is simply left out.
std::string AddrsFilterInput(std::string_view members) {
  return OptionalStruct("filter", "com.tuvora.peldor.resource_addresses.filter_spec", members);
}

// Leaves the predicate unset, which lets the page test check how an unset member of a resource id
// travels.
RsrcId Vm(std::string idValue) {
  RsrcId id;
  id.Key = "vm";
  id.Type_ = "VM";
  id.IdValue = std::move(idValue);
  id.Scheme = "moid";
  return id;
}

ResourceAddressesInfo Address(std::string id, std::vector<RsrcId> rids) {
  ResourceAddressesInfo info;
  info.Id = std::move(id);
  info.ResourceIds = std::move(rids);
  return info;
}

// The field as the wire carries it, optional or not: null when the structure lacks it.
data::DataValuePtr RawField(const data::DataValuePtr& v, std::string_view field) {
  // FieldOf gives null for an unset optional, so it cannot tell one from a field that is missing.
  // Reading the structure's own fields keeps the OptionalValue and with it that difference.
  auto s = data::AsStructBase(Unwrapped(v));
  // The presence check must come before the lookup below, which dereferences the iterator from
  // find without comparing it with the end.
  if (s == nullptr || !s->HasField(field)) return nullptr;
  return s->Fields().find(field)->second;
}

// Googletest builds a new fixture for each test, so recorded calls and preset answers do not carry
// over from one test to the next.
class ResourceAddressesTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members) {
    return served->Call(kAddresses, op, OperationInput(members));
  }

  // Members are initialized in the order of declaration, and each of these three uses the one
  // before it: the skeleton needs the stub, and the server needs the skeleton. Reordering them
  // would pass on a pointer that is not yet constructed.
  std::shared_ptr<StubAddresses> stub = std::make_shared<StubAddresses>();
  std::shared_ptr<core::ApiInterface> skeleton = NewResourceAddressesApiInterface(stub);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// Sends four inputs: no filter, a page alone, both lists with odd contents, and both lists empty.
// The texts are not validated on the way, so the repeated "VM" and "anything at all" must arrive
// unchanged and in order.
TEST_F(ResourceAddressesTest, TheFilterReachesTheProviderAsSentAndAnAbsentOneAsNull) {
  const std::string inputs[] = {
      "",
      AddrsFilterInput(R"("page":{"OPTIONAL":"900"})"),
      AddrsFilterInput(R"("types":{"OPTIONAL":["VM","VM"]},)"
                  R"("resources":{"OPTIONAL":["type.VM=","anything at all","type.VM.moid=vm-1"]})"),
      AddrsFilterInput(R"("types":{"OPTIONAL":[]},"resources":{"OPTIONAL":[]})"),
  };
  for (const std::string& input : inputs) {
    auto reply = Call("list", input);
    ASSERT_TRUE(reply.result.IsSuccess()) << input << reply.body;
  }
  // Read after the loop, so filters[i] is what the provider received for inputs[i].
  const auto filters = stub->lists.All();
  // Asserted rather than expected, because the lines below index up to filters[3].
  ASSERT_EQ(filters.size(), 4u);
  EXPECT_FALSE(filters[0]);

  ASSERT_TRUE(filters[1]);
  // Comparing an optional with a plain value also fails when the optional is unset, so this needs
  // no separate presence check.
  EXPECT_EQ(filters[1]->Page, "900");
  EXPECT_FALSE(filters[1]->Types);
  EXPECT_FALSE(filters[1]->Resources);

  ASSERT_TRUE(filters[2]);
  EXPECT_EQ(filters[2]->Types, (std::vector<std::string>{"VM", "VM"}));
  EXPECT_EQ(filters[2]->Resources,
            (std::vector<std::string>{"type.VM=", "anything at all", "type.VM.moid=vm-1"}));
  EXPECT_FALSE(filters[2]->Page);

  // Given empty, the lists are present.
  ASSERT_TRUE(filters[3]);
  // An unset optional is not equal to an empty vector, so this would fail if an empty list were
  // turned into an absent one.
  EXPECT_EQ(filters[3]->Types, std::vector<std::string>{});
  EXPECT_EQ(filters[3]->Resources, std::vector<std::string>{});
}

// Covers a wrong kind at two depths: the number 7 in place of the whole structure, and the number
// 1 as an item of the "types" list, whose items must be text.
TEST_F(ResourceAddressesTest, AFilterOfTheWrongKindIsInvalidInput) {
  for (std::string_view input :
       {R"("filter":{"OPTIONAL":7})", R"("filter":{"OPTIONAL":{"STRUCTURE":{)"
                                      R"("com.tuvora.peldor.resource_addresses.filter_spec":)"
                                      R"({"types":{"OPTIONAL":[1]}}}}})"}) {
    // Declared inside the loop so that each count covers one request; a capture around the loop
    // would see both messages.
    LogCapture captured;
    auto reply = Call("list", input);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << input;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << input;
  }
  // The refusal happens before the provider is called, so the stub has recorded nothing.
  EXPECT_TRUE(stub->lists.All().empty());
}

TEST_F(ResourceAddressesTest, APageTravelsWithItsAddressesAndItsNextToken) {
  // Only the id value is set, to contrast with the ids from Vm, which also carry a key, a type and
  // a scheme.
  RsrcId bare;
  bare.IdValue = "host-1";
  // The first address holds two ids and the second none, so one page covers both a filled and an
  // empty list.
  stub->listed.RsrcAddrs = {Address("5", {Vm("vm-1"), bare}), Address("6", {})};
  stub->listed.Next = "6";
  auto reply = Call("list", "");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  const auto out = reply.result.Output();
  EXPECT_EQ(TextOf(FieldOf(out, "next")), "6");
  auto addrs = ItemsOf(FieldOf(out, "rsrc_addrs"));
  ASSERT_EQ(addrs.size(), 2u) << reply.body;
  EXPECT_EQ(TextOf(FieldOf(addrs[0], "id")), "5");
  auto rids = ItemsOf(FieldOf(addrs[0], "resource_ids"));
  ASSERT_EQ(rids.size(), 2u) << reply.body;
  EXPECT_EQ(TextOf(FieldOf(rids[0], "key")), "vm");
  EXPECT_EQ(TextOf(FieldOf(rids[0], "type")), "VM");
  EXPECT_EQ(TextOf(FieldOf(rids[0], "id_value")), "vm-1");
  EXPECT_EQ(TextOf(FieldOf(rids[0], "scheme")), "moid");
  // Vm never sets the predicate, and `bare` below has no scheme: FieldOf shows both unset members
  // as null.
  EXPECT_EQ(FieldOf(rids[0], "predicate"), nullptr);
  EXPECT_EQ(TextOf(FieldOf(rids[1], "id_value")), "host-1");
  EXPECT_EQ(FieldOf(rids[1], "scheme"), nullptr);

  // An address without resource ids has an empty list, never a missing one.
  auto empty = FieldOf(addrs[1], "resource_ids");
  ASSERT_NE(empty, nullptr) << reply.body;
  // The kind is checked as well as the emptiness, so that a different empty value would not pass
  // for a list.
  EXPECT_EQ(empty->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(empty).empty());
}

// The stub's `listed` stays at its defaults here. The list must still be present on the wire, and
// so must "next", as an optional without a value.
TEST_F(ResourceAddressesTest, AnEmptyPageWithoutNextHasAnEmptyListAndAnUnsetNext) {
  auto reply = Call("list", "");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto addrs = FieldOf(reply.result.Output(), "rsrc_addrs");
  ASSERT_NE(addrs, nullptr) << reply.body;
  EXPECT_EQ(addrs->Type(), data::LIST);
  EXPECT_TRUE(ItemsOf(addrs).empty());
  // Needs RawField, since FieldOf would give null here whether the token is unset or the field is
  // missing.
  auto next = data::ValueAs<data::OptionalValue>(RawField(reply.result.Output(), "next"));
  ASSERT_NE(next, nullptr) << reply.body;
  EXPECT_FALSE(next->IsSet());
}

// The skeleton checks that "id" is present and is text, and nothing more: "+7", the empty string
// and "abc" all reach the provider.
TEST_F(ResourceAddressesTest, GetNeedsATextualIdAndPassesAnyTextOn) {
  // The three cases are no member at all, an id of the wrong kind, and a member of another name
  // with the id missing.
  for (std::string_view members : {"", R"("id":7)", R"("other":"1")"}) {
    LogCapture captured;
    auto reply = Call("get", members);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << members;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << members;
  }
  EXPECT_TRUE(stub->gets.All().empty());

  // The stub returns this address whatever id is asked for, so the replies to "" and "abc" also
  // carry "+7". Which ids were passed on is checked after the loop.
  stub->info = Address("+7", {Vm("vm-7")});
  for (std::string_view members : {R"("id":"+7")", R"("id":"")", R"("id":"abc")"}) {
    auto reply = Call("get", members);
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
    EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), "+7");
    EXPECT_EQ(ItemsOf(FieldOf(reply.result.Output(), "resource_ids")).size(), 1u);
  }
  EXPECT_EQ(stub->gets.All(), (std::vector<std::string>{"+7", "", "abc"}));
}

// The stub uses one `answer` for both operations, so the same error can be sent through each and
// the outcomes compared. Only the list of declared errors differs between them.
TEST_F(ResourceAddressesTest, NotFoundPassesFromGetOnlyAndTheOtherDeclaredErrorsFromBoth) {
  stub->answer = StandardError<std_errors::NotFound>("addrs.none", "No address 8");
  auto got = Call("get", R"("id":"8")");
  EXPECT_EQ(ErrorName(got.result), error_ids::kNotFound);
  EXPECT_EQ(MessagesOf(got.result.Error()).size(), 1u) << got.body;
  {
    LogCapture captured;
    auto listed = Call("list", "");
    // "list" does not declare not_found, so the skeleton replaces the error with an internal
    // server error and logs that once.
    EXPECT_EQ(ErrorName(listed.result), error_ids::kInternalServerError);
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
  }

  const base::Error declaredByBoth[] = {
      StandardError<std_errors::InvalidArgument>("addrs.bad", "Bad"),
      StandardError<std_errors::Error>("addrs.failed", "Failed"),
  };
  for (const base::Error& err : declaredByBoth) {
    stub->answer = err;
    // The client must see the provider's own error name, whichever of the two operations it came
    // through.
    EXPECT_EQ(ErrorName(Call("get", R"("id":"8")").result), err.Text());
    EXPECT_EQ(ErrorName(Call("list", "").result), err.Text());
  }
}

// Checks the metadata that a REST front end needs: the paths, the query names, the types of the
// parameters and the status codes of the errors.
TEST_F(ResourceAddressesTest, TheOperationsAreListThenGetWithTheirRestForms) {
  EXPECT_EQ(skeleton->Identifier().Name(), kAddresses);
  std::vector<std::string> names;
  const core::InterfaceDefinition definition = skeleton->Definition();
  for (const auto& [name, id] : definition.MethodIdentifiers()) names.push_back(name);
  // The identifiers come out by name, so "get" precedes "list" although the skeleton defines
  // "list" first.
  EXPECT_EQ(names, (std::vector<std::string>{"get", "list"}));

  ExpectFamilyRestMetadata(*skeleton);
  const auto* list = MethodMetadata(*skeleton, "list");
  ASSERT_NE(list, nullptr);
  const auto& listRest = list->RestMetadata();
  EXPECT_EQ(listRest.HttpMethod(), "GET");
  EXPECT_EQ(listRest.UrlTemplate(), "/stats/rsrc-addrs");
  EXPECT_TRUE(listRest.PathParamsNameMap().empty());
  EXPECT_EQ(
      listRest.QueryParamsNameMap(),
      (dwixruntime::protocol::NameMap{
          {"filter.types", "types"}, {"filter.page", "page"}, {"filter.resources", "rsrcs"}}));
  EXPECT_TRUE(listRest.BodyParamActualName().empty());
  // The error map follows the declared errors: not_found is missing here, while "get" below maps
  // it to 404.
  EXPECT_FALSE(listRest.ErrorCodeMap().contains("com.tuvora.dwix.std.errors.not_found"));
  // The dotted paths lead to fields inside the filter, and each must resolve to an Optional type,
  // so no query parameter is mandatory.
  for (const char* path : {"filter.types", "filter.page", "filter.resources"}) {
    EXPECT_TRUE(bindings::BindingAs<bindings::OptionalType>(listRest.ParamsTypeMap().at(path)))
        << path;
  }

  const auto* get = MethodMetadata(*skeleton, "get");
  ASSERT_NE(get, nullptr);
  const auto& getRest = get->RestMetadata();
  EXPECT_EQ(getRest.HttpMethod(), "GET");
  EXPECT_EQ(getRest.UrlTemplate(), "/stats/rsrc-addrs/{id}");
  EXPECT_EQ(getRest.PathParamsNameMap(), (dwixruntime::protocol::NameMap{{"id", "id"}}));
  EXPECT_TRUE(getRest.QueryParamsNameMap().empty());
  EXPECT_EQ(getRest.ErrorCodeMap().at("com.tuvora.dwix.std.errors.not_found"), 404);
  auto id = bindings::BindingAs<bindings::IdType>(getRest.ParamsTypeMap().at("id"));
  ASSERT_NE(id, nullptr);
  // The id names its resource type directly, and the holder stays empty.
  EXPECT_EQ(id->ResourceTypes, std::vector<std::string>{"com.tuvora.peldor.model.RsrcAddr"});
  EXPECT_TRUE(id->ResourceTypeHolder.empty());
}

// Gives each of the three structures once with its fields filled and once default-constructed, so
// that unset optionals and empty lists take the round trip too.
std::vector<RecordCase> ResourceAddressesRecords() {
  ResourceAddressesFilterSpec filter;
  filter.Types = std::vector<std::string>{"VM", "HOST"};
  filter.Resources = std::vector<std::string>{"type.VM=vm-1", "type.HOST.moid=host-1"};
  filter.Page = "900";
  ResourceAddressesListResult full;
  // The second address has no resource ids, which puts an empty list inside a filled one.
  full.RsrcAddrs = {Address("1", {Vm("vm-1")}), Address("2", {})};
  full.Next = "2";
  return {
      Case("ResourceAddressesFilterSpec_set", filter),
      Case("ResourceAddressesFilterSpec_unset", ResourceAddressesFilterSpec()),
      Case("ResourceAddressesInfo_set", Address("3", {Vm("vm-3"), Vm("vm-4")})),
      Case("ResourceAddressesInfo_unset", ResourceAddressesInfo()),
      Case("ResourceAddressesListResult_set", full),
      Case("ResourceAddressesListResult_unset", ResourceAddressesListResult()),
  };
}

// The case names become part of the test names, so they must be unique within the suite and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ResourceAddresses, RecordRoundTripTest,
                         ::testing::ValuesIn(ResourceAddressesRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
