// The NAXT factory: the objects it takes, the address and clients of the providers it makes, and
// those providers through the provider pool against the fake dwix server.
#include "statsprovider/factory/naxt_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "plogger/log_capture.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/counting_factory_test_util.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/implementation/dwixstatsprovider/naxt_fixture_test_util.h"
#include "testing/naxt_component.h"

namespace peldor::statsprovider::factory {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using implementation::dwixstatsprovider::Created;
using implementation::dwixstatsprovider::Failure;
using implementation::dwixstatsprovider::FakeSigner;
using implementation::dwixstatsprovider::FirstValue;
using implementation::dwixstatsprovider::ResultQueue;
using implementation::dwixstatsprovider::StdError;
using testing::dwix::FakeDwixServer;

// The result points to a const record, the form in which Attributes hands it to ByObj. The port
// stays text, so a test can leave it empty.
std::shared_ptr<const slthelper::Naxt> NaxtRecord(std::string name, std::string port) {
  slthelper::Naxt naxt;
  naxt.IdValue = "NAXT";
  naxt.DNSName = std::move(name);
  naxt.Port = std::move(port);
  return std::make_shared<const slthelper::Naxt>(naxt);
}

// Cuts out the text between the last colon and the last slash. For a URL ending in ":4321/naxt"
// the slash stands five places after the colon, so the length is 5 - 1 = 4 and the result is 4321.
int PortOf(const FakeDwixServer& server) {
  const std::string& url = server.Url();
  const size_t colon = url.rfind(':');
  return std::stoi(url.substr(colon + 1, url.rfind('/') - colon - 1));
}

// Gives each test its own fake server, fake signer and a factory built over that signer.
class NaxtFactoryTest : public ::testing::Test {
 public:
  // A failed ASSERT in SetUp also keeps the test body from running, so no test goes on with a null
  // factory.
  void SetUp() override {
    auto [factory, err] = NewNaxtFactory(signer_.Func());
    ASSERT_FALSE(err) << err.Text();
    factory_ = factory;
  }

  // ASSERT macros work only in functions that return void, so an error is recorded with EXPECT and
  // the provider is returned whatever it is.
  std::shared_ptr<Interface> Provider() {
    auto [provider, err] = factory_->ByObj(
        base::Context::Background(), NaxtRecord("127.0.0.1", std::to_string(PortOf(server_))));
    EXPECT_FALSE(err) << err.Text();
    return provider;
  }

