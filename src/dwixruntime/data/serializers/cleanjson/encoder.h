// The plain ("clean") JSON form of data values: a structure is an object of its fields, a list
// an array, a number a number, as a reader without the framework expects. The form is lossy:
// STRUCTURE and ERROR, STRING, SECRET and BLOB, integral DOUBLE and INTEGER, unset OPTIONAL and
// VOID, map list and structure read back as the JSON kind alone.
//
// This form writes SECRET values in the clear: callers that must hide credentials redact the
// value before they encode it. Stateless; safe from any thread.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {

class DataValueToJsonEncoder {
 public:
  // Compact JSON, object members in ascending byte order, Go's string escaping with <, > and &
  // escaped everywhere but in a STRING (or SECRET) that is the whole document; an unset optional
  // field is left out, except in "map-struct" and "map-entry" structures; a map list is an
  // object keyed by its entries' texts. On failure the text is empty and the error is the runtime
  // error "dwix.data.serializers.rest.datavalue.error" (the value is absent) or
  // "dwix.data.serializers.json.marshall.error" (anything inside cannot be written).
  base::Result<std::string> Encode(const DataValuePtr& val) const;
};

}  // namespace peldor::dwixruntime::data::serializers::cleanjson
