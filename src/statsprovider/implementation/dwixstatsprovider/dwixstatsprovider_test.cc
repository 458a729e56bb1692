// The NAXT provider against the fake dwix server: what its queries and stream calls send, how the
// replies and errors come back, the token renewal and the stream handler.
#include "statsprovider/implementation/dwixstatsprovider/dwixstatsprovider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "plogger/log_capture.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/dwixstatsprovider/logger.h"
#include "statsprovider/implementation/dwixstatsprovider/naxt_fixture_test_util.h"
#include "testing/json_member.h"
#include "testing/silent_listener.h"

namespace peldor::statsprovider::implementation::dwixstatsprovider {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
namespace std_ = dwixlib::dwix::std_;
using dwixruntime::protocol::client::ConnectorTo;
using dwixruntime::protocol::client::JsonRpcConnector;

constexpr const char* kCreateSpec = "com.tuvora.stats.provider.queries.create_spec";
constexpr const char* kInstance = "com.tuvora.stats.provider.counter_instance";
constexpr const char* kQueries = "com.tuvora.stats.provider.queries";
constexpr const char* kStream = "com.tuvora.stats.provider.stream";

// Walks the request body down to one member of the create spec. The result is JSON text, so a
// number reads as 300 while a string keeps its quotes, as in "cpu.usage" with the quotes included.
std::string SpecMember(const FakeDwixServer::Request& r, std::string_view member) {
  return testing::JsonMember(r.body, {"params", "input", "STRUCTURE", "operation-input", "spec",
                                      "STRUCTURE", kCreateSpec, member});
}

// Parses the instances array again and writes the chosen element back to text, so that JsonMember
// can look inside it.
std::string InstanceMember(const FakeDwixServer::Request& r, int index, std::string_view member) {
  auto [v, err] = base::json::Parse(SpecMember(r, "instances"));
  // A body that does not parse or an index past the end yields a marker text, so the test fails on
  // a comparison and does not read beyond the array.
  if (err || v.items().size() <= static_cast<size_t>(index)) return "<missing>";
  return testing::JsonMember(base::json::Write(v.items()[index]), {"STRUCTURE", kInstance, member});
}

// The type name is a step of the path, so asking for create_spec in an attach request finds
// nothing; callers pass the spec type that belongs to the operation.
std::string StreamSpecMember(const FakeDwixServer::Request& r, std::string_view type,
                             std::string_view member) {
  return testing::JsonMember(r.body, {"params", "input", "STRUCTURE", "operation-input", "spec",
                                      "STRUCTURE", type, member});
}

// Lists samlToken before schemeId, the ascending order that SortedContext produces, so the two
// texts can be compared directly. The token goes through the JSON writer so that it is quoted and
// escaped as in a request.
std::string WholeContext(const std::string& token) {
  return std::string(R"({"samlToken":)") + base::json::Write(base::json::Value::String(token)) +
         R"(,"schemeId":")" + kSamlScheme + R"("})";
}

// The context a request carried, with its members in ascending order.
std::string SortedContext(const FakeDwixServer::Request& r) {
  auto [v, err] = base::json::Parse(SecurityCtx(r));
  // Anything that is not an object comes back unchanged. The concurrency test relies on this to
  // recognise requests that carried no context by the text "<missing>".
  if (err || !v.IsObject()) return SecurityCtx(r);
  // The map orders the members by key, which makes the comparison independent of the order in
  // which the request wrote them.
  std::map<std::string, std::string> members;
  for (const auto& m : v.members()) members[std::string(m.first)] = base::json::Write(m.second);
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // The text is longer than its opening brace once a member has been added, so the comma goes
    // before the second and later members.
    if (out.size() > 1) out += ",";
    out += base::json::Write(base::json::Value::String(key)) + ":" + value;
  }
  return out + "}";
}

// Null when the error is not a StatsProviderError, which the tests use to tell plain errors from
// mapped ones.
const StatsProviderError* SpErr(const base::Error& err) { return err.As<StatsProviderError>(); }

