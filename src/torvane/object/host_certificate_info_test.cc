// Host certificate records: names in their text form and back, the report, the thumbprints, and
// certificates fetched from loopback TLS servers whose certificates are made by a test CA.
#include "torvane/object/host_certificate_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/http/client/thumbprint.h"
#include "testing/background.h"
#include "testing/closed_port.h"
#include "testing/soap_endpoint.h"
#include "testing/tls_ca.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The newline that ends the report adds no empty last line, so the size equals the number of
// report rows.
std::vector<std::string> ReportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReportOf(const HostCertificateInfo& info) {
  std::string out;
  base::io::StringWriter w(out);
  base::Error err = info.Write(w);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

// Reports a parse failure but still returns, with a null pointer in that case.
std::shared_ptr<const X509Certificate> ParsedCert(const std::string& der) {
  auto [cert, err] = X509Certificate::ParseDer(der);
  EXPECT_FALSE(err) << err.Text();
  return cert;
}

// Covers both meanings of a colon, port separator and part of an IPv6 literal, and checks that
// path and user information are dropped.
TEST(HostCertificateInfoTest, AddressesGetTheDefaultPort) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"https://127.0.0.1", "127.0.0.1:443"},
      {"https://127.0.0.1:8443/sdk", "127.0.0.1:8443"},
      {"https://[::1]", "[::1]:443"},
      {"https://[::1]:9443", "[::1]:9443"},
      {"https://host.example/path", "host.example:443"},
      {"https://user@host.example:444", "host.example:444"},
  };
  for (const Case& c : cases) {
    auto [address, err] = CertificateAddress(c.url);
    ASSERT_FALSE(err) << c.url << ": " << err.Text();
    EXPECT_EQ(address, c.want) << c.url;
  }
}

// The first half goes from a real certificate to text, the second from text through toName and
// back.
TEST(HostCertificateInfoTest, NamesInTheirTextForm) {
  testing::TestCa ca;
  testing::LeafOptions leaf;
  leaf.common_name = "h1";
  // OU appears twice to show that repeated attributes are kept, each with its own key and in
  // order.
  leaf.subject = {{"emailAddress", "a@b.c"}, {"OU", "x"}, {"OU", "y"}, {"O", "Acme"}, {"C", "US"}};
  HostCertificateInfo info;
  info.FromCertificate(ParsedCert(ca.Issue(leaf).der));
  EXPECT_EQ(info.Subject, "emailAddress=a@b.c,CN=h1,OU=x,OU=y,O=Acme,C=US");
  EXPECT_EQ(info.Issuer, "CN=peldor test ca");
  // Read from the certificate held by the record and not from the Subject text.
  EXPECT_EQ(info.SubjectName().Organization, (std::vector<std::string>{"Acme"}));

  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"cn=a,Ou=b,EmailAddress=e,zz=1", "emailAddress=e,CN=a,OU=b"},
      {"CN=first,CN=second", "CN=second"},
      {"O=a,b,ST=s,L=l", "CN=,O=a,L=l,ST=s"},  // "b" holds no "=": skipped
      {"C= spaced ", "CN=,C= spaced "},
      {"", "CN="},
  };
  for (const Case& c : cases) {
    // The round trip normalises: keys take their standard spelling, parts move into the fixed
    // order, unknown keys vanish and a missing CN appears as "CN=". Blanks inside values stay.
    EXPECT_EQ(fromName(toName(c.text)), c.want) << c.text;
  }
}

