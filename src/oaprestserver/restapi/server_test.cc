/*
 * Runs the agent REST server on real TCP, TLS and unix sockets and checks its answers, messages
 * and shutdown from the client's side. The fixture builds an API object from the embedded
 * document, adds the program's handlers over a settable health monitor and a recording tracer,
 * binds the listeners on the test's thread and runs Serve on another. Teardown calls Shutdown
 * before it waits for Serve's result. The metrics registry belongs to the whole process, so counts
 * can carry over from one test to the next. The death tests make servers of their own, without an
 * API object.
 */
#include "oaprestserver/restapi/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/crypto/base64.h"
#include "base/crypto/gzip.h"
#include "base/errors/panic.h"
#include "base/http/client/client.h"
#include "base/stdlog/stdlog.h"
#include "base/trace/b3.h"
#include "base/trace/test_reporter.h"
#include "base/trace/test_udp_listener.h"
#include "introspect/telemetry.h"
#include "oaprestserver/handlers/handlers.h"
#include "oaprestserver/restapi/embedded_spec.h"
#include "testing/broken_listener.h"
#include "testing/dated_lines.h"
#include "testing/h2_client.h"
#include "testing/raw_exchange.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"

namespace peldor::oaprestserver::restapi {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace http = base::http;

constexpr const char* kBase = "/agents/peldor/api/v1";

// The mutex is needed because the test sets the status while the server's threads read it. It
// starts healthy, so liveness answers 200 until a test changes it.
class FakeMonitor final : public healthmonitor::Interface {
 public:
  pcommon::HealthStatus GetHealth() override {
    std::lock_guard lock(mu_);
    return status_;
  }
  void Set(std::string_view status) {
    std::lock_guard lock(mu_);
    status_ = status;
  }

 private:
  std::mutex mu_;
  pcommon::HealthStatus status_{pcommon::HealthStatus_HEALTHY};
};

// The real tracer, keeping the spans it made for the test to read.
class KeepingTracer final : public tracing::TraceHelper {
 public:
  explicit KeepingTracer(std::shared_ptr<tracing::TraceHelper> inner) : inner_(std::move(inner)) {}
  void Close() override { inner_->Close(); }
  std::shared_ptr<base::trace::Span> CreateSpanFromHTTPRequest(
      tracing::HTTPRequest& r, std::string_view operationName) override {
    // The handler and the list share the same span, so the test also sees tags added after its
    // creation. The list keeps the order in which spans were created.
    auto span = inner_->CreateSpanFromHTTPRequest(r, operationName);
    std::lock_guard lock(mu_);
    spans_.push_back(span);
    return span;
  }
  std::vector<std::shared_ptr<base::trace::Span>> Spans() const {
    // The list is copied under the lock, so the caller can walk it while requests go on adding
    // spans.
    std::lock_guard lock(mu_);
    return spans_;
  }

 private:
  std::shared_ptr<tracing::TraceHelper> inner_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<base::trace::Span>> spans_;
};

struct Answer {
  int status = 0;
  http::Header header;
  std::string body;
};

// Basic credentials are the Base64 form of "user:password": "bob" and "x" give "Basic Ym9iOng=".
http::Header BasicAuthHeader(std::string_view user, std::string_view password) {
  http::Header h;
  h.Set("Authorization",
        "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding,
                                              std::string(user) + ":" + std::string(password)));
  return h;
}

