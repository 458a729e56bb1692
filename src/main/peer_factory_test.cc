// The peer factory with start-up's data-stream client: what it needs to be built, the objects
// and addresses it takes, its HTTP client's trust, and its providers through the provider pool.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "base/sync/select.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/logger.h"
#include "main/package_loggers.h"
#include "main/peer_provider_test_util.h"
#include "plogger/core.h"
#include "plogger/level.h"
#include "plogger/log_capture.h"
#include "plogger/plogger.h"
#include "plogger/write_syncer.h"
#include "propool/propool.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/counting_factory_test_util.h"
#include "statsprovider/factory/logger.h"

namespace peldor::peertest {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
namespace factory = statsprovider::factory;
using statsprovider::Attributes;
using statsprovider::StreamHandler;

// Two separate preconditions are covered: a null helper comes back as an error with a log record,
// while an empty client maker panics.
TEST(PeerFactoryTest, NeedsAHelperBeforeAnythingElse) {
  plogger::LogCapture log(factory::Loggers());
  auto [made, err] =
      factory::NewPeldorFactory(base::Context::Background(), nullptr, NewPeerDataStreamClient);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(err.Text(), "empty sltsa helper");
  EXPECT_NE(log.Text().find("Could not get auth provider for peldor factory"), std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("ERROR"), std::string::npos) << log.Text();

  auto helper = Helper({});
  EXPECT_THROW(std::ignore = factory::NewPeldorFactory(base::Context::Background(), helper, {}),
               base::Panic);
  // A count of zero shows that the panic comes before the helper is asked for its root
  // certificates.
  EXPECT_EQ(helper->RootsRequests(), 0);
}

// A factory needs usable roots to build its HTTP client. The first case makes the helper fail, and
// its text must come through unchanged; the second puts one bad entry after a good one, so a
// single bad entry is enough to refuse the whole list.
TEST(PeerFactoryTest, RootsThatFailOrAreNotPemLeaveNoFactory) {
  struct Case {
    const char* name;
    std::vector<std::string> roots;
    const char* rootsFailure;
    std::string want;
  };
  testing::TestCa ca;
  const Case cases[] = {
      {"roots unavailable",
       {ca.CertPem()},
       "get sltsa trusted root CAs is not supported",
       "get sltsa trusted root CAs is not supported"},
      {"an entry not PEM", {ca.CertPem(), "not a certificate"}, nullptr, "invalid trusted root CA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto helper = Helper(c.roots);
    // A null rootsFailure leaves the helper working, so the failure must then come from the
    // contents of the roots.
    if (c.rootsFailure != nullptr) helper->FailRoots(c.rootsFailure);
    plogger::LogCapture log(factory::Loggers());
    auto [made, err] =
        factory::NewPeldorFactory(base::Context::Background(), helper, NewPeerDataStreamClient);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(err.Text(), c.want);
    EXPECT_NE(log.Text().find("Could not create connection pool for peldor factory"),
              std::string::npos)
        << log.Text();
  }
}

// Pins the connection limits by value: one idle connection, two connections per host, and an idle
// timeout of 900 seconds, which is 15 minutes.
TEST(PeerFactoryTest, ClientHasThePeerLimits) {
  testing::TestCa ca;
  auto helper = Helper({ca.CertPem()});
  auto [client, err] = factory::newPeldorHTTPClient(base::Context::Background(), *helper);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(client->Config().max_idle_conns, 1);
  EXPECT_EQ(client->Config().max_conns_per_host, 2);
  EXPECT_EQ(client->Config().idle_conn_timeout, std::chrono::seconds(900));
  EXPECT_EQ(client->Config().timeout, base::Duration::zero());
}

TEST(PeerFactoryTest, ServesPeerRecordsOnly) {
  auto made = PeerFactory(Helper({}));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->RsrcType(), pcommon::RsrcTypePeldor);
  // Lookup by id is refused even for the factory's own resource type; providers come from ByObj,
  // which gets the full record.
  auto [none, idErr] = made->ByRsrcId(base::Context::Background(), {"PELDOR", "u-1", "guid"});
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(idErr.Text(), "Error: Not implemented");

  // Two records of other kinds and one empty Attributes must all be refused in the same way.
  for (const Attributes& wrong :
       {Attributes(std::make_shared<const slthelper::Obs>()),
        Attributes(std::make_shared<const slthelper::Naxt>()), Attributes()}) {
    plogger::LogCapture log(factory::Loggers());
    auto [provider, err] = made->ByObj(base::Context::Background(), wrong);
    EXPECT_EQ(provider, nullptr);
    EXPECT_EQ(err.Text(), "invalid object");
    // The caller gets a plain error with a short text, not a StatsProviderError, while the
    // expected type is named only in the log.
    EXPECT_EQ(err.As<statsprovider::StatsProviderError>(), nullptr);
    EXPECT_NE(log.Text().find(
                  "Error: Bad parameters: Passed obj should be of type slthelper.PeldorSLTSA"),
              std::string::npos)
        << log.Text();
  }
}

// The URL is read from the factory's log. A port is added after a colon, an empty port leaves the
// colon out too, and an IPv6 address is put in brackets so that its own colons can't be taken for
// the port separator: fd00::7 with 443 gives [fd00::7]:443.
TEST(PeerFactoryTest, ProviderAddressFollowsTheRecord) {
  auto made = PeerFactory(Helper({}));
  ASSERT_NE(made, nullptr);
  struct Case {
    std::string name, port, url;
  };
  const Case cases[] = {
      {"appliance.example", "8443", "https://appliance.example:8443/stats"},
      {"appliance.example", "", "https://appliance.example/stats"},
      {"fd00::7", "443", "https://[fd00::7]:443/stats"},
  };
  for (const Case& c : cases) {
    plogger::LogCapture log(factory::Loggers());
    auto [provider, err] = made->ByObj(base::Context::Background(), PeerRecord(c.name, c.port));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_NE(log.Text().find(c.url), std::string::npos) << log.Text();
  }
  // The space makes the host unusable in a URL, so ByObj itself fails and no provider is made.
  auto [provider, err] = made->ByObj(base::Context::Background(), PeerRecord("bad host", "443"));
  EXPECT_EQ(provider, nullptr);
  EXPECT_TRUE(statsprovider::IsSystemicError(err, statsprovider::InvalidURL)) << err.Text();
}

// Calls the provider's operations other than GetStream and expects each to be refused locally.
TEST(PeerFactoryTest, ProvidersOnlyStream) {
  Peer peer;
  auto [provider, err] =
      PeerFactory(Helper({peer.ca.CertPem()}))->ByObj(base::Context::Background(), peer.Record());
  ASSERT_FALSE(err) << err.Text();
  const base::Context& ctx = base::Context::Background();
  auto [up, upErr] = provider->IsAvailable(ctx);
  EXPECT_FALSE(up);
  EXPECT_EQ(upErr.Text(), "Error: Not Supported");
  auto [pooled, pooledErr] = provider->IsNetworkLayerPooled();
  EXPECT_TRUE(pooled);
  EXPECT_FALSE(pooledErr);
  const statsprovider::QueryID query("q-1");
  // The calls run while the list is built, and only their errors are kept, so results of different
  // types can be checked in one loop.
  for (const base::Error& notSupported :
       {provider->ListCounters(ctx, 0).err, provider->CreateQuery(ctx, {600, {}}).err,
        provider->GetQuery(ctx, query).err, provider->ListQueries(ctx).err,
        provider->ExecuteQuery(ctx, query).err, provider->UpdateQuery(ctx, query, {}),
        provider->DeleteQuery(ctx, query)}) {
    EXPECT_EQ(notSupported.Text(), "Error: Not Supported");
    EXPECT_EQ(notSupported.As<statsprovider::StatsProviderError>(), nullptr);
  }
  // No request at the server proves that the refusals came without any network traffic.
  EXPECT_TRUE(peer.server.Requests().empty());
}

// The helper trusts a different authority from the one that signed the peer's certificate.
// GetStream still succeeds, because the connection is made after the handler is returned; the
// failure then arrives as a single ServiceUnavailable on the error queue.
TEST(PeerFactoryTest, PeerOfAnotherAuthorityFailsOnTheErrorQueue) {
  Peer peer;
  testing::TestCa other("another ca");
  auto [provider, err] =
      PeerFactory(Helper({other.CertPem()}))->ByObj(base::Context::Background(), peer.Record());
  ASSERT_FALSE(err) << err.Text();
  auto [handler, streamErr] =
      provider->GetStream(base::Context::Background(), nullptr, GatewaySpec());
  ASSERT_FALSE(streamErr) << streamErr.Text();
  Drained drained = Drain(handler);
  EXPECT_TRUE(drained.results.empty());
  ASSERT_EQ(drained.errors.size(), 1u);
  EXPECT_NE(errors::AsStdError<errors::ServiceUnavailable>(drained.errors[0]), nullptr)
      << drained.errors[0].Text();
  // The connection is given up during the TLS handshake, before any request is sent.
  EXPECT_TRUE(peer.server.Requests().empty());
}

// Every package's records, at debug level, in one text.
class WholeLog {
 public:
  // The sink is initialised with the members, so it exists before this body hands it to the
  // logger. One debug level serves both the logger and the sink, so neither filters out debug
  // records.
  WholeLog() {
    auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
    plogger::Plogger lg = plogger::NewLogger(level, {{sink_, level, false}}, base::SystemClock());
    setupPackageLoggers(lg, lg);
  }
  // Detaches the framework's process-wide logger, so framework records of later tests don't end up
  // in this object's sink.
  ~WholeLog() { dwixruntime::log::SetLogger(nullptr); }
  // A copy would detach the framework's logger a second time when destroyed, while the other
  // object might still be collecting.
  WholeLog(const WholeLog&) = delete;
  WholeLog& operator=(const WholeLog&) = delete;

  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_ =
      std::make_shared<plogger::MemoryWriteSyncer>();
};

// Follows one pooled proxy through a single stream, two overlapping streams and a failed one,
// counting how many providers the factory makes on the way. The count stays at 1 until the failure
// and then becomes 2.
TEST(PeerFactoryTest, PooledProviderIsSharedByOverlappingStreams) {
  // Declared first and so destroyed last, which keeps the log in place while the pool, the proxy
  // and the server are torn down.
  WholeLog log;
  Peer peer;
  auto helper = Helper({peer.ca.CertPem()});
  // Gives each token its own number, so that the requests can be told apart and the tokens
  // searched for in the log.
  helper->NumberTokens();
  // Wraps the real peer factory and counts the providers it makes, which is how reuse shows up
  // below.
  auto counting = std::make_shared<factory::CountingFactory>(PeerFactory(helper));
  propool::Configuration config;
  config.Factories = {counting};
  config.Policy = "free-for-all";
  auto [pool, startErr] = propool::Start(base::Context::Background(), config);
  ASSERT_FALSE(startErr) << startErr.Text();
  auto [proxy, proxyErr] = pool->GetByObj({pcommon::RsrcTypePeldor, "u-1", "guid"}, peer.Record(),
                                          propool::usage::NotCategorized);
  ASSERT_FALSE(proxyErr) << proxyErr.Text();

  peer.server.SetReply(ResultStream({"host-0"}));
  auto [first, firstErr] = proxy->GetStream(base::Context::Background(), nullptr, GatewaySpec());
  ASSERT_FALSE(firstErr) << firstErr.Text();
  // Draining reads the first stream to its end, so the provider is idle again before the
  // overlapping part starts.
  EXPECT_EQ(HostsOf(Drain(first)), std::vector<std::string>{"host-0"});
  EXPECT_EQ(counting->made, 1);

  // Both streams stay open, each after its first result, until both have been read that far.
  FakeDwixServer::Reply stalled = ResultStream({"host-1", "host-2"});
  // The server sends host-1 and then holds host-2 back until Release, so neither stream can finish
  // early and the two must overlap.
  stalled.stallAfter = 1;
  peer.server.SetReply(stalled);
  StreamHandler handlers[2];
  std::vector<std::thread> callers;
  for (StreamHandler& handler : handlers) {
    // Each thread writes only its own element of handlers, and the main thread reads them after
    // the joins, so no lock is needed. EXPECT is used because a failed ASSERT would only leave the
    // lambda.
    callers.emplace_back([&] {
      auto [h, err] = proxy->GetStream(base::Context::Background(), nullptr, GatewaySpec());
      EXPECT_FALSE(err) << err.Text();
      handler = std::move(h);
    });
  }
  for (auto& t : callers) t.join();
  for (StreamHandler& handler : handlers) {
    auto results = handler.DataChan.Get<PeerResultQueue>();
    ASSERT_NE(results, nullptr);
    // Takes exactly one result from each stream. Once both loops are through, both streams are
    // known to be open at the same time.
    auto got = results->Recv(base::Context::Background());
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.item->Provider.Provider.IdValue, "host-1");
  }
  // One Release for each of the two stalled replies.
  peer.server.Release();
  peer.server.Release();
  for (StreamHandler& handler : handlers) {
    // host-1 was already taken from the queue above, so host-2 is all that is left to drain.
    EXPECT_EQ(HostsOf(Drain(handler)), std::vector<std::string>{"host-2"});
  }
  // The overlapping streams used the provider made for the first one, so the factory was not asked
  // again.
  EXPECT_EQ(counting->made, 1);