TEST(HostCertificateInfoTest, ReportAlignsEveryValue) {
  testing::TestCa ca;
  HostCertificateInfo info;
  info.FromCertificate(ParsedCert(ca.Issue().der));
  // Nothing set a Status beforehand, so FromCertificate supplies the fallback.
  EXPECT_EQ(info.Status, "unknown");
  // 20 digest bytes give 20 * 3 - 1 characters, and 32 give 32 * 3 - 1 below.
  EXPECT_EQ(info.ThumbprintSHA1.size(), 59u);
  EXPECT_EQ(info.ThumbprintSHA256.size(), 95u);
  EXPECT_EQ(info.ThumbprintSHA1, base::http::ThumbprintSHA1(info.Certificate->Der()));
  // 31 pairs followed by a colon and a last pair without one make up the 32 bytes.
  EXPECT_THAT(info.ThumbprintSHA256, ::testing::MatchesRegex("([0-9A-F]{2}:){31}[0-9A-F]{2}"));

  const std::vector<std::string> lines = ReportLines(ReportOf(info));
  // One status line, two name blocks of four lines each, three validity lines and three thumbprint
  // lines add up to 15.
  ASSERT_EQ(lines.size(), 15u);
  const std::vector<std::string> labels = {"Certificate Status:",
                                           "Issued To:",
                                           "  Common Name (CN):",
                                           "  Organization (O):",
                                           "  Organizational Unit (OU):",
                                           "Issued By:",
                                           "  Common Name (CN):",
                                           "  Organization (O):",
                                           "  Organizational Unit (OU):",
                                           "Validity Period:",
                                           "  Issued On:",
                                           "  Expires On:",
                                           "Thumbprints:",
                                           "  SHA-256 Thumbprint:",
                                           "  SHA-1 Thumbprint:"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Stops the test on a short line before the substr calls below, which would throw if their
    // offset lay past the end.
    ASSERT_GE(lines[i].size(), 29u) << lines[i];
    // 29 is the 27 characters of the longest label plus the padding of 2; every shorter label must
    // be filled with blanks up to there.
    EXPECT_EQ(lines[i].substr(0, 29), labels[i] + std::string(29 - labels[i].size(), ' '));
  }
  EXPECT_EQ(lines[0].substr(29), "unknown");
  EXPECT_EQ(lines[1].size(), 29u) << "section heads end in blanks";
  EXPECT_EQ(lines[2].substr(29), "peldor test");
  // The default leaf has a common name but no organization or unit, so both rows show the
  // placeholder.
  EXPECT_EQ(lines[3].substr(29), "<Not Part Of Certificate>");
  EXPECT_EQ(lines[4].substr(29), "<Not Part Of Certificate>");
  // The offset is always +0000, because certificate times are kept in UTC.
  EXPECT_THAT(lines[10].substr(29),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                      "\\+0000 UTC"));
  EXPECT_EQ(lines[14].substr(29), info.ThumbprintSHA1);
}

// Without a certificate the names come from the Subject and Issuer texts through toName, the other
// branch of SubjectName and IssuerName.
TEST(HostCertificateInfoTest, ReportOfTextsOnly) {
  HostCertificateInfo info;
  // The two O values are not adjacent to a single key: each is parsed on its own, then both are
  // joined by a comma in one report row.
  info.Subject = "CN=h2,O=Acme,O=Sub,OU=u";
  info.Status = "good";
  const std::string report = ReportOf(info);
  const std::vector<std::string> lines = ReportLines(report);
  // The 15 lines of a full report less the three of the thumbprint block.
  ASSERT_EQ(lines.size(), 12u) << "no thumbprint block without a SHA-1 thumbprint";
  EXPECT_EQ(lines[2].substr(29), "h2");
  EXPECT_EQ(lines[3].substr(29), "Acme,Sub");
  EXPECT_EQ(lines[4].substr(29), "u");
  EXPECT_EQ(lines[6].substr(29), "<Not Part Of Certificate>") << "an empty issuer";
  // Neither validity time was set, and an absent time prints as "<nil>".
  EXPECT_EQ(lines[10].substr(29), "<nil>");
  EXPECT_EQ(lines[11].substr(29), "<nil>");
}

class FromUrlTest : public ::testing::Test {
 protected:
  // A TLS server on loopback presenting `cert`.
  std::unique_ptr<testing::SoapEndpoint> Serve(const testing::IssuedCert& cert) {
    testing::SoapEndpointOptions options;
    options.tls = &cert;
    return std::make_unique<testing::SoapEndpoint>(options);
  }
  // Settings that trust the given test CA alone; the machine's own authorities play no part in the
  // outcome.
  base::http::ClientTlsConfig Trusting(const testing::TestCa& ca) {
    base::http::ClientTlsConfig tls;
    tls.roots = base::http::RootsMode::kPem;
    tls.roots_pem = ca.CertPem();
    return tls;
  }

  testing::TestCa ca_;
};

