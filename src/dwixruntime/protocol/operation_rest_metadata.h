// OperationRestMetadata: how one dwix operation is reached over REST. The HTTP method and URL
// template; which path variables, query parameters, headers and body members fill which fields
// of the operation's input (a field path: an input field, or with dots a field inside it, such as
// "filter.page"); the statuses of success and of each declared error; and which result or error
// fields travel as response headers.
//
// Built once by the generated bindings, all fields at once, and never changed: the accessors hand
// out the maps without copying, and any number of threads may read them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/handle.h"
#include "dwixruntime/bindings/binding_type.h"

namespace peldor::dwixruntime::protocol {

using BindingMap = std::map<std::string, bindings::BindingTypePtr, std::less<>>;
using NameMap = std::map<std::string, std::string, std::less<>>;
using StatusMap = std::map<std::string, int64_t, std::less<>>;
using HeaderNameMaps = std::map<std::string, NameMap, std::less<>>;
// Values per name, for building a request URL.
using ValuesMap = std::map<std::string, std::vector<std::string>, std::less<>>;

class OperationRestMetadata {
 public:
  OperationRestMetadata() = default;
  OperationRestMetadata(BindingMap fields, NameMap fieldNameMap, BindingMap paramsTypeMap,
                        NameMap pathParamsNameMap, NameMap queryParamsNameMap,
                        NameMap headerParamsNameMap, NameMap dispatchHeaderParams,
                        NameMap bodyFieldsMap, std::string dispatchParam,
                        std::string bodyParamActualName, std::string httpMethod,
                        std::string urlTemplate, std::string operationConsumes, int64_t successCode,
                        std::string responseBodyName, StatusMap errorCodeMap,
                        NameMap resultHeadersNameMap, HeaderNameMaps errorHeadersNameMap);

  // The top-level input fields and their bindings.
  const BindingMap& Fields() const { return fields_; }
  // Input field to the native record's field that holds it ("acq_spec" to "AcqSpec").
  const NameMap& FieldNameMap() const { return fieldNameMap_; }
  // The binding of every value a request carries, by field path (and by the path variable's
  // name where it differs from its field).
  const BindingMap& ParamsTypeMap() const { return paramsTypeMap_; }
  // Field path to the URL template variable, query name or header that fills it.
  const NameMap& PathParamsNameMap() const { return pathParamsNameMap_; }
  const NameMap& QueryParamsNameMap() const { return queryParamsNameMap_; }
  const NameMap& HeaderParamsNameMap() const { return headerParamsNameMap_; }
  // Headers that select the operation among several sharing a URL; only their names count.
  const NameMap& DispatchHeaderParams() const { return dispatchHeaderParams_; }
  // Body member to the input field it fills, for a body whose members are separate fields.
  const NameMap& BodyFieldsMap() const { return bodyFieldsMap_; }
  // Fixed query text selecting the operation ("name=value" or bare names joined by "&").
  const std::string& DispatchParam() const { return dispatchParam_; }
  // The field path the whole body fills; empty when BodyFieldsMap is used.
  const std::string& BodyParamActualName() const { return bodyParamActualName_; }
  const std::string& HttpMethod() const { return httpMethod_; }
  // The URL path with variables written "{name}".
  const std::string& UrlTemplate() const { return urlTemplate_; }
  const std::string& OperationConsumes() const { return operationConsumes_; }
  int64_t SuccessCode() const { return successCode_; }
  // When not empty, the result (or error) field whose value alone forms the reply body.
  const std::string& ResponseBodyName() const { return responseBodyName_; }
  // Error id to HTTP status.
  const StatusMap& ErrorCodeMap() const { return errorCodeMap_; }
  // Result field to response header.
  const NameMap& ResultHeadersNameMap() const { return resultHeadersNameMap_; }
  // Error id to (error field to response header).
  const HeaderNameMaps& ErrorHeadersNameMap() const { return errorHeadersNameMap_; }

  // The keys of one map each, in no fixed order.
  std::vector<std::string> PathVariableFieldNames() const;
  std::vector<std::string> QueryParamFieldNames() const;
  std::vector<std::string> HeaderFieldNames() const;
  std::vector<std::string> DispatchHeaderNames() const;
  std::vector<std::string> BodyFieldsNames() const;

  // The path and query of a request URL: each template variable named in `pathVariableFields`
  // replaced (first occurrence) by its values joined and escaped as a path segment; then
  // `dispatchParam` and every query value as "name=value" with name and value percent-escaped,
  // joined by "&" after "?" (or "&" when the template already has a query). Never fails.
  std::string GetUrlPath(const ValuesMap& pathVariableFields, const ValuesMap& queryParamFields,
                         std::string_view dispatchParam) const;

 private:
  BindingMap fields_;
  NameMap fieldNameMap_;
  BindingMap paramsTypeMap_;
  NameMap pathParamsNameMap_;
  NameMap queryParamsNameMap_;
  NameMap headerParamsNameMap_;
  NameMap dispatchHeaderParams_;
  NameMap bodyFieldsMap_;
  std::string dispatchParam_;
  std::string bodyParamActualName_;
  std::string httpMethod_;
  std::string urlTemplate_;
  std::string operationConsumes_;
  int64_t successCode_ = 0;
  std::string responseBodyName_;
  StatusMap errorCodeMap_;
  NameMap resultHeadersNameMap_;
  HeaderNameMaps errorHeadersNameMap_;
};
// Client stubs carry it in a call's connection metadata as std::shared_ptr<OperationRestMetadata>.
PELDOR_HANDLE(OperationRestMetadata, "protocol")

// The keys of `m` (despite the name), in the map's order.
template <class Map>
std::vector<std::string> getListOfMapValues(const Map& m) {
  std::vector<std::string> keys;
  keys.reserve(m.size());
  for (const auto& entry : m) keys.push_back(entry.first);
  return keys;
}

// `text` with every byte but ASCII letters, digits and "-", "_", ".", "~" written as "%XX"
// (upper-case hex); the form of query names and values in request URLs.
std::string EscapeQueryComponent(std::string_view text);
// `text` as a URL path segment: as EscapeQueryComponent, but "$", "&", "+", ":", "=" and "@"
// stay as they are.
std::string EscapePathSegment(std::string_view text);

}  // namespace peldor::dwixruntime::protocol
