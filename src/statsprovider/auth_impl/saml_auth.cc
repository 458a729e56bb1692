/*
 * Two providers that put a SAML token under the same bearer scheme but get it differently: one
 * asks the appliance helper for a fixed role's token, the other calls a function for a signer and
 * reads its Token. Each holds just its source, set at construction. Their factories both refuse a
 * missing source, one by returning an error and the other by throwing.
 */
#include <memory>
#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "statsprovider/auth_impl/spauth.h"
#include "util/nil_value.h"
#include "util/recoverable/recoverable.h"

namespace peldor::statsprovider::spauth {
namespace {

class samlBearerAuth final : public AuthProvider {
 public:
  explicit samlBearerAuth(std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper)
      : sltsaHelper_(std::move(sltsaHelper)) {}

  base::Result<SecurityContext> GetSecurityContext(const base::Context& ctx) override {
    auto [token, err] = sltsaHelper_->GetSltSAMLToken(ctx, kPeldorAdminRole);
    if (err) return {{}, err};
    return {{std::string(kSamlBearerTokenScheme), std::move(token)}, {}};
  }

 private:
  const std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper_;
};

class sltSsoSamlAuth final : public AuthProvider {
 public:
  explicit sltSsoSamlAuth(HOKSignerFunc getHOKSigner) : getHOKSigner_(std::move(getHOKSigner)) {}

  base::Result<SecurityContext> GetSecurityContext(const base::Context& ctx) override {
    auto [signer, err] = getHOKSigner_(ctx);
    if (err) return {{}, err};
    // A source that reports success must give a signer; answer its absence as a failure
    // rather than reading through a null pointer.
    if (signer == nullptr) return {{}, base::Error::New("no holder-of-key signer")};
    // The token is copied, not moved: the signer is shared, and its source may hand the same
    // object out again.
    return {{std::string(kSamlBearerTokenScheme), signer->Token}, {}};
  }

 private:
  const HOKSignerFunc getHOKSigner_;
};

}  // namespace

base::Result<std::shared_ptr<AuthProvider>> NewSamlBearerAuthProvider(
    std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper) {
  if (sltsaHelper == nullptr) return {nullptr, base::Error::New("empty sltsa helper")};
  return {std::make_shared<samlBearerAuth>(std::move(sltsaHelper)), {}};
}

std::shared_ptr<AuthProvider> NewSltSsoSamlAuthProvider(HOKSignerFunc getHOKSigner) {
  // Calling an empty std::function throws std::bad_function_call, so an empty one is refused here
  // rather than at the first GetSecurityContext.
  if (util::IsNilValue(getHOKSigner)) throw base::Panic(util::recoverable::NilArgumentsError());
  return std::make_shared<sltSsoSamlAuth>(std::move(getHOKSigner));
}

}  // namespace peldor::statsprovider::spauth