  auto requests = peer.server.Requests();
  // One request from the first stream and two from the overlapping pair.
  ASSERT_EQ(requests.size(), 3u);
  // A set is used because the two threads race, so which of them carries token-2 and which token-3
  // is not fixed.
  const std::set<std::string> tokens = {SamlContext("token-1"), SamlContext("token-2"),
                                        SamlContext("token-3")};
  for (const auto& r : requests) EXPECT_EQ(tokens.count(SecurityCtxOf(r)), 1u) << SecurityCtxOf(r);

  // A failed stream costs the provider object: the next one has a new connector made.
  helper->FailSaml(1);
  // The helper is told to fail once, so this stream ends with an error from GetStream itself and
  // not on the error queue.
  EXPECT_TRUE(proxy->GetStream(base::Context::Background(), nullptr, GatewaySpec()).err);
  peer.server.SetReply(ResultStream({"host-5"}));
  auto [after, afterErr] = proxy->GetStream(base::Context::Background(), nullptr, GatewaySpec());
  ASSERT_FALSE(afterErr) << afterErr.Text();
  EXPECT_EQ(HostsOf(Drain(after)), std::vector<std::string>{"host-5"});
  // The proxy is still usable after the failure, but the factory had to make a second provider
  // behind it.
  EXPECT_EQ(counting->made, 2);

  // Taken at the end, so the search covers the debug records of the whole run. The discard message
  // confirms that the pool dropped the failed provider, and the loop checks that none of the
  // listed tokens was logged by any package.
  const std::string text = log.Text();
  EXPECT_NE(text.find("Discarding a provider proxy from pool"), std::string::npos) << text;
  for (const char* token : {"token-1", "token-2", "token-3", "token-5"}) {
    EXPECT_EQ(text.find(token), std::string::npos) << token << " in\n" << text;
  }
}

}  // namespace
}  // namespace peldor::peertest
