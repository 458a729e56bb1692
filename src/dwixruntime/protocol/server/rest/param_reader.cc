/*
 * Reads path variables, headers and the query into an operation's input. Each source is first
 * gathered as texts by wire name, then generateParamDataValueMap finds the field path for each
 * name and has convertRequestParamToDataValue turn the texts into a value of the field's binding.
 * PlaceAll writes the values only after the whole source has converted, so a failing source adds
 * nothing to the input. Failure is signalled by a filled error list; a null value alone means that
 * there is nothing to store.
 */
#include "dwixruntime/protocol/server/rest/param_reader.h"

#include <algorithm>
#include <cctype>

#include "base/http/canonical_name.h"
#include "base/http/url_escape.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/server/rest/nested_param.h"
#include "dwixruntime/protocol/server/rest/text_values.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using bindings::BindingKind;
using bindings::BindingTypePtr;
using Texts = std::vector<std::optional<std::string>>;
using SourceValues = std::map<std::string, Texts, std::less<>>;

// Compares addresses, so it relies on each kind being a single shared object. A null binding
// matches no kind.
bool Is(const BindingTypePtr& b, const BindingKind& kind) {
  return b != nullptr && &b->Kind() == &kind;
}

// The mapping goes from field to wire name, but requests are looked up by wire name. If two fields
// share a wire name, the one visited last wins.
NameMap reverseMap(const NameMap& m) {
  NameMap reversed;
  for (const auto& [field, wire] : m) reversed[wire] = field;
  return reversed;
}

// Request header names go through the same canonical form in HeaderDataValueMap; without this step
// a mapping written in another case would not be found.
NameMap canonicalizeFieldNames(const NameMap& m) {
  NameMap canonical;
  for (const auto& [wire, field] : m) canonical[base::http::CanonicalHeaderName(wire)] = field;
  return canonical;
}

// Every header value joined by ",".
std::optional<std::string> mergeHeaderValues(const Texts& texts) {
  // No values at all is different from one empty value, which gives an empty text. The values "a"
  // and "b" give "a,b".
  if (texts.empty()) return std::nullopt;
  std::string merged;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) merged += ',';
    merged += texts[i].value_or("");
  }
  return merged;
}

// A single-valued binding needs exactly one text: none, or a first one without a value, counts as
// nil, and two or more count as a list.
Errors checkParam(const Texts& texts) {
  if (texts.empty() || !texts.front().has_value()) {
    return InvalidValue("Expected type different from 'nil'");
  }
  if (texts.size() > 1) return InvalidValue("Expected type different from 'LIST'");
  return {};
}

data::DataValuePtr Blob(const std::string& text, Errors& errors) {
  // A malformed value is refused wherever it comes from: taking the bytes decoded before the
  // fault would hand the operation data the client never sent.
  auto [bytes, err] = DecodeStdBase64(text);
  if (!err) return data::NewBlobValue(std::move(bytes));
  // Text that the standard alphabet refuses gets a second try with the URL alphabet. If both fail,
  // the message is that of the second attempt.
  auto [urlBytes, urlErr] = DecodeURLBase64(text);
  if (!urlErr) return data::NewBlobValue(std::move(urlBytes));
  errors = InvalidValue(urlErr.Text());
  return nullptr;
}

// Every text is converted on its own as one element, and the first failure abandons the list.
// Header texts arrive already merged, so a header sent as "1" and "2" gives the single element
// "1,2".
data::DataValuePtr convertListParamElementsToDataValue(std::string_view name, const Texts& texts,
                                                       const BindingTypePtr& element,
                                                       SourceKind kind, bool insideOptional,
                                                       Errors& errors) {
  auto list = data::NewListValue();
  for (const std::optional<std::string>& text : texts) {
    data::DataValuePtr v =
        convertRequestParamToDataValue(name, {text}, element, kind, insideOptional, errors);
    if (!errors.empty()) return nullptr;
    if (v != nullptr) list->List().push_back(std::move(v));
  }
  // When no element gave a value, the result is no value instead of an empty list.
  if (list->List().empty()) return nullptr;
  return list;
}

// The binding's text form in messages.
std::string BindingText(const BindingTypePtr& b) { return b ? b->Kind().name : "<nil>"; }

ParamResult generateParamDataValueMap(const SourceValues& source, const NameMap& nameMap,
                                      const BindingMap& paramsTypeMap, SourceKind kind) {
  ParamResult result;
  for (const auto& [wireName, texts] : source) {
    auto field = nameMap.find(wireName);
    // Names outside the mapping are passed over. This is how ordinary headers and the dispatch
    // names of a query drop out.
    if (field == nameMap.end()) continue;
    // findParamNameType
    auto binding = paramsTypeMap.find(field->second);
    // A mapped name without a binding is an error, since its text could not be converted.
    if (binding == paramsTypeMap.end() || binding->second == nullptr) {
      result.errors = NameTypeMapNotFound(field->second);
      return result;
    }
    data::DataValuePtr v = convertRequestParamToDataValue(wireName, texts, binding->second, kind,
                                                          false, result.errors);
    // Values converted before the failure stay in the result, but PlaceAll does not look at them
    // once there are errors.
    if (!result.errors.empty()) return result;
    result.values[field->second] = std::move(v);
  }
  return result;
}