// The agent REST server alone, serving the real API object with its handlers over a fake
// health monitor, and the dated lines it wrote.
class AgentRestServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // This value is the password that the metrics endpoint expects in these tests.
    setenv("AGENT_SESSION_ID", "s3cret", 1);
    tracing::Settings settings;
    // Spans are reported to the UDP listener inside this process, so no outside tracing agent is
    // needed.
    settings.AgentHostPort = agent_.HostPort();
    settings.ClientLogger = std::make_shared<base::trace::RecordingLogger>();
    auto [tracer, err] = tracing::NewJaegerTracer("peldor", "", settings);
    ASSERT_FALSE(err) << err.Text();
    tracer_ = std::make_shared<KeepingTracer>(tracer);
  }
  void TearDown() override {
    if (server_) {
      // Shutdown has to come first: Serve runs until it is told to stop, and get() below would
      // wait for it without end.
      ASSERT_FALSE(server_->Shutdown());
      // Taking a future's result leaves it invalid, so a test that already collected Serve's
      // result, or never served, skips this.
      if (served_.valid()) {
        EXPECT_FALSE(served_.get());
      }
    }
    // Closed only after the server has stopped, when no request can still ask for a span.
    tracer_->Close();
    unsetenv("AGENT_SESSION_ID");
  }

  // Parses the document anew for each API object. Handlers must be replaced before the first
  // request, since the route table copies them then.
  std::shared_ptr<operations::OapPeldorAPI> NewAPI() {
    auto [doc, err] = base::openapi::server::Analyze(std::string(SwaggerJSON));
    // A fatal assertion is not possible in a function that returns a value, hence EXPECT.
    EXPECT_FALSE(err) << err.Text();
    return operations::NewOapPeldorAPI(doc);
  }

  // Serves `api` (with the program's handlers unless `bare`) on the loopback host, port 0, or
  // as `configure` sets the options.
  void Start(std::shared_ptr<operations::OapPeldorAPI> api,
             const std::function<void(ServerOptions&)>& configure = {}) {
    // This replaces the fixture's previous server, so a test that starts a second one must first
    // shut the old one down and collect its result.
    server_ = std::make_unique<Server>(std::move(api));
    server_->Options.Host = "127.0.0.1";
    if (configure) configure(server_->Options);
    // Listen stores the ports it bound in Options, where Url finds them.
    ASSERT_FALSE(server_->Listen());
    // The listeners are bound: a request made before Serve accepts waits in the backlog.
    served_ = std::async(std::launch::async, [this] { return server_->Serve(); });
  }
  void StartWithHandlers(const std::function<void(ServerOptions&)>& configure = {}) {
    auto api = NewAPI();
    // Must precede Start, so that the handlers are in place before a request can build the route
    // table.
    handlers::AddHandlers(api, monitor_, tracer_);
    Start(api, configure);
  }

  // The "https" listener alone, asking for client certificates signed by `ca`.
  void StartHttpsWithClientCertificates(const testing::TestCa& ca,
                                        const testing::IssuedCert& serverCert) {
    // Capturing by reference is enough, as Start runs the lambda before it returns.
    StartWithHandlers([&](ServerOptions& o) {
      o.EnabledListeners = {"https"};
      o.TLSCertificate = serverCert.cert_path;
      o.TLSCertificateKey = serverCert.key_path;
      o.TLSCACertificate = ca.CertPath();
    });
  }

  // Gives a usable address only once the listeners are bound, because the port is read from
  // Options.
  std::string Url(std::string_view scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" +
           std::to_string(scheme == "https" ? server_->Options.TLSPort : server_->Options.Port);
  }

  // Sends one request and returns the whole answer. Without a client of its own the call uses the
  // fixture's, which speaks plain HTTP; a TLS test passes its client and "https". A transport
  // error fails the test but still returns an answer, so the checks that follow run too.
  Answer Call(std::string method, std::string path, http::Header header = {},
              http::Client* client = nullptr, std::string_view scheme = "http") {
    http::ClientRequest request;
    request.method = std::move(method);
    request.url = Url(scheme) + path;
    request.header = std::move(header);
    auto [response, err] =
        (client ? client : client_.get())->Do(base::Context::Background(), std::move(request));
    EXPECT_FALSE(err) << err.Text();
    return {response.status, response.header, response.body};
  }

  std::string Lines() { return lines_.Text(); }
  bool WaitForLine(const std::string& text) { return lines_.WaitFor(text); }

  std::shared_ptr<FakeMonitor> monitor_ = std::make_shared<FakeMonitor>();
  // Declared before the tracer, so it is destroyed after the tracer that reports to it.
  base::trace::UDPListener agent_;
  std::shared_ptr<KeepingTracer> tracer_;
  std::unique_ptr<Server> server_;
  // Declared after server_ and so destroyed before it: the destructor of a future from std::async
  // waits for the task, which still uses the server.
  std::future<base::Error> served_;
  std::unique_ptr<http::Client> client_ = http::NewClient({});
  testing::DatedLines lines_;
};

