/*
 * Passes session creation to the REST client, and tokens, endpoint and trusted roots to the agent
 * client, after checking that the client needed is there. The two pointers are tested separately,
 * so one missing client blocks only the operations that use it.
 */
#include "slthelper/sltsa_helper.h"

#include "slthelper/logger.h"

namespace peldor::slthelper {

base::Result<std::string> sltsaHelper::CreateSession(const base::Context& ctx) {
  if (!rest_) return {"", base::Error::New("session creation is not supported")};
  return rest_->createSession(ctx);
}

base::Result<std::string> sltsaHelper::GetKXQToken(const base::Context& ctx) {
  if (!sltda_) return {"", base::Error::New("get kxq token is not supported")};
  return sltda_->getKXQToken(ctx);
}

base::Result<std::string> sltsaHelper::GetSltSAMLToken(const base::Context& ctx,
                                                       std::string_view roleName) {
  if (!sltda_) return {"", base::Error::New("get slt saml token is not supported")};
  return sltda_->getSltSAMLToken(ctx, roleName);
}

std::string sltsaHelper::GetSltsaEndpointURL(const base::Context&) {
  if (!sltda_) {
    Loggers().Logger().Error("Get SLT Endpoint URL is not supported");
    return "";
  }
  // An endpoint the agent left unset also comes back as "", but without the log line above.
  return sltda_->sltInfo.EndpointURL.value_or("");
}

base::Result<std::vector<std::string>> sltsaHelper::GetSltsaTrustedRootCAs(
    const base::Context& ctx) {
  if (!sltda_) return {{}, base::Error::New("get sltsa trusted root CAs is not supported")};
  return {sltda_->getTrustedRoots(ctx), {}};
}

}  // namespace peldor::slthelper
