/*
 * Issues SAML assertions according to what the WS-Security check finds in each request. Serve
 * records the request with its check, applies the form check and the chosen answer mode, then
 * derives the token from a certificate or a user name and wraps it for Issue or Renew. The handler
 * and the StsService object share one state under a mutex, so a changed setting applies from the
 * next request that takes the lock.
 */
#include "testing/sts_service.h"

#include <mutex>

#include "testing/mgmt_replies.h"
#include "testing/saml_assertion.h"

namespace peldor::testing {
namespace {

constexpr std::string_view kWst = "http://docs.oasis-open.org/ws-sx/ws-trust/200512";
constexpr std::string_view kWsu =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

SoapReply StsFault(std::string_view code, std::string_view text) {
  return {500, {}, FaultEnvelope(code, text, "")};
}

}  // namespace

struct StsService::State {
  mutable std::mutex mu;
  Answer answer = Answer::kToken;
  // Goes into both the assertion and the response's Lifetime element, so the two agree.
  std::optional<std::pair<std::string, std::string>> lifetime = std::make_pair(
      std::string("2023-07-01T09:05:03.120Z"), std::string("2023-07-01T09:10:03.120Z"));
  std::string last_assertion;
  std::vector<SoapRequest> requests;
  std::vector<WssCheck> checks;
  int issued = 0;

  SoapReply Serve(const SoapRequest& req);
};

SoapReply StsService::State::Serve(const SoapRequest& req) {
  // The check needs no state and runs before the lock. Both lists then grow under one lock, so
  // checks[i] belongs to requests[i], for refused requests too.
  WssCheck check = CheckWsSecurity(req.body);
  std::lock_guard lock(mu);
  requests.push_back(req);
  checks.push_back(check);
  if (req.method != "POST" || !req.parsed || req.operation != "RequestSecurityToken" ||
      req.operation_ns != kWst) {
    return {400, {}, "bad request"};
  }
  // The answer mode comes before the credentials, so a forced fault or empty body doesn't depend
  // on them.
  if (answer == Answer::kFault) return StsFault("wst:RequestFailed", "The request failed.");
  if (answer == Answer::kEmpty) return MgmtOk("");

  AssertionOptions token;
  // The number is taken before the credentials are judged: if the first request is refused for
  // them, the next token is "_assertion-2".
  token.id = "_assertion-" + std::to_string(++issued);
  // A signed request is judged by its signature alone; when that fails, there is no fallback to a
  // user name.
  if (check.signed_) {
    if (!check.error.empty()) return StsFault("wst:FailedAuthentication", check.error);
    token.certificate = check.certificate;
  } else if (check.subject.empty()) {
    return StsFault("wst:FailedAuthentication", "The request carries no credentials.");
  } else {
    token.subject = check.subject;
  }
  if (lifetime) {
    token.not_before = lifetime->first;
    token.not_on_or_after = lifetime->second;
  }
  last_assertion = SamlAssertion(token);

  // Renew is recognised by the text "RenewTarget" anywhere in the body. Its response is the
  // outermost element and must declare the wst prefix itself; for Issue, the collection around it
  // does so.
  const bool renew = req.body.find("RenewTarget") != std::string::npos;
  std::string response = "<wst:RequestSecurityTokenResponse" +
                         (renew ? " xmlns:wst=\"" + std::string(kWst) + "\"" : std::string()) +
                         "><wst:RequestedSecurityToken>" + last_assertion +
                         "</wst:RequestedSecurityToken>";
  if (lifetime) {
    response += "<wst:Lifetime><wsu:Created xmlns:wsu=\"" + std::string(kWsu) + "\">" +
                lifetime->first + "</wsu:Created><wsu:Expires xmlns:wsu=\"" + std::string(kWsu) +
                "\">" + lifetime->second + "</wsu:Expires></wst:Lifetime>";
  }
  response += "</wst:RequestSecurityTokenResponse>";
  if (renew) return MgmtOk(response);
  return MgmtOk("<wst:RequestSecurityTokenResponseCollection xmlns:wst=\"" + std::string(kWst) +
                "\">" + response + "</wst:RequestSecurityTokenResponseCollection>");
}

StsService::StsService(MgmtServer& server)
    : state_(std::make_shared<State>()),
      service_(server, "/sts/STSService",
               [state = state_](const SoapRequest& req) { return state->Serve(req); }) {}

StsService::~StsService() = default;

int StsService::Listen(std::string host, const IssuedCert& cert) {
  return service_.Listen(std::move(host), cert);
}

void StsService::SetAnswer(Answer answer) {
  std::lock_guard lock(state_->mu);
  state_->answer = answer;
}

void StsService::SetLifetime(std::optional<std::pair<std::string, std::string>> lifetime) {
  std::lock_guard lock(state_->mu);
  state_->lifetime = std::move(lifetime);
}

std::string StsService::LastAssertion() const {
  std::lock_guard lock(state_->mu);
  return state_->last_assertion;
}

std::vector<SoapRequest> StsService::Requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

std::vector<WssCheck> StsService::Checks() const {
  std::lock_guard lock(state_->mu);
  return state_->checks;
}

}  // namespace peldor::testing
