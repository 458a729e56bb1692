/*
 * Reads execution contexts from JSON as a request carries them and compares their entries,
 * defaults and failures, then the text that dispatcher writes for them. The read tests go through
 * ReadCtx, which parses the text and calls DeSerializeExecutionContext; the write test builds its
 * contexts directly, since a context that was read has both parts set.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

// A parse failure is recorded without stopping the test; the error returned is the decoder's
// alone.
base::Result<core::ExecutionContextPtr> ReadCtx(std::string_view json) {
  auto [parsed, err] = base::json::Parse(json);
  EXPECT_FALSE(err) << err.Text();
  return DeSerializeExecutionContext(parsed);
}

TEST(ExecutionContextReadTest, ApplicationContextEntries) {
  auto [ctx, err] = ReadCtx(R"({"appCtx":{"a":"x","b":3}})");
  ASSERT_FALSE(err);
  const auto& app = *ctx->ApplicationContext();
  EXPECT_EQ(app.GetProperty("a"), "x");
  EXPECT_TRUE(app.HasProperty("b"));
  // A member that is not a string keeps its name but loses its value, so the 3 is written back as
  // null.
  EXPECT_EQ(app.GetProperty("b"), std::nullopt);
  EXPECT_EQ(dispatcher(*ctx, false).value, R"({"appCtx":{"a":"x","b":null},"securityCtx":{}})");
  EXPECT_TRUE(core::GetRequestProcessors(ctx->RuntimeData()).empty());
  EXPECT_FALSE(ctx->Context().IsDone());
}

TEST(ExecutionContextReadTest, FormsThatFailAndFormsThatGiveEmptyContexts) {
  EXPECT_TRUE(ReadCtx(R"({"appCtx":5})").err);
  // null fails here, while the same null for "appCtx" gives an empty context below.
  EXPECT_TRUE(ReadCtx(R"({"securityCtx":null})").err);
  EXPECT_TRUE(ReadCtx(R"({"securityCtx":"x"})").err);
  // None of these is an object, so neither member is looked up and both contexts come out empty.
  for (std::string_view other : {R"("text")", "null", "5", "[]"}) {
    auto [ctx, err] = ReadCtx(other);
    ASSERT_FALSE(err) << other;
    EXPECT_TRUE(ctx->ApplicationContext()->GetAllProperties().empty());
    EXPECT_TRUE(ctx->SecurityContext()->GetAllProperties().empty());
  }
  // Must exist before the read, so that the line logged for the missing "securityCtx" is counted.
  log::LogCapture captured;
  auto [ctx, err] = ReadCtx(R"({"appCtx":null})");
  ASSERT_FALSE(err);
  EXPECT_TRUE(ctx->ApplicationContext()->GetAllProperties().empty());
  EXPECT_EQ(captured.Count(log::LogCapture::kDebug,
                           "SecurityContext not passed in the request. Creating an empty security "
                           "context"),
            1);
}

TEST(ExecutionContextReadTest, SecurityContextKeepsWireValues) {
  auto [ctx, err] =
      ReadCtx(R"({"securityCtx":{"n":1.50,"sig":{"z":"<","a":[true]},"schemeId":"s"}})");
  ASSERT_FALSE(err);
  const core::SecurityContext& security = *ctx->SecurityContext();
  const base::json::Value* n = core::WireValue(security.Property("n"));
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->IsNumber());
  // The number stays as its text; a trip through a double would give 1.5.
  EXPECT_EQ(n->text(), "1.50");
  EXPECT_TRUE(core::WireValue(security.Property("sig"))->IsObject());
  EXPECT_EQ(core::PropertyText(security.Property("schemeId")), "s");
  // Names come out sorted at both levels ("a" before "z"), and "<" is written as an escape.
  EXPECT_EQ(dispatcher(*ctx, false).value, R"({"appCtx":{},"securityCtx":{"n":1.50,"schemeId":"s",)"
                                           R"("sig":{"a":[true],"z":"\u003c"}}})");
}

TEST(ExecutionContextWriteTest, WithoutSecurityContextOnlyAppCtx) {
  auto ctx = std::make_shared<core::ExecutionContext>(
      core::NewApplicationContext({{"k", "v"}}), nullptr, nullptr, base::Context::Background());
  // A null security context drops its member, while a null application context is written as null.
  EXPECT_EQ(dispatcher(*ctx, false).value, R"({"appCtx":{"k":"v"}})");
  core::ExecutionContext bare(nullptr, nullptr, nullptr, base::Context::Background());
  EXPECT_EQ(dispatcher(bare, false).value, R"({"appCtx":null})");
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
