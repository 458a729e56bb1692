// The queries client against the fake dwix server: what it sends and how it reads each answer.
#include "statsprovider/client_bindings/stats/provider/queries_client.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "statsprovider/client_bindings/stats/provider/provider_test_util.h"
#include "testing/closed_port.h"

namespace peldor::statsprovider::client_bindings::stats::provider {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using dwixlib::client::ErrorReply;
using dwixlib::client::OutputReply;
using dwixlib::client::WireText;
using dwixruntime::protocol::client::ConnectorTo;
using testing::dwix::FakeDwixServer;

// Checks both directions of one call. The reply is stored before the call because the fake server
// answers from it, and the recorded request is examined afterwards for headers, operation name and
// input.
TEST(QueriesClientTest, CreateSendsOneInvokeAndReturnsTheCreatedQuery) {
  FakeDwixServer server;
  QueriesCreateResult created;
  created.Query = "q-17";
  created.Messages = {Message("created")};
  server.SetReply(FakeDwixServer::Json(OutputReply(created)));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));

  QueriesCreateSpec spec;
  spec.TimeToLive = 600;
  spec.Instances = {Instance("cpu.usage")};
  auto [result, err] = client->Create(spec);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(result.Query, "q-17");
  ASSERT_EQ(result.Messages.size(), 1u);
  EXPECT_EQ(result.Messages[0].Id, "created");

  auto requests = server.Requests();
  // Exactly one request proves that the client neither retries nor sends a preliminary call; the
  // assert also guards the indexing below.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header.Get("dwix-service"), "com.tuvora.stats.provider.queries");
  EXPECT_EQ(requests[0].header.Values("Accept"), std::vector<std::string>{"application/json"});
  auto [body, parseErr] = base::json::Parse(requests[0].body);
  ASSERT_FALSE(parseErr) << parseErr.Text();
  EXPECT_EQ(body.Find("method")->text(), "invoke");
  const base::json::Value* params = body.Find("params");
  EXPECT_EQ(params->Find("serviceId")->text(), "com.tuvora.stats.provider.queries");
  EXPECT_EQ(params->Find("operationId")->text(), "create");
  // The input is a tagged value: a "STRUCTURE" object whose single key is the structure's name,
  // here "operation-input", with the fields beneath it. The spec inside is wrapped the same way
  // under its own name.
  const base::json::Value* input =
      params->Find("input")->Find("STRUCTURE")->Find("operation-input");
  ASSERT_NE(input, nullptr) << requests[0].body;
  ASSERT_NE(input->Find("spec"), nullptr) << requests[0].body;
  EXPECT_NE(
      input->Find("spec")->Find("STRUCTURE")->Find("com.tuvora.stats.provider.queries.create_spec"),
      nullptr)
      << requests[0].body;
}

// Get stands for the operations that carry a query id. The "@self" resource id expected below is
// never set in this test; it comes from the Instance helper.
TEST(QueriesClientTest, OperationsThatNameAQuerySendIt) {
  FakeDwixServer server;
  QueriesInfo info;
  info.Query = "q-1";
  info.View = "naxt";
  info.Owner = "peldor";
  info.TimeToLive = 300;
  info.Instances = {Instance("cpu.usage")};
  server.SetReply(FakeDwixServer::Json(OutputReply(info)));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));

  auto [got, err] = client->Get("q-1");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(got.Owner, "peldor");
  ASSERT_EQ(got.Instances.size(), 1u);
  EXPECT_EQ(got.Instances[0].ResourceIds.at("@self"), "host-1");

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Searches the raw body, not a parsed tree, so it also pins the compact form without spaces and
  // shows that "query" is the only input field.
  EXPECT_NE(requests[0].body.find(R"("input":{"STRUCTURE":{"operation-input":{"query":"q-1"}}})"),
            std::string::npos)
      << requests[0].body;
}

// An empty list from the provider becomes an empty vector with no error, so a caller need not
// treat "no queries" as a failure. The request must still contain an empty input structure.
TEST(QueriesClientTest, ListWithoutQueriesIsEmpty) {
  FakeDwixServer server;
  // The reply is assembled by hand around the wire text of an empty list value, because the result
  // is a bare list and not a record that OutputReply could be given, as in the tests above.
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody(
      "1", R"({"output":)" + WireText(dwixruntime::data::NewListValue()) + "}")));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));
  auto [queries, err] = client->List();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_TRUE(queries.empty());
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(R"("input":{"STRUCTURE":{"operation-input":{}}})"),
            std::string::npos)
      << requests[0].body;
}