// Gives each test a provider whose two connectors lead to one fake server, so query and stream
// requests land in a single list in the order they arrived. Neither connector has a security
// context at the start.
class DwixStatsProviderTest : public ::testing::Test {
 public:
  void SetUp() override {
    pull_ = ConnectorTo(NaxtUrl(server_));
    stream_ = ConnectorTo(NaxtUrl(server_));
    provider_ = Make(signer_);
  }

  // Takes the pull_ and stream_ that are set at the time of the call, so a test that replaces the
  // connectors has to do so before calling this.
  std::shared_ptr<Interface> Make(FakeSigner& signer) {
    auto [provider, err] = NewDwixStatsProvider(
        pull_, stream_, spauth::NewSltSsoSamlAuthProvider(signer.Func()), true);
    EXPECT_FALSE(err) << err.Text();
    return provider;
  }

  // The default spec is a time to live of 600 and one counter with edition 1 and handle 2, for
  // tests that care about the reply and not about the request.
  base::Result<CreateResult> Create(const CreateSpec& spec = {600, {{"cpu.usage", 1, 2, {}}}}) {
    return provider_->CreateQuery(base::Context::Background(), spec);
  }

  base::Result<StreamHandler> Stream(const QueryID& query = "naxt-q-1") {
    StreamSpec spec;
    spec.Interval = 20;
    spec.Timeout = 600;
    spec.Buffer = 50;
    spec.ClientId = "peldor_naxt_mgmt-1";
    return provider_->GetStream(base::Context::Background(), &query, spec);
  }

  // Members are destroyed in reverse order, so the provider and the connectors go before the
  // signer and the server they use.
  FakeDwixServer server_;
  FakeSigner signer_;
  std::shared_ptr<JsonRpcConnector> pull_;
  std::shared_ptr<JsonRpcConnector> stream_;
  std::shared_ptr<Interface> provider_;
};

// Checks both directions of CreateQuery: which members of the spec reach the wire, and how an
// optional part of a message comes back when set and when missing.
TEST_F(DwixStatsProviderTest, CreateQuerySendsEveryEditionAndOnlySetHandles) {
  provider::QueriesCreateResult created;
  created.Query = "naxt-q-1";
  std_::LocalizableMessage localized = Msg("naxt.partial", {"cpu.usage"});
  localized.Localized = "teilweise";
  std_::LocalizationParam count;
  count.I = 3;
  localized.Params = std::map<std::string, std_::LocalizationParam>{{"n", count}};
  // The first message has the localized text and params set and the second has neither, which
  // covers both results of the optional conversion.
  created.Messages = {localized, Msg("naxt.plain")};
  server_.SetReply(Output(created));

  // The first instance has edition 0 and handle 0, the second edition 2 and handle 9. They show
  // that zero is sent as an edition but left out as a handle.
  CreateSpec spec{300,
                  {{"cpu.usage", 0, 0, {{"@self", "NAXT"}}}, {"mem.usage", 2, 9, {{"vm", "*"}}}}};
  auto [result, err] = Create(spec);
  ASSERT_FALSE(err) << err.Text();

  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.target, "/naxt");
  EXPECT_EQ(Operation(r), std::string(kQueries) + "/create");
  EXPECT_EQ(SpecMember(r, "time_to_live"), "300");
  // The provider does not fill the view, and an unset optional still travels, as an explicit null.
  EXPECT_EQ(SpecMember(r, "view"), R"({"OPTIONAL":null})");
  EXPECT_EQ(InstanceMember(r, 0, "counter"), R"("cpu.usage")");
  // An optional holding 0 differs from one holding null: the edition is sent as a real value,
  // while the handle of 0 in the next check becomes null.
  EXPECT_EQ(InstanceMember(r, 0, "edition"), R"({"OPTIONAL":0})");
  EXPECT_EQ(InstanceMember(r, 0, "chandle"), R"({"OPTIONAL":null})");
  EXPECT_EQ(InstanceMember(r, 1, "edition"), R"({"OPTIONAL":2})");
  EXPECT_EQ(InstanceMember(r, 1, "chandle"), R"({"OPTIONAL":9})");
  // Looks for one entry as a substring, because the map of resource ids is encoded as key and
  // value pairs and its surrounding form does not matter here.
  EXPECT_NE(InstanceMember(r, 1, "resource_ids").find(R"("key":"vm","value":"*")"),
            std::string::npos)
      << InstanceMember(r, 1, "resource_ids");
  // The first request goes out bare; a context exists only after a refusal has led to a token
  // fetch.
  EXPECT_EQ(SecurityCtx(r), "<missing>");

  EXPECT_EQ(result.Query, "naxt-q-1");
  ASSERT_EQ(result.Messages.size(), 2u);
  const LocalizableMessage& first = result.Messages[0];
  EXPECT_EQ(first.ID, "naxt.partial");
  EXPECT_EQ(first.DefaultMessage, "text of naxt.partial");
  EXPECT_EQ(first.Args, std::vector<std::string>{"cpu.usage"});
  // The value has to be read with the type it was wrapped with, here a string and below a map of
  // params.
  const auto* text = dwixruntime::bindings::NativeAs<std::string>(first.Localized.Optional_);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "teilweise");
  const auto* params =
      dwixruntime::bindings::NativeAs<std::map<std::string, std_::LocalizationParam>>(
          first.Params.Optional_);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->at("n").I, 3);
  EXPECT_TRUE(result.Messages[1].Localized.Optional_.IsNil());
  EXPECT_TRUE(result.Messages[1].Params.Optional_.IsNil());
}

