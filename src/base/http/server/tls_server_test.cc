/*
 * Starts servers with TLS listeners on loopback and calls them with a blocking client whose
 * versions, suites, groups, ALPN list and certificate each test picks. Test authorities issue the
 * certificates, and the client trusts just the authority file it is given, so an answer also shows
 * which certificate was served. TlsGet turns failures into text, so answers and refusals are both
 * checked as strings. The port comes from the result of Listen, so a listener must be open before
 * a call.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <filesystem>
#include <functional>
#include <tuple>

#include "base/http/server/server.h"
#include "testing/tls_ca.h"

namespace peldor::base::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using asio::ip::tcp;

struct ClientTls {
  int min_version = TLS1_2_VERSION;
  // Zero sets no upper bound: TlsGet skips the call for it.
  int max_version = 0;
  std::string ciphers;  // TLS 1.2 suites; empty for OpenSSL's default
  std::string groups;   // key-exchange groups; empty for OpenSSL's default
  // In ALPN wire form, each name after a byte with its length; empty offers no protocols.
  std::vector<unsigned char> alpn;
  // Not owned: it must outlive the TlsGet call. Null sends no certificate.
  const testing::IssuedCert* client_cert = nullptr;
};

// Starts from the defaults, so a test states just the fields it changes, within one expression.
ClientTls With(const std::function<void(ClientTls&)>& set) {
  ClientTls tls;
  set(tls);
  return tls;
}

// One GET over TLS; the answer's body, or the failure's text prefixed with "error: ".
std::string TlsGet(int port, const std::string& ca_file, const ClientTls& opts) {
  try {
    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    SSL_CTX* native = ctx.native_handle();
    SSL_CTX_set_min_proto_version(native, opts.min_version);
    if (opts.max_version) SSL_CTX_set_max_proto_version(native, opts.max_version);
    // This list does not govern TLS 1.3, which has its own suites. A test that restricts suites
    // must also cap max_version at TLS 1.2, or the handshake can succeed on a 1.3 suite.
    if (!opts.ciphers.empty()) SSL_CTX_set_cipher_list(native, opts.ciphers.c_str());
    if (!opts.groups.empty()) SSL_CTX_set1_groups_list(native, opts.groups.c_str());
    if (!opts.alpn.empty()) {
      SSL_CTX_set_alpn_protos(native, opts.alpn.data(), static_cast<unsigned>(opts.alpn.size()));
    }
    if (opts.client_cert) {
      ctx.use_certificate_file(opts.client_cert->cert_path, asio::ssl::context::pem);
      ctx.use_private_key_file(opts.client_cert->key_path, asio::ssl::context::pem);
    }
    ctx.load_verify_file(ca_file);
    ctx.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<tcp::socket> stream(io, ctx);
    stream.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // With TLS 1.3 the client may finish its handshake before the server has judged the client's
    // certificate. Such a refusal surfaces at the write or read below, so these sit in the same
    // try block.
    stream.handshake(asio::ssl::stream_base::client);
    bhttp::request<bhttp::empty_body> req{bhttp::verb::get, "/", 11};
    req.set(bhttp::field::host, "localhost");
    bhttp::write(stream, req);
    beast::flat_buffer buffer;
    bhttp::response<bhttp::string_body> res;
    bhttp::read(stream, buffer, res);
    return res.body();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

class TlsServerTest : public ::testing::Test {
 protected:
  // The assertion returns from this function only: when Listen fails, the test goes on with port_
  // still 0.
  void StartTls(std::string client_ca_file = "") {
    ServerConfig config;
    config.handler = [](const Context&, const Request& req, ResponseWriter& w) {
      std::ignore = w.Write(req.tls ? "tls" : "plain");
      // The body reports what the handler saw of the connection, so a test can tell from the
      // answer alone whether a client certificate reached the request.
      if (!req.peer_certificate_der.empty()) std::ignore = w.Write(" with client certificate");
    };
    server_ = NewServer(std::move(config));
    ListenerConfig cfg;
    cfg.host = "127.0.0.1";
    cfg.tls = TlsSettings{leaf_.cert_path, leaf_.key_path, std::move(client_ca_file)};
    auto [bound, err] = server_->Listen(cfg);
    ASSERT_FALSE(err) << ErrorString(err);
    port_ = bound.port;
  }

  testing::TestCa ca_;
  // Declared after ca_, which issues it: members are initialized in the order of their
  // declaration.
  testing::IssuedCert leaf_ = ca_.Issue();
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

TEST_F(TlsServerTest, AnswersModernClients) {
  StartTls();
  EXPECT_EQ(TlsGet(port_, ca_.CertPath(), {}), "tls");
  EXPECT_EQ(TlsGet(port_, ca_.CertPath(), With([](ClientTls& t) {
                     // The cap makes the suite below the one negotiated. An ECDHE-ECDSA suite also
                     // needs a server certificate with a matching key type, which the leaf must
                     // therefore have.
                     t.max_version = TLS1_2_VERSION;
                     t.ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256";
                   })),
            "tls");
  // Static, so the lambda can use it without a capture. The length bytes 2 and 8 precede "h2" and
  // "http/1.1", 12 bytes in all. TlsGet writes HTTP/1.1 whatever was agreed, so a server that
  // chose h2 and spoke it would fail this check.
  static const std::vector<unsigned char> both = {2,   'h', '2', 8,   'h', 't',
                                                  't', 'p', '/', '1', '.', '1'};
  EXPECT_EQ(TlsGet(port_, ca_.CertPath(), With([](ClientTls& t) { t.alpn = both; })), "tls");
}

TEST_F(TlsServerTest, RefusesOldOrWeakClients) {
  StartTls();
  struct Case {
    const char* name;
    ClientTls tls;
  } cases[] = {
      {"TLS 1.1", With([](ClientTls& t) {
         // Both bounds move, since the default minimum of TLS 1.2 would leave an empty range.
         t.min_version = t.max_version = TLS1_1_VERSION;
         // Higher OpenSSL security levels can rule out TLS 1.1 within the client itself. Level 0
         // lets the client offer it, so that the server is the one to refuse.
         t.ciphers = "DEFAULT:@SECLEVEL=0";
       })},
      {"TLS 1.2 without ECDHE", With([](ClientTls& t) {
         t.max_version = TLS1_2_VERSION;
         // Both suites use RSA key exchange, so the client offers nothing with ephemeral keys.
         t.ciphers = "AES128-GCM-SHA256:AES256-GCM-SHA384";
       })},
      {"X25519 only", With([](ClientTls& t) { t.groups = "X25519"; })},
      {"no protocol the server speaks", With([](ClientTls& t) {
         // One name, two bytes long. The server has to end the handshake over it, not carry on
         // without an agreed protocol.
         t.alpn = {2, 'h', '3'};
       })},
  };
  for (const Case& tc : cases) {
    // Just the prefix is compared, as the rest of the text comes from the libraries; the case's
    // name tells which client got through.
    EXPECT_TRUE(TlsGet(port_, ca_.CertPath(), tc.tls).starts_with("error: ")) << tc.name;
  }
}

TEST_F(TlsServerTest, RequiresClientCertificatesWhenGivenACa) {
  // Separate from ca_, so the server's own certificate and the clients' certificates have
  // different issuers.
  testing::TestCa client_ca("client ca");
  StartTls(client_ca.CertPath());
  testing::LeafOptions client;
  client.client = true;
  testing::IssuedCert good = client_ca.Issue(client);
  // Made with the same options as the good one, so the issuer is what sets them apart. Being
  // issued by the server certificate's own authority must not be enough.
  testing::IssuedCert stranger = ca_.Issue(client);
  EXPECT_TRUE(TlsGet(port_, ca_.CertPath(), {}).starts_with("error: "));
  EXPECT_TRUE(TlsGet(port_, ca_.CertPath(), With([&](ClientTls& t) { t.client_cert = &stranger; }))
                  .starts_with("error: "));
  EXPECT_EQ(TlsGet(port_, ca_.CertPath(), With([&](ClientTls& t) { t.client_cert = &good; })),
            "tls with client certificate");
}

TEST(TlsServerSettingsTest, ListenersServeTheCertificateTheirFilesHoldWhenTheyOpen) {
  testing::TestCa ca;
  testing::TestCa other_ca("other ca");
  testing::IssuedCert leaf = ca.Issue();
  testing::IssuedCert other = other_ca.Issue();
  ServerConfig config;
  config.handler = [](const Context&, const Request&, ResponseWriter& w) {
    std::ignore = w.Write("tls");
  };
  auto server = NewServer(std::move(config));
  // The paths are the same on each call, so listeners can differ only by what the files held when
  // Listen ran. EXPECT is used because ASSERT returns without a value, which a lambda returning a
  // port cannot do.
  auto listen = [&] {
    ListenerConfig cfg;
    cfg.host = "127.0.0.1";
    cfg.tls = TlsSettings{leaf.cert_path, leaf.key_path, ""};
    auto [bound, err] = server->Listen(cfg);
    EXPECT_FALSE(err) << ErrorString(err);
    return bound.port;
  };
  int first = listen();
  int second = listen();
  EXPECT_EQ(TlsGet(first, ca.CertPath(), {}), "tls");
  EXPECT_EQ(TlsGet(second, ca.CertPath(), {}), "tls");

  // The same paths holding another certificate and key: a new listener serves them, the open
  // ones keep what they had.
  std::filesystem::copy_file(other.cert_path, leaf.cert_path,
                             std::filesystem::copy_options::overwrite_existing);
  // The key has to change along with the certificate, or the two would not match and the third
  // listener could not use them.
  std::filesystem::copy_file(other.key_path, leaf.key_path,
                             std::filesystem::copy_options::overwrite_existing);
  int third = listen();
  EXPECT_EQ(TlsGet(third, other_ca.CertPath(), {}), "tls");
  // The old authority must now fail, which shows that the new listener dropped the earlier
  // certificate.
  EXPECT_TRUE(TlsGet(third, ca.CertPath(), {}).starts_with("error: "));
  // This is a fresh handshake on the first listener, so it shows what the listener holds and not
  // what an open connection kept.
  EXPECT_EQ(TlsGet(first, ca.CertPath(), {}), "tls");
}

TEST(TlsServerSettingsTest, CaFileWithoutCertificatesIsRefused) {
  testing::TestCa ca;
  testing::IssuedCert leaf = ca.Issue();
  ServerConfig config;
  config.handler = [](const Context&, const Request&, ResponseWriter&) {};
  auto server = NewServer(std::move(config));
  ListenerConfig cfg;
  cfg.host = "127.0.0.1";
  // The leaf's key file doubles as the CA file: it exists and can be read but holds no
  // certificate, so the failure comes from parsing and not from opening.
  cfg.tls = TlsSettings{leaf.cert_path, leaf.key_path, leaf.key_path};
  auto [bound, err] = server->Listen(cfg);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "cannot parse CA certificate");
}

}  // namespace
}  // namespace peldor::base::http
