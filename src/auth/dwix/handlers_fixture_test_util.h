// Test support: the JSON-RPC API's authentication pieces built as the server builds them, over
// the stand-in management server (token exchange and key set) and one session store, on a fake
// clock that starts now. Tokens are minted by the test with the stand-in's key.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth/dwix/authn_handlers.h"
#include "auth/dwix/security_properties.h"
#include "auth/dwix/session_api.h"
#include "auth/saml_authenticator.h"
#include "auth/session_authenticator.h"
#include "base/clock/clock.h"
#include "base/json/value.h"
#include "dwix/common/localized_error.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/security/authentication_filter.h"
#include "dwixruntime/security/scheme_ids.h"
#include "sltservices/test_support.h"
#include "testing/dwix/fake_provider.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"
#include "util/sessionmanager/session_manager.h"
#include "testing/source_root.h"

namespace peldor::auth::dwix {

inline constexpr std::string_view kCallerToken =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_caller">)"
    R"(<saml2:Subject>alice@saltrim.local</saml2:Subject></saml2:Assertion>)";

// What an "unauthenticated" refusal says: its message id and its arguments' texts.
struct Refusal {
  std::string id;
  std::map<std::string, std::string> args;
  friend bool operator==(const Refusal&, const Refusal&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Refusal& r) {
    os << r.id << " {";
    for (const auto& [k, v] : r.args) os << k << "=" << v << " ";
    return os << "}";
  }
};

// The refusal `err` carries; an empty id when it is no unauthenticated standard error with one
// message.
inline Refusal RefusalOf(const base::Error& err) {
  namespace errors = dwixlib::dwix::std_::errors;
  if (err.Text() != "com.tuvora.dwix.std.errors.unauthenticated") return {};
  const auto* record = errors::AsStdError<errors::Unauthenticated>(err);
  if (record == nullptr || !record->Messages || record->Messages->size() != 1) return {};
  const auto& message = record->Messages->front();
  Refusal r{message.Id, {}};
  if (message.Params) {
    for (const auto& [name, param] : *message.Params) r.args[name] = param.S.value_or("?");
  }
  return r;
}

// Forwards to a handler and records what it answered: "declined", "identity" or "refused".
class RecordingHandler final : public dwixruntime::security::AuthenticationHandler {
 public:
  explicit RecordingHandler(std::shared_ptr<AuthenticationHandler> inner)
      : inner_(std::move(inner)) {}
  base::Result<dwixruntime::security::UserIdentityPtr> Authenticate(
      const std::shared_ptr<dwixruntime::core::SecurityContext>& sc) override {
    auto result = inner_->Authenticate(sc);
    std::lock_guard lock(mu_);
    outcomes_.push_back(result.err ? "refused" : result.value ? "identity" : "declined");
    return result;
  }
  std::string SupportedScheme() const override { return inner_->SupportedScheme(); }
  std::vector<std::string> Outcomes() const {
    std::lock_guard lock(mu_);
    return outcomes_;
  }

 private:
  std::shared_ptr<AuthenticationHandler> inner_;
  mutable std::mutex mu_;
  std::vector<std::string> outcomes_;
};

// The three handlers in the server's order (bearer, holder-of-key, session), each behind a
// recorder, in an authentication filter over a fake provider whose service "svc" accepts the
// three schemes.
struct AuthenticationChain {
  std::vector<std::shared_ptr<RecordingHandler>> handlers;
  std::shared_ptr<peldor::testing::dwix::FakeProvider> provider =
      std::make_shared<peldor::testing::dwix::FakeProvider>();
  std::shared_ptr<dwixruntime::security::AuthenticationFilter> filter;
};

class HandlersFixture : public ::testing::Test {
 protected:
  HandlersFixture() {
    std::filesystem::current_path(peldor::testing::SourceRoot());
    peldor::dwix::common::InitLocalizer("");
    server_.Rest().SetAccount("svc", "pw");
  }