// Shows that one refusal in CreateQuery leaves the stream connector equipped too, so the later
// stream calls need no token fetch of their own.
TEST_F(DwixStatsProviderTest, UnauthenticatedCallFetchesOneTokenForBothConnectors) {
  plogger::LogCapture log(Loggers());
  // The four replies answer, in order, the refused creation, its repeat, the stream's creation and
  // the attach.
  server_.QueueReply(Failure(StdError<errors::Unauthenticated>()));
  server_.QueueReply(Created("naxt-q-1"));
  server_.QueueReply(Done());
  server_.QueueReply(FakeDwixServer::Stream({FakeDwixServer::TerminalFrame("1")}));

  auto [created, err] = Create();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(created.Query, "naxt-q-1");
  EXPECT_NE(
      log.Text().find("Received Unauthenticated error for CreateQuery; updating security context"),
      std::string::npos)
      << log.Text();
  // The token itself must not show up in the log, although the renewal is logged.
  EXPECT_EQ(log.Text().find(kAssertion), std::string::npos);
  EXPECT_EQ(signer_.Calls(), 1);

  auto [handler, streamErr] = Stream();
  ASSERT_FALSE(streamErr) << streamErr.Text();
  // Reading the stream to its end first makes sure that the attach request has reached the server
  // before the requests are counted.
  Drain(handler);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(SecurityCtx(requests[0]), "<missing>");
  // Request 0 was the refused one. Requests 1 to 3 are the repeat, the stream's creation and the
  // attach, and each must carry the complete new context.
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(SortedContext(requests[i]), WholeContext(kAssertion)) << i;
  }
  EXPECT_EQ(Operation(requests[2]), std::string(kStream) + "/create");
  // Still one fetch after the stream calls, since they went out with the context that CreateQuery
  // had installed.
  EXPECT_EQ(signer_.Calls(), 1);
}

