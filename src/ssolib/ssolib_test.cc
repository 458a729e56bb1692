// ssolib against the stand-in management server, its administration service and a stand-in
// certificate-store tool: the address Init builds, the system domain query, and the reads of
// the solution user's certificate and key, with what their failures log.
#include "ssolib/ssolib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "base/crypto/digest.h"
#include "base/crypto/rsa.h"
#include "plogger/log_capture.h"
#include "plogger/write_syncer.h"
#include "ssolib/internal.h"
#include "ssolib/logger.h"
#include "testing/background.h"
#include "testing/cert_store_tool.h"
#include "testing/mgmt_server.h"
#include "testing/sso_admin_service.h"
#include "testing/sts_service.h"
#include "testing/tls_ca.h"
#include "util/rsa_scrub.h"

namespace peldor::ssolib {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;

// User name and password stay empty: Init reads only the host and the port.
sltservices::SltSa Address(std::string host, int port) {
  sltservices::SltSa sltsa;
  sltsa.Host = std::move(host);
  sltsa.Port = port;
  return sltsa;
}

// The second Init replaces the first address rather than being ignored. Tests below rely on this
// when they call Init again to swap the store tool.
TEST(SsoLibInit, BuildsAndKeepsTheAddress) {
  auto [url, err] = Init(Address("::1", 443));
  ASSERT_FALSE(err);
  EXPECT_EQ(url, "https://[::1]:443/sdk");
  EXPECT_EQ(sltHostURL(), "https://[::1]:443/sdk");
  EXPECT_EQ(Init(Address("example.test", 8443)).value, "https://example.test:8443/sdk");
  EXPECT_EQ(sltHostURL(), "https://example.test:8443/sdk");
}

// The space in "a b" is what makes the host unusable. EXPECT_EXIT runs the block in a child
// process and matches the text on its standard error, so the logger has to write there, and
// installing it leaves the other tests' logger alone.
TEST(SsoLibInitDeathTest, AnAddressThatCannotBeBuiltEndsTheProcess) {
  EXPECT_EXIT(
      {
        auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Info);
        plogger::Plogger lg =
            plogger::NewLogger(level, {{plogger::StderrSyncer(), level}}, base::SystemClock());
        Loggers().Set(lg, plogger::FormattedLogger(lg));
        std::ignore = Init(Address("a b", 443));
      },
      ::testing::ExitedWithCode(1), "Cannot construct SLT URL");
}

// Points ssolib at a local server and at a tool that hands out leaf_'s certificate and key. The
// two services are built on server_, so they are declared after it and destroyed before it.
class SsoLibTest : public ::testing::Test {
 protected:
  // The order is fixed: the tool is made from the issued leaf, and Init needs the tool's path.
  void SetUp() override {
    leaf_ = ca_.Issue({.common_name = "harnel-extension", .rsa = true});
    tool_ = std::make_unique<testing::CertStoreTool>(leaf_.cert_pem, leaf_.key_pem);
    Settings s;
    s.CertStoreTool = tool_->Path();
    // A loopback host turns certificate checking off, so the server's certificate needs no trust
    // set-up here.
    auto [url, err] = Init(Address("127.0.0.1", server_.Port()), s);
    ASSERT_FALSE(err) << err.Text();
  }

  testing::MgmtServer server_;
  testing::SsoAdminService sso_{server_};
  testing::StsService sts_{server_};
  testing::TestCa ca_;
  testing::IssuedCert leaf_;
  std::unique_ptr<testing::CertStoreTool> tool_;
};

