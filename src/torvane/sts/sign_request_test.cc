// REST request signing: the header's parameters, and the signature checked with OpenSSL over the
// lines the server rebuilds from the request.
#include <gtest/gtest.h>

#include <map>

#include "base/clock/clock.h"
#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/crypto/gzip.h"
#include "base/crypto/rsa.h"
#include "base/io/io.h"
#include "testing/tls_ca.h"
#include "torvane/sts/signer.h"
#include "util/rsa_scrub.h"

namespace peldor::torvane::sts {
namespace {

namespace crypto = base::crypto;

constexpr std::string_view kToken = R"(<saml2:Assertion ID="_a">token</saml2:Assertion>)";

// The parameters of a "SIGN" header.
std::map<std::string, std::string> Params(const std::string& header) {
  // Each round takes one name="value" pair off the front of `rest`. For `nonce="7:42",
  // bodyhash=...` the name ends at 5, the value starts at 7 and the closing quote is at 11, so 12
  // characters are dropped and then the comma and space.
  std::map<std::string, std::string> out;
  std::string_view rest(header);
  EXPECT_TRUE(rest.starts_with("SIGN ")) << header;
  rest.remove_prefix(5);
  while (!rest.empty()) {
    // The first `="` is the one after the name. Base64 padding before a closing quote looks the
    // same but lies further on, and is consumed with its value.
    std::size_t eq = rest.find("=\"");
    std::size_t end = rest.find('"', eq + 2);
    out[std::string(rest.substr(0, eq))] = std::string(rest.substr(eq + 2, end - eq - 2));
    rest.remove_prefix(std::min(rest.size(), end + 1));
    if (rest.starts_with(", ")) rest.remove_prefix(2);
  }
  return out;
}

// Fails on the first read, which drives the error path of a body copy that was obtained but cannot
// be read.
class FailingReader final : public base::io::Reader {
 public:
  base::Result<std::size_t> Read(std::span<char>) override {
    return {0, base::Error::New("disk gone")};
  }
};

class SignRequestTest : public ::testing::Test {
 protected:
  std::shared_ptr<crypto::KeyPair> Load(const testing::IssuedCert& leaf) {
    auto [pair, err] = crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
    EXPECT_FALSE(err) << err.Text();
    return std::make_shared<crypto::KeyPair>(std::move(pair));
  }
  testing::IssuedCert RsaLeaf() {
    testing::LeafOptions options;
    options.rsa = true;
    return ca_.Issue(options);
  }
  // The fixed clock and the random part of 42 make the nonce predictable; the key and the token
  // are the real inputs of the signature.
  Signer HolderOfKey(const testing::IssuedCert& leaf) {
    Signer signer;
    signer.Token = std::string(kToken);
    signer.Certificate = Load(leaf);
    // The signer keeps a plain pointer to the fixture's clock, so it must not outlive the test.
    signer.clock = &clock_;
    signer.nonces = []() -> base::Result<std::uint64_t> { return {42, {}}; };
    return signer;
  }
  // Whether `params` carry a valid signature over the request's description.
  base::Error Check(const std::map<std::string, std::string>& params, const Signer& signer,
                    const std::string& method, const std::string& path, const std::string& host,
                    const std::string& port, std::string_view body) {
    // Rebuilds the signed text from the values the test expects, taking only the nonce from the
    // header. A wrong path, host, port or body in the signer therefore shows up as a signature
    // that does not verify. The result is an error when it does not, and converts to false when it
    // does.
    std::string text =
        params.at("nonce") + "\n" + method + "\n" + path + "\n" + host + "\n" + port + "\n";
    const crypto::SHA256Digest digest = crypto::SHA256(body);
    text.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    text += "\n";
    auto [sig, err] = crypto::Base64Decode(crypto::StdEncoding, params.at("signature"));
    if (err) return err;
    // The public key is read from the leaf certificate and not from the private key, as a server
    // would have to do it.
    auto [key, key_err] = crypto::PublicKeyFromCertificate(signer.Certificate->Certificate[0]);
    if (key_err) return key_err;
    return crypto::VerifyPKCS1v15SHA256(key.get(), text, sig);
  }

