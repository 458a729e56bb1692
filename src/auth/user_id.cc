/*
 * Builds a caller's id from the identity in the security context, with two shared errors, created
 * on first use, for a missing identity and an empty id.
 */
#include "auth/user_id.h"

#include "dwixruntime/security/user_identity.h"

namespace peldor::auth {

const base::Error& errInvalidUserID() {
  static const base::Error err = base::Error::New("Invalid UserID. UserID cannot be empty");
  return err;
}

const base::Error& errSecCtxMissingIdentity() {
  static const base::Error err =
      base::Error::New("Security context lacks `authnIdentity` property");
  return err;
}

base::Result<std::string> RetrieveUserID(const dwixruntime::core::SecurityContext& secCtx) {
  dwixruntime::security::UserIdentityPtr identity =
      dwixruntime::security::AsUserIdentity(secCtx.Property("authnIdentity"));
  // Null covers both an absent property and one that holds something else, such as a value from
  // the wire.
  if (!identity) return {"", errSecCtxMissingIdentity()};
  std::string userID = identity->UserName();
  if (identity->Domain()) userID += "@" + *identity->Domain();
  if (userID.empty()) return {"", errInvalidUserID()};
  return {std::move(userID), {}};
}

}  // namespace peldor::auth
