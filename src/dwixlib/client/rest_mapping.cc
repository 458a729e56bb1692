/*
 * Expands the few facts of a RestMapping into a full OperationRestMetadata, taking field names and
 * bindings from the input structure.
 */
#include "dwixlib/client/rest_mapping.h"

#include <utility>

#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixlib::client {

namespace protocol = dwixruntime::protocol;

protocol::OperationRestMetadata NewRestMetadata(const dwixruntime::bindings::StructType& input,
                                                RestMapping mapping) {
  protocol::BindingMap fields(input.Fields().begin(), input.Fields().end());
  protocol::NameMap fieldNames;
  for (const auto& [wireName, binding] : fields) {
    fieldNames.emplace(wireName, std::string(input.CanonicalField(wireName)));
  }
  // Every value a request carries, by its field and by the path variable that carries it.
  protocol::BindingMap params = fields;
  // For {"query", "query"} the variable is already present under its field name and emplace leaves
  // that entry alone. A field the input does not have adds no binding.
  for (const auto& [field, variable] : mapping.pathParams) {
    if (auto binding = fields.find(field); binding != fields.end()) {
      params.emplace(variable, binding->second);
    }
  }
  // `fields` may be moved only here, after `params` was copied from it and the lookups are done.
  return protocol::OperationRestMetadata(
      std::move(fields), std::move(fieldNames), std::move(params), std::move(mapping.pathParams),
      {}, {}, {}, {}, std::move(mapping.dispatchParam), std::move(mapping.bodyParam),
      std::move(mapping.httpMethod), std::move(mapping.urlTemplate), "", mapping.successCode, "",
      std::move(mapping.errorCodes), {},
      {{dwix::std_::errors::kUnauthenticated.id, {{"challenge", "WWW-Authenticate"}}}});
}

}  // namespace peldor::dwixlib::client
