/*
 * Decodes metadata files under a nesting limit, builds the error that reports a file of the wrong
 * shape, and reads a component's name. The name lookup goes down one object at a time and returns
 * at the first step that fails, so the message tells how far it came.
 */
#include "dwixruntime/metadata/parse_support.h"

#include "base/json/parse.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::metadata {
namespace {

// Shared by both failure builders, whose errors differ only in their arguments.
constexpr std::string_view kParserFailure = "dwix.metadata.parser.failure";

// Metadata files nest a few dozen levels; this bounds the parsers' recursion.
constexpr size_t kMaxDepth = 1000;

}  // namespace

base::Result<base::json::Value> DecodeMetadata(std::string_view bytes) {
  return base::json::Parse(bytes, base::json::ParseOptions{.max_depth = kMaxDepth});
}

base::Error ParserFailure(std::string msg) {
  return l10n::NewRuntimeError(kParserFailure, {{"msg", std::move(msg)}});
}

base::Error FieldParserFailure(std::string msg, std::string fieldName) {
  return l10n::NewRuntimeError(kParserFailure,
                               {{"msg", std::move(msg)}, {"field name", std::move(fieldName)}});
}

base::Result<std::string> getMetadataName(std::string_view bytes) {
  auto [root, err] = DecodeMetadata(bytes);
  // The decoder's own error goes to the log alone; the caller gets the general failure below.
  if (err) log::Error(err);
  if (err || !root.IsObject()) {
    return {"", ParserFailure("Json Metadata failed map[sting]interface assertion")};
  }
  const base::json::Value* metamodel = root.Find("metamodel");
  // An absent member and one of the wrong type are told apart, so each gets its own message.
  if (metamodel == nullptr) {
    return {"", ParserFailure("Json Metadata lookup failed to get value of `metamodel`")};
  }
  if (!metamodel->IsObject()) {
    return {"", ParserFailure("Metamodel data failed map[sting]interface assertion")};
  }
  const base::json::Value* component = metamodel->Find("component");
  if (component == nullptr) {
    return {"", ParserFailure("Metadata lookup failed to get value of `component`")};
  }
  if (!component->IsObject()) {
    return {"", ParserFailure("Component data failed map[sting]interface assertion")};
  }
  const base::json::Value* name = component->Find("name");
  if (name == nullptr) {
    return {"", ParserFailure("Component data lookup failed to get value of `name`")};
  }
  if (!name->IsString()) {
    return {"", ParserFailure(
                    "value of Component data lookup of `name` failed to assert to type string")};
  }
  // The pointers above lead into root, which ends with this function, so the name leaves as a
  // separate string.
  return {name->text(), {}};
}

}  // namespace peldor::dwixruntime::metadata