// The server's issuer is not the CA the client trusts. The first handshake fails as untrusted, and
// the second fetches the certificate without verification.
TEST_F(FromUrlTest, AnUntrustedCertificateIsFetchedWithoutVerification) {
  testing::TestCa other("someone else");
  const testing::IssuedCert cert = other.Issue();
  auto server = Serve(cert);
  const base::http::ClientTlsConfig tls = Trusting(ca_);
  HostCertificateInfo info;
  // Success is expected although verification failed: the reason goes into Err and the call itself
  // returns no error.
  ASSERT_FALSE(info.FromURL(kCtx, server->Url(), &tls));
  // "good" is set only after a verified handshake, so the empty Status falls back to "unknown".
  EXPECT_EQ(info.Status, "unknown");
  ASSERT_TRUE(info.Err);
  EXPECT_THAT(info.Err.Text(), HasSubstr("unknown authority"));
  ASSERT_TRUE(info.Certificate);
  // Byte equality shows that the record holds the certificate the server presented.
  EXPECT_EQ(info.Certificate->Der(), cert.der);
  EXPECT_EQ(info.Issuer, "CN=someone else");
  const std::string report = ReportOf(info);
  // The label has 19 characters and ten blanks follow it, which again puts the value at offset 29.
  // Err takes the place of Status in this row.
  EXPECT_THAT(report, StartsWith("Certificate Status:          ERROR "));
  EXPECT_THAT(ReportLines(report)[0], HasSubstr(info.Err.Text()));
}

// The verified path: a single connection, Status "good" and no Err.
TEST_F(FromUrlTest, ATrustedCertificateIsGood) {
  const testing::IssuedCert cert = ca_.Issue();
  auto server = Serve(cert);
  const base::http::ClientTlsConfig tls = Trusting(ca_);
  HostCertificateInfo info;
  ASSERT_FALSE(info.FromURL(kCtx, server->Url(), &tls));
  EXPECT_EQ(info.Status, "good");
  EXPECT_FALSE(info.Err);
  EXPECT_EQ(info.ThumbprintSHA1, base::http::ThumbprintSHA1(cert.der));
}

TEST_F(FromUrlTest, ANameMismatchIsKeptAsTheError) {
  testing::LeafOptions leaf;
  // The issuer is trusted but the certificate names another host, so the name check alone can
  // fail.
  leaf.hosts = {"elsewhere.example"};
  auto server = Serve(ca_.Issue(leaf));
  const base::http::ClientTlsConfig tls = Trusting(ca_);
  HostCertificateInfo info;
  info.Status = "revoked";
  ASSERT_FALSE(info.FromURL(kCtx, server->Url(), &tls));
  ASSERT_TRUE(info.Err);
  // The message names the host that was dialled, not the one in the certificate.
  EXPECT_THAT(info.Err.Text(), HasSubstr("127.0.0.1"));
  EXPECT_EQ(info.Status, "revoked") << "a status set before stays";
}

// Failures other than an unknown authority or a wrong name must come back as the return value,
// with no second connection filling the record.
TEST_F(FromUrlTest, OtherFailuresLeaveTheRecordAlone) {
  testing::LeafOptions expired;
  expired.expired = true;
  testing::TestCa stranger("stranger");
  // An expired certificate is the connection's failure, whoever signed it: OpenSSL meets a
  // self-signed or an unknown issuer first, and the expiry still decides.
  const struct {
    std::string name;
    testing::IssuedCert cert;
  } expiredCerts[] = {
      {"trusted issuer", ca_.Issue(expired)},
      {"self-signed", ca_.SelfSigned(expired)},
      {"unknown issuer", stranger.Issue(expired)},
  };
  const base::http::ClientTlsConfig tls = Trusting(ca_);
  // One record serves all the rounds, so a field written by any failing call would show up in the
  // checks after it.
  HostCertificateInfo info;
  for (const auto& c : expiredCerts) {
    SCOPED_TRACE(c.name);
    auto server = Serve(c.cert);
    base::Error err = info.FromURL(kCtx, server->Url(), &tls);
    ASSERT_TRUE(err);
    // Had the untrusted issuer decided the verdict, the call would have succeeded through the
    // second connection with the reason in Err.
    EXPECT_THAT(err.Text(), HasSubstr("expired"));
    EXPECT_FALSE(info.Err);
    EXPECT_FALSE(info.Certificate);
    EXPECT_EQ(info.Status, "");
  }

  base::Error err;
  // No listener on this port means that the connection fails before TLS starts, so the error comes
  // from Dial with its "dial tcp" prefix and the address.
  const int port = testing::ClosedLoopbackPort();
  err = info.FromURL(kCtx, "https://127.0.0.1:" + std::to_string(port), &tls);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr("dial tcp 127.0.0.1:" + std::to_string(port)));
  EXPECT_FALSE(info.Certificate);
}

}  // namespace
}  // namespace peldor::torvane::object
