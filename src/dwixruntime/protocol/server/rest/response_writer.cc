/*
 * Turns the result of one invocation into the parts of an HTTP reply. CreateResponseStatus,
 * SetResponseHeader and CreateResponseBody each look at the error first and at the output only
 * without one, and report failure through a non-empty error list. Headers and body depend on the
 * same name maps: a field mapped to a header is taken out of the body, so both must be given the
 * same metadata. Such error lists are what returnError turns into a standard error reply, choosing
 * the error and leaving the writing to returnBadRequest.
 */
#include "dwixruntime/protocol/server/rest/response_writer.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/gofmt/strconv.h"
#include "base/http/canonical_name.h"
#include "base/http/status_text.h"
#include "base/json/base64.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/lib/rest/status_maps.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

constexpr std::string_view kInternalServerError = "Internal Server Error";
constexpr std::string_view kInvalidArgument = "com.tuvora.dwix.std.errors.invalid_argument";

// The errors are what matter here: a caller has to check them before using the status, as the 500
// only fills the field.
ResponseStatus NotSupported(const std::string& errorName) {
  return {500, std::string(kInternalServerError),
          RestError("error.not_supported", {{"errorName", errorName}})};
}

// A status without a known phrase gets the phrase for 500, so the text is not left empty.
std::string ReasonPhrase(int status) {
  std::string_view text = base::http::StatusText(status);
  return std::string(text.empty() ? base::http::StatusText(500) : text);
}

// A copy of `value` without the fields `names` names.
template <class Value>
std::shared_ptr<Value> WithoutFields(const Value& value, const NameMap* names) {
  // The fields are erased from a copy because the result is const and may be shared with other
  // holders. The copy is shallow: the field values themselves are shared, not duplicated.
  data::FieldMap fields = value.Fields();
  if (names != nullptr) {
    // A mapped field is removed whether or not it produced a header, so an unset optional shows up
    // in neither place. Names the value lacks are ignored.
    for (const auto& [field, header] : *names) fields.erase(field);
  }
  return std::make_shared<Value>(value.Name(), std::move(fields));
}

// The body of a structure or error value, or of its `responseBodyName` field.
template <class Value>
ResponseBody BodyOf(const std::shared_ptr<Value>& value, const OperationRestMetadata& metadata) {
  const std::string& name = metadata.ResponseBodyName();
  if (!name.empty()) {
    // Header fields are already gone at this point, so a body name that is also mapped to a header
    // is not found and the remaining structure is sent whole.
    if (auto it = value->Fields().find(name); it != value->Fields().end()) {
      return getResponseBody(it->second);
    }
  }
  return getResponseBody(value);
}

}  // namespace

ResponseStatus CreateResponseStatus(const core::MethodResult& result,
                                    const OperationRestMetadata& metadata) {
  if (const auto& error = result.Error()) {
    const std::string& name = error->Name();
    const StatusMap& declared = metadata.ErrorCodeMap();
    // A non-empty map is taken as complete: an error it lacks is refused even if the standard
    // table knows it.
    if (!declared.empty()) {
      auto it = declared.find(name);
      if (it == declared.end()) return NotSupported(name);
      const int status = static_cast<int>(it->second);
      // A declared 403 is logged under the error's name, whereas 500 and above all share one
      // phrase, so a declared 503 also reads "Internal Server Error".
      return {status, status >= 500 ? std::string(kInternalServerError) : name, {}};
    }
    const auto& standard = lib::rest::DWIX_TO_HTTP_ERROR_MAP();
    auto it = standard.find(name);
    if (it == standard.end()) return NotSupported(name);
    return {it->second, ReasonPhrase(it->second), {}};
  }
  const int success = static_cast<int>(metadata.SuccessCode());
  const auto& successes = lib::rest::SUCCESSFUL_STATUS_CODES();
  // Only listed codes are passed on; others, such as 203, are replaced by 200 without an error.
  if (std::ranges::find(successes, success) != successes.end()) {
    return {success, ReasonPhrase(success), {}};
  }
  return {200, "OK", {}};
}