TEST_F(SsoLibTest, QuerySystemDomainName) {
  sso_.SetSystemDomain("corp.test");
  auto [domain, err] = QuerySystemDomainName(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(domain, "corp.test");

  // Capture starts after the successful query, so the text checked below comes from the faulty
  // one.
  plogger::LogCapture log(Loggers());
  sso_.InjectFault("GetSystemDomainName", "SsoFaultNoPermission");
  auto [none, fault_err] = QuerySystemDomainName(kCtx);
  EXPECT_TRUE(fault_err);
  EXPECT_EQ(none, "");
  EXPECT_THAT(log.Text(), HasSubstr("Call GetSystemDomainName failed"));
}

// The second failure hits an earlier step than the first: the management API client is made before
// the administration client. The second query therefore stops there, whether or not the first
// fault is still pending, and each step must log its own message.
TEST_F(SsoLibTest, QuerySystemDomainNameLogsWhatFailsFirst) {
  plogger::LogCapture log(Loggers());
  sso_.InjectFault("SsoAdminServiceInstance", "SsoFaultNotAuthenticated");
  EXPECT_TRUE(QuerySystemDomainName(kCtx).err);
  EXPECT_THAT(log.Text(), HasSubstr("Failed to create ssoadmin client"));

  server_.Inject("RetrieveServiceContent", {503, {}, "down"});
  EXPECT_TRUE(QuerySystemDomainName(kCtx).err);
  EXPECT_THAT(log.Text(), AllOf(HasSubstr("Failed to get DAL client"),
                                HasSubstr("\"url\": \"https://127.0.0.1:")));
}

TEST_F(SsoLibTest, HolderOfKeySignerFromTheTokenService) {
  auto [signer, err] = GetHOKSigner(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_NE(signer, nullptr);
  EXPECT_EQ(signer->Token, sts_.LastAssertion());
  ASSERT_NE(signer->Certificate, nullptr);
  EXPECT_EQ(signer->Certificate->Certificate.front(), leaf_.der);
  // One run per half, certificate before key, with the store and alias given by name.
  EXPECT_THAT(tool_->Runs(),
              ElementsAre("entry getcert --store harnel-extension --alias harnel-extension",
                          "entry getkey --store harnel-extension --alias harnel-extension"));
  ASSERT_EQ(sts_.Requests().size(), 1u);
  // Renewable and Delegatable show up as the first two elements. The PublicKey key type asks for a
  // token bound to the certificate's key, where a bearer token would need no proof of the key.
  EXPECT_THAT(sts_.Requests().front().body,
              AllOf(HasSubstr("<Renewing Allow=\"true\" OK=\"false\"></Renewing>"),
                    HasSubstr("<Delegatable>true</Delegatable>"),
                    HasSubstr("/ws-trust/200512/PublicKey</KeyType>")));
}

// Two signers made at the same time must not share a key object: after the first key is scrubbed
// it can no longer sign, while the second still can.
TEST_F(SsoLibTest, ConcurrentSignersHoldTheirOwnKeys) {
  std::shared_ptr<torvane::sts::Signer> signers[2];
  {
    // Each thread writes its own slot, and the end of the block joins the other thread, so both
    // slots are complete before they are read.
    std::jthread other([&] { signers[1] = GetHOKSigner(kCtx).value; });
    signers[0] = GetHOKSigner(kCtx).value;
  }
  ASSERT_NE(signers[0], nullptr);
  ASSERT_NE(signers[1], nullptr);
  // Two signers times two reads: a cached certificate or key would give fewer than four runs.
  EXPECT_EQ(tool_->Runs().size(), 4u);
  RSA* first = signers[0]->Certificate->RSAPrivateKey.get();
  RSA* second = signers[1]->Certificate->RSAPrivateKey.get();
  ASSERT_NE(first, second);
  util::ScrubRSAPrivateKey(first);
  const base::crypto::SHA256Digest digest = base::crypto::SHA256("request");
  EXPECT_TRUE(base::crypto::SignPKCS1v15(first, digest).err);
  EXPECT_FALSE(base::crypto::SignPKCS1v15(second, digest).err);
}

// The clients and the key pair succeed here; only the issue request is answered with a fault, and
// the error comes with a null signer.
TEST_F(SsoLibTest, TokenServiceFault) {
  plogger::LogCapture log(Loggers());
  sts_.SetAnswer(testing::StsService::Answer::kFault);
  auto [none, issue_err] = GetHOKSigner(kCtx);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(issue_err);
  EXPECT_THAT(log.Text(), HasSubstr("STS issue request failed"));
}

// Calls the read on its own, so a failure here points at the tool or the pairing and not at the
// token service.
TEST_F(SsoLibTest, KeyPairFromTheStoreTool) {
  auto [pair, err] = getX509KeyPair(kCtx, kStore, kAlias);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->Certificate.front(), leaf_.der);
  EXPECT_NE(pair->RSAPrivateKey, nullptr);
  EXPECT_THAT(tool_->Runs(),
              ElementsAre("entry getcert --store harnel-extension --alias harnel-extension",
                          "entry getkey --store harnel-extension --alias harnel-extension"));
}

TEST_F(SsoLibTest, FailingToolIsLoggedWithoutItsOutput) {
  plogger::LogCapture log(Loggers());
  tool_->Fail(1, "boom");
  auto [signer, err] = GetHOKSigner(kCtx);
  EXPECT_EQ(signer, nullptr);
  EXPECT_EQ(err.Text(), "exit status 1");
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Failed executing shell command"),
                    HasSubstr("\"cmd\": \"" + tool_->Path() + "\""),
                    HasSubstr("\"args\": [\"entry\",\"getcert\",\"--store\",\"harnel-extension\","
                              "\"--alias\",\"harnel-extension\"]"),
                    HasSubstr("\"stderr\": \"boom\""), HasSubstr("\"error\": \"exit status 1\"")));
  // The failed certificate read stops the signer before getkey is run.
  EXPECT_EQ(tool_->Runs().size(), 1u);

  // A read that fails after printing its key: the key stays out of the log.
  testing::CertStoreTool leaky(leaf_.cert_pem, leaf_.key_pem);
  Settings s;
  s.CertStoreTool = leaky.Path();
  // Lets the tool run to its end and then turns success into an error, so runCommand takes its
  // failure path with output in hand.
  s.execCommand = [](const base::Context& ctx, const util::CommandRun& run) {
    auto result = util::RunCommand(ctx, run);
    if (!result.err) result.err = base::Error::New("exit status 3");
    return result;
  };
  std::ignore = Init(Address("127.0.0.1", server_.Port()), s);
  EXPECT_TRUE(GetHOKSigner(kCtx).err);
  // PEM blocks open with "BEGIN", so this one word would reveal a certificate or a key in the log.
  EXPECT_THAT(log.Text(), Not(HasSubstr("BEGIN")));
}

