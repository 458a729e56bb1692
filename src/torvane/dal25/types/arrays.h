// The "ArrayOf" records: a sequence of one element type as a record of its own, which is how a
// sequence travels inside a polymorphic value (<val xsi:type="ArrayOfString">...).
#pragma once

#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

struct ArrayOfManagedObjectReference {
  std::vector<types::ManagedObjectReference> ManagedObjectReference;
};
PELDOR_RECORD(ArrayOfManagedObjectReference, "types",
              PELDOR_FIELD(ManagedObjectReference, R"(xml:"ManagedObjectReference,omitempty")"))

struct ArrayOfString {
  std::vector<std::string> String;
};
PELDOR_RECORD(ArrayOfString, "types", PELDOR_FIELD(String, R"(xml:"string,omitempty")"))

}  // namespace peldor::torvane::dal25::types