TEST_F(AgentRestServer, ByDefaultOnePlainListenerOnTheLoopbackHost) {
  server_ = std::make_unique<Server>(NewAPI());
  // Port 0 lets the system pick a free port, which is then written back to Options.
  server_->Options.Port = 0;
  EXPECT_EQ(server_->Options.Host, "localhost");
  // Asking for the listener binds it without serving. TearDown then finds a server to shut down
  // but no future to wait for.
  auto [http, err] = server_->HTTPListener();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(http.has_value());
  EXPECT_EQ(http->address, "127.0.0.1:" + std::to_string(server_->Options.Port));
  // Binding also replaced the name "localhost" with the numeric address.
  EXPECT_EQ(server_->Options.Host, "127.0.0.1");
  // A listener that is not enabled comes back as an empty optional.
  EXPECT_FALSE(server_->UnixListener().value.has_value());
  EXPECT_FALSE(server_->TLSListener().value.has_value());
}

TEST_F(AgentRestServer, ReadinessAndLivenessAnswerAsTheMonitorSays) {
  StartWithHandlers();
  Answer ready = Call("GET", std::string(kBase) + "/readiness");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.header.Get("Content-Type"), "application/json");
  // The text goes through the JSON producer, which adds the quotes and the line feed.
  EXPECT_EQ(ready.body, "\"OAP peldor service is ready\"\n");

  Answer alive = Call("GET", std::string(kBase) + "/liveness");
  EXPECT_EQ(alive.status, 200);
  EXPECT_EQ(alive.body, "\"OAP peldor service is alive\"\n");

  monitor_->Set(pcommon::HealthStatus_UNHEALTHY);
  Answer dead = Call("GET", std::string(kBase) + "/liveness");
  EXPECT_EQ(dead.status, 500);
  EXPECT_EQ(dead.header.Get("Content-Type"), "application/json");
  // This error comes from the operation's responder and ends with a line feed; errors written by
  // the runtime, such as the 401 of the metrics test, have none.
  EXPECT_EQ(dead.body, "{\"code\":500,\"message\":\"OAP peldor service is not alive\"}\n");
  // Readiness checks nothing else.
  EXPECT_EQ(Call("GET", std::string(kBase) + "/readiness").status, 200);
}

TEST_F(AgentRestServer, LivenessSpansAreChildrenOfTheCallersSpan) {
  StartWithHandlers();
  // The ids are 16 hexadecimal digits, here 1234 and 5678 in decimal. The leading zeros matter
  // because the ids are compared as text below.
  const std::string traceId = "00000000000004d2";
  const std::string callerSpan = "000000000000162e";
  http::Header b3;
  b3.Set("X-B3-TraceId", traceId);
  b3.Set("X-B3-SpanId", callerSpan);
  b3.Set("X-B3-Sampled", "1");
  ASSERT_EQ(Call("GET", std::string(kBase) + "/liveness", b3).status, 200);
  monitor_->Set(pcommon::HealthStatus_UNHEALTHY);
  // This call carries no B3 headers, so its span starts a trace of its own and has parent id 0.
  ASSERT_EQ(Call("GET", std::string(kBase) + "/liveness").status, 500);

  auto spans = tracer_->Spans();
  // One span per liveness call, in the order of the calls: the healthy one, then the unhealthy
  // one.
  ASSERT_EQ(spans.size(), 2u);
  const base::trace::SpanData child = spans[0]->Data();
  EXPECT_EQ(child.operation_name, "getLiveness");
  EXPECT_EQ(spans[0]->Context().trace_id.String(), traceId);
  EXPECT_EQ(base::trace::FormatSpanID(spans[0]->Context().parent_id), callerSpan);
  EXPECT_THAT(child.tags, ::testing::Contains(base::trace::Tag{"http.status_code", int64_t{200}}));
  EXPECT_EQ(spans[1]->Context().parent_id, 0u);
  EXPECT_THAT(spans[1]->Data().tags,
              ::testing::Contains(base::trace::Tag{"http.status_code", int64_t{500}}));
}