  // Members are destroyed in reverse order: the factory goes first, then the signer whose function
  // it holds, then the server.
  FakeDwixServer server_;
  FakeSigner signer_;
  std::shared_ptr<ProxyFactory> factory_;
};

TEST_F(NaxtFactoryTest, ServesNaxtRecordsOnly) {
  EXPECT_EQ(factory_->RsrcType(), pcommon::RsrcTypeNaxt);
  auto [none, err] = factory_->ByRsrcId(base::Context::Background(), {"NAXT", "NAXT", "name"});
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(err.Text(), "Error: Not implemented");

  // Two records of other kinds and an empty Attributes must all be refused in the same way.
  for (const Attributes& wrong :
       {Attributes(std::make_shared<const slthelper::Durv>()),
        Attributes(std::make_shared<const slthelper::Obs>()), Attributes()}) {
    // A new capture for each case, so that a message logged for one cannot satisfy the check of
    // the next.
    plogger::LogCapture log(Loggers());
    auto [provider, objErr] = factory_->ByObj(base::Context::Background(), wrong);
    EXPECT_EQ(provider, nullptr);
    EXPECT_EQ(objErr.Text(), "invalid object");
    EXPECT_EQ(objErr.As<StatsProviderError>(), nullptr);
    EXPECT_NE(log.Text().find("Error: Bad parameters: Passed obj should be of type slthelper.Naxt"),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("ERROR"), std::string::npos) << log.Text();
  }
}

// The provider does not expose its address, so the test reads it from the debug line the factory
// logs. Changing what that line prints breaks this test.
TEST_F(NaxtFactoryTest, ProviderAddressFollowsTheRecord) {
  struct Case {
    std::string name, port, url;
  };
  // The first case shows that an IPv6 name gets brackets, the last that an empty port leaves out
  // the colon too.
  const Case cases[] = {
      {"fd00::7", "1080", "http://[fd00::7]:1080/naxt"},
      {"naxt.local", "1080", "http://naxt.local:1080/naxt"},
      {"naxt.local", "", "http://naxt.local/naxt"},
  };
  for (const Case& c : cases) {
    plogger::LogCapture log(Loggers());
    auto [provider, err] = factory_->ByObj(base::Context::Background(), NaxtRecord(c.name, c.port));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_NE(log.Text().find(c.url), std::string::npos) << log.Text();
    auto [pooled, pooledErr] = provider->IsNetworkLayerPooled();
    EXPECT_TRUE(pooled);
  }
  // The space in the name makes the URL invalid, which must give a systemic error and no provider.
  auto [provider, err] =
      factory_->ByObj(base::Context::Background(), NaxtRecord("bad host", "1080"));
  EXPECT_EQ(provider, nullptr);
  EXPECT_TRUE(IsSystemicError(err, InvalidURL)) << err.Text();
}

TEST_F(NaxtFactoryTest, ProvidersAnswerOnlyQueriesAndStreams) {
  auto provider = Provider();
  auto [up, err] = provider->IsAvailable(base::Context::Background());
  EXPECT_FALSE(up);
  EXPECT_EQ(err.Text(), "Error: Not implemented");
  base::Error listErr = provider->ListCounters(base::Context::Background(), 0).err;
  EXPECT_EQ(listErr.Text(), "Error: Not implemented");
  EXPECT_EQ(listErr.As<StatsProviderError>(), nullptr);
  // No request reached the server, so both answers above were given locally.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(NaxtFactoryTest, TokensComeFromTheSignerFunction) {
  // The first request is refused as unauthenticated, which makes the provider fetch a token and
  // send the request again. That accounts for one signer call and two requests, with the token
  // scheme looked for in the second.
  server_.QueueReply(Failure(StdError<errors::Unauthenticated>()));
  server_.SetReply(Created("naxt-q-1"));
  auto [created, err] = Provider()->CreateQuery(base::Context::Background(), {600, {}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(signer_.Calls(), 1);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/naxt");
  EXPECT_NE(requests[1].body.find(R"("schemeId":"com.tuvora.dwix.std.security.saml_bearer_token")"),
            std::string::npos)
      << requests[1].body;

  // A missing signer is reported by a panic, not through the result's error.
  EXPECT_THROW(std::ignore = NewNaxtFactory(nullptr), base::Panic);
}

// Reads the settings back from the finished clients: the connection limits are equal and only the
// time-outs differ.
TEST_F(NaxtFactoryTest, ClientsHaveTheNaxtLimits) {
  auto [stream, streamErr] = newNaxtHTTPClient({}, true);
  auto [pull, pullErr] = newNaxtHTTPClient({}, false);
  ASSERT_FALSE(streamErr);
  ASSERT_FALSE(pullErr);
  for (const auto* client : {stream.get(), pull.get()}) {
    EXPECT_EQ(client->Config().max_idle_conns, 1);
    EXPECT_EQ(client->Config().max_conns_per_host, 5);
    EXPECT_EQ(client->Config().idle_conn_timeout, std::chrono::seconds(900));
  }
  EXPECT_EQ(stream->Config().timeout, base::Duration::zero());
  EXPECT_EQ(pull->Config().timeout, std::chrono::seconds(60));
  // A root certificate that is not PEM is refused when the client is made, not at the first
  // connection.
  EXPECT_EQ(newNaxtHTTPClient({"not pem"}, true).err.Text(), "invalid trusted root CA");
}

// A pool of the factory, counting the providers it makes, and a proxy of the local NAXT at
// `port`.
struct NaxtPool {
  // Constructors cannot use ASSERT macros, so failures here are only recorded, and a test would go
  // on with a null pool or proxy.
  NaxtPool(std::shared_ptr<ProxyFactory> factory, int port)
      : counting(std::make_shared<CountingFactory>(std::move(factory))) {
    propool::Configuration config;
    // The pool is given the counting wrapper and not the factory itself; otherwise the tests could
    // not see how many providers the pool has had made.
    config.Factories = {counting};
    config.Policy = "free-for-all";
    auto [started, startErr] = propool::Start(base::Context::Background(), config);
    EXPECT_FALSE(startErr) << startErr.Text();
    pool = started;
    // The proxy is requested with a record because the factory refuses to make a provider from an
    // id alone.
    auto [got, err] = pool->GetByObj({pcommon::RsrcTypeNaxt, "NAXT", "name"},
                                     NaxtRecord("127.0.0.1", std::to_string(port)),
                                     propool::usage::NotCategorized);
    EXPECT_FALSE(err) << err.Text();
    proxy = got;
  }

  std::shared_ptr<CountingFactory> counting;
  std::shared_ptr<propool::ProviderProxyPool> pool;
  std::shared_ptr<Interface> proxy;
};

// Both concurrent streams and the later refused one use these same values, so the streams differ
// only in their caller.
StreamSpec CollectorSpec() {
  StreamSpec spec;
  spec.Interval = 20;
  spec.Timeout = 600;
  spec.ClientId = "peldor_naxt_mgmt-1";
  return spec;
}

// Two streams opened at once on one query must run over a single provider and a single token, and
// each must receive every published result.
TEST_F(NaxtFactoryTest, OverlappingStreamsShareTheProviderObject) {
  testing::NaxtComponent naxt(implementation::dwixstatsprovider::kAssertion);
  NaxtPool p(factory_, naxt.Port());
  auto [created, createErr] = p.proxy->CreateQuery(base::Context::Background(), {600, {}});
  ASSERT_FALSE(createErr) << createErr.Text();
  EXPECT_EQ(signer_.Calls(), 1);

  StreamHandler handlers[2];
  std::vector<std::thread> callers;
  for (StreamHandler& handler : handlers) {
    // The captured handler is a reference to an array element, so each thread writes its own
    // element and needs no lock. The elements are read only after the joins.
    callers.emplace_back([&] {
      auto [h, err] =
          p.proxy->GetStream(base::Context::Background(), &created.Query, CollectorSpec());
      EXPECT_FALSE(err) << err.Text();
      handler = std::move(h);
    });
  }
  for (auto& t : callers) t.join();
  // Publishing must wait until both streams are attached, or a late one would miss results and the
  // count of 2 expected from Publish would not hold.
  ASSERT_TRUE(naxt.WaitAttached(created.Query.str(), 2, std::chrono::seconds(30)));
  // Publishing runs on its own thread so that this one is free to read the queues meanwhile.
  std::thread publisher([&] { EXPECT_EQ(naxt.Publish(created.Query.str(), 3), 2u); });
  for (StreamHandler& handler : handlers) {
    auto results = handler.DataChan.Get<ResultQueue>();
    ASSERT_NE(results, nullptr);
    // Three results were published, and each stream must deliver all of them in this order.
    for (double want : {0.5, 1.5, 2.5}) {
      auto got = results->Recv(base::Context::Background());
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(FirstValue(*got.item), want);
    }
  }
  publisher.join();
  // The signer was already called once for CreateQuery, so an unchanged count shows that both
  // streams reused that token.
  EXPECT_EQ(p.counting->made, 1);
  EXPECT_EQ(signer_.Calls(), 1);

  // NAXT forgets the query: both streams end, and the next stream is refused as not found
  // without costing the provider object.
  naxt.Forget(created.Query.str());
  for (StreamHandler& handler : handlers) {
    implementation::dwixstatsprovider::DrainedHandler rest =
        implementation::dwixstatsprovider::Drain(handler);
    EXPECT_TRUE(rest.results.empty());
    EXPECT_TRUE(rest.errors.empty());
  }
  base::Error gone =
      p.proxy->GetStream(base::Context::Background(), &created.Query, CollectorSpec()).err;
  EXPECT_TRUE(IsAPIError(gone, NotFound)) << gone.Text();
  EXPECT_EQ(p.counting->made, 1);
}

// A systemic error makes the pool drop its provider, but the replacement is made only when the
// next call needs one: the count is still 1 after the failure and becomes 2 with the following
// query.
TEST_F(NaxtFactoryTest, SystemicFailureDiscardsTheProviderObject) {
  NaxtPool p(factory_, PortOf(server_));
  server_.QueueReply(Created("naxt-q-1"));
  ASSERT_FALSE(p.proxy->CreateQuery(base::Context::Background(), {600, {}}).err);
  server_.QueueReply(Failure(StdError<errors::ServiceUnavailable>()));
  base::Error unavailable = p.proxy->CreateQuery(base::Context::Background(), {600, {}}).err;
  EXPECT_TRUE(IsSystemicError(unavailable, ServiceNotAvailable)) << unavailable.Text();
  EXPECT_EQ(p.counting->made, 1);

  // The same proxy is used again. Its holder need not ask the pool for another after a failure.
  server_.QueueReply(Created("naxt-q-2"));
  auto [again, err] = p.proxy->CreateQuery(base::Context::Background(), {600, {}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(again.Query, "naxt-q-2");
  EXPECT_EQ(p.counting->made, 2);
}

}  // namespace
}  // namespace peldor::statsprovider::factory
