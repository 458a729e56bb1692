/*
 * Reads and writes the typed properties that authentication handlers keep on a security context,
 * and builds the localized "unauthenticated" errors they refuse with. The expiry setter and getter
 * must agree on both key and stored type.
 */
#include "auth/dwix/security_properties.h"

#include <string>
#include <utility>

#include "base/reflect/type_of.h"
#include "dwixruntime/security/scheme_ids.h"

namespace peldor::auth::dwix {

bool claimsScheme(const dwixruntime::core::SecurityContext& sc, std::string_view schemeId) {
  const std::optional<std::string> claimed =
      dwixruntime::core::PropertyText(sc.Property(dwixruntime::security::SCHEME_ID_KEY));
  // A missing scheme matches nothing, not even an empty `schemeId`.
  return claimed && *claimed == schemeId;
}

std::optional<base::Time> tokenExpirationTime(const dwixruntime::core::SecurityContext& sc) {
  const base::reflect::Any property = sc.Property(kTokenExpirationTimeKey);
  // The cast below is unchecked, so the exact type is compared first; a property of another type
  // counts as no expiry.
  if (property.type() != base::reflect::TypeOf<base::Time>()) return std::nullopt;
  return *static_cast<const base::Time*>(property.value());
}

void setTokenExpirationTime(dwixruntime::core::SecurityContext& sc, base::Time expiry) {
  base::reflect::Any property;
  property.Set(base::reflect::TypeOf<base::Time>(), std::make_shared<base::Time>(expiry));
  sc.SetProperty(std::string(kTokenExpirationTimeKey), std::move(property));
}

base::Error refusal(const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view msgId,
                    std::optional<peldor::dwix::common::MessageArgs> args) {
  return peldor::dwix::common::NewLocalizedError(
      ctx, peldor::dwix::common::kErrorTypeUnauthenticated, msgId, args);
}

base::Error handlerRefusal(const std::shared_ptr<dwixruntime::core::SecurityContext>& sc,
                           std::string_view msgId,
                           std::optional<peldor::dwix::common::MessageArgs> args) {
  // Wraps the bare security context, because `refusal` takes an execution context.
  return refusal(dwixruntime::core::NewExecutionContext(nullptr, sc), msgId, std::move(args));
}

}  // namespace peldor::auth::dwix
