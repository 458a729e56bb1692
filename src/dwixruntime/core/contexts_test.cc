/*
 * Exercises the per-call context objects, method results, the error channel and the choice of
 * message formatter. Each test builds its own objects, so the tests share no state and can run in
 * any order. Metadata goes in through AnyOf and comes back through ValueIn, which checks the
 * stored type on the way. JSON and error texts are compared literally, so a change in key order,
 * escaping or wording shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/parse.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/core/error_context.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/l10n/message_factory.h"

namespace peldor::dwixruntime::core {
namespace {

// The type descriptor and the pointer must both come from the same T, because a reader has nothing
// but the descriptor to tell it which cast is right.
template <class T>
base::reflect::Any AnyOf(T v) {
  base::reflect::Any a;
  a.Set(base::reflect::TypeOf<T>(), std::make_shared<T>(std::move(v)));
  return a;
}

// Compares the descriptor first because value() carries no static type, and returns a copy so that
// the result outlives the temporary Any it was read from.
template <class T>
T ValueIn(const base::reflect::Any& a) {
  EXPECT_EQ(a.type(), base::reflect::TypeOf<T>());
  return *static_cast<const T*>(a.value());
}

TEST(ExecutionContextTest, ConnectionMetadataLivesInTheCancellationContext) {
  ExecutionContextPtr ctx = NewExecutionContext(nullptr, nullptr);
  EXPECT_EQ(ctx->ConnectionMetadata(StreamingResponseKey).err.Text(),
            "cannot fetch metadata, it has not been set");
  ctx->SetConnectionMetadata(StreamingResponseKey, AnyOf(true));
  ctx->SetConnectionMetadata(RESTMetadataKey, AnyOf(std::string("first")));
  // The same key is set twice to show that the later value wins.
  ctx->SetConnectionMetadata(RESTMetadataKey, AnyOf(std::string("second")));
  EXPECT_TRUE(ValueIn<bool>(ctx->ConnectionMetadata(StreamingResponseKey).value));
  EXPECT_EQ(ValueIn<std::string>(ctx->ConnectionMetadata(RESTMetadataKey).value), "second");

  // The child is derived after the metadata was set and is handed to an unrelated execution
  // context. Finding the value there shows that metadata travels with the cancellation context,
  // not with the ExecutionContext object.
  auto [child, cancel] = base::WithCancel(ctx->Context());
  ExecutionContextPtr later = NewExecutionContext(nullptr, nullptr);
  later->WithContext(child);
  EXPECT_TRUE(ValueIn<bool>(later->ConnectionMetadata(StreamingResponseKey).value));
  cancel();
}

TEST(ExecutionContextTest, WithResponseAcceptorLeavesTheOriginal) {
  RequestProcessor processor = [](base::http::ClientRequest&) { return base::Error(); };
  int calls = 0;
  ResponseAcceptor first = [&](const base::http::ClientResponse&) { ++calls; };
  auto ctx = std::make_shared<ExecutionContext>(NewApplicationContext(), NewSecurityContextImpl(),
                                                NewRuntimeData({processor}, {first}),
                                                base::Context::Background());
  ExecutionContextPtr more = ctx->WithResponseAcceptor([&](const auto&) { calls += 10; });
  EXPECT_EQ(GetResponseAcceptors(ctx->RuntimeData()).size(), 1u);
  ASSERT_EQ(GetResponseAcceptors(more->RuntimeData()).size(), 2u);
  EXPECT_EQ(GetRequestProcessors(more->RuntimeData()).size(), 1u);
  // The acceptors add 1 and 10, so a total of exactly 10 shows that index 1 holds the appended one
  // and that the first did not run.
  GetResponseAcceptors(more->RuntimeData())[1](base::http::ClientResponse{});
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(more->ApplicationContext(), ctx->ApplicationContext());
  EXPECT_EQ(more->SecurityContext(), ctx->SecurityContext());

  // An absent context or absent runtime data must read as having no hooks, so callers need no null
  // check of their own.
  EXPECT_EQ(RuntimeDataOf(nullptr), nullptr);
  EXPECT_TRUE(GetRequestProcessors(nullptr).empty());
  EXPECT_TRUE(GetResponseAcceptors(nullptr).empty());
}

TEST(ApplicationContextTest, KeysWithoutTextAndIndependentCopies) {
  // A key given without text is still present: it is written as null and HasProperty finds it, so
  // an absent text from GetProperty does not prove that the key is missing.
  auto app = NewApplicationContext({{"b", "x"}, {"a", std::nullopt}});
  EXPECT_EQ(app->MarshalJSON(), R"({"a":null,"b":"x"})");
  EXPECT_EQ(app->GetProperty("a"), std::nullopt);
  EXPECT_TRUE(app->HasProperty("a"));
  EXPECT_FALSE(app->HasProperty("c"));
  auto copy = app->Copy();
  copy->SetProperty("b", "changed");
  copy->SetProperty("<&>", "1");
  EXPECT_EQ(app->GetProperty("b"), "x");
  EXPECT_EQ(copy->MarshalJSON(), R"({"\u003c\u0026\u003e":"1","a":null,"b":"changed"})");
}

TEST(SecurityContextTest, JsonWithSortedKeys) {
  auto sec = NewSecurityContextImpl();
  sec->SetProperty("schemeId", AnyOf(std::string("saml")));
  sec->SetProperty("authnIdentity", AnyOf(int64_t{7}));
  // An empty Any is kept as a property and written as null, unlike "missing", which leaves no
  // member in the JSON.
  sec->SetProperty("empty", base::reflect::Any());
  EXPECT_EQ(sec->MarshalJSON().value, R"({"authnIdentity":7,"empty":null,"schemeId":"saml"})");
  EXPECT_TRUE(sec->Property("missing").IsNil());
  // An ordinary string is not a wire value, so the lookup gives null rather than a converted
  // value.
  EXPECT_EQ(WireValue(sec->Property("schemeId")), nullptr);

  // Wire values keep their number texts and are written with sorted members at every level.
  auto [wire, err] = base::json::Parse(R"({"z":[{"b":1.50,"a":"<"}],"a":true})");
  ASSERT_FALSE(err);
  // Replaces the whole property map: the three properties set above are gone from the next JSON
  // text.
  sec->SetContextMap({{"signature", WireProperty(wire)}});
  ASSERT_NE(WireValue(sec->Property("signature")), nullptr);
  EXPECT_EQ(sec->MarshalJSON().value, R"({"signature":{"a":true,"z":[{"a":"\u003c","b":1.50}]}})");
  sec->SetContextMap({});
  EXPECT_EQ(sec->MarshalJSON().value, "{}");
}

TEST(ErrorContextTest, RemembersWhyItWasCancelled) {
  auto [parent, cancelParent] = base::WithCancel(base::Context::Background());
  auto ec = WithErrorContext(parent);
  EXPECT_FALSE(ec->Err());
  const base::Error e = base::Error::New("E");
  ec->Cancel(e);
  EXPECT_EQ(ec->Err(), e);
  EXPECT_TRUE(ec->Context().IsDone());
  // The context has already ended here, yet a second Cancel still replaces the recorded error.
  const base::Error newer = base::Error::New("newer");
  ec->Cancel(newer);
  EXPECT_EQ(ec->Err(), newer);

  // Cancelling ec, a child, left the parent running. Ending the parent now ends this second child
  // with no error recorded in it, so Err() falls back to the context's own text.
  auto through_parent = WithErrorContext(parent);
  cancelParent();
  EXPECT_EQ(through_parent->Err().Text(), "context canceled");
}

TEST(MethodResultTest, ErrorsAreNoSuccessAndStreamsDeliverInOrder) {
  EXPECT_FALSE(NewMethodResult(nullptr, data::NewErrorValue("e")).IsSuccess());
  EXPECT_TRUE(NewMethodResult(data::NewIntegerValue(1), nullptr).IsSuccess());
  MethodResult streamed;
  // Room for three results lets this single thread send them all before anything receives.
  base::Chan<MethodResult> stream(3);
  streamed.SetResponseStream(stream);
  EXPECT_TRUE(streamed.IsSuccess());
  EXPECT_TRUE(streamed.IsResponseStream());
  for (int64_t i = 0; i < 3; ++i)
    stream.TrySend(NewMethodResult(data::NewIntegerValue(i), nullptr));
  stream.Close();
  std::vector<int64_t> got;
  // The background context never ends, so only the closed channel stops this loop: the buffered
  // results come out first, then a receive that is not ok.
  for (;;) {
    auto r = streamed.ResponseStream()->Recv(base::Context::Background());
    if (!r.ok()) break;
    got.push_back(data::ValueAs<data::IntegerValue>(r.item->Output())->Value());
  }
  EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 2}));
}

TEST(GetErrorChanTest, OneFoldedErrorThenClosed) {
  base::Chan<base::Error> errors = GetErrorChan({base::Error::New("A"), base::Error::New("B")});
  auto first = errors.Recv(base::Context::Background());
  ASSERT_TRUE(first.ok());
  // Both errors arrive as one item, each text preceded by a space, hence the leading one.
  EXPECT_EQ(first.item->Text(), " A B");
  EXPECT_EQ(errors.Recv(base::Context::Background()).status, base::RecvStatus::kClosed);
}

l10n::MessageFactory EnglishAndFrench() {
  l10n::MessageFactory f = l10n::NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  const std::vector<std::string> locales = {"en", "fr"};
  EXPECT_FALSE(f.AddMessages(locales, [](std::string_view locale) {
    return std::map<std::string, std::string>{{"hi", locale == "fr" ? "Bonjour" : "Hello"}};
  }));
  return f;
}

TEST(GetMessageFormatterTest, FallsBackToTheDefaultFormatter) {
  l10n::MessageFactory f = EnglishAndFrench();
  EXPECT_EQ(GetMessageFormatter(nullptr, f), f.GetDefaultFormatter());
  // No such time zone exists, so the factory cannot build a formatter and the default one is
  // returned instead of an error.
  auto mars = NewExecutionContext(NewApplicationContext({{"timezone", "Mars/Olympus"}}), nullptr);
  EXPECT_EQ(GetMessageFormatter(mars, f), f.GetDefaultFormatter());
  // The language alone is enough; the format locale and the time zone may stay unset.
  auto french = NewExecutionContext(NewApplicationContext({{"accept-language", "fr"}}), nullptr);
  EXPECT_EQ(GetMessageFormatter(french, f)->GetLocalizedMessage("hi", {}), "Bonjour");
}

}  // namespace
}  // namespace peldor::dwixruntime::core
