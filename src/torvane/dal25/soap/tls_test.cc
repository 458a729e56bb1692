// Whom the client trusts: system roots, thumbprints stored per host, the insecure flag and root
// certificates from files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "testing/soap_endpoint.h"
#include "testing/tls_peer.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/soap/ping_test_util.h"

namespace peldor::torvane::dal25::soap {
namespace {

// Runs one call per case against a fresh endpoint and checks three things together: whether the
// call succeeds, whether the request reached the endpoint, and whether the error speaks of a
// thumbprint. A stored thumbprint helps against an unknown authority or a wrong name but not
// against an expired certificate, and with the insecure flag a wrong one is ignored.
TEST(TlsTest, ThumbprintsAndTheInsecureFlag) {
  testing::TestCa untrusted("untrusted ca");
  testing::LeafOptions other_name;
  other_name.hosts = {"other.example"};
  testing::LeafOptions expired;
  expired.expired = true;
  testing::IssuedCert plain = untrusted.Issue();
  testing::IssuedCert misnamed = untrusted.Issue(other_name);
  testing::IssuedCert old = untrusted.Issue(expired);
  // A well-formed thumbprint of a different certificate, so the kOther cases fail on the
  // comparison and not on the format.
  const std::string other_thumbprint = ThumbprintSHA1(misnamed.der);

  struct Case {
    std::string name;
    const testing::IssuedCert* cert;
    bool insecure;
    // The thumbprint to store for the stand-in's address: none, its own, another.
    enum { kNone, kOwn, kOwnLowerCase, kOther } stored;
    bool accepted;
  } cases[] = {
      {"untrusted, nothing stored", &plain, false, Case::kNone, false},
      {"untrusted, its thumbprint", &plain, false, Case::kOwn, true},
      {"wrong name, its thumbprint", &misnamed, false, Case::kOwn, true},
      {"untrusted, another thumbprint", &plain, false, Case::kOther, false},
      {"untrusted, its thumbprint in lower case", &plain, false, Case::kOwnLowerCase, false},
      {"expired, its thumbprint", &old, false, Case::kOwn, false},
      {"insecure, nothing stored", &plain, true, Case::kNone, true},
      {"insecure, another thumbprint", &plain, true, Case::kOther, true},
  };
  for (const Case& c : cases) {
    testing::SoapEndpoint endpoint({.tls = c.cert});
    auto client = NewClient(boost::urls::url(endpoint.Url()), c.insecure);
    const std::string peer = "127.0.0.1:" + std::to_string(endpoint.Port());
    std::string own = ThumbprintSHA1(c.cert->der);
    std::string lower = own;
    // The comparison is case-sensitive, so this spelling has to be refused. The cast to unsigned
    // char is needed because std::tolower is undefined for negative char values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string stored = c.stored == Case::kOwn            ? own
                         : c.stored == Case::kOwnLowerCase ? lower
                         : c.stored == Case::kOther        ? other_thumbprint
                                                           : "";
    client->SetThumbprint(peer, stored);
    base::Error err = Call(*client);
    EXPECT_EQ(!err, c.accepted) << c.name << ": " << base::ErrorString(err);
    // A refused certificate has to stop the call during the handshake, before a request is sent: 0
    // requests when refused, 1 when accepted.
    EXPECT_EQ(endpoint.Requests().size(), c.accepted ? 1u : 0u) << c.name;
    // A mismatch is reported when verification is on and the stored text differs from the leaf's.
    // The expired case stores the right thumbprint, so its error has to be the one about the
    // chain.
    bool mismatch = !c.insecure && (c.stored == Case::kOther || c.stored == Case::kOwnLowerCase);
    if (mismatch) {
      EXPECT_THAT(
          base::ErrorString(err),
          ::testing::EndsWith("host \"" + peer + "\" thumbprint does not match \"" + stored + "\""))
          << c.name;
    } else {
      EXPECT_THAT(base::ErrorString(err), ::testing::Not(::testing::HasSubstr("thumbprint")))
          << c.name;
    }
  }
}

// The stored thumbprint rescues a handshake that failed only for an untrusted authority or a
// name, by a second handshake without verification and without the client certificate; any other
// failure of the chain is returned, even with the leaf's own thumbprint stored.
TEST(TlsTest, TheThumbprintDialer) {
  testing::TestCa root("dialer root");
  testing::TestCa stranger("stranger root");
  // Valid from two days ago until one day ago (-172800 to -86400 seconds), so a leaf below it
  // fails for the intermediate's dates even when the root is trusted.
  testing::TestCa lapsed("lapsed intermediate", root, std::pair{-2 * 86400L, -86400L});
  testing::LeafOptions expired;
  expired.expired = true;
  testing::LeafOptions other_name;
  other_name.hosts = {"other.example"};
  testing::LeafOptions client_only;
  client_only.client = true;
  const testing::IssuedCert behind_lapsed = lapsed.Issue();
  const testing::IssuedCert from_stranger = stranger.Issue();
  const testing::IssuedCert misnamed = root.Issue(other_name);
  const testing::IssuedCert trusted = root.Issue();
  // Two things are wrong here, the unknown authority and the dates. A thumbprint excuses the first
  // alone, so the call has to fail; expired_from_stranger and not_for_servers combine two reasons
  // in the same way.
  const testing::IssuedCert own_expired = root.SelfSigned(expired);
  const testing::IssuedCert own = root.SelfSigned();
  const testing::IssuedCert not_for_servers = stranger.Issue(client_only);
  const testing::IssuedCert expired_from_stranger = stranger.Issue(expired);
  testing::LeafOptions client_leaf;
  client_leaf.client = true;
  const testing::IssuedCert client_cert = root.Issue(client_leaf);

  struct Case {
    std::string name;
    const testing::IssuedCert* cert;
    bool trust_root;  // the client's roots: the dialer's root, else none
    bool accepted;
    // What the stand-in saw of the handshakes of an accepted call: the first failed and the
    // second came without a client certificate, or the first one served with it.
    bool rescued;
  } cases[] = {
      {"expired intermediate, trusted root", &behind_lapsed, true, false, false},
      {"expired intermediate, untrusted root", &behind_lapsed, false, false, false},
      {"expired self-signed leaf", &own_expired, false, false, false},
      {"expired leaf of an untrusted root", &expired_from_stranger, false, false, false},
      {"leaf for clients only", &not_for_servers, false, false, false},
      {"untrusted root", &from_stranger, false, true, true},
      {"self-signed leaf", &own, false, true, true},
      {"name not matching", &misnamed, true, true, true},
      {"trusted", &trusted, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer sends this fixed text as its reply, so Content-Length is computed from the same
    // envelope that follows it.
    testing::TlsPeer peer(
        *c.cert, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                     std::to_string(
                         testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>").size()) +
                     "\r\nConnection: close\r\n\r\n" +
                     testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>"));
    auto client = NewClient(boost::urls::url(peer.Url("/sdk")), false);
    ASSERT_FALSE(client->SetRootCAs(c.trust_root ? root.CertPath() : ""));
    // Set in each case, so that its absence from a second handshake shows that it was held back,
    // not that the client had none.
    client->SetCertificate({client_cert.cert_pem, client_cert.key_pem});
    // The leaf's own thumbprint is stored in each case too; a refusal can therefore not come from
    // a missing or different one.
    client->SetThumbprint("127.0.0.1:" + std::to_string(peer.Port()), ThumbprintSHA1(c.cert->der));

    base::Error err = Call(*client);
    EXPECT_EQ(!err, c.accepted) << base::ErrorString(err);
    std::vector<testing::TlsHandshake> seen = peer.WaitForHandshakes(c.rescued ? 2 : 1);
    if (!c.accepted) {
      EXPECT_THAT(base::ErrorString(err), ::testing::Not(::testing::HasSubstr("thumbprint")));
      ASSERT_EQ(seen.size(), 1u) << "no second handshake";
      EXPECT_FALSE(seen[0].completed);
      continue;
    }
    if (c.rescued) {
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_FALSE(seen[0].completed);
      EXPECT_TRUE(seen[1].completed);
      EXPECT_FALSE(seen[1].client_certificate);
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_TRUE(seen[0].completed);
      EXPECT_TRUE(seen[0].client_certificate);
    }
  }
}

// The endpoint (trusted, its thumbprint stored) sends the call on to another host that only its
// own stored thumbprint makes acceptable: the call reaches that host, and the endpoint receives
// it once.
TEST(TlsTest, ARedirectedCallReachesEachHostOnce) {
  testing::TestCa root("redirect root");
  const testing::IssuedCert trusted = root.Issue();
  // Self-signed, so trusting the root above does not cover it: this host is acceptable through its
  // thumbprint alone.
  const testing::IssuedCert own = root.SelfSigned();
  const std::string answer = testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>");
  testing::TlsPeer other(own, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                  std::to_string(answer.size()) + "\r\n\r\n" + answer);
  testing::SoapEndpoint endpoint({.tls = &trusted});
  testing::SoapReply redirect;
  // Status 307 keeps the method and the body, so the call can be repeated whole at the new
  // location.
  redirect.status = 307;
  redirect.headers = {{"Location", other.Url("/sdk")}};
  endpoint.AnswerWith(redirect);

  auto client = NewClient(boost::urls::url(endpoint.Url()), false);
  ASSERT_FALSE(client->SetRootCAs(root.CertPath()));
  client->SetThumbprint("127.0.0.1:" + std::to_string(endpoint.Port()),
                        ThumbprintSHA1(trusted.der));
  client->SetThumbprint("127.0.0.1:" + std::to_string(other.Port()), ThumbprintSHA1(own.der));

  base::Error err = Call(*client);
  EXPECT_FALSE(err) << base::ErrorString(err);
  // The failed first handshake with the other host must not make the client start again at the
  // endpoint, which would count 2 here.
  EXPECT_EQ(endpoint.Requests().size(), 1u);
  std::vector<testing::TlsHandshake> seen = other.WaitForHandshakes(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].completed);
  EXPECT_TRUE(seen[1].completed);
}

// Follows one client through changing roots: none set, a path that does not exist, the right file,
// a list with an unusable file, and the empty list. The calls between the steps show which roots
// are in force.
TEST(TlsTest, RootCertificatesFromFiles) {
  testing::TestCa ca;
  testing::IssuedCert cert = ca.Issue();
  testing::SoapEndpoint endpoint({.tls = &cert});
  auto client = NewClient(boost::urls::url(endpoint.Url()), false);
  EXPECT_TRUE(Call(*client));

  testing::TempDir dir;
  const std::string missing = dir.File("missing.pem");
  base::Error err = client->SetRootCAs(missing);
  EXPECT_THAT(base::ErrorString(err), ::testing::StartsWith("open " + missing + ": "));

  ASSERT_FALSE(client->SetRootCAs(ca.CertPath()));
  EXPECT_FALSE(Call(*client));

  const std::string empty = dir.File("empty.pem");
  std::ofstream(empty) << "no certificate here\n";
  // The usable file comes first in the list, so the error shows that reading goes on to the second
  // and that one unusable file fails the load.
  err = client->SetRootCAs(ca.CertPath() + ":" + empty);
  EXPECT_EQ(base::ErrorString(err),
            "invalid certificate '" + empty + "', cannot be used as a trusted CA certificate");
  ASSERT_NE(err.As<errInvalidCACertificate>(), nullptr);
  EXPECT_EQ(err.As<errInvalidCACertificate>()->File, empty);
  // The roots in force stay; a new connection proves it.
  client->CloseIdleConnections();
  EXPECT_FALSE(Call(*client));

  // No file at all: no authority is trusted.
  ASSERT_FALSE(client->SetRootCAs(""));
  // Without this the next call could reuse a connection whose handshake passed under the earlier
  // roots, and would succeed.
  client->CloseIdleConnections();
  EXPECT_TRUE(Call(*client));
}

}  // namespace
}  // namespace peldor::torvane::dal25::soap
