// The reference to one object of the management server: its kind and the server's identifier
// for it. In XML it is an element whose "type" attribute holds the kind and whose text holds the
// identifier, as in <_this type="ServiceInstance">ServiceInstance</_this>. A plain value.
#pragma once

#include <string>
#include <string_view>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"

namespace peldor::torvane::dal25::types {

struct ManagedObjectReference {
  std::string Type;
  std::string Value;

  // The reference itself, so a bare reference serves where an object with one is expected.
  const ManagedObjectReference& Reference() const { return *this; }
  // Type, ":" and Value.
  std::string String() const;
  // Splits `text` at its first ":" into Type and Value; false (and nothing changed) without one.
  bool FromString(std::string_view text);
  // Type, "-" and Value escaped as a URL query component.
  std::string Encode() const;

  friend bool operator==(const ManagedObjectReference&, const ManagedObjectReference&) = default;
};
PELDOR_RECORD(ManagedObjectReference, "types", PELDOR_FIELD(Type, R"(xml:"type,attr")"),
              PELDOR_FIELD(Value, R"(xml:",chardata")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_MANAGED_OBJECT_REFERENCE_RECORDS(X) \
  X(::peldor::torvane::dal25::types::ManagedObjectReference)
PELDOR_DAL25_MANAGED_OBJECT_REFERENCE_RECORDS(PELDOR_DAL25_EXTERN)
