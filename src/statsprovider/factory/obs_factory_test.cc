// The observability factory and its websocket provider against a loopback agent stand-in in raw
// mode: the upgrade, the token line, the payloads handed over on the raw stream, the failures of
// the dial and of the token source, and the provider shared through the pool.
#include "statsprovider/factory/obs_factory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "base/json/parse.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "propool/logger.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/implementation/wssprovider/logger.h"
#include "testing/closed_port.h"
#include "testing/connect_proxy.h"
#include "testing/metric_values.h"
#include "testing/ws_server.h"

namespace peldor::statsprovider::factory {
namespace {

// A holder-of-key assertion as the signer gives it: XML, which the token line must carry intact.
constexpr const char* kSignerToken =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_obs-7c1">)"
    R"(obs-signer-secret</saml2:Assertion>)";

// One payload as the agent sends it: a 4-byte big-endian length, then the bytes.
std::string Frame(std::string_view payload) {
  // A payload must be shorter than 4 GiB, as its size is cut to the 32 bits that the length prefix
  // can hold.
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Each cast keeps the low eight bits of its shifted value, so the 11 bytes of "payload-one" are
  // preceded by 0, 0, 0, 11. The zero bytes are why the string is built from a list of chars and
  // not from a C string, which would end at the first of them.
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(payload);
  return out;
}

// Reads the next payload from `conn`, as the observability collector does; `pending` carries
// bytes read past it.
std::string ReadPayload(base::http::RawConn& conn, std::string& pending) {
  // A single deadline covers the reads of both the prefix and the body, so an agent that goes
  // quiet fails the test after 30 seconds instead of hanging it.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(30));
  // Reads until `pending` holds at least `n` bytes. A read may split a payload or run into the
  // next one, so the loop counts bytes, not reads, and leaves the surplus in `pending`.
  auto fill = [&](std::size_t n) {
    while (pending.size() < n) {
      auto [bytes, err] = conn.Read(ctx);
      if (err) {
        ADD_FAILURE() << "read: " << err.Text();
        return false;
      }
      pending += bytes;
    }
    return true;
  };
  if (!fill(4)) return "";
  // The bytes are viewed as unsigned so that a length byte above 127 isn't sign-extended. The
  // pointer holds only until the next fill, which may move the string's buffer, so the length is
  // worked out first.
  const auto* b = reinterpret_cast<const unsigned char*>(pending.data());
  // The second test payload is 21 bytes long: its prefix 0, 0, 0, 21 gives n = 21, and the next
  // fill waits for 25 bytes in all.
  const std::size_t n = (std::size_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  if (!fill(4 + n)) return "";
  std::string payload = pending.substr(4, n);
  // Only this payload and its prefix are dropped; the start of a following payload stays for the
  // next call, which must be given the same `pending`.
  pending.erase(0, 4 + n);
  cancel();
  return payload;
}

// The agent's check of the token line: one JSON object whose "token" is `token`.
bool HoldsToken(std::string_view line, const std::string& token) {
  // The line is parsed, not compared as text, because the XML token holds double quotes that JSON
  // has to escape; the comparison is made on the decoded string. An extra member beside "token"
  // also makes the check fail.
  auto [v, err] = base::json::Parse(line);
  if (err || !v.IsObject() || v.members().size() != 1) return false;
  const base::json::Value* t = v.Find("token");
  return t != nullptr && t->IsString() && std::string(t->text()) == token;
}

using SignerResult = base::Result<std::shared_ptr<torvane::sts::Signer>>;

// The token is captured by value because the auth provider calls the function long after this one
// has returned. Each call hands out a new signer with the same token.
std::shared_ptr<AuthProvider> SignerAuth(std::string token) {
  return spauth::NewSltSsoSamlAuthProvider([token](const base::Context&) {
    auto signer = std::make_shared<torvane::sts::Signer>();
    signer->Token = token;
    return SignerResult{signer, {}};
  });
}

// Building this provider succeeds; the error appears only when a token is asked for, which lets a
// test get past the factory and the dial first.
std::shared_ptr<AuthProvider> FailingAuth() {
  return spauth::NewSltSsoSamlAuthProvider([](const base::Context&) {
    return SignerResult{nullptr, base::Error::New("STS issue request failed")};
  });
}

// The record is handed out as a shared const object, the form in which the tests pass it to ByObj
// and to the pool. Its id is fixed, so records for different ports still carry the same "obs-1".
std::shared_ptr<const slthelper::Obs> ObsRecord(std::string host, std::string port) {
  slthelper::Obs obs;
  obs.IdValue = "obs-1";
  obs.DNSName = std::move(host);
  obs.Port = std::move(port);
  return std::make_shared<const slthelper::Obs>(obs);
}

// Each test gets its own agent and its own log captures, all running before the test body builds a
// factory, so handshake counts and log texts start empty.
class ObsFactoryTest : public ::testing::Test {
 public:
  // Static, because it supplies the initializer of `agent_` while the fixture is still being
  // built.
  static testing::WsServerOptions AgentOptions() {
    testing::WsServerOptions options;
    options.raw = true;
    // Two framed payloads of different lengths make a reader find the boundary itself, whether
    // they arrive in one read or in several.
    options.raw_greeting = Frame("payload-one");
    options.raw_after_first_line = Frame(R"({"kind":"span","n":2})");
    options.raw_first_line_check = [](std::string_view line) {
      return HoldsToken(line, kSignerToken);
    };
    return options;
  }

  // The error is checked with EXPECT because gtest's fatal assertions work only in functions that
  // return void.
  std::shared_ptr<Interface> Provider(ProxyFactory& factory) {
    auto [provider, err] = factory.ByObj(base::Context::Background(), ObsRecord(kHost, Port()));
    EXPECT_FALSE(err) << err.Text();
    return provider;
  }

  // The port is asked of the running server, so the tests don't depend on a fixed one being free.
  std::string Port() const { return std::to_string(agent_.Port()); }

  static constexpr const char* kHost = "127.0.0.1";
  testing::WsServer agent_{AgentOptions()};
  plogger::LogCapture factoryLog_{Loggers()};
  plogger::LogCapture providerLog_{implementation::wssprovider::Loggers()};
};

TEST_F(ObsFactoryTest, GetStreamHandsOverTheRawStreamAfterTheTokenLine) {
  auto factory = NewObsFactory(SignerAuth(kSignerToken));
  // The test's own reference to the provider is a temporary that is gone after this statement, so
  // the stream it returned has to work without the caller keeping the provider.
  auto [handler, err] = Provider(*factory)->GetStream(base::Context::Background(), nullptr, {});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_NE(handler.RawConn, nullptr);
  // The channels and the cancel function stay empty: an observability stream is read from and
  // ended through the raw connection alone.
  EXPECT_FALSE(handler.DataChan);
  EXPECT_FALSE(handler.ErrChan);
  EXPECT_FALSE(handler.CancelFunc);

  // One buffer serves both reads, since the first may already have taken in bytes of the second
  // payload.
  std::string pending;
  EXPECT_EQ(ReadPayload(*handler.RawConn, pending), "payload-one");
  EXPECT_EQ(ReadPayload(*handler.RawConn, pending), R"({"kind":"span","n":2})");
  // The count is read after the second payload, which the agent is set to send only once it has
  // the first line, so the check of that line has been made by then.
  EXPECT_EQ(agent_.RawRejectedLines(), 0);
  // The line is raw bytes ending in CR LF, not a websocket frame.
  const std::string received = agent_.RawReceived();
  EXPECT_TRUE(received.starts_with(R"({"token":")")) << received;
  EXPECT_TRUE(received.ends_with("\"}\r\n")) << received;

  const auto handshakes = agent_.Handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0].target, "/observability");
  EXPECT_EQ(handshakes[0].offered_extensions, "");
  bool compressHeader = false;
  for (const auto& [name, value] : handshakes[0].headers) {
    // The name is compared exactly, which pins the spelling of the header as well as its value.
    if (name == "X-Compress-Msg" && value == "false") compressHeader = true;
  }
  EXPECT_TRUE(compressHeader);

  // The connection now belongs to the caller: closing it here is what brings the agent's count of
  // open connections down to zero.
  handler.RawConn->Close();
  EXPECT_TRUE(agent_.WaitOpenConnections(0));
}

TEST_F(ObsFactoryTest, AFailedTokenFetchIsUnauthenticatedAndClosesTheConnection) {
  auto factory = NewObsFactory(FailingAuth());
  auto [handler, err] = Provider(*factory)->GetStream(base::Context::Background(), nullptr, {});
  EXPECT_TRUE(IsSystemicError(err, DwixUnauthenticated)) << err.Text();
  EXPECT_EQ(handler.RawConn, nullptr);
  EXPECT_NE(factoryLog_.Text().find("Error occured while getting the security context"),
            std::string::npos);
  // One completed handshake shows that the token is fetched only after the upgrade. The caller
  // gets no RawConn and so has nothing to close, which leaves closing the connection to the
  // provider.
  EXPECT_TRUE(agent_.WaitHandshakes(1));
  EXPECT_TRUE(agent_.WaitOpenConnections(0));
  // Not a single byte of the token line may go out when the token is missing.
  EXPECT_EQ(agent_.RawReceived(), "");
}

// Takes the dial through its failures in turn: status 401 gives Unauthenticated, status 500 and a
// refused connection give OtherError, and a cancelled context gives TimeOutCancelledContext.
TEST_F(ObsFactoryTest, DialFailuresMapToErrorCodes) {
  auto factory = NewObsFactory(SignerAuth(kSignerToken));
  agent_.RefusePath("/observability", 401);
  {
    auto [handler, err] = Provider(*factory)->GetStream(base::Context::Background(), nullptr, {});
    EXPECT_TRUE(IsSystemicError(err, DwixUnauthenticated)) << err.Text();
    const std::string log = providerLog_.Text();
    EXPECT_NE(log.find("Received the error while creating the new websocket connection"),
              std::string::npos);
    EXPECT_NE(log.find("\"Status Code\": 401"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Status\": \"401 Unauthorized\""), std::string::npos) << log;
    EXPECT_NE(log.find("ws://127.0.0.1:" + Port() + "/observability"), std::string::npos) << log;
  }

  // A second server answers 500 while `agent_` keeps refusing with 401. The refusal is set on "/"
  // and has to cover "/observability" below it, the path that the provider asks for.
  testing::WsServer failing;
  failing.RefusePath("/", 500);
  auto [failingProvider, ferr] =
      factory->ByObj(base::Context::Background(), ObsRecord(kHost, std::to_string(failing.Port())));
  ASSERT_FALSE(ferr) << ferr.Text();
  auto [h500, err500] = failingProvider->GetStream(base::Context::Background(), nullptr, {});
  EXPECT_TRUE(IsSystemicError(err500, OtherError)) << err500.Text();
  // Checking against the other code too shows that the two refusals can be told apart by
  // IsSystemicError.
  EXPECT_FALSE(IsSystemicError(err500, DwixUnauthenticated));
  EXPECT_NE(providerLog_.Text().find("\"Status Code\": 500"), std::string::npos);

  // `providerLog_` already holds the entries for 401 and 500, so a capture that starts empty is
  // needed to show that the next two failures log nothing.
  plogger::LogCapture quiet(implementation::wssprovider::Loggers());
  auto [refusedProvider, rerr] = factory->ByObj(
      base::Context::Background(), ObsRecord(kHost, std::to_string(testing::ClosedLoopbackPort())));
  ASSERT_FALSE(rerr) << rerr.Text();
  auto [hRefused, errRefused] =
      refusedProvider->GetStream(base::Context::Background(), nullptr, {});
  EXPECT_TRUE(IsSystemicError(errRefused, OtherError)) << errRefused.Text();

  auto [cancelled, cancel] = base::WithCancel(base::Context::Background());
  // Cancelling before the call leaves no race: the context is already done when GetStream starts.
  // The agent would still answer 401 here, so the expected code also shows that the cancellation
  // takes precedence.
  cancel();
  auto [hCancelled, errCancelled] = Provider(*factory)->GetStream(cancelled, nullptr, {});
  EXPECT_TRUE(IsSystemicError(errCancelled, TimeOutCancelledContext)) << errCancelled.Text();
  EXPECT_EQ(hCancelled.RawConn, nullptr);
  EXPECT_EQ(quiet.Text(), "");
  EXPECT_TRUE(agent_.WaitOpenConnections(0));
}

// The hosts in the table needn't exist: the dialer asks the proxy for a tunnel to the name, and
// the proxy routes that tunnel to the loopback agent. This shows both the address dialed and the
// Host header for names that the test machine can't reach.
TEST_F(ObsFactoryTest, AgentUrlsAreBuiltFromTheRecord) {
  struct Case {
    const char* host;
    const char* port;
    const char* tunnel;      // what the proxy is asked to reach
    const char* hostHeader;  // what the agent sees
  };
  // Without a port the tunnel goes to 80, the default of ws, while the Host header leaves it out.
  // An IPv6 address gets brackets in both places, as its own colons would otherwise run into the
  // port.
  const Case cases[] = {
      {"obs.local", "", "obs.local:80", "obs.local"},
      {"fd00::9", "9000", "[fd00::9]:9000", "[fd00::9]:9000"},
  };
  testing::ConnectProxy proxy;
  // The default options are shared and const, so the proxy is set on a copy.
  auto dialer = std::make_shared<base::http::WsDialOptions>(*DefaultObsDialer());
  dialer->proxy_url = proxy.Url();
  auto factory = NewObsFactory(SignerAuth(kSignerToken), dialer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // The route has to be in place before GetStream, which is when the tunnel is asked for.
    proxy.Route(c.tunnel, "127.0.0.1:" + Port());
    auto [provider, err] = factory->ByObj(base::Context::Background(), ObsRecord(c.host, c.port));
    ASSERT_FALSE(err) << err.Text();
    auto [handler, serr] = provider->GetStream(base::Context::Background(), nullptr, {});
    ASSERT_FALSE(serr) << serr.Text();
    handler.RawConn->Close();
    // The proxy and the agent keep their records across the cases, so the last entry is the one
    // that belongs to this case.
    EXPECT_EQ(proxy.Tunnels().back(), c.tunnel);
    const auto seen = agent_.Handshakes().back();
    EXPECT_EQ(seen.target, "/observability");
    bool hostSeen = false;
    for (const auto& [name, value] : seen.headers) {
      if (name == "Host" && value == c.hostHeader) hostSeen = true;
    }
    EXPECT_TRUE(hostSeen);
  }
}

TEST_F(ObsFactoryTest, OnlyGetStreamWorksAndOnlyObsRecordsMakeProviders) {
  auto factory = NewObsFactory(SignerAuth(kSignerToken));
  EXPECT_EQ(factory->RsrcType(), pcommon::RsrcTypeObs);
  EXPECT_EQ(
      base::ErrorString(
          factory->ByRsrcId(base::Context::Background(), {pcommon::RsrcTypeObs, "obs-1", ""}).err),
      "Error: Not implemented");

  // A record of another type is answered with an error and a log entry, not a panic, and no
  // provider comes back with it.
  auto [none, badErr] =
      factory->ByObj(base::Context::Background(), std::make_shared<const slthelper::Durv>());
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(base::ErrorString(badErr), "invalid object");
  EXPECT_NE(
      factoryLog_.Text().find("Error: Bad parameters: Passed obj should be of type slthelper.Obs"),
      std::string::npos);

  // The space in the host makes the URL invalid, and ByObj reports that itself, before a stream is
  // asked for.
  auto [bad, urlErr] = factory->ByObj(base::Context::Background(), ObsRecord("obs host", "9000"));
  EXPECT_TRUE(IsSystemicError(urlErr, InvalidURL)) << base::ErrorString(urlErr);

  // An explicit null replaces the default dialer. The factory is still built, and the error comes
  // only from ByObj.
  auto noDialer = NewObsFactory(SignerAuth(kSignerToken), nullptr);
  EXPECT_EQ(
      base::ErrorString(noDialer->ByObj(base::Context::Background(), ObsRecord(kHost, Port())).err),
      "invalid argument: Received nil dialer");

  auto provider = Provider(*factory);
  const base::Context ctx = base::Context::Background();
  EXPECT_EQ(base::ErrorString(provider->ListCounters(ctx, 0).err), "Error: Not Supported");
  EXPECT_EQ(base::ErrorString(provider->ExecuteQuery(ctx, QueryID("q")).err),
            "Error: Not Supported");
  EXPECT_EQ(base::ErrorString(provider->CreateQuery(ctx, {}).err), "Error: Not Supported");
  auto [up, upErr] = provider->IsAvailable(ctx);
  EXPECT_FALSE(up);
  EXPECT_EQ(base::ErrorString(upErr), "Error: Not Supported");
  EXPECT_TRUE(provider->IsNetworkLayerPooled().value);
  // Neither making providers nor the unsupported calls reached the agent; a connection is opened
  // only by GetStream.
  EXPECT_EQ(agent_.Handshakes().size(), 0u);

  EXPECT_TRUE(DefaultObsDialer()->proxy_from_environment);
  EXPECT_FALSE(DefaultObsDialer()->compression);
  EXPECT_EQ(DefaultObsDialer()->handshake_timeout, std::chrono::seconds(45));
}

TEST_F(ObsFactoryTest, OverlappingStreamsShareOnePooledProviderAndOwnTheirConnections) {
  propool::Configuration config;
  config.Factories = {NewObsFactory(SignerAuth(kSignerToken))};
  config.Policy = "free-for-all";
  auto [pool, startErr] = propool::Start(base::Context::Background(), config);
  ASSERT_FALSE(startErr) << startErr.Text();
  const pcommon::RsrcId rid{pcommon::RsrcTypeObs, "obs-1", ""};
  auto [proxy, err] = pool->GetByObj(rid, ObsRecord(kHost, Port()), propool::usage::Generic);
  ASSERT_FALSE(err) << err.Text();

  // This first stream makes the pool create its provider, so the counter read below already
  // includes it and must not move again.
  auto [first, firstErr] = proxy->GetStream(base::Context::Background(), nullptr, {});
  ASSERT_FALSE(firstErr) << firstErr.Text();
  first.RawConn->Close();
  const std::string fabricated = introspect::RegistryName("propool.fabricated");
  const double before = testing::MetricValue(fabricated);

  // While held, the agent leaves upgrades unanswered, so neither of the two calls can finish
  // before the other has begun.
  agent_.Hold();
  StreamHandler handlers[2];
  base::Error errs[2];
  std::thread callers[2];
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value because the loop goes on changing it. Each thread writes only its
    // own slots, and these are read after the joins, so no lock is needed.
    callers[i] = std::thread([&, i] {
      auto [h, e] = proxy->GetStream(base::Context::Background(), nullptr, {});
      handlers[i] = std::move(h);
      errs[i] = e;
    });
  }
  // Both upgrades wait at the agent at once: the calls overlap.
  EXPECT_TRUE(agent_.WaitHandshakes(3));
  // The agent has to be released before the joins, as both threads are blocked in their upgrades
  // until then.
  agent_.Release();
  for (auto& t : callers) t.join();
  // An unchanged counter means that the overlapping calls were served by the provider already in
  // the pool.
  EXPECT_EQ(testing::MetricValue(fabricated), before);
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(errs[i]) << errs[i].Text();
    ASSERT_NE(handlers[i].RawConn, nullptr);
    // Each stream needs a buffer of its own, since bytes left over from one would corrupt the
    // framing of the other.
    std::string pending;
    EXPECT_EQ(ReadPayload(*handlers[i].RawConn, pending), "payload-one");
    EXPECT_EQ(ReadPayload(*handlers[i].RawConn, pending), R"({"kind":"span","n":2})");
  }
  EXPECT_NE(handlers[0].RawConn, handlers[1].RawConn);
  EXPECT_TRUE(agent_.WaitOpenConnections(2));
  // Closing one stream takes the count from 2 to 1 and not to 0, so the other connection isn't
  // touched by it.
  handlers[0].RawConn->Close();
  EXPECT_TRUE(agent_.WaitOpenConnections(1));
  handlers[1].RawConn->Close();
  EXPECT_TRUE(agent_.WaitOpenConnections(0));
}

TEST_F(ObsFactoryTest, NoLogLineHoldsTheToken) {
  auto factory = NewObsFactory(SignerAuth(kSignerToken));
  plogger::LogCapture poolLog(propool::Loggers());
  auto [handler, err] = Provider(*factory)->GetStream(base::Context::Background(), nullptr, {});
  ASSERT_FALSE(err) << err.Text();
  handler.RawConn->Close();
  // The refusal is added after a successful stream, so the logs searched below cover both the
  // normal path and a failed dial.
  agent_.RefusePath("/observability", 401);
  EXPECT_TRUE(Provider(*factory)->GetStream(base::Context::Background(), nullptr, {}).err);
  for (const std::string& log : {factoryLog_.Text(), providerLog_.Text(), poolLog.Text()}) {
    // The search is for the inner text of the token, not the whole of it: a log that escaped the
    // quotes of the XML would no longer match the full string although it held the secret.
    EXPECT_EQ(log.find("obs-signer-secret"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace peldor::statsprovider::factory
