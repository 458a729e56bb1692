/*
 * Runs the client against loopback peers that echo what they received, so that a test can judge a
 * call by its answer, its error kind or the peer's own counters. Most tests build a config, make a
 * client from it and call Do or Stream; the proxy environment is switched off so that the
 * machine's settings cannot divert the calls. The TLS tests issue certificates from throwaway
 * authorities and then vary roots, pins and client certificates. Where handlers share state with
 * the test, a mutex, atomics or promises guard it or fix the order of events.
 */
#include "base/http/client/client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "base/http/client/stand_in_test_util.h"
#include "base/http/client/thumbprint.h"
#include "base/http/server/server.h"
#include "testing/connect_proxy.h"
#include "testing/scoped_env.h"
#include "testing/tls_ca.h"
#include "testing/tls_peer.h"

namespace peldor::base::http {
namespace {

using namespace std::chrono_literals;

// The answer reflects the request: X-Seen counts the X-Multi values that arrived, and the body
// joins method and request body with a space. A GET without a body therefore gives "hello GET "
// with the space at the end, which later tests compare exactly.
void Hello(const Context&, const Request& req, ResponseWriter& w) {
  w.header().Add("X-Seen", std::to_string(req.header.Values("X-Multi").size()));
  w.header().Add("X-Repeat", "one");
  w.header().Add("X-Repeat", "two");
  std::ignore = w.Write("hello " + req.method + " " + req.body);
}

// The settings are returned shared so that a test can keep hold of them and change them with
// Update after clients have been made from them.
std::shared_ptr<ClientTls> Roots(RootsMode mode, std::string pem = "") {
  ClientTlsConfig tls;
  tls.roots = mode;
  tls.roots_pem = std::move(pem);
  return std::make_shared<ClientTls>(std::move(tls));
}

// Trusts `ca` alone, so a certificate from another authority fails unless a test pins it.
ClientConfig TrustingCa(const testing::TestCa& ca) {
  ClientConfig config;
  config.proxy_from_environment = false;
  config.tls = Roots(RootsMode::kPem, ca.CertPem());
  return config;
}

ClientRequest Get(std::string url) {
  ClientRequest req;
  req.url = std::move(url);
  return req;
}

// Repetition is checked in both directions: the peer must find two X-Multi values, and the two
// X-Repeat values must come back separately and in the order they were added.
TEST(ClientTest, SendsAndReceivesRepeatedHeaders) {
  StandIn peer(Hello);
  ClientConfig config;
  config.proxy_from_environment = false;
  auto client = NewClient(config);
  ClientRequest req;
  req.method = "POST";
  req.url = peer.Url("http");
  req.header.Add("X-Multi", "1");
  req.header.Add("X-Multi", "2");
  req.body = "body";
  auto [res, err] = client->Do(Context::Background(), req);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "hello POST body");
  EXPECT_EQ(res.header.Get("X-Seen"), "2");
  EXPECT_EQ(res.header.Values("X-Repeat"), (std::vector<std::string>{"one", "two"}));
}

// The peer's own certificate is verified although a proxy sits in between, as the TLS session runs
// inside the tunnel. The list of tunnels must hold exactly the peer's host and port, which proves
// that the call did not go around the proxy.
TEST(ClientTest, ReachesATlsPeerThroughAnExplicitProxy) {
  testing::TestCa ca;
  testing::IssuedCert cert = ca.Issue();
  StandIn peer(Hello, &cert);
  testing::ConnectProxy proxy("user", "secret");

  ClientConfig config = TrustingCa(ca);
  config.proxy_url = proxy.UrlWithAuth();
  auto client = NewClient(config);
  auto [res, err] = client->Do(Context::Background(), Get(peer.Url("https")));
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(res.body, "hello GET ");
  EXPECT_EQ(proxy.Tunnels(), std::vector<std::string>{"127.0.0.1:" + std::to_string(peer.port)});

  config.proxy_url = proxy.Url();  // no credentials
  // The changed proxy URL needs a client of its own. A single authentication failure shows that
  // the proxy turned the call away and that the client did not try again.
  auto refused = NewClient(config)->Do(Context::Background(), Get(peer.Url("https")));
  EXPECT_TRUE(refused.err);
  EXPECT_EQ(proxy.AuthFailures(), 1);
}

// The proxy answers the CONNECT request before the server answers the real one, so the client sees
// two response heads. A successful CONNECT has a 2xx status, so a server status of 401 tells them
// apart. The 401 is an ordinary answer here and leaves `err` unset.
TEST(ClientTest, AStreamThroughAProxyCarriesTheServersStatusAndHeader) {
  testing::TestCa ca;
  testing::IssuedCert cert = ca.Issue();
  StandIn peer(
      [](const Context&, const Request&, ResponseWriter& w) {
        w.header().Add("X-From", "server");
        w.WriteHeader(401);
        std::ignore = w.Write("no");
      },
      &cert);
  testing::ConnectProxy proxy;
  ClientConfig config = TrustingCa(ca);
  config.proxy_url = proxy.Url();
  auto [res, err] = NewClient(config)->Stream(Context::Background(), Get(peer.Url("https")));
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.header.Get("X-From"), "server");
  std::string body;
  for (auto piece = res.body.Recv(Context::Background()); piece.ok();
       piece = res.body.Recv(Context::Background())) {
    body += *piece.item;
  }
  EXPECT_EQ(body, "no");
}