Errors PlaceAll(const ParamResult& result, data::StructValue& input,
                const OperationRestMetadata& mapping) {
  if (!result.errors.empty()) return result.errors;
  // Paths come in sorted order, so "filter" is set before "filter.page" and the nested value is
  // added to it instead of being overwritten by it.
  for (const auto& [path, value] : result.values) {
    std::vector<std::string> segments = SplitPath(path);
    if (segments.size() == 1) {
      input.SetField(path, value);
    } else {
      // The nested placement starts from the binding of the first segment, which is looked up
      // among the operation's fields; the parameter types used for conversion are keyed by the
      // full path.
      auto field = mapping.Fields().find(segments.front());
      ConvertToDataValueIfNested(input, segments, value,
                                 field == mapping.Fields().end() ? nullptr : field->second);
    }
  }
  return {};
}

// The names of the dispatch text.
base::Result<QueryValues> parseDispatchParams(std::string_view dispatch) {
  QueryValues names;
  // Without this return the loop would see one empty part and refuse an operation that has no
  // dispatch text.
  if (dispatch.empty()) return {names, {}};
  size_t start = 0;
  // In "a=1&b" the first part ends at 3 and start becomes 4; the second ends at 5 and start
  // becomes 6, which ends the loop. Because the bound is inclusive, a trailing "&" yields an empty
  // part and is refused.
  while (start <= dispatch.size()) {
    size_t end = dispatch.find('&', start);
    if (end == std::string_view::npos) end = dispatch.size();
    std::string_view part = dispatch.substr(start, end - start);
    start = end + 1;
    const size_t eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    if (name.empty()) {
      return {{},
              InvalidValue("default query had invalid key value pair i.e " + std::string(part))
                  .front()};
    }
    // "b" is kept as a name without a value, while "b=" has an empty one.
    std::optional<std::string> value;
    if (eq != std::string_view::npos) value = std::string(part.substr(eq + 1));
    names[std::string(name)].push_back(std::move(value));
  }
  return {names, {}};
}

// A query name is accepted if the dispatch text or the mapping knows it; dispatch values are not
// compared here. The remaining names are reported together, joined by commas.
Errors checkExtraRequestKeys(const QueryValues& query, const QueryValues& dispatch,
                             const NameMap& names) {
  std::string extra;
  for (const auto& [name, values] : query) {
    if (dispatch.contains(name) || names.contains(name)) continue;
    if (!extra.empty()) extra += ',';
    extra += name;
  }
  if (extra.empty()) return {};
  return UnsupportedProperty(extra);
}

}  // namespace

