// A host's certificate manager against the stand-in management server: the certificate
// information with the host's thumbprint, the installation followed by the service
// notification, and the plain operations.
#include "torvane/object/host_certificate_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "torvane/object/stand_in_test_fixture.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;

const testing::MgmtRef kCertManager{"HostCertificateManager", "certificateManager-1"};
const testing::MgmtRef kCertHost{"HostSystem", "host-1"};
// Twenty colon-separated bytes, the length of a SHA-1 digest.
constexpr const char* kHostThumbprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";

// One line of the report: the label padded to the value column, then the value.
std::string ReportRow(const std::string& label, const std::string& value) {
  // The value starts at column 29: "Thumbprints:" has 12 characters and gets 17 spaces. A label
  // longer than 29 would wrap the unsigned subtraction. The newlines on both sides make a match
  // cover a whole line.
  return "\n" + label + std::string(29 - label.size(), ' ') + value + "\n";
}

class HostCertificateManagerTest : public StandInTest {
 protected:
  void SetUp() override {
    // The subject has two OU parts and notAfter has a fraction of a second, which the report test
    // relies on. The host's thumbprint is not set here, so that each test can decide whether it is
    // readable.
    server_.Inventory().Set(
        kCertManager, "certificateInfo",
        MgmtValue::Raw("HostCertificateManagerCertificateInfo",
                       "<issuer>CN=ca,O=Acme</issuer><notBefore>2024-01-02T03:04:05Z</notBefore>"
                       "<notAfter>2034-01-02T03:04:05.25Z</notAfter>"
                       "<subject>emailAddress=a@b.c,CN=h1,OU=x,OU=y</subject>"
                       "<status>good</status>"));
    StandInTest::SetUp();
  }
  HostCertificateManager Manager() const {
    // The wrapper is built straight from the two references, without the lookup through the host's
    // configuration manager.
    return NewHostCertificateManager(client_, {kCertManager.kind, kCertManager.id},
                                     {kCertHost.kind, kCertHost.id});
  }
  std::string Report(const HostCertificateInfo& info) const {
    std::string out;
    base::io::StringWriter w(out);
    // Write returns an error, so a false value means that the whole report was written.
    EXPECT_FALSE(info.Write(w));
    return out;
  }
};

