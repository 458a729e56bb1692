// The calls of generated clients, on a test service, against the fake dwix server.
#include "dwixlib/client/service_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dwixlib/client/client_test_util.h"
#include "dwixlib/client/rest_mapping.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/protocol/client/client_test_util.h"

namespace peldor::dwixlib::client {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace errors = dwix::std_::errors;
namespace protocol = dwixruntime::protocol;
using dwixruntime::protocol::client::ConnectorTo;
using dwixruntime::protocol::client::FakeDwixServer;
using dwixruntime::protocol::client::LoopbackConfig;
using namespace bindings::make;

// The record that the test operations take as parameter and return as result. Its own binding
// type, from GetType_, is the one that converts.
struct Probe : bindings::LoggedStructureOf<Probe> {
  std::string Name_;
  bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Probe, "client", PELDOR_FIELD(Name_, ""))

bindings::BindingTypePtr ProbeBindingType() {
  // The first string of the field is its name on the wire, the second the record's member.
  // Named("there") therefore travels as {"test.probe":{"name":"there"}}, the text that the unary
  // test looks for in the request.
  return bindings::NewRecordType<Probe>("test.probe", {{"name", "Name_", String()}});
}
bindings::BindingTypePtr Probe::GetType_() const { return ProbeBindingType(); }

// A binding that no Probe converts to: it names a field the record lacks.
bindings::BindingTypePtr BrokenProbeBindingType() {
  return bindings::NewRecordType<Probe>("test.probe",
                                        {{"name", "Name_", String()}, {"lost", "Lost", String()}});
}

// An error only the test service declares.
struct Overloaded : bindings::LoggedStructureOf<Overloaded> {
  std::string Reason;
  std::string Error() const { return "test.errors.overloaded"; }
  bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(Overloaded, "client", PELDOR_FIELD(Reason, ""))

bindings::BindingTypePtr OverloadedBindingType() {
  // The first map types the wire fields and the last one ties them to the record's members. The id
  // also stands in Error() and as the key in TestClient's table, so the three have to change
  // together.
  return bindings::NewErrorType("test.errors.overloaded", {{"reason", String()}},
                                base::reflect::TypeOf<Overloaded>(), {{"reason", "Reason"}});
}
bindings::BindingTypePtr Overloaded::GetType_() const { return OverloadedBindingType(); }

// Calls fill this input with Arg("Probe", ...), which uses the second name here, while the request
// carries the first one, "probe".
std::shared_ptr<const bindings::StructType> ProbeInput() {
  const bindings::FieldBinding fields[] = {{"probe", "Probe", Ref(ProbeBindingType)}};
  return bindings::NewOperationInputType(fields);
}
// Has the same shape as ProbeInput and differs only in the binding of its field, so a failed call
// points to the conversion and not to a missing argument.
std::shared_ptr<const bindings::StructType> BrokenInput() {
  const bindings::FieldBinding fields[] = {{"probe", "Probe", Ref(BrokenProbeBindingType)}};
  return bindings::NewOperationInputType(fields);
}
// The body parameter goes by the wire name "probe", as declared in ProbeInput. The URL template is
// what the recorder test later reads back from the execution context.
protocol::OperationRestMetadata EchoRest() {
  return NewRestMetadata(*ProbeInput(), {.httpMethod = "POST",
                                         .urlTemplate = "/test/echo",
                                         .bodyParam = "probe",
                                         .errorCodes = {{errors::kNotFound.id, 404}}});
}

// The operation holds functions instead of finished types, so setting up this global builds no
// binding type.
const ClientOperation kEcho = {.name = "echo",
                               .inputType = ProbeInput,
                               .resultType = [] { return Ref(ProbeBindingType); },
                               .restMetadata = EchoRest};
// The same operation for a client that speaks JSON-RPC only.
const ClientOperation kEchoWithoutRest = {
    .name = "echo", .inputType = ProbeInput, .resultType = [] { return Ref(ProbeBindingType); }};
// Result type and REST mapping are those of kEcho; only the input is broken, so an error from this
// operation comes from converting the input.
const ClientOperation kBroken = {.name = "broken",
                                 .inputType = BrokenInput,
                                 .resultType = [] { return Ref(ProbeBindingType); },
                                 .restMetadata = EchoRest};

// Registers the two operation names and one error of the service's own. kEchoWithoutRest needs no
// entry, because it shares the name "echo" with kEcho.
ServiceClient TestClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector) {
  return ServiceClient(std::move(connector), "test.echo", {kEcho.name, kBroken.name},
                       {{"test.errors.overloaded", ErrorOf<Overloaded>(OverloadedBindingType)}});
}

Probe Named(std::string name) {
  Probe p;
  p.Name_ = std::move(name);
  return p;
}

TEST(ServiceClientTest, NamesEveryOperationOfItsService) {
  FakeDwixServer server;
  ServiceClient client = TestClient(ConnectorTo(server.Url()));
  const core::InterfaceDefinition& definition = client.interfaceDefinition();
  EXPECT_EQ(definition.Identifier().Name(), "test.echo");
  ASSERT_EQ(definition.MethodIdentifiers().size(), 2u);
  // The full name is the service id, a dot and the operation name: "test.echo" and "echo" give
  // "test.echo.echo".
  EXPECT_EQ(definition.MethodIdentifiers().at("echo").FullyQualifiedName(), "test.echo.echo");
}

TEST(ServiceClientTest, ErrorBindingsComeFromTheOwnTableThenTheStandardOne) {
  FakeDwixServer server;
  ServiceClient client = TestClient(ConnectorTo(server.Url()));
  auto own = bindings::BindingAs<bindings::ErrorType>(
      client.GetErrorBindingType("test.errors.overloaded"));
  ASSERT_NE(own, nullptr);
  // Finding a binding for the id is not enough; this checks that the binding builds the Overloaded
  // record.
  EXPECT_EQ(own->BindingStruct(), base::reflect::TypeOf<Overloaded>());
  auto standard = bindings::BindingAs<bindings::ErrorType>(
      client.GetErrorBindingType("com.tuvora.dwix.std.errors.not_found"));
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->BindingStruct(), base::reflect::TypeOf<errors::NotFound>());
  // An id in neither table gives a null binding, which callers have to expect.
  EXPECT_EQ(client.GetErrorBindingType("test.errors.unknown"), nullptr);
}