TEST_F(AgentRestServer, MetricsNeedTheSessionIdAsPasswordAndExposeTheTelemetry) {
  // The telemetry name is rewritten for the exposition: the dash becomes an underscore and the dot
  // a colon, giving "oaprest_test:scrapes".
  introspect::GetOrCreateTelemetryCounter("oaprest-test.scrapes")->Inc(3);
  StartWithHandlers();
  const std::string metrics = std::string(kBase) + "/metrics";

  // Sending no credentials and sending wrong ones both give 401 with the same challenge, but with
  // different messages.
  Answer none = Call("GET", metrics);
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(none.header.Get("WWW-Authenticate"), "Basic realm=\"API\"");
  EXPECT_EQ(none.body, R"({"code":401,"message":"unauthenticated for invalid credentials"})");

  Answer wrong = Call("GET", metrics, BasicAuthHeader("any", "guess"));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.header.Get("WWW-Authenticate"), "Basic realm=\"API\"");
  EXPECT_EQ(wrong.body, R"({"code":401,"message":"unauthenticated for BasicAuth"})");

  // Only the password is compared; the user name can be anything, even empty as in the gzip
  // request below.
  Answer right = Call("GET", metrics, BasicAuthHeader("whoever", "s3cret"));
  EXPECT_EQ(right.status, 200);
  EXPECT_EQ(right.header.Get("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(right.header.Get("WWW-Authenticate"), "");
  // The leading line feed ties the match to the start of a line, so a longer metric name ending
  // the same way does not pass.
  EXPECT_THAT(right.body, HasSubstr("\noaprest_test:scrapes 3\n"));
  // The one request in flight is this scrape itself, counted before the registry is gathered.
  EXPECT_THAT(right.body, HasSubstr("oaprestserver:metrics_handler_requests_in_flight 1\n"));

  http::Header gzip = BasicAuthHeader("", "s3cret");
  gzip.Set("Accept-Encoding", "gzip");
  Answer zipped = Call("GET", metrics, gzip);
  EXPECT_EQ(zipped.status, 200);
  EXPECT_EQ(zipped.header.Get("Content-Encoding"), "gzip");
  // The second argument, 64 << 20, is 67108864, the limit for the unpacked text.
  auto [text, err] = base::crypto::Gunzip(zipped.body, 64 << 20);
  ASSERT_FALSE(err) << err.Text();
  // The count is 1 although this is the second 200: a scrape is counted after its body is made.
  // The two 401 answers are missing because they never reached the handler.
  EXPECT_THAT(text, HasSubstr("oaprestserver:metrics_handler_requests_total{code=\"200\"} 1\n"));

  // The variable is read on every request: an empty value refuses everybody, a new value is
  // the password from the next request on.
  setenv("AGENT_SESSION_ID", "", 1);
  // An empty password does not match an empty variable: without a session id nobody gets in.
  EXPECT_EQ(Call("GET", metrics, BasicAuthHeader("any", "")).status, 401);
  EXPECT_EQ(Call("GET", metrics, BasicAuthHeader("any", "s3cret")).status, 401);
  setenv("AGENT_SESSION_ID", "n3w", 1);
  EXPECT_EQ(Call("GET", metrics, BasicAuthHeader("any", "s3cret")).status, 401);
  EXPECT_EQ(Call("GET", metrics, BasicAuthHeader("any", "n3w")).status, 200);
  // The password must not leak into the server's messages.
  EXPECT_THAT(Lines(), ::testing::Not(HasSubstr("s3cret")));
}

TEST_F(AgentRestServer, TheRuntimeAnswersWhatNoOperationServes) {
  StartWithHandlers();
  http::Header textOnly;
  textOnly.Set("Accept", "text/plain");
  // An unknown path gives 404, a known path with another method 405 with the allowed ones listed,
  // and an Accept header the operation cannot satisfy 406. An empty `allow` means that the answer
  // has no such header.
  const struct {
    std::string method;
    std::string path;
    http::Header header;
    int status;
    std::string allow;
    std::string body;
  } cases[] = {
      {"GET",
       std::string(kBase) + "/nothing",
       {},
       404,
       "",
       R"({"code":404,"message":"path /agents/peldor/api/v1/nothing was not found"})"},
      {"PUT",
       std::string(kBase) + "/readiness",
       {},
       405,
       "GET",
       R"({"code":405,"message":"method PUT is not allowed, but [GET] are"})"},
      {"POST",
       std::string(kBase) + "/liveness",
       {},
       405,
       "GET",
       R"({"code":405,"message":"method POST is not allowed, but [GET] are"})"},
      {"HEAD", std::string(kBase) + "/readiness", {}, 405, "GET", ""},
      {"GET", std::string(kBase) + "/liveness", textOnly, 406, "",
       R"({"code":406,"message":"unsupported media type requested, only [application/json] are available"})"},
  };
  for (const auto& c : cases) {
    Answer a = Call(c.method, c.path, c.header);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    // The type is the same for HEAD, whose answer has no body.
    EXPECT_EQ(a.header.Get("Content-Type"), "application/json") << c.method << " " << c.path;
    EXPECT_EQ(a.header.Get("Allow"), c.allow) << c.method << " " << c.path;
    EXPECT_EQ(a.body, c.body) << c.method << " " << c.path;
  }

  // The document is served at the root, outside the base path, and has to equal the embedded text
  // byte for byte.
  Answer doc = Call("GET", "/swagger.json");
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(doc.body, SwaggerJSON);
  EXPECT_THAT(doc.body, HasSubstr(R"("basePath": "/agents/peldor/api/v1")"));

  // The documentation page lies under the base path and shows the title and summaries from the
  // same document.
  Answer page = Call("GET", std::string(kBase) + "/docs");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(page.body, HasSubstr("<title>OAP Peldor API</title>"));
  EXPECT_THAT(page.body, HasSubstr("Get prometheus metrics"));
}

// A request whose body cannot be read is its route's to answer, and the connection then closes;
// a route that reads no body answers as usual.
TEST_F(AgentRestServer, ARequestWhoseBodyCannotBeReadIsAnsweredByItsRoute) {
  StartWithHandlers();
  // The first chunk, "ab" of length 2, is well formed; "zz" is no hexadecimal length, so reading
  // the body fails there.
  const std::string answer =
      testing::RawOverTcp(server_->Options.Port,
                          "GET " + std::string(kBase) +
                              "/readiness HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n");
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
  // The body follows the blank line directly and nothing comes after it, so the broken chunk draws
  // no second answer.
  EXPECT_THAT(answer, ::testing::EndsWith("\r\n\r\n\"OAP peldor service is ready\"\n"));
}

TEST_F(AgentRestServer, UntilTheHandlersAreAddedEveryOperationAnswers501) {
  // No handlers are added, so the constructor's placeholders answer.
  Start(NewAPI());
  const struct {
    std::string path;
    http::Header header;
    int status;
    std::string body;
  } cases[] = {
      {"/liveness", {}, 501, "\"operation LivenessGetLiveness has not yet been implemented\"\n"},
      {"/readiness", {}, 501, "\"operation ReadinessGetReadiness has not yet been implemented\"\n"},
      {"/metrics", BasicAuthHeader("a", "b"), 501,
       R"({"code":501,"message":"basic auth  (Basic) has not yet been implemented"})"},
  };
  for (const auto& c : cases) {
    Answer a = Call("GET", std::string(kBase) + c.path, c.header);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_EQ(a.body, c.body) << c.path;
  }

  auto api = NewAPI();
  // This replacement accepts any password and passes the user name on in the principal.
  api->BasicAuth = [](const std::string& user, const std::string&) {
    return base::Result<std::shared_ptr<const peldor::auth::Principal>>{
        peldor::auth::NewPrincipal(user, {}), {}};
  };
  // Carries the name from the server's thread to the test. A promise can be set only once, so just
  // one request may reach this handler.
  std::promise<std::string> user;
  api->MetricsGetMetricsHandler = [&user](const operations::metrics::GetMetricsParams&,
                                          const std::shared_ptr<const peldor::auth::Principal>& p) {
    user.set_value(p->UserName());
    // Another 501, so the status cannot tell this handler from the placeholder; the user name
    // received below does.
    return base::openapi::server::NotImplementedResponder("later");
  };
  // The first server is stopped and its result taken before Start overwrites both members.
  ASSERT_FALSE(server_->Shutdown());
  EXPECT_FALSE(served_.get());
  Start(api);
  EXPECT_EQ(Call("GET", std::string(kBase) + "/metrics", BasicAuthHeader("bob", "x")).status, 501);
  EXPECT_EQ(user.get_future().get(), "bob");
}

TEST_F(AgentRestServer, LinesAreDatedAndGoThroughTheAPIsLoggerWhenItHasOne) {
  StartWithHandlers();
  const std::string address = "127.0.0.1:" + std::to_string(server_->Options.Port);
  ASSERT_FALSE(server_->Shutdown());
  EXPECT_FALSE(served_.get());
  // The expression has to match the whole text, so a start line and a stop line are all the server
  // may write.
  EXPECT_THAT(Lines(), ::testing::MatchesRegex(
                           "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Serving oap "
                           "peldor at http://" +
                           address +
                           "\n"
                           "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Stopped serving "
                           "oap peldor at http://" +
                           address + "\n"));

  auto api = NewAPI();
  // The logger below refers to these locals, so the server is stopped before the test leaves their
  // scope.
  std::vector<std::string> logged;
  std::mutex mu;
  api->Logger = [&](std::string_view format, std::span<const base::gofmt::Arg> args) {
    // Messages may come from the server's threads, hence the lock here and around the checks.
    std::lock_guard lock(mu);
    // Formatted at once, because the span only borrows the arguments.
    logged.push_back(base::gofmt::Sprintf(format, args));
  };
  // Drops the first server's lines, so the final check speaks of the second server alone.
  lines_.Clear();
  Start(api);
  ASSERT_FALSE(server_->Shutdown());
  EXPECT_FALSE(served_.get());
  std::lock_guard lock(mu);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0],
            "Serving oap peldor at http://127.0.0.1:" + std::to_string(server_->Options.Port));
  EXPECT_EQ(Lines(), "");
}

