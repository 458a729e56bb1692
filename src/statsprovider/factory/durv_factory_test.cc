// The DURV factory and its Prometheus provider against a loopback metrics endpoint: the prepared
// request, the answers it turns into results or errors, the URL built from the discovery record
// (over TLS behind a proxy that routes the record's name to the stand-in), and the provider's
// life in the pool.
#include "statsprovider/factory/durv_factory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "base/http/client/client_tls.h"
#include "base/json/encode.h"
#include "base/json/parse.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "propool/logger.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/implementation/prometheusprovider/logger.h"
#include "testing/connect_proxy.h"
#include "testing/metric_values.h"
#include "testing/prometheus_endpoint.h"
#include "testing/tls_ca.h"

namespace peldor::statsprovider::factory {
namespace {

using testing::PrometheusEndpoint;
namespace promp = implementation::prometheusprovider;

// A background context has no deadline, so a time-out in these tests comes from the HTTP client.
const base::Context kCtx = base::Context::Background();

// Replaces the factory's client maker for the test's lifetime.
class ClientMakerSwap {
 public:
  // The member initializer moves the current maker out before the body installs the new one; the
  // other order would lose the original.
  explicit ClientMakerSwap(DurvHTTPClientFunc maker) : saved_(std::move(fnNewDurvHTTPClient)) {
    fnNewDurvHTTPClient = std::move(maker);
  }
  // Runs even when an ASSERT leaves the test early, so a replaced maker can't leak into the next
  // test. A factory must be built while the swap is alive, but may be used afterwards, since it
  // holds its client.
  ~ClientMakerSwap() { fnNewDurvHTTPClient = std::move(saved_); }
  // A copy would restore the saved maker a second time.
  ClientMakerSwap(const ClientMakerSwap&) = delete;
  ClientMakerSwap& operator=(const ClientMakerSwap&) = delete;

