/*
 * Drives the handler chain that APIContext builds from a small inline document and checks the
 * exact status, body and headers of its answers. Serve parses the document, builds the handler and
 * starts a loopback server, so it must run before Call, which goes through a real client, or
 * Direct, which invokes the same handler in-process. The operations echo what they were given, so
 * a response body shows which operation ran, with which parameters and for which caller. Fields of
 * the API object steer failures and record what the authorizer saw.
 */
#include "base/openapi/server/context.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/crypto/base64.h"
#include "base/http/client/client.h"
#include "base/openapi/model.h"
#include "base/openapi/server/responders.h"

namespace peldor::base::openapi::server {
namespace {

// Operations without their own "security" take the document's: Basic first, then Key. An empty
// list there opens the operation to all. "/items/default" sits beside "/items/{id}" to show that a
// literal segment wins, "/unserved" is described but gets no handler, and the title holds angle
// brackets so that the documentation page has something to escape.
constexpr const char* kTestDocument = R"({
  "swagger": "2.0",
  "info": {"title": "Test <API>", "version": "1.2", "description": "For the runtime's tests."},
  "basePath": "/api",
  "consumes": ["application/json"],
  "produces": ["application/json"],
  "securityDefinitions": {
    "Basic": {"type": "basic"},
    "Key": {"type": "apiKey", "name": "X-Key", "in": "header"}
  },
  "security": [{"Basic": []}, {"Key": []}],
  "paths": {
    "/open": {"get": {"operationId": "getOpen", "summary": "Open to all", "security": []}},
    "/items": {"get": {"operationId": "getItems"}, "post": {"operationId": "postItem"}},
    "/items/{id}": {"get": {"operationId": "getItem", "security": []}},
    "/items/default": {"get": {"operationId": "getDefault", "security": []}},
    "/failing": {"get": {"operationId": "getFailing", "security": []}},
    "/unserved": {"get": {"operationId": "unserved"}}
  }
})";

// A principal of the test API: the user name.
using User = std::string;

// Answers 200 with a text naming the operation, its parameters, its caller and its body.
Responder Echo(const OperationRequest& r) {
  // A GET of "/api/items/a%2Fb" gives the text: getItem id=a/b. The JSON producer then writes it
  // as a JSON string, hence the quotes and the final newline in the expected bodies.
  std::string text = r.operation.id;
  for (const auto& [name, value] : r.path_params) text += " " + name + "=" + value;
  // The cast is unchecked; it holds because both authenticators below make their principal as a
  // const User.
  if (r.principal) text += " by " + *std::static_pointer_cast<const User>(r.principal);
  if (r.consumer != nullptr) text += " body " + r.request.body;
  return MakeResponder(PayloadResponder<200, std::string>{text});
}

class TestAPI final : public RoutableAPI {
 public:
  std::optional<OperationHandler> HandlerFor(std::string_view,
                                             std::string_view path) const override {
    // An operation without a handler gets no route, so a request for it is answered 404 like an
    // unknown path.
    if (path == "/unserved") return std::nullopt;
    if (path == "/failing") {
      // Captures the object, not the error, so that a test can set `failure` anew between requests
      // to a running server.
      return [this](const OperationRequest&) { return Result<Responder>{{}, failure}; };
    }
    return [](const OperationRequest& r) { return Result<Responder>{Echo(r), {}}; };
  }
  std::map<std::string, Authenticator> AuthenticatorsFor(
      const std::map<std::string, SecurityScheme>& schemes) const override {
    std::map<std::string, Authenticator> out;
    for (const auto& [name, scheme] : schemes) {
      if (name == "Basic") {
        out[name] = BasicAuth([](const std::string& user, const std::string& password) {
          if (user == "alice" && password == "secret") {
            return Result<PrincipalPtr>{std::make_shared<const User>(user), {}};
          }
          return Result<PrincipalPtr>{nullptr, Unauthenticated("BasicAuth")};
        });
      } else if (scheme.type == "apiKey" && !omitKey) {
        out[name] = APIKeyAuth(scheme.name, scheme.in, [](const std::string& key) {
          if (key == "k1") return Result<PrincipalPtr>{std::make_shared<const User>("keyed"), {}};
          return Result<PrincipalPtr>{nullptr, Unauthenticated("Key")};
        });
      }
    }
    return out;
  }
  AuthorizerFunc Authorizer() const override {
    // Runs while the server handles a request, hence the lock around the recorded lists. The
    // request is recorded before `refuse` is read, so a refused one appears in `authorized` too.
    return [this](const Context&, const http::Request& request, const PrincipalPtr&) {
      std::lock_guard lock(mu);
      authorized.push_back(request.method + " " + request.path);
      targets.push_back(request.target);
      return refuse ? Error::New("not for you") : Error();
    };
  }
  std::map<std::string, Consumer> ConsumersFor(
      const std::vector<std::string>& mediaTypes) const override {
    std::map<std::string, Consumer> out;
    for (const std::string& t : mediaTypes) {
      if (t == kJSONMime) out[t] = JSONConsumer();
    }
    return out;
  }
  std::map<std::string, Producer> ProducersFor(
      const std::vector<std::string>& mediaTypes) const override {
    std::map<std::string, Producer> out;
    for (const std::string& t : mediaTypes) {
      if (t == kJSONMime) out[t] = JSONProducer();
    }
    return out;
  }
  ErrorWriter ServeErrorFor(std::string_view) const override { return ServeError; }
  std::string DefaultConsumes() const override { return std::string(kJSONMime); }
  std::string DefaultProduces() const override { return std::string(kJSONMime); }

