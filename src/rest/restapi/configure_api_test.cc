// The REST API object as start-up configures it, served by the HTTP engine on loopback: the
// document, the routes, the security alternatives, the checks and binding before a handler, the
// responders, the 501 defaults, login and logout through the authentication table.
#include "rest/restapi/configure_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "auth/rest/authn_handlers.h"
#include "auth/rest/authorizer.h"
#include "auth/rest/session_handlers.h"
#include "base/clock/clock.h"
#include "rest/restapi/embedded_spec.h"
#include "rest/restapi/rest_api_test_util.h"
#include "sltservices/authorizer.h"
#include "testing/background.h"
#include "testing/h2_client.h"
#include "testing/raw_exchange.h"
#include "testing/tls_ca.h"
#include "util/sessionmanager/session_manager.h"

namespace peldor::rest::restapi {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace ops = operations;
namespace server = base::openapi::server;

// The 501 of an operation is a bare JSON string with a newline after it, not the object with code
// and message that refusals carry.
std::string NotYet(std::string_view name) {
  return "\"operation " + std::string(name) + " has not yet been implemented\"\n";
}

// The tests rely on what the fixture accepts: Basic credentials alice and secret, the token t1 and
// the session id s1. A test that changes auth::rest::Handlers() does so before Serve(), because
// configureAPI copies the table's values when it runs.
class RestAPITest : public RestAPIFixture {};

TEST_F(RestAPITest, ServesTheDocumentAsWrittenAtTheRootOnly) {
  Serve();
  Answer doc = Call("GET", "/swagger.json");
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(doc.body, SwaggerJSON);
  // A reference still present in the body shows that the document goes out unexpanded.
  EXPECT_NE(doc.body.find(R"("$ref": "#/parameters/pathID")"), std::string::npos);

  // Below the base path the document's name is an ordinary path without a route, so the router's
  // 404 answers it.
  Answer below = Call("GET", "/stats/swagger.json");
  EXPECT_EQ(below.status, 404);
  EXPECT_EQ(below.body, R"({"code":404,"message":"path /stats/swagger.json was not found"})");

  Answer page = Call("GET", "/stats/docs");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
}

TEST_F(RestAPITest, UnservedOperationsAnswer501AfterAuthenticationAndBinding) {
  Serve();
  // Each row meets its operation's security and binding rules, so a 501 shows that the request got
  // through both and reached the default handler. The bodies are the least that validates:
  // {"maximum":0} passes because a required field must be present, and zero counts as present.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    std::string name;
  } cases[] = {
      {"GET", "/stats/acq-specs/5", "", "AcqSpecsGetSingleAcqSpec"},
      {"DELETE", "/stats/acq-specs/5", "", "AcqSpecsDeleteAcqSpec"},
      {"PATCH", "/stats/acq-specs/5", R"({"counters":{},"resources":[]})", "AcqSpecsPatchAcqSpec"},
      {"GET", "/stats/counters/c1/metadata?status=CURRENT", "", "CountersGetCounterMetadatas"},
      {"GET", "/stats/counters/c1/default", "", "CountersGetDefaultCounterMetadata"},
      {"GET", "/stats/counters/c1", "", "CountersGetSingleCounter"},
      {"GET", "/stats/counters/c1/metadata/7", "", "CountersGetSingleCounterMetadata"},
      {"GET", "/stats/retentions/default", "", "RetentionsGetDefaultRetentionPlan"},
      {"PATCH", "/stats/retentions/default", R"({"max_ages":{}})",
       "RetentionsPatchDefaultRetentionPlan"},
      {"GET", "/stats/introspect?prefix=a", "", "IntrospectionGetIntrospect"},
      {"GET", "/stats/introspect/counter/x", "", "IntrospectionGetTelemetryCounter"},
      {"GET", "/stats/introspect/gauge/x", "", "IntrospectionGetTelemetryGauge"},
      {"GET", "/stats/introspect/histogram/x", "", "IntrospectionGetTelemetryHistogram"},
      {"GET", "/stats/introspect/meter/x", "", "IntrospectionGetTelemetryMeter"},
      {"GET", "/stats/introspect/timer/x", "", "IntrospectionGetTelemetryTimer"},
      {"GET", "/stats/metrics", "", "MetricsGetMetrics"},
      {"GET", "/stats/rsrc-addr-schemas", "", "RsrcAddrSchemasGetRsrcAddrSchemas"},
      {"GET", "/stats/rsrc-addr-schemas/3", "", "RsrcAddrSchemasGetSingleRsrcAddrSchema"},
      {"GET", "/stats/rsrc-types", "", "RsrcTypesGetRsrcTypes"},
      {"GET", "/stats/config/tsdb-size", "", "ConfigStatusGetTsdbSize"},
      {"PATCH", "/stats/config/tsdb-size", R"({"maximum":0})", "ConfigStatusPatchTsdbSize"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    base::http::Header header = Basic("alice", "secret");
    if (!c.body.empty()) header.Set("Content-Type", "application/json");
    Answer answer = Call(c.method, c.target, header, c.body);
    EXPECT_EQ(answer.status, 501);
    EXPECT_EQ(answer.header.Get("Content-Type"), "application/json");
    EXPECT_EQ(answer.body, NotYet(c.name));
  }

  // Bodies are validated before the 501.
  const struct {
    std::string target;
    std::string message;
  } invalid[] = {
      {"/stats/acq-specs/5", "counters in body is required"},
      {"/stats/config/tsdb-size", "maximum in body is required"},
      {"/stats/retentions/default", "max_ages in body is required"},
  };
  // The empty object parses, so it fails in validation and not in decoding. The HTTP status is
  // then 422 while the code inside the body is 602; the two numbers differ here, unlike in the 401
  // and 404 answers.
  base::http::Header json = Basic("alice", "secret");
  json.Set("Content-Type", "application/json");
  for (const auto& c : invalid) {
    Answer answer = Call("PATCH", c.target, json, "{}");
    EXPECT_EQ(answer.status, 422) << c.target;
    EXPECT_EQ(answer.body, R"({"code":602,"message":")" + c.message + R"("})");
  }
}

TEST_F(RestAPITest, TheSecurityAlternativesAndTheRoutersAnswers) {
  Serve();
  const std::string challenge = R"(Basic realm="API")";
  // The message names the scheme that refused last. No credentials give "invalid credentials", and
  // an unknown session id gives "Session". On login even valid Basic credentials are refused, as a
  // SAML token, and no challenge is sent. Health answers 501 with a wrong password because that
  // operation asks for no authentication.
  const struct {
    std::string method;
    std::string target;
    base::http::Header header;
    int status;
    std::string body;
    std::string wwwAuthenticate;
  } cases[] = {
      {"GET",
       "/stats/providers",
       {},
       401,
       R"({"code":401,"message":"unauthenticated for invalid credentials"})",
       challenge},
      // Refused basic credentials are also tried as a SAML token.
      {"GET", "/stats/providers", Basic("alice", "wrong"), 401,
       R"({"code":401,"message":"unauthenticated for SAML"})", challenge},
      {"GET", "/stats/providers", With("tuvora-saltrim-api-session-id", "nope"), 401,
       R"({"code":401,"message":"unauthenticated for Session"})", challenge},
      {"GET", "/stats/providers", With("tuvora-saltrim-api-session-id", "s1"), 501,
       NotYet("ProvidersGetProviders"), ""},
      {"GET", "/stats/providers", With("Authorization", "t1"), 501, NotYet("ProvidersGetProviders"),
       ""},
      {"POST", "/stats/login", Basic("alice", "secret"), 401,
       R"({"code":401,"message":"unauthenticated for SAML"})", ""},
      {"POST",
       "/stats/login",
       {},
       401,
       R"({"code":401,"message":"unauthenticated for invalid credentials"})",
       ""},
      {"POST", "/stats/login", With("Authorization", "t1"), 200,
       "{\"sessionID\":\"new-session\"}\n", ""},
      {"GET", "/stats/health", Basic("alice", "wrong"), 501, NotYet("HealthGetOverallHealth"), ""},
      {"DELETE", "/stats/counters", Basic("alice", "secret"), 405,
       R"({"code":405,"message":"method DELETE is not allowed, but [GET] are"})", ""},
      {"GET", "/stats/nowhere", Basic("alice", "secret"), 404,
       R"({"code":404,"message":"path /stats/nowhere was not found"})", ""},
      {"HEAD", "/stats/nowhere", {}, 404, "", ""},
  };
  // The challenge is compared in every row, so an unexpected WWW-Authenticate on a 404, 405 or
  // login answer fails the test too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Answer answer = Call(c.method, c.target, c.header);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.header.Get("WWW-Authenticate"), c.wwwAuthenticate);
  }
  // These calls carry no credentials and still get the Allow header, so the router settles the
  // method before authentication. The header joins the methods with a bare comma, while the
  // message in the body puts them in brackets.
  EXPECT_EQ(Call("DELETE", "/stats/counters").header.Get("Allow"), "GET");
  EXPECT_EQ(Call("PUT", "/stats/acq-specs").header.Get("Allow"), "GET,POST");
}

TEST_F(RestAPITest, ChecksBeforeBindingAndTheRequiredLevel) {
  Serve();
  base::http::Header json = Basic("alice", "secret");
  json.Set("Content-Type", "application/json");
  base::http::Header text = Basic("alice", "secret");
  text.Set("Content-Type", "text/plain");
  base::http::Header html = Basic("alice", "secret");
  html.Set("Accept", "text/html");
  // The rows pin an order: authentication, then media types, then binding. The text/plain row
  // sends "{}", which would also fail validation for its missing counters, yet the answer is 415.
  // The same request without credentials gets 401. For a repeated query parameter the last value
  // counts, so level=info&level= is as good as an empty level, and an empty required value counts
  // as missing.
  const struct {
    std::string method;
    std::string target;
    base::http::Header header;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"POST", "/stats/config/log-level", Basic("alice", "secret"), "", 422,
       R"({"code":602,"message":"level in query is required"})"},
      {"POST", "/stats/config/log-level?level=info&level=", Basic("alice", "secret"), "", 422,
       R"({"code":602,"message":"level in query is required"})"},
      {"POST", "/stats/config/log-level?level=", Basic("alice", "secret"), "", 422,
       R"({"code":602,"message":"level in query is required"})"},
      {"POST", "/stats/acq-specs", text, "{}", 415,
       R"({"code":415,"message":"unsupported media type \"text/plain\", only [application/json] are allowed"})"},
      {"GET", "/stats/rsrc-types", html, "", 406,
       R"({"code":406,"message":"unsupported media type requested, only [application/json] are available"})"},
      // Authentication comes first.
      {"POST", "/stats/acq-specs", With("Content-Type", "text/plain"), "{}", 401,
       R"({"code":401,"message":"unauthenticated for invalid credentials"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Answer answer = Call(c.method, c.target, c.header, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.answer);
  }
  // Text that is not JSON fails in decoding, hence 400 and not 422. Just the start is compared, as
  // the rest is the decoder's own wording.
  Answer garbled = Call("POST", "/stats/acq-specs", json, "nope");
  EXPECT_EQ(garbled.status, 400);
  EXPECT_THAT(
      garbled.body,
      StartsWith(R"({"code":400,"message":"parsing acqSpec body from \"\" failed, because )"));
}

TEST_F(RestAPITest, HandlersGetTheBoundRecordAndTheCallerAndAnswerThroughResponders) {
  // Each handler notes what it was given, and the calls run one after another, so the final check
  // fixes both the bound values and their order.
  std::vector<std::string> seen;
  // The callback sets handlers on the API object directly, without going through
  // handlers::TheHandlers().
  Serve([&](ops::PeldorAPI& api) {
    api.AcqSpecsGetAcqSpecsHandler = [&](const ops::acq_specs::GetAcqSpecsParams& p,
                                         const auth::rest::PrincipalPtr& principal) {
      seen.push_back("cid=" + p.Cid.value_or("-") + " metric=" + p.Metric.value_or("-") +
                     " type.XYZ=" + p.TypeXYZ.value_or("-") + " by " + principal->UserName());
      return ops::acq_specs::GetAcqSpecsOK();
    };
    api.AcqSpecsCreateAcqSpecHandler = [&](const ops::acq_specs::CreateAcqSpecParams& p,
                                           const auth::rest::PrincipalPtr&) -> server::Responder {
      // A request without a body arrives here with a null AcqSpec. The 409 marks that case, so the
      // test can tell that the handler ran and was given no spec.
      if (!p.AcqSpec) return ops::acq_specs::CreateAcqSpecConflict();
      return ops::acq_specs::CreateAcqSpecCreated().WithPayload(models::NewID{models::ID("9")});
    };
    api.ConfigStatusSetLoggerLevelHandler = [&](const ops::config_status::SetLoggerLevelParams& p,
                                                const auth::rest::PrincipalPtr&) {
      seen.push_back("level=" + p.Level);
      return ops::config_status::SetLoggerLevelCreated();
    };
    api.ConfigStatusGetLoggerLevelHandler = [](const ops::config_status::GetLoggerLevelParams&,
                                               const auth::rest::PrincipalPtr&) {
      return ops::config_status::GetLoggerLevelOK().WithPayload(models::LoggerLevel("debug"));
    };
    api.RsrcAddrsGetSingleRsrcAddrHandler = [&](const ops::rsrc_addrs::GetSingleRsrcAddrParams& p,
                                                const auth::rest::PrincipalPtr&) {
      seen.push_back("id=" + p.ID);
      return ops::rsrc_addrs::GetSingleRsrcAddrNotFound();
    };
    api.HealthGetOverallHealthHandler = [](const ops::health::GetOverallHealthParams&) {
      return ops::health::GetOverallHealthOK().WithPayload(models::GlobalHealth{true});
    };
  });
  base::http::Header json = Basic("alice", "secret");
  json.Set("Content-Type", "application/json");

  // The query holds the edge cases of optional parameters: of the two cid values the last is
  // bound, so cid is "b", and the empty metric is left unset, so the handler records "-" for it.
  Answer list = Call("GET", "/stats/acq-specs?cid=a&cid=b&metric=&type.XYZ=v&type.VM=w",
                     Basic("alice", "secret"));
  EXPECT_EQ(list.status, 200);
  // The handler set no payload, and the list still goes out as an empty array, not as null.
  EXPECT_EQ(list.body, "[]\n");

  Answer created = Call("POST", "/stats/acq-specs", json,
                        R"({"counters":{"set_id":"1"},"resources":[{"id_value":"<&>"}]})");
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.body, "{\"id\":\"9\"}\n");
  // Without a body the missing Content-Type is no obstacle: the media type check lets the request
  // through. The 409 has no payload but still names a Content-Type, whereas the 201 without
  // payload from the log level below names none.
  Answer withoutBody = Call("POST", "/stats/acq-specs", Basic("alice", "secret"));
  EXPECT_EQ(withoutBody.status, 409);
  EXPECT_EQ(withoutBody.body, "");
  EXPECT_EQ(withoutBody.header.Get("Content-Type"), "application/json");
  Answer invalid = Call("POST", "/stats/acq-specs", json, R"({"status":"enabled"})");
  EXPECT_EQ(invalid.status, 422);
  EXPECT_EQ(invalid.body, R"({"code":602,"message":"counters in body is required"})");

