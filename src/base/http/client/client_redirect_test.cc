// Redirects: every hop is a request of its own, checked against its own host (name and pinned
// thumbprint), sent with the method and body its status allows, and carrying credentials only
// within the first URL's origin; no host receives the call twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "base/http/client/client.h"
#include "base/http/client/stand_in_test_util.h"
#include "base/http/client/thumbprint.h"
#include "testing/tls_ca.h"
#include "testing/tls_peer.h"

namespace peldor::base::http {
namespace {

ClientConfig NoProxy() {
  ClientConfig config;
  config.proxy_from_environment = false;
  return config;
}

ClientRequest Fetch(std::string url) {
  ClientRequest req;
  req.url = std::move(url);
  return req;
}

// What a stand-in saw of one request.
struct Seen {
  std::string method;
  std::string path;
  std::string body;
  std::string authorization;
  std::string cookie;
  std::string other;
};

// A stand-in that records every request and answers those under "/to/<status>/..." with that
// status and the Location given by `location` for the rest of the path, the others with 200 and
// "landed" and the method.
struct Recorder {
  std::mutex mu;
  std::vector<Seen> seen;
  std::function<std::string(const std::string&)> location;
  std::unique_ptr<StandIn> peer;

  explicit Recorder(const testing::IssuedCert* cert = nullptr) {
    peer = std::make_unique<StandIn>(
        [this](const Context&, const Request& req, ResponseWriter& w) {
          {
            std::lock_guard lock(mu);
            seen.push_back({req.method, req.path, req.body, req.header.Get("Authorization"),
                            req.header.Get("Cookie"), req.header.Get("X-Other")});
          }
          if (req.path.starts_with("/to/")) {
            std::string rest = req.path.substr(4);
            auto slash = rest.find('/');
            w.header().Add("Location", location(rest.substr(slash + 1)));
            w.WriteHeader(std::stoi(rest.substr(0, slash)));
            return;
          }
          std::ignore = w.Write("landed " + req.method);
        },
        cert);
  }