TEST(ClientTest, PinnedThumbprintOverridesTrustAndNameButNotExpiry) {
  testing::TestCa trusted;
  testing::TestCa stranger("stranger ca");
  testing::LeafOptions other_name;
  other_name.hosts = {"other.example"};
  testing::LeafOptions expired;
  expired.expired = true;
  testing::IssuedCert untrusted_cert = stranger.Issue();
  testing::IssuedCert mismatch_cert = trusted.Issue(other_name);
  testing::IssuedCert expired_cert = stranger.Issue(expired);
  StandIn untrusted(Hello, &untrusted_cert);
  StandIn mismatch(Hello, &mismatch_cert);
  StandIn old(Hello, &expired_cert);

  // Pins are keyed by host and port, as all three peers share one address. The lock is there
  // because the client may ask for a pin from another thread while the test changes the map.
  std::map<std::string, std::string> pins;
  std::mutex mu;
  ClientConfig config = TrustingCa(trusted);
  config.thumbprint = [&](std::string_view host_port) {
    std::lock_guard lock(mu);
    auto it = pins.find(std::string(host_port));
    // A peer without an entry is judged by the usual rules: the first call below fails with kOther
    // and not with a thumbprint mismatch.
    return it == pins.end() ? std::string() : it->second;
  };
  auto client = NewClient(config);
  auto pin = [&](const StandIn& peer, const testing::IssuedCert& cert) {
    std::lock_guard lock(mu);
    pins["127.0.0.1:" + std::to_string(peer.port)] = ThumbprintSHA1(cert.der);
  };
  // Hands back the error alone. It captures `client` by reference, so it uses the new client once
  // that variable is assigned again below.
  auto get = [&](const StandIn& peer) {
    return client->Do(Context::Background(), Get(peer.Url("https"))).err;
  };

  Error err = get(untrusted);
  ASSERT_TRUE(err);
  EXPECT_EQ(KindOf(err), FailureKind::kOther) << err.Text();
  EXPECT_TRUE(get(mismatch));
  EXPECT_TRUE(get(old));

  pin(untrusted, untrusted_cert);
  pin(mismatch, mismatch_cert);
  pin(old, expired_cert);
  // The call inside the message runs only when the expectation fails, so a passing test makes one
  // call here.
  EXPECT_FALSE(get(untrusted)) << ErrorString(get(untrusted));
  EXPECT_FALSE(get(mismatch)) << ErrorString(get(mismatch));
  // The expired peer's pin matches its certificate, yet the call must still fail.
  EXPECT_TRUE(get(old));

  // A pin of another certificate; a new client, as an open connection would be reused.
  pin(untrusted, mismatch_cert);
  client = NewClient(config);
  err = get(untrusted);
  ASSERT_EQ(KindOf(err), FailureKind::kThumbprintMismatch) << ErrorString(err);
  EXPECT_EQ(err.As<ClientFailure>()->peer, "127.0.0.1:" + std::to_string(untrusted.port));
  // The failure reports the stored thumbprint, here that of `mismatch_cert`, together with the
  // peer it was stored for.
  EXPECT_EQ(err.As<ClientFailure>()->pinned, ThumbprintSHA1(mismatch_cert.der));
  // The expired peer is refused for its date, not for a thumbprint.
  pin(old, mismatch_cert);
  EXPECT_EQ(KindOf(get(old)), FailureKind::kOther);
}