  Answer set = Call("POST", "/stats/config/log-level?level=warn", Basic("alice", "secret"));
  EXPECT_EQ(set.status, 201);
  EXPECT_EQ(set.body, "");
  EXPECT_EQ(set.header.Get("Content-Type"), "");

  Answer level = Call("GET", "/stats/config/log-level", Basic("alice", "secret"));
  EXPECT_EQ(level.body, "\"debug\"\n");

  // The escaped slash must stay inside its path segment until the route is matched and be decoded
  // only for the handler, which records "a/b". Decoded earlier, the path would be
  // /stats/rsrc-addrs/a/b, with one segment too many for this route.
  Answer missing = Call("GET", "/stats/rsrc-addrs/a%2Fb", Basic("alice", "secret"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");

  Answer health = Call("GET", "/stats/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "{\"ok\":true}\n");

  // The handlers for creating, health and reading the level record nothing, so three entries are
  // expected from the calls above.
  EXPECT_THAT(seen, ElementsAre("cid=b metric=- type.XYZ=v by alice", "level=warn", "id=a/b"));
}

// The data points a test handler answers: for "cid=nan" one whose value JSON cannot hold.
server::Responder DataPoints(const ops::data::GetDataPointsParams& p,
                             const auth::rest::PrincipalPtr&) {
  models::DataPoint point;
  point.Cid = models::CID("c1");
  point.Ts = 1700000000;
  // NaN has no form in JSON, so this point makes the encoding of the payload fail after the
  // handler has returned an ordinary 200 responder.
  point.Val = p.Cid == "nan" ? std::nan("") : 1.5;
  return ops::data::GetDataPointsOK().WithPayload({point});
}

// A body the server could not read fails its binding as a body that does not decode, whatever
// its bytes so far decode to, when the request has a body (a positive length, or without one a
// byte read); without one the handler decides, and a route that reads no body answers as usual.
TEST_F(RestAPITest, ABodyThatCannotBeReadFailsTheBindingOfABodyParameter) {
  // Atomic because the handler counts on the server's side while the test resets and reads the
  // value.
  std::atomic<int> created = 0;
  Serve([&](ops::PeldorAPI& api) {
    api.AcqSpecsCreateAcqSpecHandler = [&](const ops::acq_specs::CreateAcqSpecParams& p,
                                           const auth::rest::PrincipalPtr&) -> server::Responder {
      ++created;
      if (!p.AcqSpec) return ops::acq_specs::CreateAcqSpecConflict();
      return ops::acq_specs::CreateAcqSpecCreated().WithPayload(models::NewID{models::ID("9")});
    };
    api.ConfigStatusGetLoggerLevelHandler = [](const ops::config_status::GetLoggerLevelParams&,
                                               const auth::rest::PrincipalPtr&) {
      return ops::config_status::GetLoggerLevelOK().WithPayload(models::LoggerLevel("debug"));
    };
  });
  const std::string spec = R"({"counters":{"set_id":"1"},"resources":[{"id_value":"x"}]})";
  // Chunked coding writes its sizes in hexadecimal: the spec is 57 bytes long, so its chunk is
  // announced as 39.
  std::ostringstream specSize;
  specSize << std::hex << spec.size();
  // The head is left open, without the blank line that ends it, so that each case can add its own
  // Transfer-Encoding or Content-Length.
  const auto head = [](std::string_view method, std::string_view target) {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: x\r\nAuthorization: Basic YWxpY2U6c2VjcmV0\r\n"
           "Content-Type: application/json\r\n";
  };
  const std::string chunked =
      head("POST", "/stats/acq-specs") + "Transfer-Encoding: chunked\r\n\r\n";
  // A pattern, because the reason after "unreadable request body" may be any text without a
  // quotation mark. The braces are escaped, since a bare one would start a repetition count.
  const std::string unreadable =
      "HTTP/1.1 400 Bad Request\r\n.*\r\n\r\n"
      R"(\{"code":400,"message":"parsing acqSpec body from \\"\\" failed, because unreadable )"
      R"(request body: [^"]+"\})";
  // Where the announced length is more than what is sent, here 62 for 57 bytes, the client shuts
  // its sending side so the server learns that the rest will not come. The malformed chunks need
  // no such end, as "zz" is no hexadecimal size. In the first two rows the bytes received form a
  // whole valid spec, and it still must not reach the handler: a cut-off upload could otherwise
  // pass for a complete one.
  const struct {
    std::string request;
    bool shut_sending;   // the client shuts its sending side after the request
    std::string answer;  // a pattern
    int handled;         // handler calls
  } cases[] = {
      // A good chunk, then a malformed one.
      {chunked + specSize.str() + "\r\n" + spec + "\r\nzz\r\n", false, unreadable, 0},
      // A whole spec, short of its announced length.
      {head("POST", "/stats/acq-specs") + "Content-Length: " + std::to_string(spec.size() + 5) +
           "\r\n\r\n" + spec,
       true, unreadable, 0},
      // A positive length of which nothing came.
      {head("POST", "/stats/acq-specs") + "Content-Length: 10\r\n\r\n", true, unreadable, 0},
      // Chunked coding that fails before its first byte: no body.
      {chunked + "zz\r\n", false, "HTTP/1.1 409 Conflict\r\n.*\r\n\r\n", 1},
      {head("GET", "/stats/config/log-level") +
           "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n",
       false, "HTTP/1.1 200 OK\r\n.*\r\n\r\n\"debug\"\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // All rows share one server and one counter, so the count starts afresh for each.
    created = 0;
    // The bytes go out over a plain TCP connection just as written, which the broken framing
    // depends on.
    const std::string answer = testing::RawOverTcp(port_, c.request, c.shut_sending);
    EXPECT_THAT(answer, ::testing::MatchesRegex(c.answer));
    EXPECT_EQ(created, c.handled);
  }

  // HTTP/2: a whole spec whose stream stays open past the read time-out is refused alike, and
  // the connection's next stream is served.
  testing::TestCa ca;
  const testing::IssuedCert leaf = ca.Issue();
  base::http::ListenerConfig secure;
  secure.host = "127.0.0.1";
  secure.tls = base::http::TlsSettings{leaf.cert_path, leaf.key_path, ""};
  // The stalled request below ends by this time-out, so a short one keeps the test quick.
  secure.read_timeout = std::chrono::milliseconds(300);
  // The same server takes a second listener, so the handlers set above serve HTTP/2 as well. No
  // port is set here; the one to connect to comes from the result.
  auto [bound, err] = server_->Listen(secure);
  ASSERT_FALSE(err) << err.Text();
  testing::H2Client client(bound.port, ca.CertPath());
  // HTTP/2 requires field names in lower case. Authorization stands first because the later GET
  // takes just that entry through front().
  const std::vector<std::pair<std::string, std::string>> header = {
      {"authorization", Basic("alice", "secret").Get("Authorization")},
      {"content-type", "application/json"}};
  created = 0;
  // The stall sends the full spec but leaves the stream open, so the server has every byte of a
  // valid body and still lacks its end.
  testing::H2Reply stalled = client.Call({.method = "POST",
                                          .path = "/stats/acq-specs",
                                          .header = header,
                                          .body = spec,
                                          .stall = true});
  EXPECT_EQ(stalled.status, 400);
  EXPECT_THAT(stalled.body, ::testing::MatchesRegex(
                                R"(\{"code":400,"message":"parsing acqSpec body from )"
                                R"(\\"\\" failed, because unreadable request body: [^"]+"\})"));
  EXPECT_EQ(created, 0);
  // The same client goes on using its connection, so a 200 shows that the refusal ended one stream
  // and not the connection.
  testing::H2Reply level =
      client.Call({.path = "/stats/config/log-level", .header = {header.front()}});
  EXPECT_EQ(level.status, 200);
  EXPECT_EQ(level.body, "\"debug\"\n");
}