// Lists, sets and optionals call back into this function with their element binding. The error
// list must be empty on entry, because the callers judge failure by it and not by the returned
// value.
data::DataValuePtr convertRequestParamToDataValue(std::string_view name, const Texts& textsIn,
                                                  const BindingTypePtr& binding, SourceKind kind,
                                                  bool insideOptional, Errors& errors) {
  Texts merged;
  const Texts* texts = &textsIn;
  // A header may be repeated, so its values become one text before the binding is considered. The
  // check for several texts below therefore cannot fail for a header.
  if (kind == SourceKind::kHeader) {
    std::optional<std::string> one = mergeHeaderValues(textsIn);
    if (!one) {
      errors = InvalidValue("Expected type different from 'nil'");
      return nullptr;
    }
    merged.push_back(std::move(one));
    texts = &merged;
  }
  using namespace bindings;
  // Lists, sets and optionals are left out because they accept a number of texts other than one.
  if (!Is(binding, ListBindingType) && !Is(binding, SetBindingType) &&
      !Is(binding, OptionalBindingType)) {
    if (Errors e = checkParam(*texts); !e.empty()) {
      errors = std::move(e);
      return nullptr;
    }
  }
  const std::string text = texts->empty() ? "" : texts->front().value_or("");
  if (Is(binding, StringBindingType) || Is(binding, IdBindingType) ||
      Is(binding, DateTimeBindingType)) {
    return data::NewStringValue(text);
  }
  if (Is(binding, SecretBindingType)) return data::NewSecretValue(text);
  if (Is(binding, BlobBindingType)) return Blob(text, errors);
  if (Is(binding, BooleanBindingType)) {
    std::string literal = text;
    // Query and header texts may spell a boolean as "True"; a path text is read exactly as it was
    // sent.
    if (kind != SourceKind::kPath) {
      std::transform(literal.begin(), literal.end(), literal.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    auto [b, err] = ReadJsonBool(literal);
    if (err) {
      errors = InvalidType(std::string(name), "Bool", err.Text());
      return nullptr;
    }
    return data::NewBooleanValue(b);
  }
  if (Is(binding, DoubleBindingType)) {
    auto [d, err] = ReadJsonFloat(text);
    if (err) {
      errors = InvalidType(std::string(name), "Float", err.Text());
      return nullptr;
    }
    return data::NewDoubleValue(d);
  }
  if (Is(binding, IntegerBindingType)) {
    auto [i, err] = ReadJsonInt(text);
    if (err) {
      errors = InvalidType(std::string(name), "Int", err.Text());
      return nullptr;
    }
    return data::NewIntegerValue(i);
  }
  if (auto list = BindingAs<ListType>(binding)) {
    return convertListParamElementsToDataValue(name, *texts, list->ElementType(), kind,
                                               insideOptional, errors);
  }
  // A set is held as a list value too, and repeated elements are not removed here.
  if (auto set = BindingAs<SetType>(binding)) {
    return convertListParamElementsToDataValue(name, *texts, set->ElementType(), kind,
                                               insideOptional, errors);
  }
  if (auto optional = BindingAs<OptionalType>(binding)) {
    // No text gives an unset optional without an error. A text that is present but empty goes on
    // to the element's conversion and may fail there.
    if (texts->empty() || !texts->front().has_value()) return data::NewOptionalValue();
    data::DataValuePtr v =
        convertRequestParamToDataValue(name, *texts, optional->ElementType(), kind, true, errors);
    if (!errors.empty()) return nullptr;
    return data::NewOptionalValue(std::move(v));
  }
  if (Is(binding, EnumBindingType)) {
    // An empty header for an optional enum means no value. The flag also reaches through lists: in
    // an optional list of enums the element is skipped, the list comes out empty, and so it gives
    // no value either.
    if (kind == SourceKind::kHeader && insideOptional && text.empty()) return nullptr;
    return data::NewStringValue(text);
  }
  // Whatever is left has no text form here, a null binding included.
  errors = UnsupportType(BindingText(binding));
  return nullptr;
}

ParamResult PathDataValueMap(const PathVariables& vars, const OperationRestMetadata& mapping) {
  SourceValues source;
  for (const auto& [name, raw] : vars) {
    // Query-component decoding with every "+" kept as a plus sign.
    auto [text, err] = base::http::Unescape(raw, false);
    // One variable that cannot be decoded fails the whole path source.
    if (err) return {{}, InvalidValue(err.Text())};
    source[name] = {std::move(text)};
  }
  return generateParamDataValueMap(source, reverseMap(mapping.PathParamsNameMap()),
                                   mapping.ParamsTypeMap(), SourceKind::kPath);
}

ParamResult HeaderDataValueMap(const base::http::Request& request,
                               const OperationRestMetadata& mapping) {
  SourceValues source;
  for (const auto& [name, value] : request.header.Fields()) {
    // Header lines whose names have the same canonical form are gathered under one entry, in the
    // order in which they are visited.
    source[base::http::CanonicalHeaderName(name)].push_back(value);
  }
  return generateParamDataValueMap(
      source, canonicalizeFieldNames(reverseMap(mapping.HeaderParamsNameMap())),
      mapping.ParamsTypeMap(), SourceKind::kHeader);
}

ParamResult QueryDataValueMap(const base::http::Request& request,
                              const OperationRestMetadata& mapping) {
  QueryValues query = ParseDWIXQuery(request.query).value;
  auto [dispatch, err] = parseDispatchParams(mapping.DispatchParam());
  if (err) return {{}, {err}};
  const NameMap names = reverseMap(mapping.QueryParamsNameMap());
  // Unknown names are refused before any conversion, so they are reported even when a known
  // parameter is malformed too.
  if (Errors e = checkExtraRequestKeys(query, dispatch, names); !e.empty()) return {{}, e};
  return generateParamDataValueMap(query, names, mapping.ParamsTypeMap(), SourceKind::kQuery);
}

Errors ParsePathParams(const base::http::Request&, const PathVariables& vars,
                       data::StructValue& input, const OperationRestMetadata& mapping) {
  // The router has already taken the variables from the URL, so the request itself is not needed.
  return PlaceAll(PathDataValueMap(vars, mapping), input, mapping);
}

Errors ParseHeaderParams(const base::http::Request& request, data::StructValue& input,
                         const OperationRestMetadata& mapping) {
  return PlaceAll(HeaderDataValueMap(request, mapping), input, mapping);
}

Errors ParseQueryParams(const base::http::Request& request, data::StructValue& input,
                        const OperationRestMetadata& mapping) {
  return PlaceAll(QueryDataValueMap(request, mapping), input, mapping);
}

}  // namespace peldor::dwixruntime::protocol::server::rest