// A connection's peer is checked once, when the connection is made; a peer that asks for a new
// handshake on it later (which could bring another certificate, checked by nobody, while the
// connection serves another request) is refused.
TEST(ClientTest, AnOpenConnectionTakesNoNewHandshake) {
  testing::TestCa ca;
  testing::IssuedCert trusted = ca.Issue();
  testing::IssuedCert self_signed = ca.SelfSigned();
  // A certificate can be accepted along two paths, by the authority or by its stored thumbprint.
  // The refusal of a later handshake has to hold after both.
  struct Case {
    std::string name;
    const testing::IssuedCert* cert;
    bool pinned;  // accepted by its stored thumbprint
  } cases[] = {
      {"verified", &trusted, false},
      {"accepted by its thumbprint", &self_signed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TlsPeer peer(*c.cert, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                          testing::AfterAnswer::kRenegotiate);
    ClientConfig config = TrustingCa(ca);
    if (c.pinned) {
      // Gives the same pin for whatever host is asked about, which is enough with one peer. The
      // captured `c` outlives the client, which is made and dropped within the iteration.
      config.thumbprint = [&](std::string_view) { return ThumbprintSHA1(c.cert->der); };
    }
    auto client = NewClient(config);
    auto [res, err] = client->Do(Context::Background(), Get(peer.Url()));
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.body, "ok");
    // On the open connection the peer asked for a new handshake; whether the call then goes on
    // over a new connection is libcurl's to decide.
    std::ignore = client->Do(Context::Background(), Get(peer.Url()));
    EXPECT_EQ(peer.Renegotiated(), 0);
  }
}

// Both clients hold the same TLS settings, which are changed in two steps: first the roots, then
// the client certificate. The second client makes its first call after the first change, and both
// must succeed after the second.
TEST(ClientTest, SharedTlsSettingsReachLaterConnectionsOfEveryClient) {
  testing::TestCa ca;
  testing::IssuedCert server_cert = ca.Issue();
  testing::LeafOptions client_leaf;
  client_leaf.client = true;
  testing::IssuedCert client_cert = ca.Issue(client_leaf);
  // A peer that asks for a client certificate from the test CA.
  ServerConfig server_config;
  // The answer "known" can only come from a connection on which the client presented a
  // certificate, so the body proves more than a successful call would.
  server_config.handler = [](const Context&, const Request& req, ResponseWriter& w) {
    std::ignore = w.Write(req.peer_certificate_der.empty() ? "anonymous" : "known");
  };
  server_config.io_threads = 1;
  auto server = NewServer(std::move(server_config));
  ListenerConfig listener;
  listener.host = "127.0.0.1";
  // The third path names the authority that client certificates are checked against; it is the
  // same test authority that issued the server's.
  listener.tls = TlsSettings{server_cert.cert_path, server_cert.key_path, ca.CertPath()};
  auto [bound, listen_err] = server->Listen(listener);
  ASSERT_FALSE(listen_err) << ErrorString(listen_err);
  std::string url = "https://127.0.0.1:" + std::to_string(bound.port) + "/";

  ClientConfig config;
  config.proxy_from_environment = false;
  config.tls = Roots(RootsMode::kNone);
  auto first = NewClient(config);
  auto second = NewClient(config);
  EXPECT_TRUE(first->Do(Context::Background(), Get(url)).err);

  // The settings are changed in place. Putting a new object into `config.tls` would not reach the
  // two clients, which were made with the old one.
  config.tls->Update([&](ClientTlsConfig& tls) {
    tls.roots = RootsMode::kPem;
    tls.roots_pem = ca.CertPem();
  });
  // Trusted now, but the peer refuses a client without a certificate.
  EXPECT_TRUE(second->Do(Context::Background(), Get(url)).err);

  config.tls->Update([&](ClientTlsConfig& tls) {
    tls.certificate = ClientCertificate{client_cert.cert_pem, client_cert.key_pem};
  });
  // The first client's earlier call failed in the handshake and left no usable connection, so its
  // success here comes from a new connection made with the updated settings.
  for (Client* client : {first.get(), second.get()}) {
    auto [res, err] = client->Do(Context::Background(), Get(url));
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.body, "known");
  }
}