// Covers the two ways a renewal can fail, for both operations: the repeat is refused as well, or
// there is no token to repeat with.
TEST_F(DwixStatsProviderTest, TokenRenewalEndsAfterOneRepeat) {
  struct Case {
    const char* name;
    bool failSigner;
    bool forStream;
    // Requests the server should see: two when the call is sent, refused, renewed and sent again,
    // and one when the signer fails and the repeat is dropped.
    size_t requests;
    // The text that shows which step failed: the refusal's record name or the signer's own
    // message.
    std::string message;
  };
  const Case cases[] = {
      {"refused twice", false, false, 2, "com.tuvora.dwix.std.errors.unauthenticated"},
      {"signer fails", true, false, 1, "no token service"},
      {"stream refused twice", false, true, 2, "com.tuvora.dwix.std.errors.unauthenticated"},
      {"stream signer fails", true, true, 1, "no token service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDwixServer server;
    // A standing reply refuses every request, so a call that went on repeating would show in the
    // request count.
    server.SetReply(Failure(StdError<errors::Unauthenticated>()));
    // Fresh connectors for each case keep a context installed in an earlier case from being sent
    // here. They must be in place before Make.
    pull_ = ConnectorTo(NaxtUrl(server));
    stream_ = ConnectorTo(NaxtUrl(server));
    FakeSigner signer;
    if (c.failSigner) signer.Fail("no token service");
    provider_ = Make(signer);
    // Created inside the loop so that it holds the log lines of this case alone.
    plogger::LogCapture log(Loggers());

    base::Error err = c.forStream ? Stream().err : Create().err;
    // Both kinds of failure carry the same code, so the message check below is what tells them
    // apart.
    EXPECT_TRUE(IsSystemicError(err, DwixUnauthenticated)) << err.Text();
    ASSERT_NE(SpErr(err), nullptr);
    EXPECT_EQ(SpErr(err)->ErrMsg, c.message);
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_EQ(signer.Calls(), 1);
    const bool logged = log.Text().find("Error getting security context") != std::string::npos;
    // The fetch error is logged only when the signer fails; a second refusal with a valid token
    // produces no such line.
    EXPECT_EQ(logged, c.failSigner) << log.Text();
    EXPECT_NE(log.Text().find(c.forStream ? "Received Unauthenticated error for GetStream"
                                          : "Received Unauthenticated error for CreateQuery"),
              std::string::npos);
  }
}

// A creation answered with already_in_desired_state must not stop GetStream: it goes on to attach,
// and the results arrive as for a new stream.
TEST_F(DwixStatsProviderTest, ExistingStreamIsAttachedAndDeliversItsResults) {
  auto exists = StdError<errors::AlreadyInDesiredState>({Msg("stream.exists")});
  exists.ErrorType = errors::ErrorTypeEnum("ALREADY_IN_DESIRED_STATE");
  // Answers the creation; the reply queued next is the attached stream with two results and its
  // end.
  server_.QueueReply(Failure(exists));
  server_.QueueReply(
      FakeDwixServer::Stream({ResultFrame("naxt-q-1", 1.5), ResultFrame("naxt-q-1", 2.5),
                              FakeDwixServer::TerminalFrame("1")}));
  QueryID query = "naxt-q-1";
  // Timeout and Buffer are left unset on purpose, so that the checks below can see them travel as
  // null optionals.
  StreamSpec spec;
  spec.Interval = 20;
  spec.ClientId = "peldor_naxt_mgmt-1";
  spec.FromTimestamp = base::gofmt::ParseRFC3339("2024-05-01T11:59:00Z").value;
  auto [handler, err] = provider_->GetStream(base::Context::Background(), &query, spec);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(handler.RawConn, nullptr);
  ASSERT_NE(handler.DataChan.Get<ResultQueue>(), nullptr);
  // A capacity of 0 means an unbuffered queue: the stream hands over a result only when the reader
  // takes it.
  EXPECT_EQ(handler.DataChan.Get<ResultQueue>()->Cap(), 0u);

  DrainedHandler drained = Drain(handler);
  ASSERT_EQ(drained.results.size(), 2u);
  EXPECT_EQ(FirstValue(drained.results[0]), 1.5);
  EXPECT_EQ(FirstValue(drained.results[1]), 2.5);
  // The error about the existing stream is dropped altogether and does not turn up on the error
  // queue either.
  EXPECT_TRUE(drained.errors.empty());

  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const char* createSpec = "com.tuvora.stats.provider.stream.create_spec";
  EXPECT_EQ(StreamSpecMember(requests[0], createSpec, "interval"), "20");
  EXPECT_EQ(StreamSpecMember(requests[0], createSpec, "timeout"), R"({"OPTIONAL":null})");
  EXPECT_EQ(StreamSpecMember(requests[0], createSpec, "buffer"), R"({"OPTIONAL":null})");
  EXPECT_EQ(Operation(requests[1]), std::string(kStream) + "/attach");
  const char* attachSpec = "com.tuvora.stats.provider.stream.attach_spec";
  EXPECT_EQ(StreamSpecMember(requests[1], attachSpec, "client_id"), R"("peldor_naxt_mgmt-1")");
  // The start time is written with milliseconds even though the given one had none.
  EXPECT_EQ(StreamSpecMember(requests[1], attachSpec, "from_timestamp"),
            R"({"OPTIONAL":"2024-05-01T11:59:00.000Z"})");
  EXPECT_EQ(testing::JsonMember(requests[1].body,
                                {"params", "input", "STRUCTURE", "operation-input", "query"}),
            R"("naxt-q-1")");
}

// An API error other than already_in_desired_state ends GetStream after the creation.
TEST_F(DwixStatsProviderTest, ForgottenQueryIsNotFoundAndNothingIsAttached) {
  auto notFound = StdError<errors::NotFound>({Msg("com.tuvora.stats.queryNotFound", {"q"})});
  notFound.ErrorType = errors::ErrorTypeEnum("NOT_FOUND");
  server_.SetReply(Failure(notFound));
  auto [handler, err] = Stream();
  EXPECT_TRUE(IsAPIError(err, NotFound)) << err.Text();
  EXPECT_FALSE(IsAnySystemicError(err));
  // With an error the handler comes back empty, so there is no channel to read from.
  EXPECT_FALSE(handler.ErrChan);
  // One request means that the creation was sent and the attach was not.
  EXPECT_EQ(server_.Requests().size(), 1u);

  EXPECT_EQ(provider_->GetStream(base::Context::Background(), nullptr, {}).err.Text(),
            "query is nil");
}

// Cancels a stream in the middle and checks all three effects: no further results, both queues
// closed, and the connection to the server given up.
TEST_F(DwixStatsProviderTest, CancellingEndsTheStreamAndClosesBothQueues) {
  server_.QueueReply(Done());
  FakeDwixServer::Reply reply = FakeDwixServer::Stream(
      {ResultFrame("naxt-q-1", 1), ResultFrame("naxt-q-1", 2), FakeDwixServer::TerminalFrame("1")});
  // The server holds the stream after the first result, so it is still open when CancelFunc is
  // called and cannot have ended by its own terminal frame.
  reply.stallAfter = 1;
  server_.QueueReply(reply);
  auto [handler, err] = Stream();
  ASSERT_FALSE(err) << err.Text();
  auto first = handler.DataChan.Get<ResultQueue>()->Recv(base::Context::Background());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(FirstValue(*first.item), 1);

  handler.CancelFunc();
  DrainedHandler rest = Drain(handler);
  // The second result was held back by the server, so nothing may arrive after the first.
  EXPECT_TRUE(rest.results.empty());
  EXPECT_TRUE(handler.DataChan.Get<ResultQueue>()->IsClosed());
  EXPECT_TRUE(handler.ErrChan.Get<ErrorQueue>()->IsClosed());
  // Waits until the server notices that the client has gone. The 30 seconds are an upper limit,
  // not a delay.
  EXPECT_TRUE(server_.WaitClientGone(std::chrono::seconds(30)));
}

// Releasing the handler has to end the stream even though CancelFunc is not called; otherwise a
// forgotten handler would keep its connection open.
TEST_F(DwixStatsProviderTest, DroppedHandlerEndsItsStream) {
  server_.QueueReply(Done());
  FakeDwixServer::Reply reply = FakeDwixServer::Stream({ResultFrame("naxt-q-1", 1)});
  reply.stallAfter = 1;
  server_.QueueReply(reply);
  {
    // The handler lives in this inner block, so its channels and its cancellation are released at
    // the closing brace, before the server is asked.
    auto [handler, err] = Stream();
    ASSERT_FALSE(err) << err.Text();
  }
  EXPECT_TRUE(server_.WaitClientGone(std::chrono::seconds(30)));
}

// Runs the error mapping through CreateQuery, with one row for each branch tested and two that
// fall to the default.
TEST_F(DwixStatsProviderTest, ErrorsOfTheServicesAreMapped) {
  struct Case {
    const char* name;
    FakeDwixServer::Reply reply;
    // Code and message are empty for an API error, which fills messages and errorType instead; in
    // the systemic rows it is the other way round.
    std::string code;
    std::string message;
    std::vector<Message> messages;
    std::string errorType;
  };
  // One message has arguments and one has none, so the row also covers a missing argument list,
  // which must come back empty.
  auto invalid = StdError<errors::InvalidArgument>(
      {Msg("naxt.badCounter", {"cpu.x", "unknown"}), Msg("naxt.badTtl")});
  invalid.ErrorType = errors::ErrorTypeEnum("INVALID_ARGUMENT");
  const std::vector<Case> cases = {
      {"invalid argument",
       Failure(invalid),
       "",
       "",
       {{"text of naxt.badCounter", {"cpu.x", "unknown"}, "naxt.badCounter"},
        {"text of naxt.badTtl", {}, "naxt.badTtl"}},
       "INVALID_ARGUMENT"},
      {"unauthorized",
       Failure(StdError<errors::Unauthorized>()),
       "com.tuvora.dwix.std.errors.Unauthorized",
       "com.tuvora.dwix.std.errors.unauthorized",
       {},
       ""},
      {"no resources",
       Failure(StdError<errors::UnableToAllocateResource>()),
       "com.tuvora.dwix.std.errors.UnableToAllocateResource",
       "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
       {},
       ""},
      {"unavailable",
       Failure(StdError<errors::ServiceUnavailable>()),
       "ServiceNotAvailable",
       "com.tuvora.dwix.std.errors.service_unavailable",
       {},
       ""},
      {"another standard error",
       Failure(StdError<errors::ResourceBusy>()),
       "OtherError",
       "com.tuvora.dwix.std.errors.resource_busy",
       {},
       ""},
      {"reply that does not convert",
       FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":{"STRUCTURE":{)"
                                                           R"("com.tuvora.stats.provider.queries.)"
                                                           R"(create_result":{"messages":[]}}}})")),
       "OtherError",
       // The joined conversion errors, each after a space.
       " Field 'query' missing from structure "
       "'com.tuvora.stats.provider.queries.create_result'",
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetReply(c.reply);
    base::Error err = Create().err;
    const StatsProviderError* sp = SpErr(err);
    ASSERT_NE(sp, nullptr) << err.Text();
    EXPECT_EQ(sp->ErrorCode, c.code);
    EXPECT_EQ(sp->ErrMsg, c.message);
    EXPECT_EQ(sp->Messages, c.messages);
    EXPECT_EQ(sp->ErrorType, c.errorType);
    // The mapping hands on no operation id, so the field stays empty for both kinds of error.
    EXPECT_EQ(sp->OpID, "");
  }
  // None of these errors may start a token renewal, not even unauthorized, which is a refusal of a
  // different kind from unauthenticated.
  EXPECT_EQ(signer_.Calls(), 0);
}