  std::vector<Seen> Requests() {
    std::lock_guard lock(mu);
    return seen;
  }
  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return peer->Url(scheme, path);
  }
};

// Host A is trusted and has its thumbprint stored, so it is verified as usual and its pin never
// matters; it sends the call on to host B, whose certificate varies.
TEST(ClientRedirectTest, EachConnectionIsCheckedAgainstItsOwnHostAndPin) {
  testing::TestCa root("redirect root");
  testing::TestCa stranger("stranger root");
  testing::LeafOptions localhost_only;
  localhost_only.hosts = {"localhost"};
  testing::LeafOptions expired;
  expired.expired = true;
  testing::LeafOptions client_leaf;
  client_leaf.client = true;
  const testing::IssuedCert a_cert = root.Issue();
  const testing::IssuedCert self_signed = root.SelfSigned();
  const testing::IssuedCert from_stranger = stranger.Issue();
  const testing::IssuedCert named_localhost = root.Issue(localhost_only);
  const testing::IssuedCert expired_self_signed = root.SelfSigned(expired);
  const testing::IssuedCert client_cert = root.Issue(client_leaf);

  // The thumbprint stored for B: none, its own, A's.
  enum Pin { kNone, kOwn, kOther };
  struct Case {
    std::string name;
    const testing::IssuedCert* b_cert;
    std::string b_host;  // the name B is reached by
    Pin b_pin;
    // B's handshakes: the first failed and a second one came without a client certificate.
    bool second_handshake;
    // Whether the call reaches B, and how it fails when it does not.
    bool reached;
    FailureKind failure;
  } cases[] = {
      // clang-format off
      {"self-signed, its thumbprint stored", &self_signed, "127.0.0.1", kOwn, true,
       true, FailureKind::kOther},
      {"untrusted authority, its thumbprint stored", &from_stranger, "127.0.0.1", kOwn, true,
       true, FailureKind::kOther},
      {"trusted, named for its own host only", &named_localhost, "localhost", kNone, false,
       true, FailureKind::kOther},
      {"self-signed, nothing stored", &self_signed, "127.0.0.1", kNone, false,
       false, FailureKind::kOther},
      {"self-signed, A's thumbprint stored", &self_signed, "127.0.0.1", kOther, true,
       false, FailureKind::kThumbprintMismatch},
      {"expired self-signed, its thumbprint stored", &expired_self_signed, "127.0.0.1", kOwn, false,
       false, FailureKind::kOther},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nfrom B";
    testing::TlsPeer b(*c.b_cert, answer);
    const std::string b_peer = c.b_host + ":" + std::to_string(b.Port());
    Recorder a(&a_cert);
    a.location = [&](const std::string&) { return "https://" + b_peer + "/landing"; };
    const std::string a_peer = "127.0.0.1:" + std::to_string(a.peer->port);

    std::map<std::string, std::string> pins = {{a_peer, ThumbprintSHA1(a_cert.der)}};
    if (c.b_pin != kNone) {
      pins[b_peer] = ThumbprintSHA1(c.b_pin == kOwn ? c.b_cert->der : a_cert.der);
    }
    ClientConfig config = NoProxy();
    ClientTlsConfig tls;
    tls.roots = RootsMode::kPem;
    tls.roots_pem = root.CertPem();
    tls.certificate = ClientCertificate{client_cert.cert_pem, client_cert.key_pem};
    config.tls = std::make_shared<ClientTls>(std::move(tls));
    config.thumbprint = [&pins](std::string_view host_port) {
      auto it = pins.find(std::string(host_port));
      return it == pins.end() ? std::string() : it->second;
    };
    auto client = NewClient(config);

    ClientRequest req;
    req.method = "POST";
    req.url = a.Url("/to/307/", "https");
    req.body = "the call";
    auto [res, err] = client->Do(Context::Background(), req);

    std::vector<Seen> at_a = a.Requests();
    ASSERT_EQ(at_a.size(), 1u) << "A received the call more than once";
    EXPECT_EQ(at_a[0].body, "the call");
    std::vector<testing::TlsHandshake> handshakes = b.WaitForHandshakes(c.second_handshake ? 2 : 1);
    if (c.reached) {
      ASSERT_FALSE(err) << ErrorString(err);
      EXPECT_EQ(res.status, 200);
      EXPECT_EQ(res.body, "from B");
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(KindOf(err), c.failure) << ErrorString(err);
    }
    if (c.failure == FailureKind::kThumbprintMismatch) {
      EXPECT_EQ(err.As<ClientFailure>()->peer, b_peer);
      EXPECT_EQ(err.As<ClientFailure>()->pinned, ThumbprintSHA1(a_cert.der));
    } else if (err) {
      EXPECT_THAT(ErrorString(err), ::testing::Not(::testing::HasSubstr("thumbprint")));
    }
    if (c.second_handshake) {
      ASSERT_EQ(handshakes.size(), 2u);
      EXPECT_FALSE(handshakes[0].completed);
      EXPECT_EQ(handshakes[1].completed, c.reached);
      EXPECT_FALSE(handshakes[1].client_certificate);
    } else {
      ASSERT_EQ(handshakes.size(), 1u);
      EXPECT_EQ(handshakes[0].completed, c.reached);
      EXPECT_EQ(handshakes[0].client_certificate, c.reached);
    }
  }
}

// 301, 302 and 303 go on as GET without the body (a GET or HEAD stays itself); 307 and 308 send
// the same method and body again.
TEST(ClientRedirectTest, TheStatusDecidesTheNextMethodAndBody) {
  Recorder b;
  Recorder a;
  a.location = [&](const std::string& rest) { return b.Url("/" + rest); };
  auto client = NewClient(NoProxy());
  struct Case {
    std::string method;
    std::string body;
    int status;
    std::string next_method;
    std::string next_body;
  } cases[] = {
      {"POST", "data", 303, "GET", ""},    {"PUT", "data", 302, "GET", ""},
      {"DELETE", "", 301, "GET", ""},      {"GET", "", 302, "GET", ""},
      {"HEAD", "", 301, "HEAD", ""},       {"POST", "data", 307, "POST", "data"},
      {"PUT", "data", 308, "PUT", "data"}, {"PATCH", "data", 302, "GET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " answered " + std::to_string(c.status));
    std::size_t before = b.Requests().size();
    ClientRequest req;
    req.method = c.method;
    req.url = a.Url("/to/" + std::to_string(c.status) + "/landing");
    req.body = c.body;
    auto [res, err] = client->Do(Context::Background(), req);
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, c.next_method == "HEAD" ? "" : "landed " + c.next_method);
    std::vector<Seen> at_b = b.Requests();
    ASSERT_EQ(at_b.size(), before + 1);
    EXPECT_EQ(at_b.back().method, c.next_method);
    EXPECT_EQ(at_b.back().path, "/landing");
    EXPECT_EQ(at_b.back().body, c.next_body);
  }

  // A stream is handed over with the last hop's answer, the redirect's own body unseen.
  auto [streamed, err] = client->Stream(Context::Background(), Fetch(a.Url("/to/302/landing")));
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(streamed.status, 200);
  std::string body;
  for (auto piece = streamed.body.Recv(Context::Background()); piece.ok();
       piece = streamed.body.Recv(Context::Background())) {
    body += *piece.item;
  }
  EXPECT_EQ(body, "landed GET");
}

// The caller's Authorization and cookies go to the first URL's scheme, host and port alone; the
// other fields go everywhere.
TEST(ClientRedirectTest, CredentialsStayWithinTheFirstOrigin) {
  Recorder b;
  Recorder a;
  a.location = [&](const std::string& rest) {
    return rest == "cross" ? b.Url("/landing") : "/landing";
  };
  auto client = NewClient(NoProxy());
  for (std::string hop : {"same", "cross"}) {
    SCOPED_TRACE(hop);
    ClientRequest req;
    req.url = a.Url("/to/302/" + hop);
    req.header.Add("Authorization", "Basic c2VjcmV0");
    req.header.Add("Cookie", "given=1");
    req.header.Add("X-Other", "kept");
    auto [res, err] = client->Do(Context::Background(), req);
    ASSERT_FALSE(err) << ErrorString(err);
    Recorder& landed = hop == "same" ? a : b;
    Seen last = landed.Requests().back();
    EXPECT_EQ(last.path, "/landing");
    EXPECT_EQ(last.other, "kept");
    EXPECT_EQ(last.authorization, hop == "same" ? "Basic c2VjcmV0" : "");
    EXPECT_EQ(last.cookie, hop == "same" ? "given=1" : "");
  }
}

// A body source that can be read through once.
class OneTimeSource final : public io::Reader {
 public:
  explicit OneTimeSource(std::string data) : data_(std::move(data)) {}
  Result<std::size_t> Read(std::span<char> buf) override {
    if (data_.empty()) return {0, io::Eof()};
    std::size_t n = std::min(buf.size(), data_.size());
    std::copy_n(data_.begin(), n, buf.begin());
    data_.erase(0, n);
    return {n, {}};
  }