// The peer and its certificate stay the same for both calls, so the skipped verification alone
// turns the failure into a success. The roots remain kNone throughout.
TEST(ClientTest, EmptyRootsTrustNothing) {
  testing::TestCa ca;
  testing::IssuedCert cert = ca.Issue();
  StandIn peer(Hello, &cert);
  ClientConfig config = TrustingCa(ca);
  config.tls = Roots(RootsMode::kNone);
  EXPECT_TRUE(NewClient(config)->Do(Context::Background(), Get(peer.Url("https"))).err);
  config.tls->Update([](ClientTlsConfig& tls) { tls.insecure_skip_verify = true; });
  EXPECT_FALSE(NewClient(config)->Do(Context::Background(), Get(peer.Url("https"))).err);
}

using testing::ScopedEnv;

// No TLS settings are given, so the client falls back on the system roots, which the environment
// can redirect to the test authority's file.
TEST(ClientTest, SystemRootsTakeTheBundleOfSslCertFile) {
  testing::TestCa ca;
  testing::IssuedCert cert = ca.Issue();
  StandIn peer(Hello, &cert);
  ClientConfig config;
  config.proxy_from_environment = false;
  {
    ScopedEnv file("SSL_CERT_FILE", ca.CertPath());
    // Directories that do not exist keep the machine's own certificate directory out of the test,
    // so the trust must come from the file. Read is expected to return the list as it stands, with
    // its colon.
    ScopedEnv dir("SSL_CERT_DIR", "/nonexistent-a:/nonexistent-b");
    const SystemRootsEnvironment roots = SystemRootsEnvironment::Read();
    EXPECT_EQ(roots.cert_file, ca.CertPath());
    EXPECT_EQ(roots.cert_dir, "/nonexistent-a:/nonexistent-b");
    auto [res, err] = NewClient(config)->Do(Context::Background(), Get(peer.Url("https")));
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.body, "hello GET ");
  }
  // The variable is read when a client is made: without it the test authority is unknown.
  ScopedEnv unset("SSL_CERT_FILE", "");
  EXPECT_TRUE(NewClient(config)->Do(Context::Background(), Get(peer.Url("https"))).err);
}

// The peer echoes the Cookie field on each path but sets a cookie on /login alone. What /check
// shows must therefore have passed through the jar, and the Path attribute is not sent back with
// it.
TEST(ClientTest, CookiesComeBackAndSurviveCopyingTheJar) {
  StandIn peer([](const Context&, const Request& req, ResponseWriter& w) {
    if (req.path == "/login") w.header().Add("Set-Cookie", "session=abc123; Path=/");
    std::ignore = w.Write("cookie=" + req.header.Get("Cookie"));
  });
  ClientConfig config;
  config.proxy_from_environment = false;
  config.cookie_jar = CookieJar::New();
  auto client = NewClient(config);
  ASSERT_FALSE(client->Do(Context::Background(), Get(peer.Url("http", "/login"))).err);
  auto [res, err] = client->Do(Context::Background(), Get(peer.Url("http", "/check")));
  ASSERT_FALSE(err);
  EXPECT_EQ(res.body, "cookie=session=abc123");

  // Path=/ covers the whole host, so the jar offers the cookie for a path that was never
  // requested.
  auto cookies = config.cookie_jar->Cookies(peer.Url("http", "/any"));
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "session");
  EXPECT_EQ(cookies[0].value, "abc123");

  ClientConfig copy_config = config;
  // The clone is taken after the login, so the second client can send the session cookie without
  // having logged in itself.
  copy_config.cookie_jar = config.cookie_jar->Clone();
  auto second = NewClient(copy_config);
  EXPECT_EQ(second->Do(Context::Background(), Get(peer.Url("http", "/check"))).value.body,
            "cookie=session=abc123");

  // Cookies set by hand for a URL are sent there.
  auto fresh = CookieJar::New();
  fresh->SetCookies(peer.Url("http"), {Cookie{"token", "t1", "", "/", false, false, 0}});
  // Replaces the cloned jar, so the answer must hold the token alone, without the session cookie.
  copy_config.cookie_jar = fresh;
  EXPECT_EQ(NewClient(copy_config)->Do(Context::Background(), Get(peer.Url("http"))).value.body,
            "cookie=token=t1");
}

