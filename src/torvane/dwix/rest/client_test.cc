// The REST session client against the stand-in management server, whose session resource checks
// basic credentials and both "SIGN" forms.
#include "torvane/dwix/rest/client.h"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "base/crypto/x509.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "testing/tls_ca.h"

namespace peldor::torvane::dwix::rest {
namespace {

using testing::SoapReply;
using testing::SoapRequest;

using peldor::testing::kCtx;
// The client is given kSessionPath and puts "/rest" in front of it. The server keys its recorded
// requests and injected answers by the longer path, so the tests look them up with this one.
constexpr std::string_view kFullSessionPath = "/rest/com/tuvora/kivra/session";

struct Answer {
  std::string Name;
  int Count = 0;
};
PELDOR_RECORD(Answer, "rest", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Count, R"(json:"count")"))

// A record JSON cannot hold.
struct NotANumber {
  // JSON has no form for NaN, so encoding this record fails whatever else is set up; a plain
  // number here would encode and the failing-body test would lose its subject.
  double Value = std::nan("");
};
PELDOR_RECORD(NotANumber, "rest", PELDOR_FIELD(Value, ""))

SoapReply JsonReply(int status, std::string body) {
  return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

// Gives every test its own server and a client rooted at that server's "/rest". The account is set
// in the constructor body, which runs after the members are made and before the test, so "alice"
// with "pw" is the one login that succeeds without a token.
class RestClientTest : public ::testing::Test {
 protected:
  RestClientTest() { server_.Rest().SetAccount("alice", "pw"); }

  // Builds the web client for the server's address, derives the "/rest" service client from it and
  // wraps that. A failure is reported with EXPECT because ASSERT returns without a value and so
  // cannot be used in a function that returns one.
  std::shared_ptr<Client> NewRestClient() {
    auto web = dal25::soap::NewClient(*boost::urls::parse_uri(server_.Url()), true);
    auto [service, err] = web->NewServiceClient("/rest", "");
    EXPECT_FALSE(err) << err.Text();
    return std::make_shared<Client>(service);
  }

  // Holds whatever reached the session resource, oldest first: the session query and the logout
  // land here beside the logins. After Session or Logout, back() is therefore that call and not
  // the login.
  std::vector<SoapRequest> Logins() { return server_.Rest().Requests(kFullSessionPath); }

  std::string SessionURL() const { return server_.Url(kFullSessionPath); }

  // Must stay declared before client_: members are initialised in declaration order, and
  // NewRestClient reads this server's URL. It also makes the client go away before the server
  // does.
  testing::MgmtServer server_;
  std::shared_ptr<Client> client_ = NewRestClient();
};

TEST_F(RestClientTest, ResourcesTakeTheRootUnlessTheyNameTheSecondOne) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  // "/apix" stays as it is because the check looks at the leading text "/api" and not at a whole
  // path segment. The empty path gives the bare root without a trailing slash.
  for (const Case& c : std::vector<Case>{
           {"/com/tuvora/kivra/session", "/rest/com/tuvora/kivra/session"},
           {"/api/x", "/api/x"},
           {"/apix", "/apix"},
           {"", "/rest"},
       }) {
    rest::Resource r = client_->Resource(c.path);
    EXPECT_EQ(r.u.path(), c.want) << c.path;
    EXPECT_EQ(r.u.host(), "127.0.0.1");
    EXPECT_EQ(r.u.port_number(), server_.Port());
  }
  EXPECT_EQ(client_->Path(), "/rest");
  EXPECT_TRUE(client_->Valid());
  EXPECT_FALSE(Client(nullptr).Valid());
}

TEST_F(RestClientTest, ParametersAreReplacedByNameKeptOtherwiseAndSorted) {
  rest::Resource r = client_->Resource("/vcenter/vm");
  r.WithID("vm-7").WithParam("b", "1").WithParam("a", "x y&z").WithAction("get");
  EXPECT_EQ(r.u.path(), "/rest/vcenter/vm/id:vm-7");
  // Keys come out in byte order, so "a" precedes "b" although it was added later, and "~action"
  // ends up last because '~' sorts after the letters. In the value "x y&z" the space becomes "+"
  // and the "&" becomes "%26", which keeps it from starting a new parameter.
  EXPECT_EQ(r.u.encoded_query(), "a=x+y%26z&b=1&~action=get");
  // Both calls rewrite the whole query. "a" must be decoded when read back and encoded once more;
  // if it were encoded twice, its "%26" would turn into "%2526".
  r.WithParam("b", "2").WithAction("list");
  EXPECT_EQ(r.String(), server_.Url("/rest/vcenter/vm/id:vm-7") + "?a=x+y%26z&b=2&~action=list");
}

TEST_F(RestClientTest, RequestBodiesAreJSONWithHTMLEscapedAndANewline) {
  Answer body{"<a&b>", 3};
  HTTPRequest request = client_->Resource("/x").Request("PATCH", base::reflect::Value::Of(body));
  EXPECT_EQ(request.http.method, "PATCH");
  EXPECT_EQ(request.http.body, "{\"name\":\"\\u003ca\\u0026b\\u003e\",\"count\":3}\n");
  // An encoded body travels as text; body_source is set only when encoding failed.
  EXPECT_EQ(request.http.body_source, nullptr);
  // Without a body argument the text stays empty, with neither "null" nor the closing newline.
  EXPECT_TRUE(client_->Resource("/x").Request("GET").http.body.empty());
}

TEST_F(RestClientTest, ABodyThatCannotBeEncodedFailsWhenSentAndNothingArrives) {
  NotANumber body;
  // Request has no way to return an error, so the encoding failure waits in the request's failing
  // reader and comes out of Do when the body is read. The request must outlive the call, since
  // http.body_source is a plain pointer to the reader that failingBody owns.
  HTTPRequest request = client_->Resource("/x").Request("POST", base::reflect::Value::Of(body));
  base::Error err = client_->Do(kCtx, request);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("unsupported value"), std::string::npos) << err.Text();
  EXPECT_TRUE(server_.Rest().Requests("/rest/x").empty());
}

