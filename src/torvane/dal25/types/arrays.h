// The "ArrayOf" records: a sequence of one element type as a record of its own, which is how a
// sequence travels inside a polymorphic value (<val xsi:type="ArrayOfString">...). Each has one
// field, named after the text that follows "ArrayOf" (ArrayOfString holds String); the property
// loader relies on that. The records of other element types sit beside their element records,
// declared with PELDOR_DAL25_ARRAY_OF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

// ArrayOf<Name>, holding std::vector<ElemType> in the field <Name>, written as elements named by
// `xml_tag` (a full Go xml tag text).
#define PELDOR_DAL25_ARRAY_OF(Name, ElemType, xml_tag) \
  struct ArrayOf##Name {                               \
    std::vector<ElemType> Name;                        \
  };                                                   \
  PELDOR_RECORD(ArrayOf##Name, "types", PELDOR_FIELD(Name, xml_tag))

namespace peldor::torvane::dal25::types {

PELDOR_DAL25_ARRAY_OF(ManagedObjectReference, types::ManagedObjectReference,
                      R"(xml:"ManagedObjectReference,omitempty")")
PELDOR_DAL25_ARRAY_OF(String, std::string, R"(xml:"string,omitempty")")
PELDOR_DAL25_ARRAY_OF(Int, std::int32_t, R"(xml:"int,omitempty")")
PELDOR_DAL25_ARRAY_OF(Long, std::int64_t, R"(xml:"long,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_ARRAYS_RECORDS(X)                              \
  X(::peldor::torvane::dal25::types::ArrayOfManagedObjectReference) \
  X(::peldor::torvane::dal25::types::ArrayOfString)                 \
  X(::peldor::torvane::dal25::types::ArrayOfInt)                    \
  X(::peldor::torvane::dal25::types::ArrayOfLong)
PELDOR_DAL25_ARRAYS_RECORDS(PELDOR_DAL25_EXTERN)