TEST(ClientTest, GivenCookiesJoinTheJarsInOneField) {
  StandIn peer([](const Context&, const Request& req, ResponseWriter& w) {
    // Each Cookie field gets its own brackets, so a client that sent three fields would be
    // answered with three bracketed groups instead of one.
    for (const std::string& value : req.header.Values("Cookie")) {
      std::ignore = w.Write("[" + value + "]");
    }
  });
  auto jar = CookieJar::New();
  jar->SetCookies(peer.Url("http"), {Cookie{"session", "s1", "", "/", false, false, 0}});
  // The jar's cookie comes first, then the given ones in the order they were added, joined by ";
  // ". The case without a jar shows that the given fields are merged even when there is nothing to
  // join them to.
  struct Case {
    std::shared_ptr<CookieJar> jar;
    std::string want;
  } cases[] = {
      {jar, "[session=s1; lease=t1; more=m]"},
      {nullptr, "[lease=t1; more=m]"},
  };
  for (const Case& c : cases) {
    ClientConfig config;
    config.proxy_from_environment = false;
    config.cookie_jar = c.jar;
    ClientRequest req = Get(peer.Url("http"));
    req.header.Add("Cookie", "lease=t1");
    req.header.Add("Cookie", "more=m");
    auto [res, err] = NewClient(config)->Do(Context::Background(), req);
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.body, c.want);
  }
}

TEST(ClientTest, SecureCookiesCanBeClearedForPlainEndpoints) {
  // The cookie goes in with its secure flag set and comes out with the flag cleared, so the jar
  // offers it for a plain http URL as well. Nothing is sent in this test; the jars are asked
  // directly.
  auto jar = CookieJar::New(/*clear_secure=*/true);
  jar->SetCookies("https://h.example/", {Cookie{"s", "v", "", "/", true, false, 0}});
  auto cookies = jar->Cookies("http://h.example/");
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_FALSE(cookies[0].secure);
  // The default jar keeps the flag: the same cookie is held back from the http URL and still
  // offered for the https one.
  auto strict = CookieJar::New();
  strict->SetCookies("https://h.example/", {Cookie{"s", "v", "", "/", true, false, 0}});
  EXPECT_TRUE(strict->Cookies("http://h.example/").empty());
  EXPECT_EQ(strict->Cookies("https://h.example/").size(), 1u);
}

// A port where a listener accepts connections (the kernel does) but nobody ever answers.
struct SilentPeer {
  int fd = -1;
  int port = 0;
  // The address starts zeroed, so the port is 0 and the kernel picks a free one at bind;
  // getsockname reads it back in network order. Since accept is never called, a client can connect
  // and send but gets no answer.
  SilentPeer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentPeer() { ::close(fd); }
};

// The port number is copied out before the destructor closes the socket. Taking a port that was
// just free, instead of a fixed number, makes it unlikely that another program listens there when
// the caller connects.
int ClosedPort() {
  SilentPeer gone;
  return gone.port;  // closed when `gone` goes
}

// The silent peer lets the connection succeed, so the first three calls end while waiting for an
// answer. The refused case needs the opposite, a port without a listener.
TEST(ClientTest, ClassifiesFailures) {
  SilentPeer silent;
  std::string silent_url = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
  ClientConfig config;
  config.proxy_from_environment = false;

  config.timeout = 200ms;
  Error err = NewClient(config)->Do(Context::Background(), Get(silent_url)).err;
  EXPECT_EQ(KindOf(err), FailureKind::kTimeout) << ErrorString(err);

  // Zero turns the client's own timeout off, so in the next two cases the context alone can end
  // the call.
  config.timeout = Duration::zero();
  auto client = NewClient(config);
  {
    // A deadline on the context must be classed like the client's own timeout and not as a
    // cancellation.
    auto [ctx, cancel] = WithTimeout(Context::Background(), 200ms);
    err = client->Do(ctx, Get(silent_url)).err;
    EXPECT_EQ(KindOf(err), FailureKind::kTimeout) << ErrorString(err);
    cancel();
  }
  {
    auto [ctx, cancel] = WithCancel(Context::Background());
    // The pause gives the call time to get under way before it is cancelled. The thread is
    // declared after the context, so it is joined before `ctx` and `cancel` go.
    std::jthread canceller([&] {
      std::this_thread::sleep_for(100ms);
      cancel();
    });
    err = client->Do(ctx, Get(silent_url)).err;
    EXPECT_EQ(KindOf(err), FailureKind::kCancelled) << ErrorString(err);
    // Beyond the kind, the error must still match the context's own cancellation error, so callers
    // can test for it without knowing the client's types.
    EXPECT_TRUE(err.Is(Canceled));
  }
  err = client->Do(Context::Background(), Get("http://127.0.0.1:" + std::to_string(ClosedPort())))
            .err;
  EXPECT_EQ(KindOf(err), FailureKind::kRefused) << ErrorString(err);
  // An error that did not come from the client has no failure kind of its own and is classed as
  // kOther.
  EXPECT_EQ(KindOf(Error::New("not from the client")), FailureKind::kOther);
}