TEST_F(RestAPITest, AnAnswerThatCannotBeWrittenIsAbandonedNeverASuccess) {
  // The handler reports success, and the failure appears only when the payload is encoded. A
  // status sent before that point would show the client a 200 with a broken body; the checks below
  // expect no status at all, which the clients report as 0.
  Serve([](ops::PeldorAPI& api) { api.DataGetDataPointsHandler = DataPoints; });
  const std::string auth = "Authorization: Basic " +
                           base::crypto::Base64Encode(base::crypto::StdEncoding, "alice:secret") +
                           "\r\n";
  // HTTP/1.1: the connection closes before any status.
  EXPECT_EQ(Raw("GET", "/stats/data/data-point?cid=nan", auth).status, 0);
  // The same handler with a value that can be encoded, which shows that the missing status above
  // comes from the NaN and not from the route.
  Answer fine = Raw("GET", "/stats/data/data-point?cid=c1", auth);
  EXPECT_EQ(fine.status, 200);
  EXPECT_THAT(fine.body, StartsWith(R"([{"cid":"c1")"));

  // HTTP/2, on a TLS listener of the same server: that stream is reset, and the connection's
  // other streams go on.
  testing::TestCa ca;
  const testing::IssuedCert leaf = ca.Issue();
  base::http::ListenerConfig secure;
  secure.host = "127.0.0.1";
  secure.tls = base::http::TlsSettings{leaf.cert_path, leaf.key_path, ""};
  auto [bound, err] = server_->Listen(secure);
  ASSERT_FALSE(err) << err.Text();
  testing::H2Client client(bound.port, ca.CertPath());
  const std::vector<std::pair<std::string, std::string>> basic = {
      {"authorization", Basic("alice", "secret").Get("Authorization")}};
  // Submit does not wait for the reply, so the failing stream and the next call share the
  // connection; Wait collects the failed one afterwards.
  const std::int32_t broken =
      client.Submit({.path = "/stats/data/data-point?cid=nan", .header = basic});
  testing::H2Reply read = client.Call({.path = "/stats/data/data-point?cid=c1", .header = basic});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.Header("content-type"), "application/json");
  EXPECT_THAT(read.body, StartsWith(R"([{"cid":"c1")"));
  testing::H2Reply reset = client.Wait(broken);
  EXPECT_EQ(reset.status, 0);
  // The stream must end with an explicit internal error, so the client cannot take it for a
  // finished, empty answer.
  EXPECT_EQ(reset.reset, static_cast<std::uint32_t>(NGHTTP2_INTERNAL_ERROR));
  // Credentials belong to each request: this one is refused although earlier streams of the
  // connection were authenticated.
  testing::H2Reply anonymous = client.Call({.path = "/stats/data/data-point?cid=c1"});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_FALSE(client.goaway());
}

