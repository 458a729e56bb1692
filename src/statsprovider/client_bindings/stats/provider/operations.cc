/*
 * Shared pieces for the operation tables: the binding of the query field and a status map that
 * starts with three common errors.
 */
#include "statsprovider/client_bindings/stats/provider/operations.h"

#include "dwixlib/dwix/std/errors/errors.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

dwixruntime::bindings::FieldBinding QueryField() {
  return {"query", "Query", dwixruntime::bindings::make::Id(kStatsQuery)};
}

dwixruntime::protocol::StatusMap DeclaredErrors(
    std::initializer_list<dwixruntime::protocol::StatusMap::value_type> more) {
  namespace errors = dwixlib::dwix::std_::errors;
  dwixruntime::protocol::StatusMap statuses = {{errors::kServiceUnavailable.id, 503},
                                               {errors::kUnauthenticated.id, 401},
                                               {errors::kUnauthorized.id, 403}};
  // Inserting into a map keeps entries already there, so `more` can add errors but not change
  // these three: a pair of kUnauthorized.id and 404 would leave 403.
  statuses.insert(more.begin(), more.end());
  return statuses;
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
