// The acquisition-specs client against the fake dwix server: what each operation sends, how the
// reply comes back, and every kind of failure.
#include "peldor_dwix_client_bindings/acq_specs_client.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/reflect/deep_equal.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixlib/client/service_client.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "peldor_dwix_client_bindings/client_bindings_test_util.h"

namespace peldor::peldor_dwix_client_bindings {
namespace {

namespace bindings = dwixruntime::bindings;
namespace errors = dwixlib::dwix::std_::errors;
namespace std_ = dwixlib::dwix::std_;
using dwixlib::client::ErrorReply;
using dwixlib::client::OutputReply;
using dwixruntime::protocol::client::ConnectorTo;
using testing::dwix::FakeDwixServer;

// Compares through the reflected type, so a difference in any nested field counts without the test
// listing the fields.
template <class Record>
bool Same(const Record& a, const Record& b) {
  return base::reflect::DeepEqual(base::reflect::TypeOf<Record>(), &a, &b);
}

// Wraps a result given as raw JSON, for replies that OutputReply and ErrorReply cannot express,
// such as a wrong output or an unknown error id.
FakeDwixServer::Reply Result(std::string_view result) {
  return FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", result));
}

// Sets only the id value; the other fields keep their defaults.
RsrcId Vm(std::string id) {
  RsrcId r;
  r.IdValue = std::move(id);
  return r;
}

// A create spec with only its required fields.
AcqSpecsCreateSpec MinimalCreateSpec() {
  AcqSpecsCreateSpec spec;
  spec.Resources = {Vm("vm-1")};
  return spec;
}

// Fills the required fields of a stored spec and some optional ones, and leaves the endpoints, the
// expiration and the status reason unset, so that a round trip covers both set and unset
// optionals.
AcqSpecsInfo StoredSpec() {
  AcqSpecsInfo info;
  info.Id = "17";
  info.Counters.CidMid = CidMid{};
  info.Counters.CidMid->Cid = "cpu.usage";
  info.Resources = {Vm("vm-1")};
  info.Interval = 20;
  info.Memo_ = "note";
  info.Status = AcqSpecsStatusEnum("ENABLED");
  return info;
}

// For tests that make a single call. EXPECT_EQ does not stop the test, so the empty case is
// handled before the first request is read.
std::string OnlyRequestBody(const FakeDwixServer& server) {
  auto requests = server.Requests();
  EXPECT_EQ(requests.size(), 1u);
  return requests.empty() ? "" : requests[0].body;
}

// An unset optional must be present on the wire as an explicit null, not left out, and a plain
// string output must come back as the new id.
TEST(AcqSpecsClientTest, CreateSendsUnsetOptionalsAndAnswersTheNewId) {
  FakeDwixServer server;
  server.SetReply(Result(R"({"output":"spec-42"})"));
  auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));

  auto [id, err] = client->Create(MinimalCreateSpec());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(id, "spec-42");

  auto requests = server.Requests();
  // Asserted, not just expected, because requests[0] is read next.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header.Get("dwix-operation"), "create");
  const std::string& body = requests[0].body;
  EXPECT_NE(body.find(R"("method":"invoke")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("serviceId":"com.tuvora.peldor.acq_specs")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("operationId":"create")"), std::string::npos) << body;
  // The argument is wrapped twice: by its wire name "acq_spec", then by the structure name of the
  // record.
  EXPECT_NE(body.find(R"({"acq_spec":{"STRUCTURE":{"com.tuvora.peldor.acq_specs.create_spec":)"),
            std::string::npos)
      << body;
  // These are wire names, so the memo field appears with its trailing underscore.
  for (const char* unset : {"endpoints", "interval", "expiration", "memo_"}) {
    EXPECT_NE(body.find("\"" + std::string(unset) + R"(":{"OPTIONAL":null})"), std::string::npos)
        << unset << " in " << body;
  }
  // Checked apart from the loop because this optional lies one level deeper, inside the counters.
  EXPECT_NE(body.find(R"("cid_mid":{"OPTIONAL":null})"), std::string::npos) << body;
}

// std::nullopt must still produce a "filter" field. The reply carries one full spec and a
// next-page mark, so the read side is checked with nested records too.
TEST(AcqSpecsClientTest, ListWithoutAFilterSendsAnUnsetFilter) {
  FakeDwixServer server;
  AcqSpecsListResult page;
  page.AcqSpecs = {StoredSpec()};
  page.Next = "page-2";
  server.SetReply(FakeDwixServer::Json(OutputReply(page)));
  auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));

  auto [listed, err] = client->List(std::nullopt);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(Same(listed, page));
  const std::string body = OnlyRequestBody(server);
  EXPECT_NE(body.find(R"({"operation-input":{"filter":{"OPTIONAL":null}}})"), std::string::npos)
      << body;
}