  Error failure;
  bool refuse = false;
  // Leaves the "Key" scheme without an authenticator. It has to be set before the handler chain is
  // built, as the test of that failure does.
  bool omitKey = false;
  mutable std::mutex mu;
  mutable std::vector<std::string> authorized;
  mutable std::vector<std::string> targets;
};

struct Answer {
  int status = 0;
  http::Header header;
  std::string body;
};

// Takes an answer the way the engine would, for targets a client would rewrite before sending.
class RecordingWriter final : public http::ResponseWriter {
 public:
  http::Header& header() override { return answer.header; }
  void WriteHeader(int status) override {
    // The first status wins and 0 means none was written yet; a body written without a status
    // counts as 200, as in Write below.
    if (answer.status == 0) answer.status = status;
  }
  void WriteHeader(int status, std::string_view) override { WriteHeader(status); }
  Error Write(std::string_view data) override {
    if (answer.status == 0) answer.status = 200;
    answer.body += data;
    return {};
  }
  Error Flush() override { return {}; }
  void Abort() override {}

  Answer answer;
};

class RuntimeServing : public ::testing::Test {
 protected:
  // A failed ASSERT here ends Serve but not the test that called it.
  void Serve(APIContext::Builder builder = {}) {
    auto [doc, err] = Analyze(kTestDocument);
    ASSERT_FALSE(err) << err.Text();
    // The context is gone when Serve returns while the handler lives on, which works because the
    // API object it refers to belongs to the fixture.
    APIContext context(doc, api_);
    auto [handler, handlerErr] = context.APIHandler(std::move(builder));
    ASSERT_FALSE(handlerErr) << handlerErr.Text();
    // Copied before the move below, so that Direct and the server run the same chain.
    handler_ = handler;
    http::ServerConfig config;
    config.handler = std::move(handler);
    server_ = http::NewServer(std::move(config));
    http::ListenerConfig where;
    where.host = "127.0.0.1";
    auto [bound, listenErr] = server_->Listen(where);
    ASSERT_FALSE(listenErr) << listenErr.Text();
    base_ = "http://127.0.0.1:" + std::to_string(bound.port);
  }

  Answer Call(std::string method, std::string target, http::Header header = {},
              std::string body = "") {
    http::ClientRequest request;
    request.method = std::move(method);
    request.url = base_ + target;
    request.header = std::move(header);
    request.body = std::move(body);
    auto [response, err] = client_->Do(Context::Background(), std::move(request));
    EXPECT_FALSE(err) << err.Text();
    return {response.status, response.header, response.body};
  }

  // The answer to a request handed to the handler chain as the engine would hand it over.
  Answer Direct(std::string method, std::string path) {
    http::Request request;
    request.method = std::move(method);
    // The path is copied here before it is moved from on the next line. No query is split off, so
    // pass a plain path.
    request.target = path;
    request.path = std::move(path);
    RecordingWriter w;
    handler_(Context::Background(), request, w);
    return w.answer;
  }

