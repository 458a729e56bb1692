/*
 * Trades a certificate and key for a token: a management API client leads to a token service
 * client, which issues a token for the key pair read from the store tool. Each step returns its
 * error at once, so no later step runs without its input.
 */
#include "plogger/field.h"
#include "ssolib/internal.h"
#include "ssolib/logger.h"
#include "torvane/sts/client.h"

namespace peldor::ssolib {

base::Result<std::shared_ptr<torvane::sts::Client>> getSTSClient(const base::Context& ctx) {
  auto [dal, dal_err] = getDalClient(ctx);
  if (dal_err) return {nullptr, dal_err};
  auto [client, err] = torvane::sts::NewClient(ctx, dal);
  if (err) {
    Loggers().Logger().Error("Failed to get STS client", plogger::Err(err));
    return {nullptr, err};
  }
  return {std::move(client), {}};
}

base::Result<std::shared_ptr<torvane::sts::Signer>> GetHOKSigner(const base::Context& ctx) {
  Loggers().Logger().Debug("Getting HOK signer");
  auto [client, client_err] = getSTSClient(ctx);
  if (client_err) return {nullptr, client_err};
  // Read only once the token service client exists: a failed connection leaves the key in the
  // store.
  auto [pair, pair_err] = getX509KeyPair(ctx, kStore, kAlias);
  if (pair_err) return {nullptr, pair_err};
  torvane::sts::TokenRequest req;
  req.Certificate = std::move(pair);
  req.Renewable = true;
  req.Delegatable = true;
  auto [signer, err] = client->Issue(ctx, req);
  if (err) {
    Loggers().Logger().Error("STS issue request failed", plogger::Err(err));
    return {nullptr, err};
  }
  return {std::move(signer), {}};
}

}  // namespace peldor::ssolib