TEST(ServiceClientTest, EveryStandardErrorComesBackAsItsRecord) {
  const bindings::TypeConverter converter;
  // Walks the map itself instead of a list of kinds, so a kind added to it is tested without a
  // change here.
  for (const auto& [id, binding] : errors::ERROR_BINDINGS_MAP()) {
    // "messages" is the one field that is not optional in a standard error's binding, so an empty
    // list is enough for the value to convert.
    auto value =
        std::make_shared<data::ErrorValue>(id, data::FieldMap{{"messages", data::NewListValue()}});
    auto [native, conversionErrors] = converter.ConvertToNative(value, binding);
    ASSERT_TRUE(conversionErrors.empty()) << id;
    base::Error err = StdErrorFromNative(native);
    EXPECT_EQ(err.Text(), id);
    const auto* payload = err.As<std::shared_ptr<const bindings::Structure>>();
    ASSERT_NE(payload, nullptr) << id;
    // Compares the types of the two records, not their contents. The text alone would only prove
    // the id, not that the payload is still the kind's own record.
    EXPECT_EQ((*payload)->NativeSelf().type(), native.type()) << id;
  }
  // A Probe is a structure but no standard error, so the result is an empty error, which tests as
  // false.
  EXPECT_FALSE(StdErrorFromNative(bindings::MakeNative(Named("x"))));
}

TEST(ServiceClientTest, UnaryCallReturnsTheConvertedOutput) {
  FakeDwixServer server;
  // The reply says "back" while the call sends "there", so the result can only have come from the
  // server's answer.
  server.SetReply(FakeDwixServer::Json(OutputReply(Named("back"))));
  ServiceClient client = TestClient(ConnectorTo(server.Url()));
  auto [probe, err] = client.Call<Probe>(kEcho, {Arg("Probe", Named("there"))});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(probe.Name_, "back");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The two literals join into one fragment that fixes the nesting: the operation input, its field
  // "probe", then the Probe structure. Searching for a fragment leaves the rest of the request
  // body open.
  EXPECT_NE(requests[0].body.find(R"("input":{"STRUCTURE":{"operation-input":{"probe":)"
                                  R"({"STRUCTURE":{"test.probe":{"name":"there"}}}}}})"),
            std::string::npos)
      << requests[0].body;
}

TEST(ServiceClientTest, OwnErrorReplyIsTheOwnRecord) {
  FakeDwixServer server;
  Overloaded overloaded;
  overloaded.Reason = "too many";
  server.SetReply(FakeDwixServer::Json(ErrorReply(overloaded)));
  ServiceClient client = TestClient(ConnectorTo(server.Url()));
  auto [probe, err] = client.Call<Probe>(kEcho, {Arg("Probe", Named("there"))});
  EXPECT_EQ(err.Text(), "test.errors.overloaded");
  const auto* payload = err.As<std::shared_ptr<const bindings::Structure>>();
  ASSERT_NE(payload, nullptr);
  // The cast succeeds only if the reply was turned into the service's own record, which takes the
  // error table given in TestClient. The reason then shows that the field survived the trip.
  const auto* record = dynamic_cast<const Overloaded*>(payload->get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Reason, "too many");
  // Beside an error, the value half of the result is a default Probe.
  EXPECT_TRUE(probe.Name_.empty());
}