// The peer holds back the second frame until the test has received the first. A client that
// collected the whole body before handing it over would leave both sides waiting.
TEST(ClientTest, StreamsTheBodyIntoAChannel) {
  std::promise<void> first_seen;
  StandIn peer([&](const Context&, const Request&, ResponseWriter& w) {
    std::ignore = w.Write("frame-1");
    std::ignore = w.Flush();
    first_seen.get_future().wait();
    std::ignore = w.Write("frame-2");
    std::ignore = w.Flush();
  });
  ClientConfig config;
  config.proxy_from_environment = false;
  auto client = NewClient(config);
  auto [res, err] = client->Stream(Context::Background(), Get(peer.Url("http")));
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(res.status, 200);
  auto first = res.body.Recv(Context::Background());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first.item, "frame-1");
  first_seen.set_value();
  std::string rest;
  // Receiving stops being ok once the body is over. The loop joins what is left, as the second
  // frame need not arrive as a single piece.
  for (;;) {
    auto next = res.body.Recv(Context::Background());
    if (!next.ok()) break;
    rest += *next.item;
  }
  EXPECT_EQ(rest, "frame-2");
  // The body channel ending does not tell a complete transfer from a broken one. The outcome
  // arrives on `end`, where an unset error means that the body was complete.
  auto end = res.end.Recv(Context::Background());
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(*end.item);
}

// The 1000 calls are spread by r % 50, which gives each host 20 calls at about the same time
// against a limit of 3. Calls over the limit have to wait their turn and must not fail.
TEST(ClientTest, ManyHostsAtOnceStayWithinThePerHostLimit) {
  constexpr int kHosts = 50;
  constexpr int kRequests = 1000;
  constexpr int kPerHost = 3;
  struct Count {
    std::atomic<int> now{0};
    std::atomic<int> max{0};
  };
  // Atomics can be neither copied nor moved, so the vector is created at its full size and never
  // grows. It is declared before the peers because their handlers refer to it.
  std::vector<Count> counts(kHosts);
  std::vector<std::unique_ptr<StandIn>> peers;
  for (int i = 0; i < kHosts; ++i) {
    peers.push_back(
        std::make_unique<StandIn>([&counts, i](const Context&, const Request&, ResponseWriter& w) {
          int now = ++counts[i].now;
          int seen = counts[i].max.load();
          // Raises the maximum without losing a higher value from another handler. If `now` is 3
          // and `seen` is 1 while another handler stores 2, the exchange fails and loads 2 into
          // `seen`; 3 is still greater, so it tries again.
          while (now > seen && !counts[i].max.compare_exchange_weak(seen, now)) {
          }
          // Holding each request for a moment makes the handlers overlap, so that a client
          // exceeding the limit would be noticed.
          std::this_thread::sleep_for(2ms);
          // The count drops before the answer is written. Once the client has the answer it may
          // send the next request to this host, and a finished handler still being counted could
          // push the maximum to 4.
          --counts[i].now;
          std::ignore = w.Write("ok");
        }));
  }
  ClientConfig config;
  config.proxy_from_environment = false;
  config.max_conns_per_host = kPerHost;
  auto client = NewClient(config);
  std::atomic<int> ok = 0;
  {
    // Leaving this scope joins all callers, so `ok` and the maxima are final when they are checked
    // below.
    std::vector<std::jthread> callers;
    for (int r = 0; r < kRequests; ++r) {
      // `r` is captured by value because the loop goes on changing it while the threads run.
      callers.emplace_back([&, r] {
        auto [res, err] = client->Do(Context::Background(), Get(peers[r % kHosts]->Url("http")));
        if (!err && res.body == "ok") ++ok;
      });
    }
  }
  EXPECT_EQ(ok, kRequests);
  for (int i = 0; i < kHosts; ++i) EXPECT_LE(counts[i].max.load(), kPerHost) << "host " << i;
}

}  // namespace
}  // namespace peldor::base::http
