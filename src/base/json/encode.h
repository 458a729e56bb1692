// Writing records as JSON by Go's encoding/json rules, walking reflect descriptors: fields in
// declaration order under their `json` tag names; "omitempty" drops false, 0, "", empty lists
// and maps and nil pointers and interfaces; "string" writes a bool, number or string quoted; nil
// lists, maps and pointers are null while empty ones are [] and {}; []byte is standard base64;
// map keys are sorted by their text; floats as escape.h's AppendFloat (NaN and infinities are
// errors); RawMessage embedded compact; a type with a text form (TypeOps::marshal_text, Go's
// encoding.TextMarshaler, such as gofmt::ZonedTime) as a JSON string of its text. Values nesting
// more than 1000 arrays and objects deep (pointers that lead back into themselves, or absurd
// generic content) fail with Go's "json: unsupported value: encountered a cycle via <type>". Safe
// from any thread for distinct values.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/reflect/value.h"

namespace peldor::base::json {

struct EncodeOptions {
  bool escape_html = true;  // Go's default; clear it only where a caller needs < > & as they are
};

// Appends the encoding of `v`; on error `out` holds a partial text the caller discards.
Error AppendEncoded(std::string& out, reflect::Value v, const EncodeOptions& options = {});

Result<std::string> Marshal(reflect::Value v, const EncodeOptions& options = {});

template <class T>
Result<std::string> Marshal(const T& v, const EncodeOptions& options = {}) {
  return Marshal(reflect::Value::Of(const_cast<T&>(v)), options);
}

}  // namespace peldor::base::json