  static http::Header Basic(std::string_view user, std::string_view password) {
    http::Header h;
    h.Set("Authorization",
          "Basic " + crypto::Base64Encode(crypto::StdEncoding,
                                          std::string(user) + ":" + std::string(password)));
    return h;
  }

  // Declared before the handler and the server, and therefore destroyed after them: both may still
  // refer to it until they are gone.
  TestAPI api_;
  http::Handler handler_;
  std::unique_ptr<http::Server> server_;
  std::unique_ptr<http::Client> client_ = http::NewClient({});
  std::string base_;
};

// Cleaning turns "/api//items/../open/" into "/api/open". Matching works on the escaped path, so
// "a%2Fb" stays one segment and becomes "a/b" only as the parameter's value; "%zz" is no valid
// escape and is kept as it came. HEAD is not served by a GET operation: it gets 405 with "Allow:
// GET" and, being HEAD, no body.
TEST_F(RuntimeServing, RoutesByCleanedPathAndMethodAndAnswersTheRestAsErrors) {
  Serve();
  const struct {
    std::string method;
    std::string target;
    int status;
    std::string body;
    std::string allow;
  } cases[] = {
      {"GET", "/api/open", 200, "\"getOpen\"\n", ""},
      {"get", "/api/open", 200, "\"getOpen\"\n", ""},
      {"GET", "/api//items/../open/", 200, "\"getOpen\"\n", ""},
      {"GET", "/api/items/a%2Fb", 200, "\"getItem id=a/b\"\n", ""},
      {"GET", "/api/items/%zz", 200, "\"getItem id=%zz\"\n", ""},
      {"GET", "/api/items/default", 200, "\"getDefault\"\n", ""},
      {"GET", "/api/nowhere", 404, R"({"code":404,"message":"path /api/nowhere was not found"})",
       ""},
      {"GET", "/api/unserved", 404, R"({"code":404,"message":"path /api/unserved was not found"})",
       ""},
      {"GET", "/api/swagger.json", 404,
       R"({"code":404,"message":"path /api/swagger.json was not found"})", ""},
      {"PUT", "/api/items", 405,
       R"({"code":405,"message":"method PUT is not allowed, but [GET,POST] are"})", "GET,POST"},
      {"HEAD", "/api/open", 405, "", "GET"},
  };
  for (const auto& c : cases) {
    // Targets a client would clean or refuse itself go to the handler chain directly.
    const bool raw =
        c.target.find("..") != std::string::npos || c.target.find("%zz") != std::string::npos;
    Answer a = raw ? Direct(c.method, c.target) : Call(c.method, c.target);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(a.body, c.body) << c.method << " " << c.target;
    // Holds for the HEAD case too: its body is missing, but the header still describes the error.
    EXPECT_EQ(a.header.Get("Content-Type"), "application/json") << c.method << " " << c.target;
    EXPECT_EQ(a.header.Get("Allow"), c.allow) << c.method << " " << c.target;
  }
}

// The document is sent with POST because its path takes any method. It lies outside the base path,
// so "/api/swagger.json" is a 404 in the test above. The body is compared with the whole source
// text, so parsing and writing it again would fail here.
TEST_F(RuntimeServing, ServesTheDocumentAsWrittenAndADocumentationPage) {
  Serve();
  Answer doc = Call("POST", "/swagger.json");
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(doc.body, kTestDocument);

  Answer page = Call("GET", "/api/docs");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<title>Test &lt;API&gt;</title>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("/api/items/{id}"), std::string::npos);
  EXPECT_NE(page.body.find("Open to all"), std::string::npos);
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
}

