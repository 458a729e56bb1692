/*
 * Checks the connector from its defaults through decorators and options to concurrent use. Tests
 * that send calls run against a FakeDwixServer, which replies with the output 7 and records
 * requests; the others use an address they never call. Decorator order is read from a trail that
 * each RecordingDecorator appends to before passing the call on. The last test swaps contexts
 * while 16 threads call, then examines the recorded requests for mixed sessions and repeated ids.
 */
#include "dwixruntime/protocol/client/connector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/errors/panic.h"
#include "base/json/parse.h"
#include "dwixruntime/protocol/client/client_test_util.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

// A distinct id per session lets a test tell which one a request carried.
std::shared_ptr<core::SecurityContextImpl> Session(const std::string& id) {
  auto session = core::NewSecurityContextImpl();
  session->SetProperty("schemeId", TextProperty("com.tuvora.dwix.std.security.session_id"));
  session->SetProperty("sessionId", TextProperty(id));
  return session;
}

// Neither context exists yet: the application context is made by the first NewExecutionContext,
// and the security context stays null until it is set.
TEST(ConnectorTest, WithoutOptionsTheProviderIsTheConnector) {
  auto conn = NewConnector("http://127.0.0.1:1/api");
  EXPECT_EQ(conn->GetApiProvider().get(), static_cast<core::APIProvider*>(conn.get()));
  EXPECT_EQ(conn->Address(), "http://127.0.0.1:1/api");
  EXPECT_EQ(conn->ApplicationContext(), nullptr);
  EXPECT_EQ(conn->SecurityContext(), nullptr);
}

// The security context is compared by pointer, as it is passed on without a copy. The application
// context is judged by its properties, since each call gets its own.
TEST(ConnectorTest, ExecutionContextsShareTheSecurityContextAndCopyTheApplicationContext) {
  auto conn = NewConnector("http://127.0.0.1:1/api");
  auto session = Session("s1");
  conn->SetSecurityContext(session);

  core::ExecutionContextPtr first = conn->NewExecutionContext();
  core::ExecutionContextPtr second = conn->NewExecutionContext();
  ASSERT_NE(conn->ApplicationContext(), nullptr);
  EXPECT_EQ(first->SecurityContext(), session);
  EXPECT_EQ(second->SecurityContext(), session);
  EXPECT_NE(first->ApplicationContext()->GetProperty("opId"),
            second->ApplicationContext()->GetProperty("opId"));
  // The ids were written to the two copies, so the shared context stays free of them.
  EXPECT_FALSE(conn->ApplicationContext()->HasProperty("opId"));
  EXPECT_TRUE(core::GetRequestProcessors(first->RuntimeData()).empty());
  EXPECT_FALSE(first->Context().IsDone());

  // The getter returns the shared context itself, so this change reaches contexts made later but
  // not the copy that `first` already holds.
  conn->ApplicationContext()->SetProperty("tenant", "blue");
  EXPECT_FALSE(first->ApplicationContext()->HasProperty("tenant"));
  EXPECT_EQ(conn->NewExecutionContext()->ApplicationContext()->GetProperty("tenant"), "blue");
}

// Records the order in which calls pass it.
class RecordingDecorator final : public core::APIProvider {
 public:
  // The trail is held by reference and must outlive the decorator.
  RecordingDecorator(std::string name, std::shared_ptr<core::APIProvider> next,
                     std::vector<std::string>& trail)
      : name_(std::move(name)), next_(std::move(next)), trail_(trail) {}
  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override {
    // Recorded before the call goes on, so the trail lists the outermost decorator first.
    trail_.push_back(name_);
    return next_->Invoke(serviceId, operationId, input, ctx);
  }
  const std::shared_ptr<core::APIProvider>& Next() const { return next_; }

 private:
  std::string name_;
  std::shared_ptr<core::APIProvider> next_;
  std::vector<std::string>& trail_;
};

TEST(ConnectorTest, DecoratorsWrapInTurnTheLastOutermost) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":7})")));
  std::vector<std::string> trail;
  // Three steps: a name gives an option, the option adds a decorator, and the decorator wraps the
  // next provider. The name is captured by value because the inner functions run after this one
  // has returned.
  auto decorate = [&trail](std::string name) {
    return [&trail, name](connector& c) {
      c.AddDecorator([&trail, name](std::shared_ptr<core::APIProvider> next) {
        return std::make_shared<RecordingDecorator>(name, std::move(next), trail);
      });
    };
  };
  auto conn = NewJsonRpcConnector(server.Url(), *base::http::NewClient(LoopbackConfig()),
                                  {decorate("A"), decorate("B")});

  std::shared_ptr<core::APIProvider> provider = conn->GetApiProvider();
  auto* outer = dynamic_cast<RecordingDecorator*>(provider.get());
  ASSERT_NE(outer, nullptr);
  auto* inner = dynamic_cast<RecordingDecorator*>(outer->Next().get());
  ASSERT_NE(inner, nullptr);
  // The chain ends in the inner connector, not in the JsonRpcConnector that pairs it with its
  // protocol.
  EXPECT_EQ(inner->Next().get(), static_cast<core::APIProvider*>(conn->GetConnector().get()));

  EXPECT_EQ(IntegerOutput(Call(*conn)), 7);
  // B was added last and so wraps A: a call meets B first.
  EXPECT_EQ(trail, (std::vector<std::string>{"B", "A"}));
  // The pair's own Invoke goes to the protocol directly.
  conn->Invoke("svc", "op", Input(), conn->NewExecutionContext());
  // The trail still has the two entries of the first call, while the server has seen two requests:
  // the second one reached it without passing a decorator.
  EXPECT_EQ(trail.size(), 2u);
  EXPECT_EQ(server.Requests().size(), 2u);
}