// Each half is valid alone, but the key belongs to another leaf. Both tool runs succeed and the
// pairing has to refuse, naming the store and alias in the log but no PEM text.
TEST_F(SsoLibTest, MismatchedCertificateAndKey) {
  testing::IssuedCert other = ca_.Issue({.rsa = true});
  testing::CertStoreTool mixed(leaf_.cert_pem, other.key_pem);
  Settings s;
  s.CertStoreTool = mixed.Path();
  std::ignore = Init(Address("127.0.0.1", server_.Port()), s);

  plogger::LogCapture log(Loggers());
  auto [signer, err] = GetHOKSigner(kCtx);
  EXPECT_EQ(signer, nullptr);
  EXPECT_TRUE(err);
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Failed to create x509 cert from cert/key pair"),
                    HasSubstr("\"store\": \"harnel-extension\""),
                    HasSubstr("\"alias\": \"harnel-extension\""), Not(HasSubstr("BEGIN"))));
}

TEST_F(SsoLibTest, CancelledContextKillsTheTool) {
  tool_->Sleep();
  auto [ctx, cancel] = base::WithCancel(kCtx);
  // Cancel only once the tool runs: a cancel that comes earlier stops the signer before the
  // tool starts, which is not what this test is about.
  std::jthread canceller([this, cancel = cancel](std::stop_token stop) {
    // The stop check keeps the test from hanging: if GetHOKSigner returns before the tool ever
    // ran, the thread's destructor requests a stop and the loop ends.
    while (!stop.stop_requested() && tool_->Runs().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel();
  });
  auto [signer, err] = GetHOKSigner(ctx);
  EXPECT_EQ(signer, nullptr);
  // The caller sees the context's own error, not the exit status of the killed program.
  EXPECT_EQ(err.Text(), "context canceled");
}

}  // namespace
}  // namespace peldor::ssolib
