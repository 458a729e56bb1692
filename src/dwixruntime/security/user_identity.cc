/*
 * Packs an identity pointer into a type-erased property and gets it back by exact type match, so a
 * property holding anything else reads as null.
 */
#include "dwixruntime/security/user_identity.h"

namespace peldor::dwixruntime::security {

base::reflect::Any IdentityProperty(UserIdentityPtr identity) {
  base::reflect::Any property;
  property.Set(base::reflect::TypeOf<UserIdentityPtr>(),
               std::make_shared<UserIdentityPtr>(std::move(identity)));
  return property;
}

UserIdentityPtr AsUserIdentity(const base::reflect::Any& property) {
  if (property.type() != base::reflect::TypeOf<UserIdentityPtr>()) return nullptr;
  // The cast relies on the type check above, and the returned copy shares ownership with the
  // property.
  return *static_cast<const UserIdentityPtr*>(property.value());
}

}  // namespace peldor::dwixruntime::security
