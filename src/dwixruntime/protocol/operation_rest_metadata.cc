/*
 * Holds the REST mapping of an operation and builds request URLs from it. GetUrlPath fills the
 * template's variables first and then appends the query, escaping path values and query parts by
 * different rules. Both rules go through Escape, which takes the set of characters to keep as a
 * predicate. Nothing here changes the mapping after construction.
 */
#include "dwixruntime/protocol/operation_rest_metadata.h"

#include <utility>

namespace peldor::dwixruntime::protocol {
namespace {

// The unreserved characters of RFC 3986, which mean the same escaped or not.
bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Works byte by byte, so each byte of a multi-byte UTF-8 character gets its own escape: a space
// becomes %20, and the two bytes C3 A9 become %C3%A9.
template <class Keep>
std::string Escape(std::string_view text, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: with a signed char, a byte from 0x80 up would be negative and c >>
  // 4 would index outside kHex.
  for (unsigned char c : text) {
    // Bytes from 0x80 up are escaped whatever the predicate says.
    if (c < 0x80 && keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

// Many neighbouring parameters have the same type, so arguments in the wrong order still compile;
// callers must keep to this order.
OperationRestMetadata::OperationRestMetadata(
    BindingMap fields, NameMap fieldNameMap, BindingMap paramsTypeMap, NameMap pathParamsNameMap,
    NameMap queryParamsNameMap, NameMap headerParamsNameMap, NameMap dispatchHeaderParams,
    NameMap bodyFieldsMap, std::string dispatchParam, std::string bodyParamActualName,
    std::string httpMethod, std::string urlTemplate, std::string operationConsumes,
    int64_t successCode, std::string responseBodyName, StatusMap errorCodeMap,
    NameMap resultHeadersNameMap, HeaderNameMaps errorHeadersNameMap)
    : fields_(std::move(fields)),
      fieldNameMap_(std::move(fieldNameMap)),
      paramsTypeMap_(std::move(paramsTypeMap)),
      pathParamsNameMap_(std::move(pathParamsNameMap)),
      queryParamsNameMap_(std::move(queryParamsNameMap)),
      headerParamsNameMap_(std::move(headerParamsNameMap)),
      dispatchHeaderParams_(std::move(dispatchHeaderParams)),
      bodyFieldsMap_(std::move(bodyFieldsMap)),
      dispatchParam_(std::move(dispatchParam)),
      bodyParamActualName_(std::move(bodyParamActualName)),
      httpMethod_(std::move(httpMethod)),
      urlTemplate_(std::move(urlTemplate)),
      operationConsumes_(std::move(operationConsumes)),
      successCode_(successCode),
      responseBodyName_(std::move(responseBodyName)),
      errorCodeMap_(std::move(errorCodeMap)),
      resultHeadersNameMap_(std::move(resultHeadersNameMap)),
      errorHeadersNameMap_(std::move(errorHeadersNameMap)) {}

std::vector<std::string> OperationRestMetadata::PathVariableFieldNames() const {
  return getListOfMapValues(pathParamsNameMap_);
}
std::vector<std::string> OperationRestMetadata::QueryParamFieldNames() const {
  return getListOfMapValues(queryParamsNameMap_);
}
std::vector<std::string> OperationRestMetadata::HeaderFieldNames() const {
  return getListOfMapValues(headerParamsNameMap_);
}
std::vector<std::string> OperationRestMetadata::DispatchHeaderNames() const {
  return getListOfMapValues(dispatchHeaderParams_);
}
std::vector<std::string> OperationRestMetadata::BodyFieldsNames() const {
  return getListOfMapValues(bodyFieldsMap_);
}

std::string EscapeQueryComponent(std::string_view text) { return Escape(text, Unreserved); }

// Keeps some punctuation that a query component must escape, such as & and =. A slash is escaped,
// so a value cannot add a segment: "a/b c" becomes "a%2Fb%20c".
std::string EscapePathSegment(std::string_view text) {
  return Escape(text, [](unsigned char c) {
    return Unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
  });
}

// For the template "/x/{id}" with id "a/b", q holding "1" and "2", and the dispatch parameter
// "action=go", the result is "/x/a%2Fb?action=go&q=1&q=2".
std::string OperationRestMetadata::GetUrlPath(const ValuesMap& pathVariableFields,
                                              const ValuesMap& queryParamFields,
                                              std::string_view dispatchParam) const {
  std::string path = urlTemplate_;
  for (const auto& [name, values] : pathVariableFields) {
    std::string joined;
    // Several values of one variable are joined with no separator.
    for (const std::string& v : values) joined += v;
    // The braces are part of the search text, so "id" does not match inside "{id2}". A name that
    // the template lacks is skipped.
    const std::string variable = "{" + name + "}";
    if (size_t at = path.find(variable); at != std::string::npos) {
      // Escaping also turns braces into %7B and %7D, so an inserted value cannot be mistaken for a
      // variable in a later round.
      path.replace(at, variable.size(), EscapePathSegment(joined));
    }
  }
  // Goes in front and unescaped, so the caller must pass it in query form already.
  std::string query(dispatchParam);
  for (const auto& [name, values] : queryParamFields) {
    // Each value repeats the name, and a field with no values adds nothing to the query.
    for (const std::string& v : values) {
      if (!query.empty()) query += '&';
      query += EscapeQueryComponent(name);
      query += '=';
      query += EscapeQueryComponent(v);
    }
  }
  if (query.empty()) return path;
  // A template may bring its own query: "/x?a=1" is continued with "&", "/x" with "?".
  return path + (path.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace peldor::dwixruntime::protocol