 private:
  std::string data_;
};

TEST(ClientRedirectTest, WhereFollowingStops) {
  Recorder b;
  Recorder a;
  a.location = [&](const std::string& rest) {
    if (rest == "loop") return std::string("/to/302/loop");
    if (rest == "bad") return std::string("http://[::1/");
    return b.Url("/" + rest);
  };

  // Ten redirects are followed; the eleventh answer fails the call.
  Error loop_err =
      NewClient(NoProxy())->Do(Context::Background(), Fetch(a.Url("/to/302/loop"))).err;
  ASSERT_TRUE(loop_err);
  EXPECT_THAT(ErrorString(loop_err), ::testing::EndsWith(": stopped after 10 redirects"));
  EXPECT_EQ(a.Requests().size(), 11u);

  // A Location that is no URL fails the call.
  Error bad_err = NewClient(NoProxy())->Do(Context::Background(), Fetch(a.Url("/to/302/bad"))).err;
  ASSERT_TRUE(bad_err);
  EXPECT_THAT(ErrorString(bad_err), ::testing::HasSubstr("Location"));

  // With no redirects allowed, the redirect is the answer.
  ClientConfig none = NoProxy();
  none.max_redirects = 0;
  auto [kept, kept_err] =
      NewClient(none)->Do(Context::Background(), Fetch(a.Url("/to/302/landing")));
  ASSERT_FALSE(kept_err) << ErrorString(kept_err);
  EXPECT_EQ(kept.status, 302);
  EXPECT_EQ(kept.header.Get("Location"), b.Url("/landing"));

  // A body read from a source cannot be sent twice: a 307 to it is the answer, and a 303 goes on
  // without it.
  for (int status : {307, 303}) {
    SCOPED_TRACE(status);
    OneTimeSource source("streamed body");
    ClientRequest put;
    put.method = "PUT";
    put.url = a.Url("/to/" + std::to_string(status) + "/landing");
    put.body_source = &source;
    auto [res, err] = NewClient(NoProxy())->Do(Context::Background(), put);
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.status, status == 307 ? 307 : 200);
  }
  std::vector<Seen> at_b = b.Requests();
  ASSERT_EQ(at_b.size(), 1u);
  EXPECT_EQ(at_b[0].method, "GET");
  EXPECT_EQ(at_b[0].body, "");
}

}  // namespace
}  // namespace peldor::base::http