  testing::TestCa ca_;
  base::FakeClock clock_{base::Time(std::chrono::milliseconds(1688202303120))};
};

TEST_F(SignRequestTest, BearerTokenAlone) {
  Signer signer;
  signer.Token = std::string(kToken);
  base::http::ClientRequest req;
  req.url = "https://host.example/a";
  ASSERT_FALSE(signer.SignRequest(req));
  auto params = Params(req.header.Get("Authorization"));
  // A signer without a certificate sends the token and nothing else: no nonce, body hash or
  // signature.
  ASSERT_EQ(params.size(), 1u);
  auto [zipped, err] = crypto::Base64Decode(crypto::StdEncoding, params["token"]);
  ASSERT_FALSE(err);
  // The second argument is the 1 MiB limit given for the unpacked token.
  auto [token, unzip_err] = crypto::Gunzip(zipped, 1 << 20);
  ASSERT_FALSE(unzip_err) << unzip_err.Text();
  EXPECT_EQ(token, kToken);
}

TEST_F(SignRequestTest, SignsTheRequestsDescription) {
  testing::IssuedCert leaf = RsaLeaf();
  Signer signer = HolderOfKey(leaf);
  struct Case {
    std::string method, url, body;
    // These cases cover a mixed-case host with an escaped path, a query and no port; a bracketed
    // IPv6 host with a port; and an IPv4 host with a JSON body. The last three columns are what
    // the signature must cover.
    std::string path, host, port;
  } cases[] = {
      {"GET", "https://Host.Example/a%20b?q=1", "", "/a b", "host.example", "80"},
      {"GET", "https://[::1]:8443/x", "", "/x", "::1", "8443"},
      {"POST", "http://127.0.0.1:9/rest/session", R"({"a":1})", "/rest/session", "127.0.0.1", "9"},
  };
  for (const Case& c : cases) {
    base::http::ClientRequest req;
    req.method = c.method;
    req.url = c.url;
    req.body = c.body;
    // An earlier header must be replaced: the check below wants the value to start with the "SIGN"
    // scheme.
    req.header.Set("Authorization", "Basic earlier");
    ASSERT_FALSE(signer.SignRequest(req)) << c.url;
    const std::string header = req.header.Get("Authorization");
    EXPECT_TRUE(header.starts_with("SIGN token=\"")) << header;
    EXPECT_NE(header.find("\", signature_alg=\"RSA-SHA256\", signature=\""), std::string::npos);
    auto params = Params(header);
    EXPECT_EQ(params["nonce"], "1688202303120:42");
    EXPECT_EQ(params["bodyhash"],
              crypto::Base64Encode(crypto::StdEncoding, crypto::SHA256(c.body)));
    EXPECT_FALSE(Check(params, signer, c.method, c.path, c.host, c.port, c.body)) << c.url;
  }
  // With no body the hash is still sent, as the digest of zero bytes. It is written out here so
  // that this check does not lean on the digest helper used in the loop.
  base::http::ClientRequest empty;
  empty.url = "https://host.example/";
  ASSERT_FALSE(signer.SignRequest(empty));
  EXPECT_EQ(Params(empty.header.Get("Authorization"))["bodyhash"],
            "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST_F(SignRequestTest, BodyCopiesAndTheirFailures) {
  Signer signer = HolderOfKey(RsaLeaf());
  base::http::ClientRequest req;
  req.method = "PUT";
  req.url = "https://host.example/x";
  // The copier's text must be what is signed, as the request itself has no in-memory body.
  BodyCopier copy = []() -> base::Result<std::unique_ptr<base::io::Reader>> {
    return {std::make_unique<base::io::StringReader>("streamed"), {}};
  };
  ASSERT_FALSE(signer.SignRequest(req, copy));
  auto params = Params(req.header.Get("Authorization"));
  EXPECT_FALSE(Check(params, signer, "PUT", "/x", "host.example", "80", "streamed"));

  // The same request is used for both failures below, and it must come out of each without an
  // "Authorization" header.
  base::http::ClientRequest failing;
  failing.url = "https://host.example/x";
  BodyCopier broken = []() -> base::Result<std::unique_ptr<base::io::Reader>> {
    return {std::make_unique<FailingReader>(), {}};
  };
  base::Error err = signer.SignRequest(failing, broken);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "sts: reading http.Request body: disk gone");
  EXPECT_EQ(failing.header.Get("Authorization"), "");

  // Here the copier itself reports the error, which gets a different prefix from a failed read, so
  // the two causes can be told apart.
  BodyCopier unavailable = []() -> base::Result<std::unique_ptr<base::io::Reader>> {
    return {nullptr, base::Error::New("no copy")};
  };
  err = signer.SignRequest(failing, unavailable);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "sts: getting http.Request body: no copy");
  EXPECT_EQ(failing.header.Get("Authorization"), "");
}

TEST_F(SignRequestTest, KeysThatCannotSign) {
  // A leaf issued with the default options has no RSA key, so signing stops at the key check,
  // after the token has been compressed but before the header is set.
  Signer ec = HolderOfKey(ca_.Issue());
  base::http::ClientRequest req;
  req.url = "https://host.example/x";
  base::Error err = ec.SignRequest(req);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "sts: rsa.PrivateKey is required to sign http.Request");
  EXPECT_EQ(req.header.Get("Authorization"), "");

  // Two signers read from the same files hold their own keys: wiping one leaves the other.
  testing::IssuedCert leaf = RsaLeaf();
  Signer wiped = HolderOfKey(leaf);
  Signer intact = HolderOfKey(leaf);
  util::ScrubRSAPrivateKey(wiped.Certificate->RSAPrivateKey.get());
  base::http::ClientRequest a;
  a.url = "https://host.example/x";
  // Both outcomes are accepted for the wiped key: signing may fail, or it may give a signature,
  // which then must not verify.
  if (!wiped.SignRequest(a)) {
    EXPECT_TRUE(
        Check(Params(a.header.Get("Authorization")), wiped, "GET", "/x", "host.example", "80", ""));
  }
  base::http::ClientRequest b;
  b.url = "https://host.example/x";
  ASSERT_FALSE(intact.SignRequest(b));
  EXPECT_FALSE(
      Check(Params(b.header.Get("Authorization")), intact, "GET", "/x", "host.example", "80", ""));
}

}  // namespace
}  // namespace peldor::torvane::sts