  // A SAML authenticator as the server makes one, on the fake clock.
  std::shared_ptr<auth::SAMLAuthenticator> NewSAMLAuthn() {
    auth::SAMLAuthenticatorOptions options;
    options.Clock = &clock_;
    options.queryDomainFunc = [](const base::Context&) -> base::Result<std::string> {
      return {"saltrim.local", {}};
    };
    return auth::NewSAMLAuthenticator(sltservices::UniqueTelemetryName("dwix-saml"),
                                      {"127.0.0.1", server_.Port(), "svc", "pw"}, options);
  }
  std::shared_ptr<bearerTokenAuthnHandler> Bearer(SAMLHandlerSettings settings = {}) {
    return std::make_shared<bearerTokenAuthnHandler>(base::Context::Background(), NewSAMLAuthn(),
                                                     settings);
  }
  std::shared_ptr<holderOfKeyTokenAuthnHandler> HolderOfKey(SAMLHandlerSettings settings = {}) {
    return std::make_shared<holderOfKeyTokenAuthnHandler>(base::Context::Background(),
                                                          NewSAMLAuthn(), settings);
  }
  std::shared_ptr<sessionAuthnHandler> SessionHandler() {
    return std::make_shared<sessionAuthnHandler>(
        base::Context::Background(),
        auth::NewSessionAuthenticator(sltservices::UniqueTelemetryName("dwix"), store_));
  }
  std::shared_ptr<sessionAPI> SessionService() {
    return std::make_shared<sessionAPI>(base::Context::Background(), store_,
                                        newTeleIntrospection());
  }

  AuthenticationChain NewChain() {
    const std::string metadata = metadataDir_.File("metadata.json");
    std::ofstream(metadata) << R"({"Authentication": {"Component": {"Name": "c", "Schemes": {
        "sess": {"Type": "SessionId", "AuthenticationScheme": ")"
                            << dwixruntime::security::SESSION_SCHEME_ID << R"("},
        "bearer": {"Type": "SamlToken", "AuthenticationScheme": ")"
                            << dwixruntime::security::SAML_BEARER_SCHEME_ID << R"("},
        "hok": {"Type": "SamlToken", "AuthenticationScheme": ")"
                            << dwixruntime::security::SAML_HOK_SCHEME_ID << R"("}},
        "Services": {"svc": ["bearer", "hok", "sess"]}}}})";
    AuthenticationChain chain;
    chain.handlers = {std::make_shared<RecordingHandler>(Bearer()),
                      std::make_shared<RecordingHandler>(HolderOfKey()),
                      std::make_shared<RecordingHandler>(SessionHandler())};
    auto [filter, err] = dwixruntime::security::NewAuthenticationFilter(
        {chain.handlers.begin(), chain.handlers.end()}, chain.provider, {metadata});
    EXPECT_FALSE(err) << err.Text();
    chain.filter = filter;
    return chain;
  }

  // The stand-in's next token exchanges answer a token for "alice" in groups g1, g2 that
  // expires `lifetime` after the fake clock's now. Gives the expiry.
  base::Time IssueTokens(base::Duration lifetime = std::chrono::hours(1)) {
    const int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(
                            (clock_.Now() + lifetime).time_since_epoch())
                            .count();
    server_.Oidc().SetAccessToken(server_.Oidc().Mint(
        "RS256", R"({"sub":"alice","group_names":["g1","g2"],"exp":)" + std::to_string(exp) + "}"));
    return base::FromUnix(exp);
  }

  // A security context naming `scheme`, with `members` set as the wire gave them.
  static std::shared_ptr<dwixruntime::core::SecurityContextImpl> Wire(
      std::string_view scheme, std::vector<std::pair<std::string, std::string>> members = {}) {
    auto sc = dwixruntime::core::NewSecurityContextImpl();
    sc->SetProperty("schemeId", dwixruntime::core::WireProperty(
                                    base::json::Value::String(std::string(scheme))));
    for (auto& [key, value] : members) {
      sc->SetProperty(key, dwixruntime::core::WireProperty(base::json::Value::String(value)));
    }
    return sc;
  }
  static dwixruntime::core::ExecutionContextPtr Call(
      std::shared_ptr<dwixruntime::core::SecurityContext> sc) {
    return dwixruntime::core::NewExecutionContext(nullptr, std::move(sc));
  }

  // The value of the session service's counter "dwix.auth.session.<name>".
  static double Count(std::string_view name) {
    const std::string text = sltservices::MetricText("dwix.auth.session." + std::string(name));
    return text.empty() ? 0 : std::stod(text);
  }

  testing::MgmtServer server_;
  testing::TempDir metadataDir_;
  base::FakeClock clock_{base::SystemClock().Now()};
  std::shared_ptr<util::sessionmanager::SessionManager> store_ =
      util::sessionmanager::NewSessionManager({&clock_, {}});
};

}  // namespace peldor::auth::dwix