TEST_F(RestClientTest, SuccessfulAnswersDecodeByRoot) {
  server_.Rest().Inject("/rest/wrapped", JsonReply(200, R"({"value":{"name":"n","count":2}})"));
  server_.Rest().Inject("/rest/unwrapped", JsonReply(201, R"({"other":1})"));
  // This path lies outside "/rest", so it is served by a route of its own. Its answer has no
  // "value" wrapper, because under "/api" the body itself is the record.
  server_.Route("/api/direct",
                [](const SoapRequest&) { return JsonReply(200, R"({"name":"d","count":5})"); });
  server_.Rest().Inject("/rest/empty", JsonReply(204, ""));

  Answer wrapped;
  EXPECT_FALSE(client_->Do(kCtx, client_->Resource("/wrapped").Request("GET"),
                           base::reflect::Value::Of(wrapped)));
  EXPECT_EQ(wrapped.Name, "n");
  EXPECT_EQ(wrapped.Count, 2);

  // Starts with values of its own so that the test can tell "left as it was" from "reset to
  // defaults": the answer {"other":1} has no "value" member, which counts as success and changes
  // nothing.
  Answer untouched{"kept", 9};
  EXPECT_FALSE(client_->Do(kCtx, client_->Resource("/unwrapped").Request("GET"),
                           base::reflect::Value::Of(untouched)));
  EXPECT_EQ(untouched.Name, "kept");

  Answer direct;
  EXPECT_FALSE(client_->Do(kCtx, client_->Resource("/api/direct").Request("GET"),
                           base::reflect::Value::Of(direct)));
  EXPECT_EQ(direct.Name, "d");
  EXPECT_EQ(direct.Count, 5);

  // A writer receives the body as sent, with the "value" wrapper still around it; unwrapping
  // belongs to decoding into a record.
  std::string copied;
  base::io::StringWriter writer(copied);
  EXPECT_FALSE(client_->Do(kCtx, client_->Resource("/wrapped").Request("GET"), &writer));
  EXPECT_EQ(copied, R"({"value":{"name":"n","count":2}})");

  // The same 204 answer succeeds or fails by destination. Without one the empty body is left
  // unread; with a record it is decoded, and empty text is not valid JSON.
  EXPECT_FALSE(client_->Do(kCtx, client_->Resource("/empty").Request("DELETE")));
  Answer none;
  EXPECT_TRUE(client_->Do(kCtx, client_->Resource("/empty").Request("DELETE"),
                          base::reflect::Value::Of(none)));
}