// The last refusal decides the message: with a wrong key and no basic credentials it names Key,
// yet the challenge is present because Basic was tried first and did not authenticate. With a
// wrong password and a right key the second alternative admits the request, and the 200 carries no
// challenge.
TEST_F(RuntimeServing, TriesTheAlternativesInOrderAndChallengesAfterAFailedBasic) {
  Serve();
  http::Header keyed;
  keyed.Set("X-Key", "k1");
  http::Header wrongBasicRightKey = Basic("alice", "nope");
  wrongBasicRightKey.Set("X-Key", "k1");
  http::Header wrongKey;
  wrongKey.Set("X-Key", "k2");
  const struct {
    std::string name;
    http::Header header;
    int status;
    std::string body;
    bool challenged;
  } cases[] = {
      {"no credentials",
       {},
       401,
       R"({"code":401,"message":"unauthenticated for invalid credentials"})",
       true},
      {"refused basic", Basic("alice", "nope"), 401,
       R"({"code":401,"message":"unauthenticated for BasicAuth"})", true},
      {"refused key, basic absent", wrongKey, 401,
       R"({"code":401,"message":"unauthenticated for Key"})", true},
      {"basic", Basic("alice", "secret"), 200, "\"getItems by alice\"\n", false},
      {"key", keyed, 200, "\"getItems by keyed\"\n", false},
      {"refused basic, then key", wrongBasicRightKey, 200, "\"getItems by keyed\"\n", false},
  };
  for (const auto& c : cases) {
    Answer a = Call("GET", "/api/items", c.header);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.body, c.body) << c.name;
    EXPECT_EQ(a.header.Get("WWW-Authenticate"), c.challenged ? "Basic realm=\"API\"" : "")
        << c.name;
  }

  // Once basic was tried and failed, a later error answer carries the challenge too.
  wrongBasicRightKey.Set("Accept", "text/plain");
  // The key admits this request, so it gets past security and fails only at the "Accept" check:
  // 406, not 401.
  Answer refused = Call("GET", "/api/items", wrongBasicRightKey);
  EXPECT_EQ(refused.status, 406);
  EXPECT_EQ(refused.header.Get("WWW-Authenticate"), "Basic realm=\"API\"");
  // A route without security never asks.
  EXPECT_EQ(Call("GET", "/api/nowhere").header.Get("WWW-Authenticate"), "");
}

// Of the four calls, the authorizer sees the first and the last. The second fails authentication,
// and "/open" requires none, so neither reaches it. The last is recorded without "?x=1" because
// the path excludes the query.
TEST_F(RuntimeServing, TheAuthorizerJudgesAuthenticatedRequestsOnly) {
  Serve();
  Call("GET", "/api/items", Basic("alice", "secret"));
  Call("GET", "/api/items");
  Call("GET", "/api/open");
  // Takes effect on the running server, since the authorizer reads the flag on each request.
  api_.refuse = true;
  Answer refused = Call("GET", "/api/items?x=1", Basic("alice", "secret"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"code":403,"message":"not for you"})");
  EXPECT_EQ(api_.authorized, (std::vector<std::string>{"GET /api/items", "GET /api/items"}));
}

TEST_F(RuntimeServing, FromTheRouterOnTheRequestCarriesTheCleanedPath) {
  Serve();
  http::Request request;
  request.method = "GET";
  // Step by step, "open/.." cancels out, the double slash collapses and the trailing slash goes,
  // leaving "/api/items". The dots in the query are data and must survive untouched in the target.
  request.target = "/api/open/..//items/?a=/../b";
  request.path = "/api/open/..//items/";
  request.query = "a=/../b";
  request.header = Basic("alice", "secret");
  RecordingWriter w;
  handler_(Context::Background(), request, w);
  EXPECT_EQ(w.answer.status, 200);
  EXPECT_EQ(w.answer.body, "\"getItems by alice\"\n");
  EXPECT_EQ(api_.authorized, (std::vector<std::string>{"GET /api/items"}));
  EXPECT_EQ(api_.targets, (std::vector<std::string>{"/api/items?a=/../b"}));
}