TEST_F(AgentRestServer, WithoutHandlerOrAPIServeRefusesAndASetHandlerIsServed) {
  // With neither an API object nor a handler, Serve returns an error at once instead of serving.
  Server bare(nullptr);
  bare.Options.Host = "127.0.0.1";
  base::Error err = bare.Serve();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "can't create the default handler, as no api is set");

  // Start is of no use here: it creates the server and starts it in one go, leaving no moment to
  // set the handler.
  server_ = std::make_unique<Server>(nullptr);
  server_->Options.Host = "127.0.0.1";
  server_->SetHandler([](const base::Context&, const http::Request& r, http::ResponseWriter& w) {
    std::ignore = w.Write("own " + r.path);
  });
  ASSERT_FALSE(server_->Listen());
  served_ = std::async(std::launch::async, [this] { return server_->Serve(); });
  // The handler set by hand gets the raw path, without the base path or routes of an API.
  EXPECT_EQ(Call("GET", "/x").body, "own /x");
  EXPECT_TRUE(server_->GetHandler());
}

TEST_F(AgentRestServer, ServesOverAUnixSocket) {
  testing::TempDir dir;
  const std::string path = dir.File("oap.sock");
  StartWithHandlers([&](ServerOptions& o) {
    o.EnabledListeners = {"unix"};
    o.SocketPath = path;
  });
  EXPECT_TRUE(WaitForLine("Serving oap peldor at unix://" + path + "\n"));
  // Naming "unix" alone in EnabledListeners also switches off the plain HTTP listener that is on
  // by default.
  EXPECT_FALSE(server_->HTTPListener().value.has_value());

  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // copy() adds no terminator; the zeroed address and the byte left free at the end provide it.
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // "Connection: close" makes the server hang up after the answer, which is what ends the read
  // loop below.
  const std::string request =
      "GET " + std::string(kBase) + "/readiness HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buf[4096];
  // read returns 0 at the end of the stream and a negative number on error; both stop the loop.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, n);
  ::close(fd);
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(answer, ::testing::EndsWith("\r\n\r\n\"OAP peldor service is ready\"\n"));
}