TEST_F(RestAPITest, LogoutNeedsASessionIDInItsBody) {
  Serve();
  base::http::Header header = With("tuvora-saltrim-api-session-id", "s1");
  header.Set("Content-Type", "application/json");
  const std::string required =
      R"({"code":602,"message":"sessionID.sessionID in body is required"})";
  // A missing field, an explicit null and no body at all are one case to the binding, and each
  // gets the same 422.
  for (const std::string body : {"{}", R"({"sessionID":null})", ""}) {
    Answer answer = Call("POST", "/stats/logout", header, body);
    EXPECT_EQ(answer.status, 422) << body;
    EXPECT_EQ(answer.body, required) << body;
  }
  Answer garbled = Call("POST", "/stats/logout", header, "[");
  EXPECT_EQ(garbled.status, 400);
  EXPECT_THAT(garbled.body, StartsWith(R"({"code":400,"message":"parsing sessionId body from)"));

  Answer ended = Call("POST", "/stats/logout", header, R"({"sessionID":"s1"})");
  EXPECT_EQ(ended.status, 204);
  EXPECT_EQ(ended.header.Get("Content-Type"), "");
  // An empty string is a present value, so it passes the required check and reaches the logout
  // handler as it is. The fixture still accepts s1 in the header after its logout, so the same
  // header serves again.
  Answer empty = Call("POST", "/stats/logout", header, R"({"sessionID":""})");
  EXPECT_EQ(empty.status, 204);
  // Two entries for six requests: the four refused ones never got as far as the logout handler.
  EXPECT_THAT(ended_, ElementsAre("s1", ""));

  // Logout authenticates by the session id alone.
  Answer basic = Call("POST", "/stats/logout", Basic("alice", "secret"), R"({"sessionID":"s1"})");
  EXPECT_EQ(basic.status, 401);
}

TEST_F(RestAPITest, LoginAndLogoutOfTheSessionStore) {
  base::FakeClock clock;
  auto store = util::sessionmanager::NewSessionManager({&clock, {}});
  auth::rest::HandlerInstances& table = auth::rest::Handlers();
  // The three functions work on one store, so a session that login creates is one that
  // authentication finds and logout can end. They go into the table before Serve(), which is when
  // they are picked up.
  table.SessionAuth = auth::rest::SessionAuthnHandler(::peldor::testing::kCtx, store);
  table.LoginHandler = auth::rest::LoginHandler(store, clock);
  table.LogoutHandler = auth::rest::LogoutHandler(store);
  Serve();

  const auto login = [&] {
    Answer answer = Call("POST", "/stats/login", With("Authorization", "t1"));
    EXPECT_EQ(answer.status, 200);
    const std::string prefix = "{\"sessionID\":\"";
    // Cuts the id out of the body. The prefix has 14 characters and the 3 at the end are the
    // quotation mark, the brace and the newline, so a body of 61 characters leaves the 44 expected
    // below.
    return answer.body.substr(prefix.size(), answer.body.size() - prefix.size() - 3);
  };
  const std::string mine = login();
  const std::string other = login();
  ASSERT_EQ(mine.size(), 44u);
  ASSERT_NE(mine, other);

  base::http::Header header = With("tuvora-saltrim-api-session-id", mine);
  header.Set("Content-Type", "application/json");
  // One session asks to end another. The answer is the same 204 as for a real logout, but the
  // other session must survive, which the next call shows: its 501 comes from behind
  // authentication.
  EXPECT_EQ(Call("POST", "/stats/logout", header, R"({"sessionID":")" + other + "\"}").status, 204);
  EXPECT_EQ(Call("GET", "/stats/metrics", With("tuvora-saltrim-api-session-id", other)).status,
            501);
  EXPECT_EQ(Call("POST", "/stats/logout", header, R"({"sessionID":")" + mine + "\"}").status, 204);
  // Once a session has ended itself, its id no longer authenticates, so the answer is 401 where
  // the other session got 501.
  EXPECT_EQ(Call("GET", "/stats/metrics", With("tuvora-saltrim-api-session-id", mine)).status, 401);
}