TEST_F(HostCertificateManagerTest, CertificateInfoCarriesTheHostThumbprint) {
  server_.Inventory().Set(kCertHost, "summary.config.sslThumbprint",
                          MgmtValue::Text(kHostThumbprint));
  auto [info, err] = Manager().CertificateInfo(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(info.Status, "good");
  EXPECT_EQ(info.Issuer, "CN=ca,O=Acme");
  EXPECT_EQ(info.ThumbprintSHA1, kHostThumbprint);
  // CertificateInfo fills no SHA-256 thumbprint, and the report then has no line for it, as
  // checked below.
  EXPECT_EQ(info.ThumbprintSHA256, "");
  EXPECT_FALSE(info.Certificate);
  // Parsing the subject and writing it back must keep the order of its parts, including the
  // repeated OU.
  EXPECT_EQ(fromName(info.SubjectName()), "emailAddress=a@b.c,CN=h1,OU=x,OU=y");

  const std::string report = Report(info);
  EXPECT_THAT(report, HasSubstr(ReportRow("Thumbprints:", "")));
  EXPECT_THAT(report, HasSubstr(ReportRow("  SHA-1 Thumbprint:", kHostThumbprint)));
  EXPECT_THAT(report, Not(HasSubstr("SHA-256")));
  // Both OU values share one row, joined by a comma.
  EXPECT_THAT(report, HasSubstr(ReportRow("  Organizational Unit (OU):", "x,y")));
  EXPECT_THAT(report, HasSubstr(ReportRow("  Issued On:", "2024-01-02 03:04:05 +0000 UTC")));
  // The fraction .25 is kept, while the whole-second start date above prints without one.
  EXPECT_THAT(report, HasSubstr(ReportRow("  Expires On:", "2034-01-02 03:04:05.25 +0000 UTC")));
}

TEST_F(HostCertificateManagerTest, AnUnreadableThumbprintIsLeftOut) {
  // Just this one property fails here; the manager's own certificateInfo can still be read.
  server_.Inventory().SetMissing(kCertHost, "summary.config.sslThumbprint", "NoPermission");
  auto [info, err] = Manager().CertificateInfo(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(info.ThumbprintSHA1, "");
  // Without a thumbprint the heading goes too, not just the SHA-1 row.
  EXPECT_THAT(Report(info), Not(HasSubstr("Thumbprints:")));

  // Now the retrieval call itself fails. That hits the manager's property, which is read first, so
  // the fault becomes the result instead of being ignored.
  server_.Inject("RetrieveProperties", testing::MgmtFault("no access", "NoPermission"));
  auto [none, fault] = Manager().CertificateInfo(kCtx);
  ASSERT_TRUE(fault);
  EXPECT_THAT(fault.Text(), HasSubstr("no access"));
}

TEST_F(HostCertificateManagerTest, InstallingNotifiesTheAffectedServices) {
  ASSERT_FALSE(Manager().InstallServerCertificate(kCtx, "-----BEGIN CERTIFICATE-----"));
  const std::vector<testing::SoapRequest> requests = server_.Requests();
  ASSERT_GE(requests.size(), 2u);
  // Earlier requests may be in the log too, so the pair is taken from its end: installation first,
  // notification last.
  const testing::SoapRequest& install = requests[requests.size() - 2];
  const testing::SoapRequest& notify = requests.back();
  EXPECT_EQ(install.operation, "InstallServerCertificate");
  EXPECT_THAT(install.body, HasSubstr("<cert>-----BEGIN CERTIFICATE-----</cert>"));
  EXPECT_EQ(notify.operation, "NotifyAffectedServices");
  // The request record is registered under "object", yet the operation must go out in the API's
  // namespace.
  EXPECT_EQ(notify.operation_ns, "urn:dal25");
  EXPECT_THAT(notify.body,
              HasSubstr(R"(<_this type="HostCertificateManager">certificateManager-1</_this>)"));

  // A failed installation notifies nobody; a failed notification is the result.
  server_.Inject("InstallServerCertificate",
                 testing::MgmtFault("bad certificate", "InvalidArgument"));
  EXPECT_THAT(Manager().InstallServerCertificate(kCtx, "x").Text(), HasSubstr("bad certificate"));
  // The one notification is that of the successful installation at the start of this test; the
  // failed one added none.
  EXPECT_EQ(server_.Requests("NotifyAffectedServices").size(), 1u);
  // With the first fault still in place, the next call would stop at the installation and never
  // reach the notification.
  server_.ClearInjections();
  server_.Inject("NotifyAffectedServices", testing::MgmtFault("restart failed", "SystemError"));
  EXPECT_THAT(Manager().InstallServerCertificate(kCtx, "x").Text(), HasSubstr("restart failed"));
}

TEST_F(HostCertificateManagerTest, PlainOperationRequests) {
  const HostCertificateManager m = Manager();
  auto [csr, err] = m.GenerateCertificateSigningRequest(kCtx, false);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(csr, "CSR for certificateManager-1: useIpAddressAsCommonName=false");
  auto [by_dn, dn_err] = m.GenerateCertificateSigningRequestByDn(kCtx, "CN=h1");
  ASSERT_FALSE(dn_err) << dn_err.Text();
  EXPECT_EQ(by_dn, "CSR for certificateManager-1: CN=h1");

  auto [no_cas, no_cas_err] = m.ListCACertificates(kCtx);
  ASSERT_FALSE(no_cas_err) << no_cas_err.Text();
  EXPECT_TRUE(no_cas.empty());
  ASSERT_FALSE(m.ReplaceCACertificatesAndCRLs(kCtx, {"ca1", "ca2"}, {}));
  EXPECT_THAT(LastBody("ReplaceCACertificatesAndCRLs"),
              HasSubstr("<caCert>ca1</caCert><caCert>ca2</caCert>"));
  EXPECT_THAT(LastBody("ReplaceCACertificatesAndCRLs"), Not(HasSubstr("<caCrl>")));
  auto [cas, cas_err] = m.ListCACertificates(kCtx);
  ASSERT_FALSE(cas_err) << cas_err.Text();
  EXPECT_EQ(cas, (std::vector<std::string>{"ca1", "ca2"}));
  auto [crls, crls_err] = m.ListCACertificateRevocationLists(kCtx);
  ASSERT_FALSE(crls_err) << crls_err.Text();
  // No revocation list was ever sent, so the listing is empty and still succeeds.
  EXPECT_TRUE(crls.empty());
}

}  // namespace
}  // namespace peldor::torvane::object