// A timeout is raised on the client's side and not sent by the service, yet it goes through the
// same mapping.
TEST_F(DwixStatsProviderTest, PeerThatNeverAnswersIsOtherError) {
  testing::SilentListener silent;
  auto config = dwixruntime::protocol::client::LoopbackConfig();
  // A short limit keeps the test quick, as the peer would otherwise be waited for until the usual
  // timeout.
  config.timeout = std::chrono::milliseconds(200);
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/naxt";
  auto [provider, err] =
      NewDwixStatsProvider(ConnectorTo(url, config), ConnectorTo(url, config),
                           spauth::NewSltSsoSamlAuthProvider(signer_.Func()), true);
  ASSERT_FALSE(err) << err.Text();
  base::Error created = provider->CreateQuery(base::Context::Background(), {600, {}}).err;
  ASSERT_NE(SpErr(created), nullptr) << created.Text();
  EXPECT_EQ(SpErr(created)->ErrorCode, "OtherError");
  // The timeout arrives as a standard timed_out record. No branch of processDwixError matches it,
  // so it gets the default code and keeps its own text.
  EXPECT_EQ(SpErr(created)->ErrMsg, "com.tuvora.dwix.std.errors.timed_out");
  EXPECT_TRUE(IsAnySystemicError(created));
}