TEST_F(RestClientTest, RequestsCarryTheirHeadersAndTheStoredSession) {
  server_.Rest().Inject("/rest/x", JsonReply(200, "{}"));
  // Sent before an id is stored, so got[0] below shows that the session header is left out
  // altogether, not sent empty. As a GET it also goes without Content-Type.
  ASSERT_FALSE(client_->Do(kCtx, client_->Resource("/x").Request("GET")));
  client_->SessionID("sid-1");
  ASSERT_FALSE(client_->Do(kCtx, client_->Resource("/x").Request("POST")));
  ASSERT_FALSE(client_->Do(kCtx, client_->Resource("/x").Request("PATCH")));

  std::vector<SoapRequest> got = server_.Rest().Requests("/rest/x");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].header.Get("Accept"), "application/json");
  EXPECT_FALSE(got[0].header.Has("Content-Type"));
  EXPECT_FALSE(got[0].header.Has("tuvora-api-session-id"));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(got[i].header.Get("Content-Type"), "application/json");
    EXPECT_EQ(got[i].header.Get("tuvora-api-session-id"), "sid-1");
  }
}

TEST_F(RestClientTest, PasswordLoginStoresTheIdAndTheSessionIsReadAndEnded) {
  ASSERT_FALSE(client_->Login(kCtx, sts::Userinfo{"alice", "pw"}));
  const std::string id = client_->SessionID();
  // Comparing with the server's own set shows that the stored id is the one the server issued, and
  // that the login opened exactly one session.
  EXPECT_EQ(server_.Rest().Sessions(), std::set<std::string>{id});
  std::vector<SoapRequest> logins = Logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].method, "POST");
  EXPECT_EQ(logins[0].header.Get("tuvora-use-header-authn"), "true");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
  // with".
  EXPECT_EQ(logins[0].header.Get("Authorization").rfind("Basic ", 0), 0u);

  auto [session, err] = client_->Session(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->User, "alice");
  EXPECT_EQ(Logins().back().query, "~action=get");
  EXPECT_EQ(Logins().back().header.Get("tuvora-api-session-id"), id);

  ASSERT_FALSE(client_->Logout(kCtx));
  EXPECT_EQ(Logins().back().method, "DELETE");
  EXPECT_TRUE(server_.Rest().Sessions().empty());
  // Logout ends the session on the server only. The client still holds the old id and goes on
  // sending it until another login or SessionID replaces it.
  EXPECT_EQ(client_->SessionID(), id);
}

TEST_F(RestClientTest, ASessionTheServerForgotIsNoSessionAndNoError) {
  ASSERT_FALSE(client_->Login(kCtx, sts::Userinfo{"alice", "pw"}));
  // The client still has its id, but the server no longer knows it and answers 401. Session turns
  // that status into an empty result, whereas Login reports a 401 as an error.
  server_.Rest().DropSessions();
  auto [session, err] = client_->Session(kCtx);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_FALSE(session.has_value());
}

