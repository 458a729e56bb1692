// Replies and their outcome: responses, faults, statuses, undecodable and oversized bodies,
// cancellation, and calls running at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/http/client/client.h"
#include "testing/soap_endpoint.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/soap/ping_test_util.h"
#include "torvane/dal25/types/fault.h"

namespace peldor::torvane::dal25::soap {
namespace {

// The xsi:type attribute names the record to decode into, here NotAuthenticated. With an empty
// fault string, that name also becomes the error's message.
constexpr std::string_view kNotAuthenticatedDetail =
    "<NotAuthenticatedFault xmlns=\"urn:dal25\" xsi:type=\"NotAuthenticated\">"
    "<object type=\"Folder\">group-d1</object><privilegeId>System.View</privilegeId>"
    "</NotAuthenticatedFault>";

// Runs the cases in turn against one endpoint and one client. An empty error means success for a
// 200, but for a 500 it means a decoding failure whose exact text is left open.
TEST(RoundTripTest, RepliesByStatusAndContent) {
  struct Case {
    std::string name;
    testing::SoapReply reply;
    std::string error;  // empty for success
    bool temporary = false;
  } cases[] = {
      {"response",
       {200,
        {},
        testing::ResponseEnvelope(
            "<PingResponse xmlns=\"urn:dal25\"><returnval>pong</returnval></PingResponse>")},
       ""},
      {"fault with 200",
       {200, {}, testing::FaultEnvelope("ServerFaultCode", "x", "")},
       "ServerFaultCode: x"},
      {"fault without string",
       {500, {}, testing::FaultEnvelope("ServerFaultCode", "", kNotAuthenticatedDetail)},
       "ServerFaultCode: NotAuthenticated"},
      {"fault without string or detail",
       {500, {}, testing::FaultEnvelope("ServerFaultCode", "", "")},
       "ServerFaultCode: unknown fault"},
      {"500 without fault",
       {500, {}, testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>")},
       "POST \"/sdk\": 500 Internal Server Error"},
      // A body that does not decode fails with the decoder's error, whatever the status.
      {"500 with an empty body", {500, {}, ""}, "EOF"},
      {"500 with a page", {500, {}, "<html>down</html>"}, ""},
      {"404", {404, {}, "not here"}, "POST \"/sdk\": 404 Not Found"},
      {"502", {502, {}, ""}, "POST \"/sdk\": 502 Bad Gateway", true},
      {"503", {503, {}, ""}, "POST \"/sdk\": 503 Service Unavailable"},
  };
  testing::SoapEndpoint endpoint;
  auto client = ClientFor(endpoint);
  std::size_t calls = 0;
  for (const Case& c : cases) {
    endpoint.AnswerWith(c.reply);
    PingBody req = PingRequest();
    PingBody res;
    base::Error err = client->RoundTrip(base::Context::Background(), req, res);
    ++calls;
    // The count grows by exactly one per case, so no reply, not even the temporary 502, makes the
    // client repeat the call by itself.
    EXPECT_EQ(endpoint.Requests().size(), calls) << c.name;
    // Only the "500 with a page" case comes here. Its error must be the decoder's, so it has no
    // status payload and does not mention 500.
    if (c.reply.status == 500 && c.error.empty()) {
      ASSERT_TRUE(err) << c.name;
      EXPECT_EQ(err.As<statusError>(), nullptr) << c.name << ": " << base::ErrorString(err);
      EXPECT_THAT(base::ErrorString(err), ::testing::Not(::testing::HasSubstr("500"))) << c.name;
      continue;
    }
    if (c.error.empty()) {
      ASSERT_FALSE(err) << c.name << ": " << base::ErrorString(err);
      ASSERT_NE(res.Res, nullptr);
      EXPECT_EQ(res.Res->Returnval, "pong");
      continue;
    }
    EXPECT_EQ(base::ErrorString(err), c.error) << c.name;
    EXPECT_EQ(IsTemporary(err), c.temporary) << c.name;
    EXPECT_FALSE(IsTimeout(err)) << c.name;
  }
}

// Checks that a caller can get from the returned error to the typed fault detail, and that the
// same fault is left in the response body.
TEST(RoundTripTest, TheFaultsDetailRecordIsReachable) {
  testing::SoapEndpoint endpoint;
  endpoint.AnswerWith(
      {500, {}, testing::FaultEnvelope("ServerFaultCode", "", kNotAuthenticatedDetail)});
  PingBody req = PingRequest();
  PingBody res;
  // The client is a temporary that this statement lets go, and the checks below use only err and
  // res.
  base::Error err = ClientFor(endpoint)->RoundTrip(base::Context::Background(), req, res);
  const soapFaultError* fault = err.As<soapFaultError>();
  ASSERT_NE(fault, nullptr) << base::ErrorString(err);
  EXPECT_EQ(fault->fault.Code, "ServerFaultCode");
  const types::AnyType& detail = fault->fault.DalFault();
  // This must stop the test on a mismatch, because the cast below trusts that value() points to a
  // NotAuthenticated.
  ASSERT_EQ(detail.type(), base::reflect::TypeOf<types::NotAuthenticated>());
  const auto* record = static_cast<const types::NotAuthenticated*>(detail.value());
  EXPECT_EQ(record->PrivilegeId, "System.View");
  ASSERT_TRUE(record->Object.has_value());
  EXPECT_EQ(record->Object->Value, "group-d1");
  // The body record keeps the fault too.
  ASSERT_NE(res.Fault(), nullptr);
  EXPECT_EQ(res.Fault()->Code, "ServerFaultCode");
}

// Decodes the same bytes once through the client and once directly, and expects the same text. The
// client must therefore pass the decoder's error on without a prefix or a status.
TEST(RoundTripTest, AnUndecodableBodyGivesTheDecodersError) {
  // PingResponse is never closed, so the Body end tag does not match the open element.
  const std::string body = "<Envelope><Body><PingResponse></Body></Envelope>";
  testing::SoapEndpoint endpoint;
  endpoint.AnswerWith({200, {}, body});
  PingBody req = PingRequest();
  PingBody res;
  base::Error err = ClientFor(endpoint)->RoundTrip(base::Context::Background(), req, res);

  Envelope direct;
  PingBody into;
  direct.Body.Record = into.Record();
  // No type lookup is set here, unlike in the client, which makes no difference because the body
  // has no xsi:type.
  xml::Decoder decoder(body);
  base::Error want = decoder.Decode(&direct);
  ASSERT_TRUE(want);
  EXPECT_EQ(base::ErrorString(err), base::ErrorString(want));
  EXPECT_EQ(err.As<statusError>(), nullptr);
}

// Sends the same oversized reply to a client with a small cap and to one with the default options.
// The second succeeds, which shows that the cap and not the content causes the failure.
TEST(RoundTripTest, AReplyAboveTheCapFails) {
  testing::SoapEndpoint endpoint;
  std::string big(4096, 'x');
  endpoint.AnswerWith({200,
                       {},
                       testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"><returnval>" +
                                                 big + "</returnval></PingResponse>")});
  ClientOptions small;
  // The return value alone has 4096 characters, so the envelope around it takes the reply over the
  // cap.
  small.MaxReplyBytes = 4096;
  PingBody req = PingRequest();
  PingBody res;
  base::Error err = ClientFor(endpoint, small)->RoundTrip(base::Context::Background(), req, res);
  EXPECT_THAT(base::ErrorString(err), ::testing::HasSubstr("larger than 4096 bytes"));
  // The response record stays unset, so no part of a reply above the cap reaches the caller.
  EXPECT_EQ(res.Res, nullptr);
  EXPECT_FALSE(ClientFor(endpoint)->RoundTrip(base::Context::Background(), req, res));
}

// A request body whose content is a map, a type the encoder refuses. It makes RoundTrip fail
// before there is anything to send.
struct Unwritable : BodyRecord<Unwritable> {
  std::shared_ptr<std::map<std::string, std::string>> Req;
  std::shared_ptr<soap::Fault> Fault_;
};
PELDOR_RECORD(Unwritable, "soaptest", PELDOR_FIELD(Req, R"(xml:"urn:dal25 Bad,omitempty")"),
              PELDOR_FIELD(Fault_, kFaultTag))

TEST(RoundTripTest, AnEncodingFailureSendsNothing) {
  testing::SoapEndpoint endpoint;
  Unwritable req;
  req.Req = std::make_shared<std::map<std::string, std::string>>();
  (*req.Req)["k"] = "v";
  PingBody res;
  base::Error err = ClientFor(endpoint)->RoundTrip(base::Context::Background(), req, res);
  EXPECT_THAT(base::ErrorString(err), ::testing::HasSubstr("unsupported type"));
  // The endpoint saw no request because the envelope is encoded in full before the HTTP request is
  // built.
  EXPECT_TRUE(endpoint.Requests().empty());
}

// Holds the reply back in the endpoint's handler, cancels the call from another thread and expects
// the cancellation to come out of RoundTrip. The order is fixed by two promises instead of sleeps:
// arrived starts the cancelling and release lets the handler finish.
TEST(RoundTripTest, CancellingTheContextEndsAPendingCall) {
  // Declared before the stand-in, so its handler has returned before they go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> arrived;
  testing::SoapEndpoint endpoint;
  endpoint.Answer([&arrived, released](const testing::SoapRequest&) {
    // A promise can be set only once, so this handler serves a single request and a second one
    // would throw here.
    arrived.set_value();
    released.wait();
    return testing::SoapReply{200, {}, testing::ResponseEnvelope("")};
  });
  auto client = ClientFor(endpoint);
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  std::jthread canceller([&, cancel = cancel] {
    // Waits until the request has reached the endpoint, so that a call in progress is cancelled
    // and not one that has yet to start.
    arrived.get_future().wait();
    cancel();
  });
  PingBody req = PingRequest();
  PingBody res;
  base::Error err = client->RoundTrip(ctx, req, res);
  // Set only after RoundTrip has returned, which shows that the call did not wait for the reply.
  // Without it the handler would stay blocked.
  release.set_value();
  EXPECT_TRUE(err.Is(base::Canceled)) << base::ErrorString(err);
  EXPECT_EQ(base::http::KindOf(err), base::http::FailureKind::kCancelled);
}

// Makes 32 calls at once while another thread keeps writing to the thumbprint table that their
// handshakes read. All calls must succeed, and each must reach the endpoint once.
TEST(RoundTripTest, CallsRunAtOnceWhileThumbprintsChange) {
  // The client is never given this CA, so the calls depend on the thumbprint set for the peer.
  testing::TestCa untrusted("untrusted ca");
  testing::IssuedCert cert = untrusted.Issue();
  testing::SoapEndpoint endpoint({.tls = &cert});
  auto client = ClientFor(endpoint);
  const std::string peer = "127.0.0.1:" + std::to_string(endpoint.Port());
  const std::string thumbprint = ThumbprintSHA1(cert.der);
  client->SetThumbprint(peer, thumbprint);

  std::atomic<bool> done = false;
  std::jthread writer([&] {
    // Yields between changes so the callers' handshakes, which read the same table, are not
    // starved on a slow (sanitized, loaded) run.
    for (int i = 0; !done; ++i) {
      // Writes the value that is already there, so the table is busy but a handshake finds the
      // right thumbprint at any moment.
      client->SetThumbprint(peer, thumbprint);
      // The remainder keeps the names between other-0 and other-7, so the table does not grow
      // however long the loop runs.
      client->SetThumbprint("other-" + std::to_string(i % 8), std::to_string(i));
      std::this_thread::yield();
    }
  });
  std::atomic<int> ok = 0;
  {
    // The inner scope ends by destroying the vector, which joins the 32 callers. Only then may the
    // writer be stopped and the counter read.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 32; ++i) {
      callers.emplace_back([&] {
        PingBody req = PingRequest();
        PingBody res;
        base::Error err = client->RoundTrip(base::Context::Background(), req, res);
        EXPECT_FALSE(err) << base::ErrorString(err);
        if (!err) ++ok;
      });
    }
  }
  // Must be set before the writer is destroyed, since its destructor joins a loop that ends only
  // on this flag. An assertion that returned earlier would leave the test hanging.
  done = true;
  EXPECT_EQ(ok, 32);
  EXPECT_EQ(endpoint.Requests().size(), 32u);
}

}  // namespace
}  // namespace peldor::torvane::dal25::soap