TEST_F(RestAPITest, TheAuthorizerJudgesTheCleanedPathThatIsServed) {
  std::atomic<int> created = 0;
  Serve([&](ops::PeldorAPI& api) {
    api.AcqSpecsCreateAcqSpecHandler = [&](const ops::acq_specs::CreateAcqSpecParams&,
                                           const auth::rest::PrincipalPtr&) {
      ++created;
      return ops::acq_specs::CreateAcqSpecCreated();
    };
  });
  const std::string alice = "Authorization: Basic YWxpY2U6c2VjcmV0\r\n";
  // The path cleans to /stats/acq-specs, while the dots in the query are data and stay as sent.
  // Health needs no authentication, so a decision on the uncleaned path could apply the wrong
  // route's rules.
  Answer served = Raw("GET", "/stats/health/../acq-specs?cid=a/../b", alice);
  EXPECT_EQ(served.status, 501);
  EXPECT_EQ(served.body, NotYet("AcqSpecsGetAcqSpecs"));
  // A doubled slash, a dot segment and a trailing slash all disappear before the route is matched.
  Answer slashes = Raw("GET", "//stats/./rsrc-types/", alice);
  EXPECT_EQ(slashes.status, 501);
  EXPECT_EQ(slashes.body, NotYet("RsrcTypesGetRsrcTypes"));
  // The targets the authorizer was given must be the cleaned ones, the same paths whose operations
  // answered above.
  EXPECT_THAT(Targets(), ElementsAre("/stats/acq-specs?cid=a/../b", "/stats/rsrc-types"));

  // From here on the fixture's authorizer refuses, and the text of its error becomes the message
  // of the 403.
  refusal_ = base::Error::New("not for you");
  Answer refused = Call("GET", "/stats/metrics", Basic("alice", "secret"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"code":403,"message":"not for you"})");
  EXPECT_EQ(created, 0);
}