Errors SetResponseHeader(const core::MethodResult& result, const NameMap& resultHeadersNameMap,
                         const HeaderNameMaps& errorHeadersNameMap, base::http::Header& header) {
  Errors errors;
  if (const auto& error = result.Error()) {
    // An error without an entry in the map is normal: it sends no headers of its own and reports
    // nothing.
    if (auto it = errorHeadersNameMap.find(error->Name()); it != errorHeadersNameMap.end()) {
      errors = setResponseHeader(error, it->second, header);
    }
  } else if (result.Output() != nullptr) {
    errors = setResponseHeader(result.Output(), resultHeadersNameMap, header);
  }
  // Runs even when a field failed to convert, so an error reply written afterwards still has its
  // content type. The search is for a substring, so a value with parameters such as
  // "application/json; charset=utf-8" counts too, and the comma keeps two neighbouring values from
  // forming a match together.
  std::string joined;
  for (const std::string& value : header.Values("Content-Type")) {
    if (!joined.empty()) joined += ',';
    joined += value;
  }
  if (joined.find("application/json") == std::string::npos) {
    header.Add("Content-Type", "application/json");
  }
  return errors;
}

Errors setResponseHeader(const data::DataValuePtr& value, const NameMap& nameMap,
                         base::http::Header& header) {
  // Must come before the type checks: void, scalar and list outputs are fine as long as nothing is
  // mapped, and become an error only with a non-empty map.
  if (nameMap.empty()) return {};
  // Points into the object that `value` keeps alive, so it stays usable after the typed pointers
  // below go out of scope.
  const data::StructBase* fields = nullptr;
  if (value != nullptr && value->Type() == data::ERROR) {
    auto error = data::ValueAs<data::ErrorValue>(value);
    if (error == nullptr) return RestError("response.error_not_structure");
    fields = error.get();
  } else {
    auto structure = data::ValueAs<data::StructValue>(value);
    if (structure == nullptr) return RestError("response.not_structure");
    fields = structure.get();
  }
  // Walks the value's fields, not the map, so mapped names that the value lacks are skipped
  // silently.
  for (const auto& [name, fieldValue] : fields->Fields()) {
    auto mapped = nameMap.find(name);
    if (mapped == nameMap.end()) continue;
    // A mapped field that holds a structure is searched with the same map: its inner fields go out
    // under their own mapped names, and the header name mapped to the structure itself is not
    // used.
    Errors errors = fieldValue != nullptr && fieldValue->Type() == data::STRUCTURE
                        ? setResponseHeader(fieldValue, nameMap, header)
                        : convertDVToHeaderValue(mapped->second, fieldValue, header);
    if (!errors.empty()) return errors;
  }
  return {};
}

Errors convertDVToHeaderValue(std::string_view headerName, const data::DataValuePtr& value,
                              base::http::Header& header) {
  // Headers are added under the canonical name, "x-list" becoming "X-List", while error messages
  // keep the spelling from the map.
  const std::string name = base::http::CanonicalHeaderName(headerName);
  auto unsupported = [&](std::string dataType) {
    return RestError("response.unsupport_type",
                     {{"dataType", std::move(dataType)}, {"fieldName", std::string(headerName)}});
  };
  if (auto v = data::ValueAs<data::IntegerValue>(value)) {
    header.Add(name, std::to_string(v->Value()));
  } else if (auto d = data::ValueAs<data::DoubleValue>(value)) {
    // Precision -1 asks for the fewest digits that read back as the same double, and 'f' rules out
    // an exponent: 0.1 gives "0.1".
    header.Add(name, base::gofmt::FormatFloat(d->Value(), 'f', -1, 64));
  } else if (auto b = data::ValueAs<data::BooleanValue>(value)) {
    header.Add(name, b->Value() ? "true" : "false");
  } else if (auto blob = data::ValueAs<data::BlobValue>(value)) {
    std::string text;
    base::json::AppendBase64(text, blob->Value().data(), blob->Value().size());
    header.Add(name, text);
  } else if (auto s = data::ValueAs<data::StringValue>(value)) {
    header.Add(name, s->Value());
  } else if (auto secret = data::ValueAs<data::SecretValue>(value)) {
    header.Add(name, secret->Value());
  } else if (auto optional = data::ValueAs<data::OptionalValue>(value)) {
    // An unset optional falls through to the empty result: no header and no error.
    if (optional->IsSet()) return convertDVToHeaderValue(headerName, optional->Value(), header);
  } else if (auto list = data::ValueAs<data::ListValue>(value)) {
    // Each element adds its own value under the same name, so nested lists are flattened and an
    // empty list adds no header. Values added before an element that fails stay in place.
    for (const data::DataValuePtr& element : list->List()) {
      if (element != nullptr && element->Type() == data::OPTIONAL) {
        return unsupported("LIST<OPTIONAL>");
      }
      Errors errors = convertDVToHeaderValue(headerName, element, header);
      if (!errors.empty()) return errors;
    }
  } else {
    // Reached by types with no header form, such as a structure inside a list.
    return unsupported(std::string(data::KindName(value)));
  }
  return {};
}

