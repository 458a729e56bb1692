// Reading JSON into records by Go's encoding/json rules, walking reflect descriptors: a key
// fills the field with exactly that JSON name, else the first whose name matches ignoring case;
// unknown keys and fields that are not public are ignored; a map keeps entries it already
// holds; a RawMessage receives the value's compact text; null makes a pointer, list, map or
// interface nil (a list or map that cannot be nil is emptied) and leaves anything else as it was;
// "string"-tagged fields take their value from inside a JSON string; a type with a text form
// (TypeOps::unmarshal_text, Go's encoding.TextUnmarshaler) takes a JSON string only. A value of the
// wrong JSON kind, or a number that does not fit, does not stop the decoding: the rest is still
// filled and the first such error is returned, naming the field ("json: cannot unmarshal string
// into Go struct field Rec.a of type int64"). Into an interface {} holder go Go's generic forms:
// std::map<std::string, reflect::Any>, std::vector<reflect::Any>, double, std::string, bool.
// Documents nested more than 1000 arrays and objects deep fail with "json: exceeded max depth"
// (the parser alone accepts 10000, as Go's does): the walk recurses, and this bound keeps it
// within a small part of a thread's stack even in sanitizer builds. No record of ours nests
// that deep; only generic (interface {}) content from outside could.
#pragma once

#include <string_view>

#include "base/errors/error.h"
#include "base/json/parse.h"
#include "base/json/value.h"
#include "base/reflect/value.h"

namespace peldor::base::json {

Error DecodeValue(const Value& json, reflect::Value target);

// Parses `text` with `options` and decodes it into `target`.
Error Unmarshal(std::string_view text, reflect::Value target, const ParseOptions& options = {});

template <class T>
Error Unmarshal(std::string_view text, T& target, const ParseOptions& options = {}) {
  return Unmarshal(text, reflect::Value::Of(target), options);
}

}  // namespace peldor::base::json
