/*
 * Stores a signer in a header's untyped Security entry and gets it back from there.
 */
#include "torvane/dal25/soap/envelope.h"

namespace peldor::torvane::dal25::soap {

void Header::SignWith(std::shared_ptr<soap::Signer> signer) {
  Security.Set(base::reflect::TypeOf<std::shared_ptr<soap::Signer>>(),
               std::make_shared<std::shared_ptr<soap::Signer>>(std::move(signer)));
}

std::shared_ptr<soap::Signer> Header::Signer() const {
  // The cast below is valid only for exactly the type SignWith stores; any other record, or an
  // empty entry, gives null.
  if (Security.type() != base::reflect::TypeOf<std::shared_ptr<soap::Signer>>()) return nullptr;
  return *static_cast<const std::shared_ptr<soap::Signer>*>(Security.value());
}

}  // namespace peldor::torvane::dal25::soap