TEST(ServiceClientTest, InputThatDoesNotConvertIsNeverSent) {
  FakeDwixServer server;
  ServiceClient client = TestClient(ConnectorTo(server.Url()));

  auto [probe, err] = client.Call<Probe>(kBroken, {Arg("Probe", Named("x"))});
  ASSERT_TRUE(err);
  // Pins the leading space of the message, so trimming the text in the client would fail here.
  EXPECT_TRUE(err.Text().starts_with(" ")) << err.Text();

  // A stream reports the same failure through its error channel: there is no result channel, and
  // the error channel has room for the single error and is already closed, so Drain can come to an
  // end.
  ResultStream<Probe> stream = client.Stream<Probe>(kBroken, {Arg("Probe", Named("x"))});
  EXPECT_FALSE(stream.Results().has_value());
  EXPECT_EQ(stream.Errors().Cap(), 1u);
  EXPECT_TRUE(stream.Errors().IsClosed());
  Drained<Probe> drained = Drain(stream);
  ASSERT_EQ(drained.errors.size(), 1u);
  EXPECT_EQ(drained.errors[0].Text(), err.Text());
  stream.Cancel();

  // Covers both attempts above, the unary call and the stream.
  EXPECT_TRUE(server.Requests().empty());
}

// Keeps the execution context of every call that passes through the connector.
class ContextRecorder final : public core::APIProvider {
 public:
  explicit ContextRecorder(std::shared_ptr<core::APIProvider> next) : next_(std::move(next)) {}
  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override {
    {
      // The lock covers only the recording and is released before the call is passed on, so a slow
      // call does not hold up others. Recording first also keeps the contexts of calls that fail
      // further down.
      std::lock_guard lock(mu);
      seen.push_back(ctx);
    }
    return next_->Invoke(serviceId, operationId, input, ctx);
  }

  // Guards `seen`. It is public because the test has to hold it while reading the list.
  std::mutex mu;
  std::vector<core::ExecutionContextPtr> seen;

 private:
  std::shared_ptr<core::APIProvider> next_;
};

// A failed lookup becomes null, which lets a test assert that a key is absent as well as read its
// value.
template <class T>
const T* MetadataOf(const core::ExecutionContext& ctx, const core::ConnectionMetadataKey& key) {
  auto [value, err] = ctx.ConnectionMetadata(key);
  return err ? nullptr : bindings::NativeAs<T>(value);
}

TEST(ServiceClientTest, CallsCarryTheirRestMappingAndWhetherTheyStream) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(OutputReply(Named("back"))));
  std::shared_ptr<ContextRecorder> recorder;
  // The recorder is created only when the connector runs this decorator; until then the local
  // pointer is null, hence the null check before it is read. Both lambdas capture that local by
  // reference, so it has to be alive when they run.
  dwixruntime::protocol::client::ConnectorOption record =
      [&recorder](dwixruntime::protocol::client::connector& c) {
        c.AddDecorator([&recorder](std::shared_ptr<core::APIProvider> next) {
          recorder = std::make_shared<ContextRecorder>(std::move(next));
          return recorder;
        });
      };
  auto connector = dwixruntime::protocol::client::NewJsonRpcConnector(
      server.Url(), *base::http::NewClient(LoopbackConfig()), {record});
  ServiceClient client = TestClient(connector);

  // The order of the three calls matters, as the checks below find their contexts by position: 0
  // is the unary call, 1 the stream and 2 the call without a REST mapping.
  ASSERT_FALSE(client.Call<Probe>(kEcho, {Arg("Probe", Named("a"))}).err);
  Drained<Probe> streamed = Drain(client.Stream<Probe>(kEcho, {Arg("Probe", Named("b"))}));
  ASSERT_EQ(streamed.results.size(), 1u);
  EXPECT_EQ(streamed.results[0].Name_, "back");

  auto [plain, plainErr] = client.Call<Probe>(kEchoWithoutRest, {Arg("Probe", Named("c"))});
  ASSERT_FALSE(plainErr) << plainErr.Text();
  EXPECT_EQ(plain.Name_, "back");

  ASSERT_NE(recorder, nullptr);
  // Held to the end of the test. A further call through this client below this line would
  // deadlock, since Invoke takes the same mutex.
  std::lock_guard lock(recorder->mu);
  ASSERT_EQ(recorder->seen.size(), 3u);
  // kEchoWithoutRest sets no restMetadata, so its context must carry no mapping at all.
  EXPECT_EQ(MetadataOf<std::shared_ptr<protocol::OperationRestMetadata>>(*recorder->seen[2],
                                                                         core::RESTMetadataKey),
            nullptr);
  for (size_t i = 0; i < 2; ++i) {
    const core::ExecutionContext& ctx = *recorder->seen[i];
    const auto* rest =
        MetadataOf<std::shared_ptr<protocol::OperationRestMetadata>>(ctx, core::RESTMetadataKey);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ((*rest)->UrlTemplate(), "/test/echo");
    const bool* streaming = MetadataOf<bool>(ctx, core::StreamingResponseKey);
    ASSERT_NE(streaming, nullptr);
    // The flag is present for both kinds of call and not just for streams: false at index 0, the
    // unary call, and true at index 1, the stream.
    EXPECT_EQ(*streaming, i == 1);
  }
  // Each call had a context of its own.
  EXPECT_NE(recorder->seen[0]->ApplicationContext()->GetProperty("opId"),
            recorder->seen[1]->ApplicationContext()->GetProperty("opId"));
}

}  // namespace
}  // namespace peldor::dwixlib::client
