// The request on the wire: the envelope's bytes, the headers, the header entries and signing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/soap_endpoint.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/ping_test_util.h"

namespace peldor::torvane::dal25::soap {
namespace {

// Sends Ping requests through a client to a recording endpoint and compares what arrived, byte for
// byte where the layout matters. The data path is the same in each test: per-call settings go into
// a Context, RoundTrip turns them into HTTP headers and envelope entries, and endpoint.Requests()
// gives back the result. Requests is read after RoundTrip has returned, and each test builds its
// own endpoint and client, so recorded requests do not mix between tests.
TEST(WireTest, RequestBytesAndHeaders) {
  testing::SoapEndpoint endpoint;
  auto client = ClientFor(endpoint);
  PingBody req = PingRequest(3);
  PingBody res;
  ASSERT_FALSE(client->RoundTrip(base::Context::Background(), req, res));

  // The exact count comes first because requests[0] below needs an element, and it also shows that
  // one call makes one request.
  auto requests = endpoint.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const testing::SoapRequest& got = requests[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/sdk");
  EXPECT_EQ(got.body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>"
            "<Ping xmlns=\"urn:dal25\"><_this type=\"ServiceInstance\">ServiceInstance</_this>"
            "<count>3</count></Ping></Body></Envelope>");
  EXPECT_EQ(got.header.Get("Content-Type"), "text/xml; charset=\"utf-8\"");
  // Values compares the whole list, so a second SOAPAction line would fail here, where Get would
  // not be enough to show it.
  EXPECT_EQ(got.header.Values("SOAPAction"), std::vector<std::string>{"urn:dal25/7.0"});
  EXPECT_EQ(got.header.Get("User-Agent"), "");
  EXPECT_TRUE(got.parsed);
  EXPECT_EQ(got.root_ns, "http://schemas.xmlsoap.org/soap/envelope/");
  EXPECT_EQ(got.operation, "Ping");
  EXPECT_EQ(got.operation_ns, "urn:dal25");
  // A background context carries neither a header nor an operation id, so the envelope has no
  // Header element at all, not an empty one.
  EXPECT_FALSE(got.has_header);
}

TEST(WireTest, HeaderEntriesFromTheCallContext) {
  testing::SoapEndpoint endpoint;
  auto client = ClientFor(endpoint);
  client->UserAgent = "peldor-test";
  // Returns a copy of the newest request, so the result outlives the list it came from. The check
  // inside is EXPECT because ASSERT expands to a plain return, which a lambda with a result cannot
  // use.
  auto call = [&](const base::Context& ctx) {
    PingBody req = PingRequest();
    PingBody res;
    EXPECT_FALSE(client->RoundTrip(ctx, req, res));
    return endpoint.Requests().back();
  };

  Header action_only;
  action_only.Action = "urn:x/act";
  testing::SoapRequest got = call(WithHeader(base::Context::Background(), action_only));
  // An action travels in the HTTP header alone, so setting nothing else must not create an
  // envelope Header.
  EXPECT_FALSE(got.has_header);
  EXPECT_EQ(got.header.Get("SOAPAction"), "urn:x/act");
  EXPECT_EQ(got.header.Get("User-Agent"), "peldor-test");

  got = call(base::WithValue(base::Context::Background(), OperationID, std::string("op-1")));
  EXPECT_THAT(got.body, ::testing::HasSubstr(
                            "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Header "
                            "xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><operationID>op-1"
                            "</operationID></Header><Body>"));
  // The action of the earlier call lived in that call's context, so this call is back at the
  // client's default.
  EXPECT_EQ(got.header.Get("SOAPAction"), "urn:dal25/7.0");

  // The context's operation id wins over the header's; the client's cookie (none for a main
  // client) replaces the header's.
  Header given;
  given.ID = "from-header";
  given.Cookie = "not-sent";
  got = call(base::WithValue(WithHeader(base::Context::Background(), given), OperationID,
                             std::string("op-2")));
  // Comparing the full list shows both rules at once: op-2 replaced from-header, and no cookie
  // entry remains.
  EXPECT_EQ(got.header_entries,
            (std::vector<std::pair<std::string, std::string>>{{"operationID", "op-2"}}));
}

struct Token {
  std::string Value;
};
PELDOR_RECORD(Token, "soaptest", PELDOR_FIELD(Value, R"(xml:"token")"))

TEST(WireTest, SecurityEntryIsWrittenAfterTheOthers) {
  testing::SoapEndpoint endpoint;
  auto client = ClientFor(endpoint);
  Header header;
  header.ID = "op-3";
  auto token = std::make_shared<Token>(Token{"t1"});
  // The entry is stored under the record type Token, while the value handed over is a shared
  // pointer to it.
  header.Security.Set(base::reflect::TypeOf<Token>(), token);
  PingBody req = PingRequest();
  PingBody res;
  ASSERT_FALSE(client->RoundTrip(WithHeader(base::Context::Background(), header), req, res));
  // One unbroken substring from operationID to Body pins the order: nothing stands between the two
  // entries, and Security closes the Header.
  EXPECT_THAT(endpoint.Requests().back().body,
              ::testing::HasSubstr("<operationID>op-3</operationID><Security><token>t1</token>"
                                   "</Security></Header><Body>"));
}

// Notes the header id and the body's record name, then returns a fixed envelope or an error.
// Recording comes before the fail check, so the seen fields are updated on a failing call too.
class RecordingSigner final : public Signer {
 public:
  base::Result<std::string> Sign(const Envelope& envelope) override {
    seen_id = envelope.Header ? envelope.Header->ID : "";
    seen_body = envelope.Body.Record.type()->name;
    if (fail) return {"", base::Error::New("no key")};
    return {
        "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>signed"
        "</Body></Envelope>",
        {}};
  }
  bool fail = false;
  std::string seen_id;
  std::string seen_body;
};

TEST(WireTest, ASignerWritesTheEnvelope) {
  testing::SoapEndpoint endpoint;
  auto client = ClientFor(endpoint);
  auto signer = std::make_shared<RecordingSigner>();
  Header header;
  header.Action = "urn:sts/issue";
  header.SignWith(signer);
  ASSERT_EQ(header.Signer(), signer);
  base::Context ctx = base::WithValue(WithHeader(base::Context::Background(), header), OperationID,
                                      std::string("op-4"));
  PingBody req = PingRequest();
  PingBody res;
  ASSERT_FALSE(client->RoundTrip(ctx, req, res));
  testing::SoapRequest got = endpoint.Requests().back();
  // The client puts the XML declaration in front of the signer's text and sends that text
  // unchanged; no Ping element appears.
  EXPECT_EQ(got.body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Envelope "
            "xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>signed</Body></Envelope>");
  EXPECT_EQ(got.header.Get("SOAPAction"), "urn:sts/issue");
  // The id was given through the context and not in the header, so the signer sees the header
  // after the two were merged.
  EXPECT_EQ(signer->seen_id, "op-4");
  EXPECT_EQ(signer->seen_body, "PingBody");

  signer->fail = true;
  base::Error err = client->RoundTrip(ctx, req, res);
  EXPECT_EQ(base::ErrorString(err), "no key");
  // The count is still the 1 from the successful call, which shows that a signing failure stops
  // the request before it is sent.
  EXPECT_EQ(endpoint.Requests().size(), 1u);
}

}  // namespace
}  // namespace peldor::torvane::dal25::soap