 private:
  DurvHTTPClientFunc saved_;
};

// The port is text, as in the record, which lets tests pass malformed ones such as "94x3".
std::shared_ptr<const slthelper::Durv> DurvRecord(std::string scheme, std::string host,
                                                  std::string port, std::string path,
                                                  std::string token) {
  slthelper::Durv durv;
  durv.IdValue = "durv-1";
  durv.Scheme = std::move(scheme);
  durv.DNSName = std::move(host);
  durv.Port = std::move(port);
  durv.Endpoint = std::move(path);
  durv.BearerToken = std::move(token);
  return std::make_shared<const slthelper::Durv>(durv);
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failure the
// caller gets a null factory.
std::shared_ptr<ProxyFactory> Factory(const DurvFactorySettings& settings = {}) {
  auto [factory, err] = NewDurvFactory(settings);
  EXPECT_FALSE(err) << err.Text();
  return factory;
}

// The type is compared before the cast, as value() carries no type of its own. The placeholder
// keeps "no text at all" distinct from an empty text, which the 204 case expects.
std::string ResponseText(const ExecuteResult& result) {
  auto text = result.Response.type() == base::reflect::TypeOf<std::string>()
                  ? static_cast<const std::string*>(result.Response.value())
                  : nullptr;
  return text ? *text : "<not a text>";
}

// A foreign error comes back as its text in brackets, so a failed comparison shows what arrived
// instead of a code.
std::string CodeOf(const base::Error& err) {
  auto spErr = err.As<StatsProviderError>();
  return spErr ? spErr->ErrorCode : "<foreign: " + base::ErrorString(err) + ">";
}

// Each test gets its own endpoint and its own log captures, so requests and log lines can be
// checked without regard to other tests.
class DurvFactoryTest : public ::testing::Test {
 public:
  std::shared_ptr<Interface> Provider(ProxyFactory& factory, std::string token = "tk") {
    // The path is given without a leading slash on purpose; the endpoint should still see
    // "/metrics".
    auto [provider, err] =
        factory.ByObj(kCtx, DurvRecord("http", "127.0.0.1", std::to_string(endpoint_.Port()),
                                       "metrics", std::move(token)));
    EXPECT_FALSE(err) << err.Text();
    return provider;
  }

  PrometheusEndpoint endpoint_;
  plogger::LogCapture factoryLog_{Loggers()};
  plogger::LogCapture providerLog_{promp::Loggers()};
};

TEST_F(DurvFactoryTest, EveryExecuteQuerySendsThePreparedGet) {
  auto factory = Factory();
  EXPECT_EQ(factory->RsrcType(), pcommon::RsrcTypeDurv);
  auto provider = Provider(*factory);
  // Two calls on one provider show that the prepared request is reusable and that sending it
  // doesn't consume it.
  for (int i = 0; i < 2; ++i) {
    auto [result, err] = provider->ExecuteQuery(kCtx, QueryID("ignored"));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(ResponseText(result), testing::kPrometheusText);
    EXPECT_TRUE(result.Snapshots.empty());
    // The query id passed in has no influence: it neither reaches the request nor comes back in
    // the result.
    EXPECT_TRUE(result.Query.empty());
    EXPECT_GT(result.Timestamp.unix_seconds, 0);

    // The collector hands the result on as JSON, the text under "response".
    auto [json, encodeErr] = base::json::Marshal(result);
    ASSERT_FALSE(encodeErr) << encodeErr.Text();
    auto [doc, parseErr] = base::json::Parse(json);
    ASSERT_FALSE(parseErr) << parseErr.Text();
    ASSERT_NE(doc.Find("response"), nullptr) << json;
    EXPECT_EQ(std::string(doc.Find("response")->text()), testing::kPrometheusText);
  }
  const auto requests = endpoint_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/metrics");
    // Compares the list of values, so a second Authorization header added by the repeated call
    // would be noticed.
    EXPECT_EQ(r.header.Values("Authorization"), std::vector<std::string>{"Bearer tk"});
  }

  // The caller's context is not applied: an ended one still sends the request.
  auto [cancelled, cancel] = base::WithCancel(kCtx);
  cancel();
  EXPECT_FALSE(provider->ExecuteQuery(cancelled, QueryID("q")).err);
  // Two requests from the loop and one sent under the cancelled context.
  EXPECT_EQ(endpoint_.Requests().size(), 3u);
}

TEST_F(DurvFactoryTest, AnswersBecomeResultsOrErrors) {
  struct Case {
    const char* name;
    PrometheusEndpoint::Answer answer;
    const char* code;  // "" for success
    const char* text;  // the error's text, or the response's
  };
  const std::string big(4096, 'x');
  // A null text means that the wording isn't fixed: for an error just the code is compared, for a
  // success the response must equal the body served. In the 599 row the expected text ends after
  // the code, although the endpoint sends the reason "Whatever", so the phrase must come from the
  // status number and not from the server.
  const Case cases[] = {
      {"no content", {.status = 204, .body = ""}, "", ""},
      {"unauthorized",
       {.status = 401, .body = "go away\n"},
       "OtherError",
       ":OtherError: Unauthorized"},
      {"forbidden", {.status = 403}, "OtherError", ":OtherError: Forbidden"},
      {"no standard phrase", {.status = 599, .reason = "Whatever"}, "OtherError", ":OtherError: "},
      {"not modified", {.status = 304, .body = ""}, "OtherError", ":OtherError: Not Modified"},
      {"cut short", {.cut_short = true}, "Invalid Response", nullptr},
      {"above the limit", {.body = big}, "Invalid Response", nullptr},
      {"at the limit", {.body = big.substr(0, 1024)}, "", nullptr},
  };
  // The limit is inclusive: the 4096-byte body fails, while its first 1024 bytes pass.
  auto factory = Factory({.maxResponseBytes = 1024});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    endpoint_.SetAnswer(c.answer);
    // A new provider for each case, but the same factory and hence the same client, so a broken
    // answer must not spoil the cases after it.
    auto [result, err] = Provider(*factory)->ExecuteQuery(kCtx, QueryID("q"));
    if (*c.code == '\0') {
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(ResponseText(result), c.text ? std::string(c.text) : c.answer.body);
      continue;
    }
    EXPECT_EQ(CodeOf(err), c.code);
    if (c.text) {
      EXPECT_EQ(base::ErrorString(err), c.text);
    }
  }
  // The two messages separate a refused or failed request from an answer whose body couldn't be
  // read. The log is searched once for the whole table, so this doesn't tell which case wrote
  // which line.
  EXPECT_NE(providerLog_.Text().find("Error while invoking prometheus endpoint"),
            std::string::npos);
  EXPECT_NE(providerLog_.Text().find("Error while reading response from prometheus endpoint"),
            std::string::npos);
}

TEST_F(DurvFactoryTest, AnEndpointSlowerThanTheClientTimesOut) {
  // Shortens the limit to 300 ms; with the regular client the test would wait ten seconds.
  ClientMakerSwap swap([](const std::vector<std::string>&) {
    base::http::ClientConfig config;
    config.timeout = std::chrono::milliseconds(300);
    return base::Result<std::shared_ptr<base::http::Client>>{base::http::NewClient(config), {}};
  });
  // The factory is a temporary and is gone after this statement; the provider works on because it
  // shares ownership of the client.
  auto provider = Provider(*Factory());
  endpoint_.Hold();
  auto [result, err] = provider->ExecuteQuery(kCtx, QueryID("q"));
  endpoint_.Release();
  // The client's time-out is reported under the general code "OtherError", not under
  // TimeOutCancelledContext.
  EXPECT_EQ(CodeOf(err), "OtherError") << base::ErrorString(err);
  EXPECT_NE(providerLog_.Text().find("Error while invoking prometheus endpoint"),
            std::string::npos);
}

TEST_F(DurvFactoryTest, TheUrlComesFromTheRecordAndPathsStayPaths) {
  struct Case {
    const char* path;
    const char* target;  // what the endpoint is asked for
  };
  // Simply appended to "d.local:9443", the path "@evil.example/x" would turn the intended host
  // into user info and address evil.example; the added slash prevents that. In the last row "?"
  // becomes %3F and "#" becomes %23, so neither a query nor a fragment arises, while "=" stays as
  // it is.
  const Case cases[] = {
      {"metrics", "/metrics"},
      {"/metrics", "/metrics"},
      {"@evil.example/x", "/@evil.example/x"},
      {"m?token=1#frag", "/m%3Ftoken=1%23frag"},
  };
  testing::TestCa ca;
  // Issued for d.local, the name in the record, although the endpoint really listens on a loopback
  // address; the proxy route below bridges the two without any name lookup for d.local.
  const testing::IssuedCert cert = ca.Issue({.hosts = {"d.local"}});
  PrometheusEndpoint secure({.cert_path = cert.cert_path, .key_path = cert.key_path});
  testing::ConnectProxy proxy;
  proxy.Route("d.local:9443", secure.Address());
  // Captures the proxy and the CA by reference, so both are declared earlier and outlive the swap.
  // The client trusts this CA alone, through the PEM text.
  ClientMakerSwap swap([&](const std::vector<std::string>& roots) {
    // NewDurvFactory must pass no roots of its own.
    EXPECT_TRUE(roots.empty());
    base::http::ClientConfig config;
    config.proxy_url = proxy.Url();
    base::http::ClientTlsConfig tls;
    tls.roots = base::http::RootsMode::kPem;
    tls.roots_pem = ca.CertPem();
    config.tls = std::make_shared<base::http::ClientTls>(std::move(tls));
    return base::Result<std::shared_ptr<base::http::Client>>{base::http::NewClient(config), {}};
  });
  // Built after the swap, since the maker runs inside NewDurvFactory.
  auto factory = Factory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto [provider, err] =
        factory->ByObj(kCtx, DurvRecord("https", "d.local", "9443", c.path, "tk"));
    ASSERT_FALSE(err) << err.Text();
    auto [result, qerr] = provider->ExecuteQuery(kCtx, QueryID("q"));
    ASSERT_FALSE(qerr) << qerr.Text();
    // The tunnel target shows the host and port the client chose, before the proxy maps them to
    // the real address.
    EXPECT_EQ(proxy.Tunnels().back(), "d.local:9443");
    const auto seen = secure.Requests().back();
    EXPECT_EQ(seen.target, c.target);
    // The port is part of the Host header because 9443 isn't the default for https.
    EXPECT_EQ(seen.header.Get("Host"), "d.local:9443");
    EXPECT_EQ(seen.header.Get("Authorization"), "Bearer tk");
  }