// The provider must own the connector, not just the decorator: the innermost link is a pointer
// without ownership and would dangle once the block below ends.
TEST(ConnectorTest, ProviderKeepsTheConnectorAlive) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":7})")));
  std::vector<std::string> trail;
  std::shared_ptr<core::APIProvider> provider;
  core::ExecutionContextPtr ctx;
  {
    auto conn = NewJsonRpcConnector(
        server.Url(), *base::http::NewClient(LoopbackConfig()), {[&trail](connector& c) {
          c.AddDecorator([&trail](std::shared_ptr<core::APIProvider> next) {
            return std::make_shared<RecordingDecorator>("A", std::move(next), trail);
          });
        }});
    provider = conn->GetApiProvider();
    // Made inside the block, since afterwards only the provider is left to reach the connector.
    ctx = conn->NewExecutionContext();
  }
  auto result = provider->Invoke("svc", "op", Input(), ctx);
  EXPECT_EQ(IntegerOutput(result), 7);
}

TEST(ConnectorTest, TheGivenHttpClientWinsOverAnOptions) {
  base::http::ClientConfig mine = LoopbackConfig();
  // An unusual value that marks which configuration the client in use was built from.
  mine.timeout = std::chrono::milliseconds(4321);
  std::shared_ptr<base::http::Client> fromOption = base::http::NewClient(LoopbackConfig());
  auto conn = NewJsonRpcConnector("http://127.0.0.1:1/api", *base::http::NewClient(mine),
                                  {WithHttpClient(fromOption)});
  const auto& used = conn->Protocol().HttpClient();
  // The option's client was set first and then replaced. The client in use is also a new object,
  // so it is recognised by its timeout and not by its address.
  EXPECT_NE(used, fromOption);
  EXPECT_EQ(used->Config().timeout, std::chrono::milliseconds(4321));
}

// A provider with no HTTP side.
class PlainProvider final : public core::APIProvider {
 public:
  core::MethodResult Invoke(std::string_view, std::string_view, const data::DataValuePtr&,
                            const core::ExecutionContextPtr&) override {
    return {};
  }
};

// The panic comes out of NewConnector itself, as options run while the connector is made.
TEST(ConnectorTest, HttpClientForAProtocolWithoutHttpIsAProgrammingError) {
  // This option has to come first. In the other order the HTTP client would go to the default
  // JSON-RPC protocol and nothing would throw.
  auto replace = [](connector& c) { c.SetProtocol(std::make_shared<PlainProvider>()); };
  try {
    NewConnector("http://127.0.0.1:1/api",
                 {replace, WithHttpClient(base::http::NewClient(LoopbackConfig()))});
    ADD_FAILURE() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "underlying protocol does not implement HttpClientTransport interface");
  }
}

// Each request carries its session id twice, in a header and in the body. If a call read the
// security context again halfway, the two could differ.
TEST(ConnectorTest, CallsSeeWholeContextsWhileTheyAreSwapped) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":7})")));
  auto conn = ConnectorTo(server.Url());
  // Set before any thread starts, so that a call made ahead of the first swap already has a
  // session.
  conn->SetSecurityContext(Session("s0"));

  // 16 callers with 5 calls each make 80 requests.
  constexpr int kCallers = 16;
  constexpr int kCallsEach = 5;
  std::atomic<bool> stop = false;
  std::jthread swapper([&] {
    for (int i = 1; !stop; ++i) {
      conn->SetSecurityContext(Session("s" + std::to_string(i)));
      auto app = core::NewApplicationContext({{"generation", std::to_string(i)}});
      // The two contexts are replaced under separate locks, so a call may pair a new session with
      // the previous application context. The checks below therefore compare only values that come
      // from the session.
      conn->SetApplicationContext(app);
      std::this_thread::yield();
    }
  });
  std::atomic<int> failures = 0;
  {
    // Leaving this block joins the callers. The swapper is stopped only afterwards, so swaps go on
    // for as long as calls are made.
    std::vector<std::jthread> callers;
    for (int t = 0; t < kCallers; ++t) {
      callers.emplace_back([&] {
        for (int i = 0; i < kCallsEach; ++i) {
          if (Call(*conn).Error() != nullptr) ++failures;
        }
      });
    }
  }
  stop = true;
  // Joined by hand so that no swap is running while the results are examined.
  swapper.join();
  EXPECT_EQ(failures, 0);

  auto requests = server.Requests();
  // The count shows that each call led to one request: none was lost and none was sent twice.
  ASSERT_EQ(requests.size(), static_cast<size_t>(kCallers * kCallsEach));
  std::set<std::string> opIds;
  for (const auto& r : requests) {
    auto [body, err] = base::json::Parse(r.body);
    ASSERT_FALSE(err);
    const base::json::Value* ctx = body.Find("params")->Find("ctx");
    const std::string session = ctx->Find("securityCtx")->Find("sessionId")->text();
    // A header with "s4" beside a body with "s3" would fail here.
    EXPECT_EQ(r.header.Get("Tuvora-Api-Session-Id"), session);
    opIds.insert(body.Find("id")->text());
  }
  // The set drops duplicates, so the sizes match only if all 80 ids differ.
  EXPECT_EQ(opIds.size(), requests.size());
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::client
