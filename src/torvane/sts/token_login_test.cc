// The token login signed by a Signer, checked by the stand-in management server the way the real
// one checks it: the signature over timestamp and body must verify with the certificate of the
// assertion's holder-of-key confirmation; a bearer assertion goes unsigned.
#include <gtest/gtest.h>

#include <functional>

#include "base/crypto/x509.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "testing/saml_assertion.h"
#include "testing/tls_ca.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"
#include "torvane/session/manager.h"
#include "torvane/sts/rsa_cert_test_util.h"
#include "torvane/sts/signer.h"

namespace peldor::torvane::sts {
namespace {

namespace crypto = base::crypto;
using peldor::testing::kCtx;

// Passes on what the signer writes after `edit` has changed it: a request altered on its way.
class AlteringSigner final : public dal25::soap::Signer {
 public:
  AlteringSigner(std::shared_ptr<sts::Signer> inner, std::function<void(std::string&)> edit)
      : inner_(std::move(inner)), edit_(std::move(edit)) {}

  base::Result<std::string> Sign(const dal25::soap::Envelope& envelope) override {
    auto [text, err] = inner_->Sign(envelope);
    if (!err) edit_(text);
    return {std::move(text), err};
  }

 private:
  std::shared_ptr<sts::Signer> inner_;
  std::function<void(std::string&)> edit_;
};

class TokenLoginTest : public ::testing::Test {
 protected:
  // A token bound to `bound_to` (bearer when null), and a signer of it holding `key`.
  static std::shared_ptr<Signer> SignerOf(const std::shared_ptr<crypto::KeyPair>& bound_to,
                                          std::shared_ptr<crypto::KeyPair> key) {
    testing::AssertionOptions token;
    if (bound_to) token.certificate = bound_to->Certificate.front();
    auto signer = std::make_shared<Signer>();
    signer->Token = testing::SamlAssertion(token);
    signer->Certificate = std::move(key);
    signer->keyID = "_key-1";
    return signer;
  }

  // The token login through a session manager, its envelope made by `signer` (none: unsigned).
  base::Error Login(std::shared_ptr<dal25::soap::Signer> signer) {
    auto soap_client = dal25::soap::NewClient(boost::urls::url(server_.Url()), false);
    EXPECT_FALSE(soap_client->SetRootCAs(server_.CaFile()));
    auto [client, err] = dal25::NewClient(kCtx, soap_client);
    EXPECT_FALSE(err) << err.Text();
    session::Manager manager(client);
    dal25::soap::Header header;
    if (signer) header.SignWith(std::move(signer));
    base::Error login = manager.LoginByToken(dal25::soap::WithHeader(kCtx, header));
    if (!login) {
      EXPECT_NE(manager.KeptSession(), nullptr);
      EXPECT_EQ(manager.KeptSession()->UserName, "svc-peldor@local.test");
    }
    return login;
  }

  static bool IsInvalidLogin(const base::Error& err) {
    const auto* fault = err.As<dal25::soap::soapFaultError>();
    return fault != nullptr &&
           dal25::types::PartOf<dal25::types::InvalidLogin>(fault->fault.DalFault()) != nullptr;
  }

  testing::TestCa ca_;
  testing::MgmtServer server_;
};

TEST_F(TokenLoginTest, HolderOfKeyLoginIsAccepted) {
  auto cert = RsaCert(ca_);
  base::Error err = Login(SignerOf(cert, cert));
  EXPECT_FALSE(err) << err.Text();
}

TEST_F(TokenLoginTest, BearerTokenGoesUnsigned) {
  base::Error err = Login(SignerOf(nullptr, nullptr));
  EXPECT_FALSE(err) << err.Text();
}

TEST_F(TokenLoginTest, LoginsThatDoNotCheckAreRefused) {
  auto cert = RsaCert(ca_);
  auto replace = [](std::string from, std::string to) {
    return [from, to](std::string& text) {
      std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    };
  };
  struct Case {
    const char* name;
    std::shared_ptr<dal25::soap::Signer> signer;
  } cases[] = {
      {"tampered body",
       std::make_shared<AlteringSigner>(
           SignerOf(cert, cert), replace(">SessionManager</_this>", ">SessionManager2</_this>"))},
      {"tampered timestamp",
       std::make_shared<AlteringSigner>(SignerOf(cert, cert),
                                        replace("<wsu:Expires>2", "<wsu:Expires>3"))},
      {"wrong key", SignerOf(cert, RsaCert(ca_))},
      {"holder-of-key token unsigned", SignerOf(cert, nullptr)},
      {"no token", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Error err = Login(c.signer);
    ASSERT_TRUE(err);
    EXPECT_TRUE(IsInvalidLogin(err)) << err.Text();
  }
  EXPECT_EQ(server_.Requests("LoginByToken").size(), std::size(cases));
}

}  // namespace
}  // namespace peldor::torvane::sts