TEST_F(AgentRestServer, ServesTlsAndRequiresClientCertificatesFromTheGivenAuthority) {
  testing::TestCa ca;
  testing::IssuedCert serverCert = ca.Issue();
  // Issued for client use by the same authority that the server is told to accept.
  testing::IssuedCert clientCert = ca.Issue({.client = true});
  StartHttpsWithClientCertificates(ca, serverCert);
  EXPECT_TRUE(WaitForLine("Serving oap peldor at https://127.0.0.1:" +
                          std::to_string(server_->Options.TLSPort) + "\n"));
  const std::string readiness = std::string(kBase) + "/readiness";

  // This client trusts the test authority and presents a certificate from it, so both sides can
  // verify each other.
  http::ClientConfig trusted;
  trusted.tls = std::make_shared<http::ClientTls>(http::ClientTlsConfig{
      .roots = http::RootsMode::kPem,
      .roots_pem = ca.CertPem(),
      .certificate = http::ClientCertificate{clientCert.cert_pem, clientCert.key_pem}});
  auto withCert = http::NewClient(trusted);
  EXPECT_EQ(Call("GET", readiness, {}, withCert.get(), "https").status, 200);

  // It trusts the server just as the first client does, so the missing client certificate is the
  // only difference.
  http::ClientConfig anonymous;
  anonymous.tls = std::make_shared<http::ClientTls>(http::ClientTlsConfig{
      .roots = http::RootsMode::kPem, .roots_pem = ca.CertPem(), .certificate = std::nullopt});
  http::ClientRequest request;
  request.url = Url("https") + readiness;
  // The client is used directly because Call would report the expected error as a failure.
  EXPECT_TRUE(http::NewClient(anonymous)->Do(base::Context::Background(), request).err);
}

