/*
 * Turns the hand-written part of an operation's REST form into complete protocol metadata,
 * checking it against the operation's input on the way. NewRestMetadata first resolves the carried
 * paths to bindings through BindingAt, which walks nested structures with the help of StructureIn,
 * then gets the statuses from ErrorStatuses and SuccessCode. A mismatch ends in a base::Panic, so
 * no half-built metadata is returned. The constant status table is the only state that calls
 * share.
 */
#include "dwixgen/peldor/rest_mapping.h"

#include <cstdint>
#include <map>
#include <memory>

#include "base/errors/panic.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace protocol = dwixruntime::protocol;
namespace errors = dwixlib::dwix::std_::errors;

// The HTTP status of each standard error an operation of the services may declare. Not the
// framework's general table: that one has no status for "error" and answers
// unable_to_allocate_resource with 400.
const std::map<std::string_view, int64_t>& ErrorStatuses() {
  // Built on the first call and never deleted, so it stays usable during static destruction. The
  // keys are views, so the text of the error ids must outlive the map.
  static const auto* const statuses = new std::map<std::string_view, int64_t>{
      {errors::kError.id, 500},
      {errors::kInvalidArgument.id, 400},
      {errors::kNotFound.id, 404},
      {errors::kServiceUnavailable.id, 503},
      {errors::kUnableToAllocateResource.id, 500},
      {errors::kUnauthenticated.id, 401},
      {errors::kUnauthorized.id, 403},
  };
  return *statuses;
}

// The comparison is exact: "get" or "PUT" panics, while an empty method yields 0 because an
// operation may have no REST mapping.
int64_t SuccessCode(std::string_view operation, std::string_view method) {
  if (method.empty()) return 0;
  if (method == "GET") return 200;
  if (method == "POST") return 201;
  if (method == "DELETE" || method == "PATCH") return 204;
  throw base::Panic(std::string(operation) + ": no success status for the method " +
                    std::string(method));
}

// The structure a binding holds, looking through optionals and references; null for any other
// kind. `optional` becomes true when an optional was passed.
std::shared_ptr<const bindings::StructType> StructureIn(bindings::BindingTypePtr binding,
                                                        bool& optional) {
  // Peels one layer per pass, so any nesting of the two wrappers ends at the value itself.
  // `optional` is never reset here, which lets BindingAt carry it across several steps of a path.
  for (;;) {
    if (auto element = bindings::BindingAs<bindings::OptionalType>(binding)) {
      optional = true;
      binding = element->ElementType();
    } else if (auto reference = bindings::BindingAs<bindings::ReferenceType>(binding)) {
      binding = reference->Resolve();
    } else {
      return bindings::BindingAs<bindings::StructType>(binding);
    }
  }
}

// The binding of the value at `path` ("filter.page") in the input: optional when a structure on
// the way is.
bindings::BindingTypePtr BindingAt(std::string_view operation,
                                   const bindings::StructType& inputType, std::string_view path) {
  const bindings::StructType* structure = &inputType;
  // Keeps the structure found last alive while the raw pointer `structure` refers to it.
  std::shared_ptr<const bindings::StructType> holder;
  bool optional = false;
  bindings::BindingTypePtr binding;
  for (size_t start = 0;;) {
    // For "filter.page" the first pass has dot 6 and name "filter", and the next starts at 7.
    // There dot is npos, and substr clips the oversized length to give "page".
    const size_t dot = path.find('.', start);
    const std::string_view name = path.substr(start, dot - start);
    // `structure` is null when the previous name held no structure, so "id.x" on a plain id panics
    // just like an unknown field.
    binding = structure == nullptr ? nullptr : structure->Field(name);
    if (binding == nullptr) {
      throw base::Panic(std::string(operation) + ": its input has no value at " +
                        std::string(path));
    }
    // Leaving before StructureIn keeps the last binding unpeeled, and its own optional does not
    // count as one on the way.
    if (dot == std::string_view::npos) break;
    holder = StructureIn(binding, optional);
    structure = holder.get();
    start = dot + 1;
  }
  // A binding that is already optional is not wrapped a second time.
  if (optional && bindings::BindingAs<bindings::OptionalType>(binding) == nullptr) {
    return bindings::make::Optional(std::move(binding));
  }
  return binding;
}

}  // namespace

protocol::OperationRestMetadata NewRestMetadata(std::string_view operation,
                                                const RestMapping& mapping,
                                                const bindings::StructType& inputType,
                                                std::span<const bindings::FieldBinding> parameters,
                                                std::span<const std::string> errorIds) {
  protocol::NameMap fieldNameMap;
  for (const bindings::FieldBinding& parameter : parameters) {
    fieldNameMap.emplace(parameter.wireName, parameter.nativeName);
  }

  protocol::BindingMap paramsTypeMap;
  // A path found in two of the maps keeps its first entry; both would resolve to the same binding.
  for (const protocol::NameMap* carried :
       {&mapping.pathParams, &mapping.queryParams, &mapping.headerParams}) {
    for (const auto& [path, name] : *carried) {
      paramsTypeMap.emplace(path, BindingAt(operation, inputType, path));
    }
  }
  // The braces are part of the search, so the variable "id" needs "{id}" and is not satisfied by
  // "{probeId}" or a plain "/id".
  for (const auto& [path, variable] : mapping.pathParams) {
    if (mapping.urlTemplate.find("{" + variable + "}") == std::string::npos) {
      throw base::Panic(std::string(operation) + ": the template " + mapping.urlTemplate +
                        " has no variable " + variable);
    }
  }
  if (!mapping.bodyParam.empty()) {
    if (mapping.bodyParam.find('.') != std::string::npos) {
      throw base::Panic(std::string(operation) + ": the body is a whole parameter, not " +
                        mapping.bodyParam);
    }
    paramsTypeMap.emplace(mapping.bodyParam, BindingAt(operation, inputType, mapping.bodyParam));
  }

  // Statuses are looked up even when the mapping is empty, so an operation without a REST form
  // must also declare only errors from the table.
  protocol::StatusMap errorCodeMap;
  for (const std::string& id : errorIds) {
    auto status = ErrorStatuses().find(id);
    if (status == ErrorStatuses().end()) {
      throw base::Panic(std::string(operation) + ": no HTTP status for the error " + id);
    }
    errorCodeMap.emplace(id, status->second);
  }

  // The arguments go by position, and the path, query and header maps share one type, so the
  // compiler would not notice two of them swapped.
  return protocol::OperationRestMetadata(
      inputType.Fields(), std::move(fieldNameMap), std::move(paramsTypeMap), mapping.pathParams,
      mapping.queryParams, mapping.headerParams, {}, {}, "", mapping.bodyParam, mapping.httpMethod,
      mapping.urlTemplate, "", SuccessCode(operation, mapping.httpMethod), "",
      std::move(errorCodeMap), {},
      {{std::string(errors::kUnauthenticated.id), {{"challenge", "WWW-Authenticate"}}}});
}

}  // namespace peldor::dwixgen::peldor