// Runs four operations on one client, which shows that a call leaves nothing behind that disturbs
// the next one.
TEST(AcqSpecsClientTest, EachOperationSendsItsInputsAndReadsItsOutput) {
  FakeDwixServer server;
  // Replies are queued in the order of the calls below: get, update, delete, list. Moving a call
  // means moving its reply and its entry in both tables.
  server.QueueReply(FakeDwixServer::Json(OutputReply(StoredSpec())));
  server.QueueReply(Result(R"({"output":null})"));
  server.QueueReply(Result(R"({"output":null})"));
  server.QueueReply(FakeDwixServer::Json(OutputReply(AcqSpecsListResult{})));
  auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));

  auto [info, getErr] = client->Get("17");
  ASSERT_FALSE(getErr) << getErr.Text();
  EXPECT_TRUE(Same(info, StoredSpec()));
  AcqSpecsUpdateSpec update;
  update.Memo_ = "changed";
  EXPECT_FALSE(client->Update("17", update));
  EXPECT_FALSE(client->Delete("17"));
  AcqSpecsFilterSpec filter;
  filter.Status = AcqSpecsStatusEnum("EXPIRED");
  auto [listed, listErr] = client->List(filter);
  ASSERT_FALSE(listErr) << listErr.Text();
  EXPECT_TRUE(listed.AcqSpecs.empty());

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // One fragment for each request, in call order. Get and delete have the id as their sole input,
  // so their whole operation-input is matched; update and list are matched by one field.
  const std::string expected[] = {
      R"({"operation-input":{"id":"17"}})",
      R"("id":"17")",
      R"({"operation-input":{"id":"17"}})",
      R"("status":{"OPTIONAL":"EXPIRED"})",
  };
  const char* operations[] = {"get", "update", "delete", "list"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].header.Get("dwix-operation"), operations[i]);
    EXPECT_NE(requests[i].body.find(expected[i]), std::string::npos) << requests[i].body;
  }
  // The one field set in the update travels as a filled optional: {"OPTIONAL":"changed"}, not a
  // bare string.
  EXPECT_NE(requests[1].body.find(R"("memo_":{"OPTIONAL":"changed"})"), std::string::npos)
      << requests[1].body;
}

// Neither operation has a result type, so a string, a number, an unknown structure and null must
// all count as success.
TEST(AcqSpecsClientTest, DeleteAndUpdateSucceedWhateverOutputTheReplyHolds) {
  for (std::string_view output :
       {R"("gone")", "7", R"({"STRUCTURE":{"not.a.spec":{"x":1}}})", "null"}) {
    FakeDwixServer server;
    // SetReply, unlike a single queued reply, serves both calls of this round.
    server.SetReply(Result(R"({"output":)" + std::string(output) + "}"));
    auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));
    EXPECT_FALSE(client->Delete("17")) << output;
    EXPECT_FALSE(client->Update("17", AcqSpecsUpdateSpec{})) << output;
  }
}

