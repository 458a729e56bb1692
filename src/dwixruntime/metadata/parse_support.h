// What the metadata parsers share: decoding a file, the parse-failure error and the component
// name of a file.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/value.h"

namespace peldor::dwixruntime::metadata {

// The bytes of a metadata file as a JSON tree; the decoder's error for bytes that are not JSON.
base::Result<base::json::Value> DecodeMetadata(std::string_view bytes);

// The runtime error "dwix.metadata.parser.failure" with `msg` ("metamodel or privilege Parser
// failed to ingest the given json files : <msg>"); logged when made.
base::Error ParserFailure(std::string msg);
// The same, also naming the field the failure is about (argument "field name").
base::Error FieldParserFailure(std::string msg, std::string fieldName);

// The name of the component in a file's metamodel section ("metamodel"."component"."name"), or
// the parse failure of the first step that does not hold. Bytes that are not JSON are logged and
// fail as a root that is not an object.
base::Result<std::string> getMetadataName(std::string_view bytes);

// The object member `key` of `object`, or null.
inline const base::json::Value* Member(const base::json::Value& object, std::string_view key) {
  return object.IsObject() ? object.Find(key) : nullptr;
}

}  // namespace peldor::dwixruntime::metadata