  // A port that isn't a number fails when the provider is made, before any request.
  auto [none, urlErr] = factory->ByObj(kCtx, DurvRecord("https", "d.local", "94x3", "m", "tk"));
  EXPECT_EQ(CodeOf(urlErr), "Invalid URL");
}

TEST_F(DurvFactoryTest, OnlyExecuteQueryWorksAndOnlyDurvRecordsMakeProviders) {
  auto factory = Factory();
  EXPECT_EQ(base::ErrorString(factory->ByRsrcId(kCtx, {pcommon::RsrcTypeDurv, "durv-1", ""}).err),
            "Error: Not implemented");
  // A valid record of another kind: the holder isn't empty, but its type doesn't match.
  auto [none, badErr] = factory->ByObj(kCtx, std::make_shared<const slthelper::Obs>());
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(base::ErrorString(badErr), "invalid object");
  EXPECT_NE(
      factoryLog_.Text().find("Error: Bad parameters: Passed obj should be of type slthelper.Durv"),
      std::string::npos);

  auto provider = Provider(*factory);
  // The two texts differ: streams answer "Not implemented", the query management calls "Not
  // Supported".
  EXPECT_EQ(base::ErrorString(provider->GetStream(kCtx, nullptr, {}).err),
            "Error: Not implemented");
  EXPECT_EQ(base::ErrorString(provider->CreateQuery(kCtx, {}).err), "Error: Not Supported");
  EXPECT_EQ(base::ErrorString(provider->ListQueries(kCtx).err), "Error: Not Supported");
  EXPECT_EQ(base::ErrorString(provider->DeleteQuery(kCtx, QueryID("q"))), "Error: Not Supported");
  auto [up, upErr] = provider->IsAvailable(kCtx);
  EXPECT_FALSE(up);
  EXPECT_EQ(base::ErrorString(upErr), "Error: Not Supported");
  EXPECT_TRUE(provider->IsNetworkLayerPooled().value);
  // None of the calls above may have reached the network, IsAvailable included.
  EXPECT_TRUE(endpoint_.Requests().empty());

  // An empty configuration has no HTTP client and is refused at construction, not at the first
  // query.
  EXPECT_EQ(base::ErrorString(promp::NewPrometheusProvider({}).err),
            "Invalid arguments while creating new PrometheusProvider");
}