// A message with a named parameter, to show that nested optional maps survive the trip through an
// error reply.
std_::LocalizableMessage ConflictMessage() {
  std_::LocalizableMessage m;
  m.Id = "com.tuvora.peldor.acq_specs_create_failed_conflict";
  m.DefaultMessage = "A spec with id {id} exists already.";
  m.Args = std::vector<std::string>{};
  // Only the string member of the parameter is set; it is the one read back at the end of the next
  // test.
  std_::LocalizationParam id;
  id.S = "42";
  m.Params = std::map<std::string, std_::LocalizationParam>{{"id", id}};
  return m;
}

// A standard error must come back as its typed record from an operation without a result and from
// ones with a result. In the latter case the result beside it must be empty.
TEST(AcqSpecsClientTest, AStandardErrorReplyIsItsRecordAndNothingElse) {
  FakeDwixServer server;
  errors::Unauthenticated unauthenticated;
  unauthenticated.Messages = std::vector<std_::LocalizableMessage>{};
  unauthenticated.Challenge = "Basic";
  // Queued twice because two calls consume it: Delete, then Create. The third reply, with the
  // message, goes to Get.
  server.QueueReply(FakeDwixServer::Json(ErrorReply(unauthenticated)));
  server.QueueReply(FakeDwixServer::Json(ErrorReply(unauthenticated)));
  errors::Error failed;
  failed.Messages = std::vector{ConflictMessage()};
  server.QueueReply(FakeDwixServer::Json(ErrorReply(failed)));
  auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));

  base::Error deleted = client->Delete("17");
  const auto* record = errors::AsStdError<errors::Unauthenticated>(deleted);
  ASSERT_NE(record, nullptr) << deleted.Text();
  // The text of the error is just its id; the challenge and the messages are reached through the
  // record.
  EXPECT_EQ(deleted.Text(), "com.tuvora.dwix.std.errors.unauthenticated");
  EXPECT_EQ(record->Challenge, std::optional<std::string>("Basic"));

  auto [id, createErr] = client->Create(MinimalCreateSpec());
  EXPECT_NE(errors::AsStdError<errors::Unauthenticated>(createErr), nullptr) << createErr.Text();
  EXPECT_EQ(id, "");

  auto [info, getErr] = client->Get("17");
  const auto* error = errors::AsStdError<errors::Error>(getErr);
  // Stops here on null, as the lines below dereference the record.
  ASSERT_NE(error, nullptr) << getErr.Text();
  ASSERT_TRUE(error->Messages.has_value());
  ASSERT_EQ(error->Messages->size(), 1u);
  const std_::LocalizableMessage& message = (*error->Messages)[0];
  EXPECT_EQ(message.Id, "com.tuvora.peldor.acq_specs_create_failed_conflict");
  ASSERT_TRUE(message.Params.has_value());
  EXPECT_EQ(message.Params->at("id").S, std::optional<std::string>("42"));
  // A failed read answers a spec with every field empty.
  EXPECT_TRUE(Same(info, AcqSpecsInfo{}));
}

// The reply is well formed, but its error id is in neither table, so the lookup gives null and the
// call ends in a conversion error instead of a typed one.
TEST(AcqSpecsClientTest, AnErrorIdWithoutBindingIsAPlainError) {
  FakeDwixServer server;
  server.SetReply(Result(R"({"error":{"ERROR":{"com.example.boom":{"messages":[]}}}})"));
  auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));
  EXPECT_EQ(client->GetErrorBindingType("com.example.boom"), nullptr);
  EXPECT_NE(client->GetErrorBindingType("com.tuvora.dwix.std.errors.not_found"), nullptr);

  base::Error err = client->Delete("17");
  // The leading blank is part of the text, as each conversion message is put after one blank.
  EXPECT_EQ(err.Text(), " Binding type cannot be nil");
  // No error structure is attached, so a caller looking for a record finds none.
  EXPECT_EQ(err.As<std::shared_ptr<const bindings::Structure>>(), nullptr);
}

