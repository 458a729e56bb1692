// The JSON view of a record type, computed once per type by Go's rules: the key of each field
// from its `json` tag (or its Go name), fields tagged "-" left out, fields of embedded records
// promoted unless the embedded field has a key of its own, and among fields with one key the
// shallowest (then the tagged one) kept, or none when still tied. Fields come in declaration
// order, promoted ones at their embedded field's position. Safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/reflect/type.h"

namespace peldor::base::json {

struct RecordField {
  std::string name;           // the JSON key
  std::vector<size_t> index;  // positions from the outer record through embedded ones
  const reflect::Type* type;  // the declared type of the field
  bool tagged = false;        // the key comes from the tag
  bool omit_empty = false;
  bool quoted = false;  // the `string` option on a bool, number or string field
};

const std::vector<RecordField>& RecordFields(const reflect::Type* record);

}  // namespace peldor::base::json