TEST_F(RuntimeServing, ChecksTheBodyTypeAndTheAcceptedTypesBeforeTheHandler) {
  Serve();
  // Valid credentials on each request get it past security, so that the media type checks decide
  // the answer.
  const auto with = [this](std::string name, std::string value) {
    http::Header h = Basic("alice", "secret");
    if (!value.empty()) h.Set(name, value);
    return h;
  };
  const struct {
    http::Header header;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {with("Content-Type", "application/JSON; charset=utf-8"), "{}", 200,
       "\"postItem by alice body {}\"\n"},
      {with("Content-Type", "text/plain"), "x", 415,
       R"({"code":415,"message":"unsupported media type \"text/plain\", only [application/json] are allowed"})"},
      {with("Content-Type", "a b"), "x", 400,
       R"({"code":400,"message":"parsing Content-Type header from \"a b\" failed, because mime: expected slash after first token"})"},
      {with("Accept", "text/plain"), "", 406,
       R"({"code":406,"message":"unsupported media type requested, only [application/json] are available"})"},
      {with("Accept", "text/plain, */*;q=0.1"), "", 200, "\"postItem by alice\"\n"},
  };
  for (const auto& c : cases) {
    Answer a = Call("POST", "/api/items", c.header, c.body);
    EXPECT_EQ(a.status, c.status) << c.answer;
    EXPECT_EQ(a.body, c.answer);
  }
}

TEST_F(RuntimeServing, AHandlersErrorIsAnsweredByItsCodeAndValidationCodesBy422) {
  Serve();
  // A validation code such as 602 is no HTTP status: the answer is 422 while the body keeps the
  // code. A composite is answered by its first error, found through any nesting, so the inner list
  // of 605 and 606 gives 605. An error without a code and an empty composite both become 500.
  const struct {
    Error failure;
    int status;
    std::string body;
  } cases[] = {
      {NewError(409, "taken"), 409, R"({"code":409,"message":"taken"})"},
      {RequiredFailure("level", "query"), 422,
       R"({"code":602,"message":"level in query is required"})"},
      {Error::WithPayload(
           "validation failure list",
           CompositeValidationError{{Error::WithPayload(
               "validation failure list",
               CompositeValidationError{{NewError(605, "first"), NewError(606, "second")}})}}),
       422, R"({"code":605,"message":"first"})"},
      {Error::New("plain <failure>"), 500, R"({"code":500,"message":"plain \u003cfailure\u003e"})"},
      {Error::WithPayload("validation failure list", CompositeValidationError{}), 500,
       R"({"code":500,"message":"Unknown error"})"},
  };
  for (const auto& c : cases) {
    api_.failure = c.failure;
    Answer a = Call("GET", "/api/failing");
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(a.body, c.body);
  }
  api_.failure = NewError(409, "taken");
  // HEAD keeps the error's status but must have no body.
  Answer head = Call("HEAD", "/api/nowhere");
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.body, "");
}

TEST_F(RuntimeServing, TheBuilderWrapsOnlyRequestsThatFoundTheirRoute) {
  std::vector<std::string> seen;
  std::mutex mu;
  Serve([&](http::Handler next) {
    // `next` is a parameter that is gone when the returned handler runs, so it is captured by
    // copy; `seen` and `mu` belong to the test and are captured by reference. The context is
    // passed on unchanged because the matched route travels in it.
    return [&, next](const Context& ctx, const http::Request& r, http::ResponseWriter& w) {
      {
        std::lock_guard lock(mu);
        seen.push_back(r.path);
      }
      next(ctx, r, w);
    };
  });
  EXPECT_EQ(Call("GET", "/api/open").status, 200);
  // The refused request is still seen, because the wrapper encloses security as well as the
  // operation.
  EXPECT_EQ(Call("GET", "/api/items").status, 401);
  EXPECT_EQ(Call("GET", "/api/nowhere").status, 404);
  EXPECT_EQ(Call("GET", "/swagger.json").status, 200);
  EXPECT_EQ(seen, (std::vector<std::string>{"/api/open", "/api/items"}));
}

TEST_F(RuntimeServing, ARouteNamingASchemeWithoutAuthenticatorIsRefusedWhenBuilt) {
  api_.omitKey = true;
  auto [doc, err] = Analyze(kTestDocument);
  ASSERT_FALSE(err);
  APIContext context(doc, api_);
  auto [handler, handlerErr] = context.APIHandler();
  ASSERT_TRUE(handlerErr);
  // getOpen comes earlier but has an empty requirement, so getItems, which inherits the
  // document's, is the first operation to name Key. Serve is not used here because it asserts that
  // building succeeds.
  EXPECT_EQ(handlerErr.Text(),
            "operation getItems names the security scheme \"Key\", which has no authenticator");
}

}  // namespace
}  // namespace peldor::base::openapi::server
