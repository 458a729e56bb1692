// SAML token authentication against the stand-in's token exchange and key set: a header that is
// not base64, a valid token, and a token the exchange refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "auth/rest/authn_handlers.h"
#include "auth/rest/logger.h"
#include "auth/rest/test_support.h"
#include "base/crypto/base64.h"
#include "base/http/status_error.h"
#include "plogger/log_capture.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::auth::rest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;
constexpr std::string_view kSAMLToken =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_rest">)"
    R"(<saml2:Subject>alice@saltrim.local</saml2:Subject></saml2:Assertion>)";

class SAMLTokenAuthnTest : public ::testing::Test {
 protected:
  SAMLTokenAuthnTest() {
    server_.Rest().SetAccount("svc", "pw");
    server_.Oidc().SetUser("alice@saltrim.local", {"admins", "ops"});
    SAMLAuthenticatorOptions options;
    // The real time is used for the fake clock because it decides whether the server's key is
    // still valid.
    options.Clock = &clock_;
    options.queryDomainFunc = [](const base::Context&) -> base::Result<std::string> {
      return {"saltrim.local", {}};
    };
    // A non-empty user name makes the authenticator log in to the server with Basic credentials,
    // so no signer is needed.
    saml_ = SAMLTokenAuthnHandler(kCtx, {"127.0.0.1", server_.Port(), "svc", "pw"}, options);
  }

  // Order matters: members are destroyed in reverse, so `saml_` and its client go before the clock
  // and the server they use.
  testing::MgmtServer server_;
  base::FakeClock clock_{base::SystemClock().Now()};
  TokenAuthFunc saml_;
};

TEST_F(SAMLTokenAuthnTest, ValidTokenGivesItsUserAndGroups) {
  plogger::LogCapture log(Loggers());
  auto [principal, err] = saml_(base::crypto::Base64Encode(base::crypto::StdEncoding, kSAMLToken));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(principal->UserName(), "alice@saltrim.local");
  EXPECT_THAT(principal->GroupNames(), ElementsAre("admins", "ops"));
  const std::string line = LogLine(log.Text(), "SAML Token Authentication succeeded");
  EXPECT_THAT(line, HasSubstr(R"("api": "REST")"));
  EXPECT_THAT(line, HasSubstr(R"("user": "alice@saltrim.local")"));

  // One login makes exactly one exchange. Entry 3 of the spec is the fourth field, subject_token:
  // the handler decodes the header and the authenticator encodes it again, so the server receives
  // the value the client sent.
  auto exchanges = server_.Oidc().Exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].spec[3].second,
            base::crypto::Base64Encode(base::crypto::StdEncoding, kSAMLToken));
}

TEST_F(SAMLTokenAuthnTest, ValueThatIsNotPaddedBase64IsUnauthenticated) {
  // The unpadded encoding of "ab" is "YWI", where the standard one is "YWI=". The missing padding
  // alone must get it refused.
  const std::string raw = base::crypto::Base64Encode(base::crypto::RawStdEncoding, "ab");
  // The other two values fail on characters outside the base64 alphabet: the space after "Basic",
  // and the percent signs.
  for (std::string value : {std::string("Basic YWxpY2U6cHc="), raw, std::string("%%%")}) {
    SCOPED_TRACE(value);
    plogger::LogCapture log(Loggers());
    auto [principal, err] = saml_(value);
    EXPECT_EQ(principal, nullptr);
    EXPECT_EQ(err.Text(), "unauthenticated for SAML");
    EXPECT_EQ(base::http::StatusOf(err), 401);
    const std::string line =
        LogLine(log.Text(), "SAML Token Authentication failed. Failed to decode token");
    EXPECT_THAT(line, HasSubstr(R"("api": "REST")"));
    EXPECT_THAT(line, HasSubstr(R"("error": ")"));
  }
  // Decoding fails before the authenticator is called, so no value reached the token exchange.
  EXPECT_TRUE(server_.Oidc().Exchanges().empty());
}

TEST_F(SAMLTokenAuthnTest, RefusedTokenIsUnauthenticated) {
  // The authenticator reads status 500 from the exchange as a bad token, not as a server fault,
  // hence the "rejected" text expected below.
  server_.Oidc().SetExchangeReply(testing::SoapReply{500, {}, "{}"});
  plogger::LogCapture log(Loggers());
  auto [principal, err] = saml_(base::crypto::Base64Encode(base::crypto::StdEncoding, kSAMLToken));
  EXPECT_EQ(principal, nullptr);
  EXPECT_EQ(err.Text(), "unauthenticated for SAML");
  EXPECT_EQ(base::http::StatusOf(err), 401);
  // LogLine wants a tab right after the message, so this does not match the longer "failed. Failed
  // to decode token" line.
  const std::string line = LogLine(log.Text(), "SAML Token Authentication failed");
  EXPECT_THAT(line, HasSubstr(R"("api": "REST")"));
  EXPECT_THAT(line, HasSubstr("token exchange request rejected"));
  // Searches for a piece of the assertion itself, to show that a refused token is not written to
  // the log.
  EXPECT_THAT(log.Text(), Not(HasSubstr("alice@saltrim.local</saml2")));
}

}  // namespace
}  // namespace peldor::auth::rest
