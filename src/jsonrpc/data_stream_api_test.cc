// The data-stream service as start-up registers it, behind the whole request chain, with the
// real stream manager: callers authenticated by session, each reading its stream through the
// data-stream client as another instance does.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/protocol/client/connector.h"
#include "dwixruntime/security/scheme_ids.h"
#include "jsonrpc/mgmt_backed_server_test_util.h"
#include "jsonrpc/server_test_util.h"
#include "pcommon/rsrc_id.h"
#include "peldor_dwix_client_bindings/data_stream_client.h"
#include "streammgr/streammgr.h"
#include "testing/saml_assertion.h"
#include "util/recoverable/recoverable.h"

namespace peldor::jsonrpc {
namespace {

namespace client_bindings = peldor_dwix_client_bindings;
using Stream = dwixlib::client::ResultStream<client_bindings::DataStreamResult>;

class DataStreamApiTest : public ::testing::Test, public MgmtBackedServer {
 protected:
  DataStreamApiTest() {
    HandlerConfiguration config = TestConfiguration();
    config.StreamManager = manager_.manager;
    Serve(ServiceTable(), config);
    mgmt_.Rest().Grant("alice", "Peldor.QueryAny");
    mgmt_.Rest().Grant("bob", "Peldor.QueryAny");
  }
  ~DataStreamApiTest() override {
    poster_.request_stop();
    poster_.join();
    stopManager_();
  }

  // A session of `user`, opened with a bearer token of theirs (the token exchange names them).
  std::string SessionOf(const std::string& user) {
    const int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(
                            (base::SystemClock().Now() + std::chrono::hours(1)).time_since_epoch())
                            .count();
    mgmt_.Oidc().SetAccessToken(mgmt_.Oidc().Mint(
        "RS256",
        R"({"sub":")" + user + R"(","group_names":[],"exp":)" + std::to_string(exp) + "}"));
    const std::string bearer =
        dir_.Write(user + ".xml", testing::SamlAssertion({.subject = user + "@saltrim.local"}));
    CommandOutput created = Call("com.tuvora.kivra.session", "create", "{}", "--bearer " + bearer);
    EXPECT_EQ(created.status, 0) << created.out;
    const size_t open = created.out.find('"');
    const size_t close = created.out.find('"', open + 1);
    return open == std::string::npos ? "" : created.out.substr(open + 1, close - open - 1);
  }

  // The stream of `clientId`, opened with `session`.
  Stream Open(const std::string& session, const std::string& clientId) {
    base::http::ClientConfig config;
    config.proxy_from_environment = false;
    auto connector =
        dwixruntime::protocol::client::NewJsonRpcConnector(url_, *base::http::NewClient(config));
    auto credentials = dwixruntime::core::NewSecurityContextImpl();
    credentials->SetProperty("schemeId",
                             Text(std::string(dwixruntime::security::SESSION_SCHEME_ID)));
    credentials->SetProperty("sessionId", Text(session));
    connector->SetSecurityContext(credentials);
    client_bindings::DataStreamCreateSpec spec;
    spec.ClientId = clientId;
    // The stream reads through its client's connector, which must live as long.
    clients_.push_back(client_bindings::NewDataStreamClient(connector));
    return clients_.back()->Create(spec);
  }

  // The number of the first sample `stream` receives numbered above `after`; none when the
  // stream ended or nothing came within a generous deadline.
  std::optional<int64_t> ReceiveAfter(const Stream& stream, int64_t after) {
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
    std::optional<int64_t> got;
    while (!got) {
      base::RecvResult<client_bindings::DataStreamResult> next = stream.Results()->Recv(ctx);
      if (!next.ok()) break;
      const auto text = dwixruntime::data::ValueAs<dwixruntime::data::StringValue>(next.item->Data);
      if (text == nullptr) break;
      const int64_t number = std::stoll(text->Value());
      if (number > after) got = number;
    }
    cancel();
    return got;
  }

 private:
  static base::reflect::Any Text(std::string text) {
    base::reflect::Any any;
    any.Set(base::reflect::TypeOf<std::string>(), std::make_shared<std::string>(std::move(text)));
    return any;
  }

  bool Post(int64_t number) {
    const pcommon::RsrcId provider = pcommon::GetRsrcId("NAXT", "n1", "");
    return manager_.handler->PostData(&provider, base::json::Value::String(std::to_string(number)));
  }

  std::pair<base::Context, base::CancelFunc> managerCtx_ =
      base::WithCancel(base::Context::Background());
  base::CancelFunc stopManager_ = managerCtx_.second;
  streammgr::Handles manager_ = streammgr::Start(
      managerCtx_.first, {.ActionOnPanic = util::recoverable::OnPanicRecoverSilently});
  std::vector<std::shared_ptr<client_bindings::DataStreamClient>> clients_;
  // Numbered samples, all along: a stream's reply begins with its first sample. A queue without
  // room drops one; the next follows.
  std::jthread poster_{[this](std::stop_token stop) {
    for (int64_t number = 1; !stop.stop_requested(); ++number) {
      std::ignore = Post(number);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }};
};

TEST_F(DataStreamApiTest, AnotherUsersStreamWithTheSameClientIdLeavesTheFirstOpen) {
  const std::string alice = SessionOf("alice");
  const std::string bob = SessionOf("bob");
  ASSERT_FALSE(alice.empty());
  ASSERT_FALSE(bob.empty());

  Stream first = Open(alice, "shared");
  ASSERT_TRUE(first.Results());
  ASSERT_TRUE(ReceiveAfter(first, 0));

  Stream second = Open(bob, "shared");
  ASSERT_TRUE(second.Results());
  // Once bob's stream has a sample, it was registered before that sample was posted.
  std::optional<int64_t> bobs = ReceiveAfter(second, 0);
  ASSERT_TRUE(bobs);
  EXPECT_TRUE(ReceiveAfter(first, *bobs)) << "alice's stream ended when bob's began";
  first.Cancel();
  second.Cancel();
}

TEST_F(DataStreamApiTest, TheSameUsersSecondStreamReplacesTheFirst) {
  const std::string alice = SessionOf("alice");
  Stream first = Open(alice, "mine");
  ASSERT_TRUE(ReceiveAfter(first, 0));
  Stream second = Open(alice, "mine");
  ASSERT_TRUE(ReceiveAfter(second, 0));
  // The first drains what it held, then ends without an error.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
  while (first.Results()->Recv(ctx).ok()) {
  }
  base::RecvResult<base::Error> error = first.Errors().Recv(ctx);
  EXPECT_EQ(error.status, base::RecvStatus::kClosed) << (error.item ? error.item->Text() : "");
  cancel();
  second.Cancel();
}

}  // namespace
}  // namespace peldor::jsonrpc