TEST_F(RestClientTest, RefusedLoginsKeepTheStoredIdAndReportTheStatus) {
  // A recognisable id stored up front: each refused login below must leave it in place.
  client_->SessionID("earlier");
  server_.Rest().Inject(std::string(kFullSessionPath), JsonReply(400, " bad input \n"));
  base::Error bad = client_->Login(kCtx, sts::Userinfo{"alice", "pw"});
  ASSERT_TRUE(bad);
  // The body " bad input \n" is trimmed before it is joined to the status line. A 400 is a plain
  // error, so callers that look for statusError do not find one.
  EXPECT_EQ(bad.Text(), "400 Bad Request: bad input");
  EXPECT_EQ(bad.As<statusError>(), nullptr);

  server_.Rest().Inject(std::string(kFullSessionPath), JsonReply(404, "secret body"));
  base::Error missing = client_->Login(kCtx, sts::Userinfo{"alice", "pw"});
  ASSERT_TRUE(missing);
  // For statuses other than 400 the text is built from method, URL and status line; "secret body"
  // must not show up in it.
  EXPECT_EQ(missing.Text(), "POST " + SessionURL() + ": 404 Not Found");
  ASSERT_NE(missing.As<statusError>(), nullptr);
  EXPECT_EQ(missing.As<statusError>()->StatusCode, 404);
  EXPECT_EQ(client_->SessionID(), "earlier");

  // With the injected answers gone, the server checks the credentials itself, so the 401 below
  // comes from the wrong password.
  server_.Rest().ClearInjections();
  base::Error refused = client_->Login(kCtx, sts::Userinfo{"alice", "wrong"});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.Text(), "POST " + SessionURL() + ": 401 Unauthorized");
  EXPECT_EQ(refused.Text().find("wrong"), std::string::npos);
  EXPECT_EQ(client_->SessionID(), "earlier");
}

TEST_F(RestClientTest, TokenLoginWithoutASignerSendsNoCredentials) {
  // The request is still sent without credentials and it is the server that refuses it, hence one
  // recorded login. A signer that fails behaves differently: then nothing is sent.
  EXPECT_TRUE(client_->LoginByToken(kCtx));
  ASSERT_EQ(Logins().size(), 1u);
  EXPECT_FALSE(Logins()[0].header.Has("Authorization"));

  // A user without a password adds nothing either.
  EXPECT_TRUE(client_->Login(kCtx, sts::Userinfo{"alice", std::nullopt}));
  EXPECT_FALSE(Logins().back().header.Has("Authorization"));
}

TEST_F(RestClientTest, TokenLoginsAreSignedByTheContextsSigner) {
  auto bearer = std::make_shared<sts::Signer>();
  bearer->Token = "bearer-token";
  base::Context signed_ctx = WithSigner(kCtx, TokenSigner(bearer));
  // The server has not been told about the token yet, so this login is signed correctly and still
  // refused, which leaves the id empty. The same context succeeds once AcceptBearerToken has run.
  EXPECT_TRUE(client_->LoginByToken(signed_ctx));
  EXPECT_EQ(Logins().back().header.Get("Authorization").rfind("SIGN token=", 0), 0u);
  EXPECT_EQ(client_->SessionID(), "");

  server_.Rest().AcceptBearerToken("bearer-token");
  ASSERT_FALSE(client_->LoginByToken(signed_ctx));
  EXPECT_EQ(server_.Rest().Sessions(), std::set<std::string>{client_->SessionID()});

  testing::TestCa ca;
  testing::LeafOptions options;
  options.rsa = true;
  options.client = true;
  testing::IssuedCert leaf = ca.Issue(options);
  server_.Rest().SetSolutionUser(leaf.cert_pem);
  // The server is given the certificate and the signer the matching key pair. Both must come from
  // the same leaf, or the signature would not match the registered solution user.
  auto [pair, pair_err] = base::crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
  ASSERT_FALSE(pair_err) << pair_err.Text();
  auto holder = std::make_shared<sts::Signer>();
  holder->Token = "<saml2:Assertion ID='_hok'/>";
  // Setting a certificate selects the second "SIGN" form, in which the request is signed with the
  // key instead of carrying the token as a bearer token.
  holder->Certificate = std::make_shared<base::crypto::KeyPair>(std::move(pair));
  ASSERT_FALSE(client_->LoginByToken(WithSigner(kCtx, TokenSigner(holder))));
  EXPECT_EQ(server_.Rest().Tokens().back(), holder->Token);
}