// Also covers what needs no server: the pooled flag and the argument check of the factory
// function.
TEST_F(DwixStatsProviderTest, OtherOperationsAreNotImplemented) {
  const auto ctx = base::Context::Background();
  auto [up, upErr] = provider_->IsAvailable(ctx);
  EXPECT_FALSE(up);
  EXPECT_EQ(upErr.Text(), "Error: Not implemented");
  const base::Error errs[] = {
      provider_->ListCounters(ctx, 0).err,  provider_->GetQuery(ctx, "q").err,
      provider_->ListQueries(ctx).err,      provider_->ExecuteQuery(ctx, "q").err,
      provider_->UpdateQuery(ctx, "q", {}), provider_->DeleteQuery(ctx, "q")};
  for (const base::Error& err : errs) {
    EXPECT_EQ(err.Text(), "Error: Not implemented");
    // These errors are plain, so code that reads a StatsProviderError from them must expect null.
    EXPECT_EQ(SpErr(err), nullptr);
  }
  // The operations above must answer locally, so the server has seen nothing.
  EXPECT_TRUE(server_.Requests().empty());
  auto [pooled, pooledErr] = provider_->IsNetworkLayerPooled();
  // True because Make passes true; the provider reports the flag it was given.
  EXPECT_TRUE(pooled);
  EXPECT_FALSE(pooledErr);

  auto auth = spauth::NewSltSsoSamlAuthProvider(signer_.Func());
  // Leaves out one argument at a time, so each of the three checks is met on its own.
  EXPECT_EQ(NewDwixStatsProvider(nullptr, stream_, auth, true).err.Text(), "Invalid arguments");
  EXPECT_EQ(NewDwixStatsProvider(pull_, nullptr, auth, true).err.Text(), "Invalid arguments");
  EXPECT_EQ(NewDwixStatsProvider(pull_, stream_, nullptr, true).err.Text(), "Invalid arguments");
}