TEST_F(DurvFactoryTest, AClientThatCannotBeBuiltFailsTheFactory) {
  const base::Error failure = base::Error::New("no connection pool today");
  ClientMakerSwap swap([&](const std::vector<std::string>&) {
    return base::Result<std::shared_ptr<base::http::Client>>{nullptr, failure};
  });
  auto [factory, err] = NewDurvFactory();
  EXPECT_EQ(factory, nullptr);
  // The maker's error must come back unchanged, not merely as some failure.
  EXPECT_EQ(err, failure);
  EXPECT_NE(factoryLog_.Text().find("Could not create connection pool for durv"),
            std::string::npos);
}

TEST_F(DurvFactoryTest, TheDefaultClientKeepsTheDurvLimits) {
  // Calls the real maker directly and reads back its configuration; no connection is needed.
  auto [client, err] = newDurvHTTPClient({});
  ASSERT_FALSE(err) << err.Text();
  const base::http::ClientConfig& config = client->Config();
  EXPECT_EQ(config.max_idle_conns, 100);
  EXPECT_EQ(config.max_conns_per_host, 5);
  EXPECT_EQ(config.idle_conn_timeout, std::chrono::seconds(900));
  EXPECT_EQ(config.timeout, std::chrono::seconds(10));
}

TEST_F(DurvFactoryTest, AFailureDiscardsThePooledProviderAndTheNextCallRebuildsIt) {
  plogger::LogCapture poolLog(propool::Loggers());
  propool::Configuration config;
  config.Factories = {Factory()};
  config.Policy = "free-for-all";
  auto [pool, startErr] = propool::Start(kCtx, config);
  ASSERT_FALSE(startErr) << startErr.Text();
  const pcommon::RsrcId rid{pcommon::RsrcTypeDurv, "durv-1", ""};
  // The pool keeps the record and passes it to the factory when it needs an object, so the proxy
  // can recover later without a new GetByObj.
  auto [proxy, err] = pool->GetByObj(
      rid, DurvRecord("http", "127.0.0.1", std::to_string(endpoint_.Port()), "/metrics", "tk"),
      propool::usage::Generic);
  ASSERT_FALSE(err) << err.Text();
  const std::string fabricated = introspect::RegistryName("propool.fabricated");
  // Measured as a difference, since the metric may already have a value from elsewhere in the
  // process, and read after GetByObj, so that the calls below account for the increase.
  const double before = testing::MetricValue(fabricated);

  // Status 500 gives a failure with the code "OtherError", which IsAnySystemicError accepts; that
  // is the pool's reason to discard the object.
  endpoint_.SetAnswer({.status = 500});
  EXPECT_EQ(CodeOf(proxy->ExecuteQuery(kCtx, QueryID("q")).err), "OtherError");
  EXPECT_NE(poolLog.Text().find("Discarding a provider proxy from pool"), std::string::npos);
  endpoint_.SetAnswer({});
  // The first success needs a rebuilt object and the second must reuse it: 1 for the failed call +
  // 1 rebuilt + 0 = 2.
  EXPECT_FALSE(proxy->ExecuteQuery(kCtx, QueryID("q")).err);
  EXPECT_FALSE(proxy->ExecuteQuery(kCtx, QueryID("q")).err);
  // One object for the failed call, one rebuilt after it and kept.
  EXPECT_EQ(testing::MetricValue(fabricated), before + 2);
}

