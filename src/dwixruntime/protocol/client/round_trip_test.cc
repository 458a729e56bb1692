// The client against the service's own JSON-RPC handler on loopback.
#include <gtest/gtest.h>

#include "base/http/server/server.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "dwixruntime/protocol/server/handler.h"
#include "testing/dwix/fake_provider.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

// Puts a fake provider behind the real server handler, with a real connector in front, so each
// test crosses both serializers and an HTTP connection.
class RoundTripTest : public ::testing::Test {
 protected:
  RoundTripTest() {
    base::http::ServerConfig config;
    config.handler = server::AsHTTPHandler(server::NewJsonRpcHandler(provider_));
    server_ = base::http::NewServer(std::move(config));
    base::http::ListenerConfig listener;
    listener.host = "127.0.0.1";
    // Listening comes before the connector is made, because the connector's URL is built from the
    // address that Listen reports.
    auto [bound, err] = server_->Listen(listener);
    EXPECT_FALSE(err) << err.Text();
    conn_ = ConnectorTo("http://" + bound.address + "/");
  }

  // Initialized before the constructor body hands it to the handler. Members are destroyed in
  // reverse order, so the connector goes first, then the server, and this reference to the
  // provider last.
  std::shared_ptr<testing::dwix::FakeProvider> provider_ =
      std::make_shared<testing::dwix::FakeProvider>();
  std::unique_ptr<base::http::Server> server_;
  std::shared_ptr<JsonRpcConnector> conn_;
};

TEST_F(RoundTripTest, ValuesComeBackAsTheyWent) {
  // Each value is one that a careless encoding would change. The double 3 has no fraction and
  // could return as an integer. 9007199254740995 is 2^53 + 3, which a double cannot hold exactly.
  // The secret must keep its type as well as its text, and the blob has a zero byte and the byte
  // 255, which is never valid in UTF-8.
  auto input = Input({{"ratio", std::make_shared<data::DoubleValue>(3)},
                      {"big", std::make_shared<data::IntegerValue>(9007199254740995)},
                      {"password", std::make_shared<data::SecretValue>("hunter2")},
                      {"blob", std::make_shared<data::BlobValue>(std::vector<uint8_t>{0, 255})}});
  core::MethodResult result = Call(*conn_, false, input, "echo");
  // Checked first, so that a failed call stops the test before its output is used.
  ASSERT_EQ(result.Error(), nullptr);
  auto output = data::ValueAs<data::StructValue>(result.Output());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->Name(), "probe.input");
  EXPECT_EQ(data::ValueAs<data::DoubleValue>(output->Field("ratio").value)->Value(), 3.0);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(output->Field("big").value)->Value(),
            9007199254740995);
  EXPECT_EQ(data::ValueAs<data::SecretValue>(output->Field("password").value)->Value(), "hunter2");
  EXPECT_EQ(data::ValueAs<data::BlobValue>(output->Field("blob").value)->Value(),
            (std::vector<uint8_t>{0, 255}));

  // The provider's own record shows that the operation ran once under its own id, and that the
  // client's user agent reached the application context.
  auto calls = provider_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operationId, "echo");
  EXPECT_TRUE(calls[0].ctx->ApplicationContext()->GetProperty("$userAgent")->starts_with("dWIX/"));
}

TEST_F(RoundTripTest, MethodErrorsComeBackAsTheirStandardErrors) {
  // The message id and argument are turned into text on the way: "gone" must come back as "Service
  // not available: gone", under the name of the not_found error.
  provider_->SetError(bindings::CreateErrorValueFromMessageId(
      bindings::NOT_FOUND_ERROR_DEF(), "dwix.server.unavailable", {{"errMsg", "gone"}}));
  ErrorSummary s = Summarize(Call(*conn_, false, Input(), "fail"));
  EXPECT_EQ(s.name, "com.tuvora.dwix.std.errors.not_found");
  EXPECT_EQ(s.text, "Service not available: gone");
}

TEST_F(RoundTripTest, StreamsArriveResultByResult) {
  // Three distinct values, so that a lost, repeated or reordered result shows; results[0] must
  // hold 1 and results[2] must hold 3.
  provider_->SetStream({core::NewMethodResult(std::make_shared<data::IntegerValue>(1), nullptr),
                        core::NewMethodResult(std::make_shared<data::IntegerValue>(2), nullptr),
                        core::NewMethodResult(std::make_shared<data::IntegerValue>(3), nullptr)});
  auto results = Drain(Call(*conn_, true, Input(), "stream"));
  ASSERT_EQ(results.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(IntegerOutput(results[i]), i + 1);
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::client
