/*
 * Collects the session service's counters by name from the process's telemetry.
 */
#include "auth/dwix/tele_introspection.h"

namespace peldor::auth::dwix {

teleIntrospection newTeleIntrospection() {
  // The values are matched to the struct's fields by position and all have the same type, so a
  // changed order would compile and count under the wrong name.
  return {
      introspect::GetOrCreateTelemetryCounter("dwix.auth.session.create-success-count"),
      introspect::GetOrCreateTelemetryCounter("dwix.auth.session.create-failure-count"),
      introspect::GetOrCreateTelemetryCounter("dwix.auth.session.delete-success-count"),
      introspect::GetOrCreateTelemetryCounter("dwix.auth.session.delete-failure-count"),
      introspect::GetOrCreateTelemetryCounter("dwix.auth.session.get-success-count"),
      introspect::GetOrCreateTelemetryCounter("dwix.auth.session.get-failure-count"),
  };
}

}  // namespace peldor::auth::dwix