TEST_F(DurvFactoryTest, NoLogLineHoldsTheToken) {
  // A distinctive text, so a match in a log can't be a coincidence.
  constexpr const char* kToken = "durv-bearer-5e1b9";
  plogger::LogCapture poolLog(propool::Loggers());
  auto factory = Factory();
  // Covers a refused request, a body that breaks off and a success, as each takes a different path
  // through the provider's logging.
  for (const PrometheusEndpoint::Answer& answer :
       {PrometheusEndpoint::Answer{.status = 401}, PrometheusEndpoint::Answer{.cut_short = true},
        PrometheusEndpoint::Answer{}}) {
    endpoint_.SetAnswer(answer);
    std::ignore = Provider(*factory, kToken)->ExecuteQuery(kCtx, QueryID("q"));  // logs only
  }
  // The port "x" makes URL construction fail, and the factory logs that error's text, so it must
  // not contain the token either.
  std::ignore = factory->ByObj(kCtx, DurvRecord("http", "d.local", "x", "m", kToken));  // ditto
  for (const std::string& log : {factoryLog_.Text(), providerLog_.Text(), poolLog.Text()}) {
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
    // Searching for the scheme word as well catches a logged header whose token was cut or masked.
    EXPECT_EQ(log.find("Bearer"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace peldor::statsprovider::factory