// Grants every privilege but collecting.
class NoCollecting final : public sltservices::ExternalAuthorizer {
 public:
  // A plain "no" without an error, so the refusal comes from a missing privilege and not from a
  // failed check.
  base::Result<bool> HasCollectAnyPermission(const base::Context&, const std::string&,
                                             const sltservices::GroupList&) override {
    return {false, {}};
  }
  base::Result<bool> HasConfigEditPermission(const base::Context&, const std::string&,
                                             const sltservices::GroupList&) override {
    return {true, {}};
  }
  base::Result<bool> HasConfigViewPermission(const base::Context&, const std::string&,
                                             const sltservices::GroupList&) override {
    return {true, {}};
  }
  base::Result<bool> HasDiscoveryPermission(const base::Context&, const std::string&,
                                            const sltservices::GroupList&) override {
    return {true, {}};
  }
  base::Result<bool> HasHealthPermission(const base::Context&, const std::string&,
                                         const sltservices::GroupList&) override {
    return {true, {}};
  }
  base::Result<bool> HasQueryAnyPermission(const base::Context&, const std::string&,
                                           const sltservices::GroupList&) override {
    return {true, {}};
  }
  base::Result<bool> HasTelemetryPermission(const base::Context&, const std::string&,
                                            const sltservices::GroupList&) override {
    return {true, {}};
  }
};