// The output names the right structure but has none of its fields, so required ones such as "id"
// and "status" are missing and the conversion fails.
TEST(AcqSpecsClientTest, AnOutputThatDoesNotConvertIsAPlainErrorAndAnEmptyResult) {
  FakeDwixServer server;
  server.SetReply(Result(R"({"output":{"STRUCTURE":{"com.tuvora.peldor.acq_specs.info":{}}}})"));
  auto client = NewAcqSpecsClient(ConnectorTo(server.Url()));
  auto [info, err] = client->Get("17");
  ASSERT_TRUE(err);
  // Only the leading blank is checked, which marks conversion messages, so the test does not
  // depend on which missing field is reported.
  EXPECT_TRUE(err.Text().starts_with(" ")) << err.Text();
  EXPECT_EQ(errors::AsStdError<errors::InternalServerError>(err), nullptr);
  EXPECT_TRUE(Same(info, AcqSpecsInfo{}));
}

// A connection failure must look like a standard error reply, whatever the operation. No server is
// needed, since the port has been closed again.
TEST(AcqSpecsClientTest, ARefusedConnectionIsServiceUnavailableFromEveryOperation) {
  auto client = NewAcqSpecsClient(RefusingConnector());
  // The calls all run while this list is built. Operations with a result contribute its err
  // member; Delete and Update answer the error itself.
  const std::vector<std::pair<std::string, base::Error>> failures = {
      {"create", client->Create(MinimalCreateSpec()).err},
      {"delete", client->Delete("17")},
      {"list", client->List(std::nullopt).err},
      {"get", client->Get("17").err},
      {"update", client->Update("17", AcqSpecsUpdateSpec{})},
  };
  for (const auto& [operation, err] : failures) {
    EXPECT_NE(errors::AsStdError<errors::ServiceUnavailable>(err), nullptr)
        << operation << ": " << err.Text();
  }
}

// A binding the client's create spec does not convert with: it names native fields the record
// lacks.
bindings::BindingTypePtr BrokenCreateSpecBindingType() {
  using namespace bindings::make;
  // "counters" matches a real field, while "lost" and "gone" do not. Both are required strings, so
  // the absent values cannot pass as unset optionals.
  return bindings::NewRecordType<AcqSpecsCreateSpec>(
      "com.tuvora.peldor.acq_specs.create_spec",
      {{"counters", "Counters", Ref(AcqSpecsCounterSpecBindingType)},
       {"lost", "Lost", String()},
       {"gone", "Gone", String()}});
}

// Same shape as the real create input; only the record binding behind "acq_spec" is swapped.
std::shared_ptr<const bindings::StructType> BrokenCreateInput() {
  const bindings::FieldBinding fields[] = {
      {"acq_spec", "AcqSpec", bindings::make::Ref(BrokenCreateSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

// Conversion of the input comes before sending, so a failure there must leave the server without a
// request.
TEST(AcqSpecsClientTest, AnInputThatCannotBeBuiltIsNeverSent) {
  FakeDwixServer server;
  const dwixlib::client::ClientOperation brokenCreate = {
      .name = "create", .inputType = BrokenCreateInput, .resultType = [] {
        return bindings::make::Id();
      }};
  // Uses ServiceClient directly, since AcqSpecsClient always calls with its own descriptors and
  // offers no way to pass a broken one.
  const dwixlib::client::ServiceClient client(ConnectorTo(server.Url()),
                                              "com.tuvora.peldor.acq_specs", {"create"});
  auto [id, err] = client.Call<std::string>(brokenCreate,
                                            {dwixlib::client::Arg("AcqSpec", MinimalCreateSpec())});
  ASSERT_TRUE(err);
  EXPECT_EQ(id, "");
  // Two messages, each after its blank: first the cause, then the field and structure it occurred
  // in. Of the two missing fields only 'gone' is named.
  EXPECT_EQ(err.Text(),
            " Expected a value of type 'string', but received a value of type 'nil'"
            " Invalid field 'gone' in structure 'com.tuvora.peldor.acq_specs.create_spec'");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace peldor::peldor_dwix_client_bindings