// Many threads renew the context while others send, to show that a request never carries a half
// replaced one.
TEST_F(DwixStatsProviderTest, ConcurrentCallsSeeWholeContextsWhileTheyAreReplaced) {
  // Numbered tokens make successive contexts differ, so that replacing one with another is a real
  // change.
  FakeSigner numbered(true);
  provider_ = Make(numbered);
  server_.SetReply(Created("naxt-q-1"));
  // The 24 refusals are used up first, then the standing success answers. A call can meet one or
  // two of them, so 12 to 24 calls fetch a token and the server sees 108 to 120 requests.
  for (int i = 0; i < 24; ++i) server_.QueueReply(Failure(StdError<errors::Unauthenticated>()));

  constexpr int kThreads = 16;
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&] {
      // A call whose repeat meets another queued refusal returns an error, and which calls those
      // are depends on the timing, so the results are not checked.
      for (int i = 0; i < 6; ++i) std::ignore = Create();  // refusals are expected here
    });
  }
  for (auto& t : callers) t.join();

  // Requires both members in full: any token number is accepted, but a missing member or a foreign
  // scheme fails the match.
  const std::regex whole(R"(\{"samlToken":"token-[0-9]+","schemeId":")" + std::string(kSamlScheme) +
                         R"("\})");
  auto requests = server_.Requests();
  // Each of the 16 × 6 = 96 calls sends at least one request; repeats only add to that, so the
  // check is a lower bound.
  EXPECT_GE(requests.size(), static_cast<size_t>(kThreads * 6));
  for (const auto& r : requests) {
    const std::string ctx = SortedContext(r);
    // Requests sent before the first renewal have no context, which is a whole state as well and
    // not a broken one.
    if (ctx == "<missing>") continue;
    EXPECT_TRUE(std::regex_match(ctx, whole)) << ctx;
  }
  // The exact number of fetches depends on how the threads interleave; at least one shows that the
  // context really was replaced during the run.
  EXPECT_GE(numbered.Calls(), 1);
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::dwixstatsprovider