TEST_F(RestAPITest, ADotSegmentDoesNotBorrowTheRightsOfAnotherRoute) {
  auto privileges = std::make_shared<NoCollecting>();
  // Puts the real authorizeRequest in place of the fixture's authorizer. The lambda holds its own
  // share of the privileges, so they live as long as the installed function.
  auth::rest::Handlers().Authorizer = [privileges](const auth::rest::Request& request,
                                                   const auth::rest::PrincipalPtr& principal) {
    return auth::rest::authorizeRequest(request.Context, request, *principal, *privileges);
  };
  std::atomic<int> created = 0;
  Serve([&](ops::PeldorAPI& api) {
    api.AcqSpecsCreateAcqSpecHandler = [&](const ops::acq_specs::CreateAcqSpecParams&,
                                           const auth::rest::PrincipalPtr&) {
      ++created;
      return ops::acq_specs::CreateAcqSpecCreated();
    };
  });
  const std::string headers =
      "Authorization: Basic YWxpY2U6c2VjcmV0\r\nContent-Type: application/json\r\n";
  // The spec is valid, so if the request were let through, the handler would run and the count
  // would show it.
  const std::string spec = R"({"counters":{},"resources":[]})";
  // Both spellings lead to the same route and must get the same refusal. Judged as written, the
  // first would be a path under login, and creating a spec would escape the collecting privilege.
  for (const char* target : {"/stats/login/../acq-specs", "/stats/acq-specs"}) {
    Answer answer = Raw("POST", target, headers, spec);
    EXPECT_EQ(answer.status, 403) << target;
    EXPECT_EQ(answer.body, R"({"code":403,"message":"authorization failed"})") << target;
  }
  EXPECT_EQ(created, 0);
  // The counterpart: the same detour to a route whose privilege is granted gets through to the
  // 501, so dot segments are not refused as such.
  EXPECT_EQ(Raw("GET", "/stats/login/../metrics", headers).status, 501);
}