TEST_F(AgentRestServer, AClientThatOffersH2AloneGetsTheMetricsOverHttp2) {
  testing::TestCa ca;
  testing::IssuedCert serverCert = ca.Issue();
  testing::IssuedCert clientCert = ca.Issue({.client = true});
  StartHttpsWithClientCertificates(ca, serverCert);
  // The listener asks for client certificates here too, so the HTTP/2 client has to bring one.
  testing::H2Client client(server_->Options.TLSPort, ca.CertPath(), &clientCert);
  // Checks the negotiated protocol first, since the rest would prove little over HTTP/1.1.
  ASSERT_EQ(client.link().protocol(), "h2");
  const std::string metrics = std::string(kBase) + "/metrics";
  const std::string basic = BasicAuthHeader("whoever", "s3cret").Get("Authorization");

  // HTTP/2 carries header names in lower case, so they are written that way in this test.
  testing::H2Reply none = client.Call({.path = metrics});
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.Header("www-authenticate"), "Basic realm=\"API\"");

  testing::H2Reply plain = client.Call({.path = metrics, .header = {{"authorization", basic}}});
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_THAT(plain.body, HasSubstr("oaprestserver:metrics_handler_requests_in_flight 1\n"));

  testing::H2Reply zipped = client.Call(
      {.path = metrics, .header = {{"authorization", basic}, {"accept-encoding", "gzip"}}});
  EXPECT_EQ(zipped.status, 200);
  EXPECT_EQ(zipped.Header("content-encoding"), "gzip");
  auto [text, err] = base::crypto::Gunzip(zipped.body, 64 << 20);
  ASSERT_FALSE(err) << err.Text();
  // The number is left out because earlier tests in the same process may already have raised the
  // counter.
  EXPECT_THAT(text, HasSubstr("oaprestserver:metrics_handler_requests_total{code=\"200\"}"));
}