ResponseBody CreateResponseBody(const core::MethodResult& result,
                                const OperationRestMetadata& metadata) {
  data::DataValuePtr value = result.Error() ? data::DataValuePtr(result.Error()) : result.Output();
  // Neither an error nor an output is present, as with a streamed result.
  if (value == nullptr) return {"", RestError("response.invalid")};
  const data::DataType kind = value->Type();
  // Void is answered here without the encoder. The text is four bytes long, so the body is not
  // empty even for a 204.
  if (kind == data::VOID) return {"null", {}};
  if (kind == data::ERROR) {
    auto error = data::ValueAs<data::ErrorValue>(value);
    if (error == nullptr) return {"", RestError("response.not_error")};
    return getResponseBodyFromErrorValue(*error, metadata);
  }
  if (kind == data::STRUCTURE) {
    auto structure = data::ValueAs<data::StructValue>(value);
    if (structure == nullptr) return {"", RestError("response.not_structure")};
    return getResponseBodyFromStructValue(*structure, metadata);
  }
  // Scalars and lists have no fields, so header maps and the body name do not apply to them.
  return getResponseBody(value);
}

ResponseBody getResponseBodyFromStructValue(const data::StructValue& value,
                                            const OperationRestMetadata& metadata) {
  const NameMap& headers = metadata.ResultHeadersNameMap();
  return BodyOf(WithoutFields(value, headers.empty() ? nullptr : &headers), metadata);
}

ResponseBody getResponseBodyFromErrorValue(const data::ErrorValue& value,
                                           const OperationRestMetadata& metadata) {
  const HeaderNameMaps& headers = metadata.ErrorHeadersNameMap();
  // The map is chosen by the error's name, so a field such as "challenge" is dropped only for
  // errors that map it.
  auto it = headers.find(value.Name());
  return BodyOf(WithoutFields(value, it == headers.end() ? nullptr : &it->second), metadata);
}

ResponseBody getResponseBody(const data::DataValuePtr& value) {
  auto [text, err] = data::serializers::cleanjson::DataValueToJsonEncoder().Encode(value);
  // The encoder's own message is replaced by a general one, and no partial text is returned.
  if (err) return {"", RestError("response.body_parse_error")};
  return {std::move(text), {}};
}

void returnError(const Errors& errors, base::http::ResponseWriter& w) {
  // Stays in force when the list is empty, when its first entry is not a runtime error, or when
  // that entry's id is not mapped. Later entries do not affect the choice but are still included
  // in the reply.
  std::string errorId(kInvalidArgument);
  if (!errors.empty()) {
    if (const l10n::Error* first = l10n::AsRuntimeError(errors.front())) {
      const auto& mapped = lib::rest::runtimePropertiesToDwixErrorMap();
      if (auto it = mapped.find(first->ID()); it != mapped.end()) errorId = it->second;
    }
  }
  returnBadRequest(errorId, w, errors);
}

void returnBadRequest(std::string_view errorId, base::http::ResponseWriter& w,
                      const Errors& errors) {
  const auto& definitions = bindings::ERROR_MAP();
  auto definition = definitions.find(errorId);
  // An unknown id falls back to invalid_argument. The status is then looked up by the definition's
  // name and not by `errorId`, so body and status describe the same error.
  const bindings::ErrorDefinitionPtr& errorDef =
      definition != definitions.end() ? definition->second : bindings::INVALID_ARGUMENT_ERROR_DEF();
  auto errorValue = bindings::CreateErrorValueFromMessages(errorDef, errors);
  const auto& statuses = lib::rest::DWIX_TO_HTTP_ERROR_MAP();
  auto status = statuses.find(errorDef->Name());
  auto [body, err] = data::serializers::cleanjson::DataValueToJsonEncoder().Encode(errorValue);
  if (err) {
    log::Errorf("Error while setting error response body: %s", err.Text());
    // The reply is still sent with its status, only with an empty body.
    body.clear();
  }
  // The status has to go out ahead of the body. 400 covers standard errors that have no entry in
  // the status table, such as "canceled".
  w.WriteHeader(status != statuses.end() ? status->second : 400);
  // The client may be gone; there is nothing else to tell it.
  std::ignore = w.Write(body);
}

}  // namespace peldor::dwixruntime::protocol::server::rest