TEST_F(RestClientTest, ASignerThatFailsStopsTheRequest) {
  auto broken = std::make_shared<sts::Signer>();
  broken->Token = "t";
  // An empty pair has no key to sign with, so SignRequest fails and Do returns that error before
  // anything goes out.
  broken->Certificate = std::make_shared<base::crypto::KeyPair>();
  base::Error err = client_->LoginByToken(WithSigner(kCtx, TokenSigner(broken)));
  ASSERT_TRUE(err);
  EXPECT_TRUE(Logins().empty());
}

TEST_F(RestClientTest, TheSavedFormRestoresTheServerAndTheSession) {
  ASSERT_FALSE(client_->Login(kCtx, sts::Userinfo{"alice", "pw"}));
  auto [text, err] = client_->MarshalJSON();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text.rfind("{\"SoapClient\":{", 0), 0u) << text;
  EXPECT_NE(text.find("\"SessionID\":\"" + client_->SessionID() + "\""), std::string::npos);

  // Begins without a web client, so the server address and the session used below can only come
  // from the saved text.
  Client restored(nullptr);
  ASSERT_FALSE(restored.UnmarshalJSON(text));
  EXPECT_EQ(restored.SessionID(), client_->SessionID());
  auto [session, session_err] = restored.Session(kCtx);
  ASSERT_FALSE(session_err) << session_err.Text();
  EXPECT_TRUE(session.has_value());

  // A number is not a valid session id. The failed call must leave both parts alone: the id
  // restored earlier and the web client.
  EXPECT_TRUE(restored.UnmarshalJSON("{\"SessionID\": 5}"));
  EXPECT_EQ(restored.SessionID(), client_->SessionID());
  EXPECT_TRUE(restored.Valid());
}

TEST_F(RestClientTest, TransfersCarryTheSessionHeader) {
  // With no id stored the entry is still added, with an empty value. Do differs here: it leaves
  // the header out.
  EXPECT_EQ(client_->authHeaders({})["tuvora-api-session-id"], "");
  client_->SessionID("sid-9");
  std::map<std::string, std::string> own{{"tuvora-api-session-id", "mine"}};
  EXPECT_EQ(client_->authHeaders(own), own);
  // The lookup is by exact name, so an entry in other capitals does not count as the caller's own
  // and the stored id is added beside it.
  std::map<std::string, std::string> other_case{{"Tuvora-Api-Session-Id", "x"}};
  EXPECT_EQ(client_->authHeaders(other_case)["tuvora-api-session-id"], "sid-9");

  // Guards `sent`, which the route's handler fills while serving requests and the test reads at
  // the end.
  std::mutex mu;
  std::vector<std::string> sent;
  server_.Route("/folder/f.txt", [&](const SoapRequest& r) {
    std::lock_guard lock(mu);
    sent.push_back(r.header.Get("tuvora-api-session-id"));
    return SoapReply{200, {}, "data"};
  });
  boost::urls::url u = *boost::urls::parse_uri(server_.Url("/folder/f.txt"));
  auto [body, err] = client_->Download(kCtx, u, dal25::soap::DefaultDownload);
  ASSERT_FALSE(err) << err.Text();
  auto [bytes, read_err] = base::io::ReadAll(*body.Body);
  // Reaching the end of the body may be reported as Eof or as no error; either is a complete read.
  EXPECT_FALSE(read_err && !read_err.Is(base::io::Eof()));
  EXPECT_EQ(bytes, "data");

  base::io::StringReader source("upload");
  // Goes to the same URL as the download, so the one handler records both transfers and `sent`
  // ends with two entries.
  EXPECT_FALSE(client_->Upload(kCtx, source, u, dal25::soap::DefaultUpload));
  std::lock_guard lock(mu);
  EXPECT_EQ(sent, (std::vector<std::string>{"sid-9", "sid-9"}));
}

}  // namespace
}  // namespace peldor::torvane::dwix::rest