TEST(AgentRestServerDeathTest, AListenerThatCanAcceptNoMoreEndsWithStatusOne) {
  // This style runs the test binary afresh for the child instead of continuing from a fork, which
  // suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child process: it serves, waits until an answer arrives, then breaks the listening
  // socket.
  const auto serveAndBreak = [] {
    Server s(nullptr);
    s.Options.Host = "127.0.0.1";
    s.SetHandler([](const base::Context&, const http::Request&, http::ResponseWriter& w) {
      std::ignore = w.Write("up");
    });
    ASSERT_FALSE(s.Listen());
    const int port = s.Options.Port;
    std::jthread serving([&] { std::ignore = s.Serve(); });
    // Once the listener answers, it serves.
    auto client = http::NewClient({});
    http::ClientRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // A request that fails or gives another body is simply repeated, so the loop ends only when
    // the handler has answered.
    while (client->Do(base::Context::Background(), request).value.body != "up") {
    }
    testing::BreakListener(port);
    // Keeps the child alive, so that the exit comes from the serving thread and not from the end
    // of this lambda.
    std::this_thread::sleep_for(60s);
  };
  // The message must be the last line written; the line feed in front allows for the "Serving"
  // line before it.
  EXPECT_EXIT(serveAndBreak(), ::testing::ExitedWithCode(1),
              "\n[0-9/]{10} [0-9:]{8} accept tcp 127.0.0.1:[0-9]+: Invalid argument\n$");
}

TEST(AgentRestServerDeathTest, HttpsWithoutCertificateFilesEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A handler is set, so the missing certificate files are the only reason to stop. The process
  // ends with status 1 rather than Serve returning an error, and the anchors allow no other
  // output.
  EXPECT_EXIT(
      {
        Server s(nullptr);
        s.Options.Host = "127.0.0.1";
        s.Options.EnabledListeners = {"https"};
        s.SetHandler([](const base::Context&, const http::Request&, http::ResponseWriter&) {});
        std::ignore = s.Serve();
      },
      ::testing::ExitedWithCode(1),
      "^[0-9/]{10} [0-9:]{8} the required flags `--tls-certificate` and `--tls-key` were not "
      "specified\n$");
}

TEST(AgentRestHandlers, AMissingArgumentIsAProgrammingError) {
  auto [doc, err] = base::openapi::server::Analyze(std::string(SwaggerJSON));
  ASSERT_FALSE(err);
  auto api = operations::NewOapPeldorAPI(doc);
  auto monitor = std::make_shared<FakeMonitor>();
  // The monitor is present in both calls. The first lacks only the tracer, the second lacks the
  // API object as well, and both must throw a Panic rather than return an error.
  EXPECT_THROW(handlers::AddHandlers(api, monitor, nullptr), base::Panic);
  EXPECT_THROW(handlers::AddHandlers(nullptr, monitor, nullptr), base::Panic);
}

}  // namespace
}  // namespace peldor::oaprestserver::restapi