// The output is a plain string, which would fit no record. Delete and Update still succeed because
// they have no result type and so nothing to convert. An error value tests true when set, hence
// EXPECT_FALSE.
TEST(QueriesClientTest, OperationsWithoutResultIgnoreTheOutput) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":"ignored"})")));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));
  EXPECT_FALSE(client->Delete("q-1"));
  QueriesUpdateSpec spec;
  spec.TimeToLive = 60;
  EXPECT_FALSE(client->Update("q-1", spec));
  // One stored reply serves both calls, and each call sends one request of its own.
  EXPECT_EQ(server.Requests().size(), 2u);
}

// A standard error in the reply arrives as an error whose text is the error id, while the full
// record stays reachable through AsStdError with its messages and error type.
TEST(QueriesClientTest, StandardErrorReplyIsTheStandardRecord) {
  FakeDwixServer server;
  errors::NotFound notFound;
  notFound.Messages = std::vector{Message("query.missing")};
  notFound.ErrorType = errors::ErrorTypeEnum("NOT_FOUND");
  server.SetReply(FakeDwixServer::Json(ErrorReply(notFound)));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));

  auto [result, err] = client->Execute("q-1");
  EXPECT_EQ(err.Text(), "com.tuvora.dwix.std.errors.not_found");
  const auto* record = errors::AsStdError<errors::NotFound>(err);
  ASSERT_NE(record, nullptr);
  // ErrorType and Messages are optionals, so each is asserted to be set before it is dereferenced;
  // reading an empty optional would be undefined behaviour.
  ASSERT_TRUE(record->ErrorType.has_value());
  EXPECT_EQ(record->ErrorType->value, "NOT_FOUND");
  ASSERT_TRUE(record->Messages.has_value());
  ASSERT_EQ(record->Messages->size(), 1u);
  EXPECT_EQ((*record->Messages)[0].Id, "query.missing");
  // The result that accompanies an error is a default one, so callers must look at the error
  // first.
  EXPECT_TRUE(result.Query.empty());
}

// With no binding for the name, the error cannot be converted to a record. The caller gets the
// conversion error instead, and AsStdError finds nothing in it. The comparison is exact, including
// the leading space.
TEST(QueriesClientTest, ErrorReplyOfAnUnknownNameHasNoBinding) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody(
      "1", R"({"error":{"ERROR":{"com.example.errors.odd":{"messages":[]}}}})")));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));
  auto [result, err] = client->Get("q-1");
  EXPECT_EQ(err.Text(), " Binding type cannot be nil");
  EXPECT_EQ(errors::AsStdError<errors::NotFound>(err), nullptr);
}

// The reply has "messages" but lacks the required "query". The call fails although the server
// reported success, and the result stays empty rather than partly filled.
TEST(QueriesClientTest, OutputWithoutItsQueryGivesTheConversionErrors) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody(
      "1", R"({"output":{"STRUCTURE":{"com.tuvora.stats.provider.queries.create_result":)"
           R"({"messages":[]}}}})")));
  auto client = NewQueriesClient(ConnectorTo(server.Url()));
  // A default spec is enough: its lifetime is 0, its view unset and its instances empty, and it
  // converts, so the failure examined here comes from the answer.
  auto [result, err] = client->Create(QueriesCreateSpec{});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("Field 'query' missing from structure "
                            "'com.tuvora.stats.provider.queries.create_result'"),
            std::string::npos)
      << err.Text();
  EXPECT_TRUE(result.Query.empty());
  EXPECT_TRUE(result.Messages.empty());
}

// No server is started. The port is one nobody listens on, so the connection is refused, and that
// transport failure must surface as the standard service_unavailable record, like an error a
// server had sent.
TEST(QueriesClientTest, RefusedConnectionIsServiceUnavailable) {
  auto client = NewQueriesClient(
      ConnectorTo("http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/api"));
  auto [queries, err] = client->List();
  EXPECT_EQ(err.Text(), "com.tuvora.dwix.std.errors.service_unavailable");
  EXPECT_NE(errors::AsStdError<errors::ServiceUnavailable>(err), nullptr);
}

// Looks up names without making a call, so the server serves only to supply a URL. A standard name
// is found; a name under the service's own prefix is not, as the client declares no errors itself.
TEST(QueriesClientTest, ErrorBindingsAreTheStandardOnes) {
  FakeDwixServer server;
  auto client = NewQueriesClient(ConnectorTo(server.Url()));
  EXPECT_NE(client->GetErrorBindingType("com.tuvora.dwix.std.errors.resource_busy"), nullptr);
  EXPECT_EQ(client->GetErrorBindingType("com.tuvora.stats.provider.errors.odd"), nullptr);
}

}  // namespace
}  // namespace peldor::statsprovider::client_bindings::stats::provider