TEST_F(RestAPITest, WhatTheTableLeavesUnsetRefuses) {
  auth::rest::HandlerInstances& table = auth::rest::Handlers();
  // configureAPI copies these empty functions over the API object's defaults. The result is a
  // refusal, 403 or 401, and not the 501 of an object that was never configured.
  table.Authorizer = nullptr;
  table.SessionAuth = nullptr;
  Serve();
  Answer unauthorized = Call("GET", "/stats/metrics", Basic("alice", "secret"));
  EXPECT_EQ(unauthorized.status, 403);
  EXPECT_EQ(unauthorized.body, R"({"code":403,"message":"authorization failed"})");
  // With no function for the scheme, the session id counts for nothing: the message is the one for
  // a request without credentials, not the one for a refused session.
  Answer session = Call("GET", "/stats/metrics", With("tuvora-saltrim-api-session-id", "s1"));
  EXPECT_EQ(session.status, 401);
  EXPECT_EQ(session.body, R"({"code":401,"message":"unauthenticated for invalid credentials"})");
}

TEST_F(RestAPITest, WithAuthenticationBypassedLoginAndLogoutKeepTheir501) {
  auth::rest::HandlerInstances& table = auth::rest::Handlers();
  // Empty entries make configureAPI skip its wrappers, so the API object's own defaults answer.
  // Both requests still carry valid credentials, and the logout a valid body, since security and
  // binding come before the 501.
  table.LoginHandler = nullptr;
  table.LogoutHandler = nullptr;
  Serve();
  EXPECT_EQ(Call("POST", "/stats/login", With("Authorization", "t1")).body,
            NotYet("LoginPostLogin"));
  base::http::Header header = With("tuvora-saltrim-api-session-id", "s1");
  header.Set("Content-Type", "application/json");
  Answer logout = Call("POST", "/stats/logout", header, R"({"sessionID":"s1"})");
  EXPECT_EQ(logout.status, 501);
  EXPECT_EQ(logout.body, NotYet("LogoutPostLogout"));
}

TEST_F(RestAPITest, AnAPIObjectLeftAtItsDefaultsAnswers501ForEverySchemeAndOperation) {
  // Nothing is configured and no callback is given, so what answers is the object as constructed.
  Serve({}, /*configure=*/false);
  const std::string saml =
      "api key auth (SAMLToken) Authorization from header param [Authorization] has not yet been "
      "implemented";
  const struct {
    base::http::Header header;
    std::string message;
  } cases[] = {
      // Basic credentials that fail are tried as a SAML token too, whose refusal is the last.
      {Basic("alice", "secret"), saml},
      {With("Authorization", "t1"), saml},
      {With("tuvora-saltrim-api-session-id", "s1"),
       "api key auth (SessionID) tuvora-saltrim-api-session-id from header param "
       "[tuvora-saltrim-api-session-id] has not yet been implemented"},
  };
  // Here a scheme's own function reports the 501 as an error, so the body is the object with code
  // and message. Health asks for no scheme and therefore gets as far as the operation's bare
  // string.
  for (const auto& c : cases) {
    Answer answer = Call("GET", "/stats/metrics", c.header);
    EXPECT_EQ(answer.status, 501);
    EXPECT_EQ(answer.body, R"({"code":501,"message":")" + c.message + R"("})");
  }
  EXPECT_EQ(Call("GET", "/stats/health").body, NotYet("HealthGetOverallHealth"));
  // Called directly because a request cannot show this message: after Basic fails, the SAML
  // attempt follows and its refusal is the one sent.
  auto [principal, err] = api_->BasicAuth("alice", "secret");
  EXPECT_EQ(principal, nullptr);
  EXPECT_EQ(err.Text(), "basic auth  (Basic) has not yet been implemented");
}

}  // namespace
}  // namespace peldor::rest::restapi
