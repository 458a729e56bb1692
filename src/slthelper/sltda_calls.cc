/*
 * Makes the discovery agent's calls: the management server's record, its trusted roots, and tokens
 * for it or for one host. Each request runs under its own deadline derived from the caller's
 * context, so whichever ends first stops it. The record and the roots are fetched through retry,
 * which repeats until an attempt succeeds or the context ends; token requests are tried once and
 * return their error. The fetch methods log a failure and give an empty optional, which is how
 * retry learns that it must go on.
 */
#include <utility>

#include "base/openapi/operation.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "slthelper/logger.h"
#include "slthelper/sltda_client.h"

namespace peldor::slthelper {
namespace {

using sltdiscoveryagent::client::q_b_x_hosts::AcquireHostTokenParams;
using sltdiscoveryagent::client::registered_saltrims::AcquireSecurityTokenParams;
using sltdiscoveryagent::client::registered_saltrims::GetSaltrimByIDParams;
using sltdiscoveryagent::client::registered_saltrims::GetSaltrimTrustedRootsParams;
using sltdiscoveryagent::models::Saltrim;

// A token for the registered management server, "saltrim" or "kxq"; the role only when given.
base::Result<std::string> AcquireToken(const sltdaClient& client, const base::Context& ctx,
                                       std::string tokenType, std::string_view role,
                                       std::string_view failureMessage) {
  // Derived from ctx, so a caller's earlier deadline or cancellation still applies.
  auto [callCtx, release] = base::WithTimeout(ctx, sltdaCallDeadline);
  auto params = AcquireSecurityTokenParams()
                    .WithContext(callCtx)
                    .WithHTTPClient(client.httpClient)
                    .WithID(client.sltId)
                    .WithTokenType(std::move(tokenType));
  // An empty role leaves the parameter out of the request altogether, instead of sending it empty.
  if (!role.empty()) params.SetTokenRole(std::string(role));
  auto [answer, err] =
      client.registeredSaltrimsClient->AcquireSecurityToken(params, client.authInfo);
  // The answer is complete by now, so the deadline can be released before the error check; that
  // way both return paths have let it go.
  release();
  if (err) {
    Loggers().Logger().Error(failureMessage, plogger::Err(err));
    return {{}, err};
  }
  return {std::move(answer.Payload.Token), {}};
}

}  // namespace

// Returns true as soon as an attempt succeeds and false only when the context has ended. There is
// no limit on the number of attempts, so a caller whose context never ends may wait here for good.
bool sltdaClient::retry(const base::Context& ctx, const std::function<bool()>& attempt,
                        std::string_view stopMessage, std::string_view retryMessage) const {
  for (;;) {
    // Checked before the attempt, so a context that has already ended causes no request.
    if (ctx.IsDone()) break;
    if (attempt()) return true;
    // Measured from the end of the failed attempt, so attempts are at least this far apart.
    base::Timer timer(apiRetryInterval, *clock);
    Loggers().Logger().Debug(retryMessage);
    base::Select wait;
    wait.Recv(timer.C());
    // Wakes on the timer or on the end of the context, whichever comes first. With an interval of
    // 30 s, an attempt that fails 5 s after it began is followed by the next at 35 s, but a
    // cancellation at 10 s stops the loop right then.
    if (wait.Wait(ctx).Ended()) break;
  }
  Loggers().Logger().Info(stopMessage);
  return false;
}

// Empty both when the call fails and when the record is incomplete, so retryFetchSLTInfo treats
// the two alike and asks again.
std::optional<Saltrim> sltdaClient::fetchSLTInfo(const base::Context& ctx) const {
  auto [callCtx, release] = base::WithTimeout(ctx, sltdaCallDeadline);
  auto params =
      GetSaltrimByIDParams().WithContext(callCtx).WithHTTPClient(httpClient).WithID(sltId);
  auto [answer, err] = registeredSaltrimsClient->GetSaltrimByID(params, authInfo);
  release();
  if (err) {
    Loggers().Logger().Error("Error occurred while invoking get saltrim by ID SLTDA API",
                             plogger::Err(err));
    return std::nullopt;
  }
  const Saltrim& info = answer.Payload;
  // Both fields are required; a record with just one of them counts as not yet usable. Code that
  // receives the result can rely on both being set.
  if (info.EndpointURL && info.HostnameOrIP) {
    Loggers().Logger().Debug("Successfully fetched sltInfo from slt-discovery agent",
                             plogger::String("hostname", *info.HostnameOrIP));
    return info;
  }
  Loggers().Logger().Error("Obtained nil SLT details from SLTDA",
                           plogger::Any("slt_info_result", base::openapi::PayloadJson(info)));
  return std::nullopt;
}

std::optional<Saltrim> sltdaClient::retryFetchSLTInfo(const base::Context& ctx) const {
  std::optional<Saltrim> info;
  // Each attempt overwrites info, so when retry gives up it holds the last failure's empty value,
  // or its initial one if no attempt was made.
  retry(
      ctx, [&] { return (info = fetchSLTInfo(ctx)).has_value(); },
      "Stopping retry of Get SLT payload SLTDA API", "Retrying SLTDA API to fetch SLT details");
  return info;
}

std::optional<std::vector<std::string>> sltdaClient::fetchSLTTrustedRoots(
    const base::Context& ctx) const {
  auto [callCtx, release] = base::WithTimeout(ctx, sltdaCallDeadline);
  auto params =
      GetSaltrimTrustedRootsParams().WithContext(callCtx).WithHTTPClient(httpClient).WithID(sltId);
  auto [answer, err] = registeredSaltrimsClient->GetSaltrimTrustedRoots(params, authInfo);
  release();
  if (err) {
    Loggers().Logger().Error("Failed to get trusted roots from Slt discovery agent",
                             plogger::Err(err));
    return std::nullopt;
  }
  // An answer without certificates is a success with an empty list. Returning an empty optional
  // instead would make getTrustedRoots retry for ever against an agent that has none to give.
  return answer.Payload.Certificates.value_or(std::vector<std::string>{});
}

std::vector<std::string> sltdaClient::getTrustedRoots(const base::Context& ctx) const {
  std::optional<std::vector<std::string>> roots;
  retry(
      ctx, [&] { return (roots = fetchSLTTrustedRoots(ctx)).has_value(); },
      "Stopping retry of SLT getTrustedRoots SLTDA API",
      "Retrying SLTDA API to fetch SLT TrustedRoots");
  // An empty list can therefore mean that the agent has no roots or that the context ended first;
  // a caller that must tell them apart has to look at its context.
  return roots.value_or(std::vector<std::string>{});
}

// Not retried: the error goes back to the caller, which decides whether to ask again.
base::Result<std::string> sltdaClient::getSltSAMLToken(const base::Context& ctx,
                                                       std::string_view role) const {
  return AcquireToken(*this, ctx, "saltrim", role,
                      "Failed to get Slt SAML token from Slt discovery agent");
}

base::Result<std::string> sltdaClient::getKXQToken(const base::Context& ctx) const {
  return AcquireToken(*this, ctx, "kxq", "", "Failed to get KXQ token from Slt discovery agent");
}

// Follows the same steps as AcquireToken but goes to the host service, where the request names the
// host in addition to the management server's id.
base::Result<std::string> sltdaClient::getQbxiJWTToken(const base::Context& ctx,
                                                       std::string_view hostName,
                                                       std::string_view role) const {
  auto [callCtx, release] = base::WithTimeout(ctx, sltdaCallDeadline);
  auto params = AcquireHostTokenParams()
                    .WithContext(callCtx)
                    .WithHTTPClient(httpClient)
                    .WithID(sltId)
                    .WithName(std::string(hostName))
                    .WithTokenType("jwt");
  if (!role.empty()) params.SetTokenRole(std::string(role));
  auto [answer, err] = qbxiHosts->AcquireHostToken(params, authInfo);
  release();
  if (err) {
    Loggers().Logger().Error("Failed to get JWT token from Slt discovery agent",
                             plogger::String("qbxiName", std::string(hostName)), plogger::Err(err));
    return {{}, err};
  }
  return {std::move(answer.Payload.Token), {}};
}

}  // namespace peldor::slthelper
