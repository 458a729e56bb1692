// The prefixing rule of the canonical writers: names listed are written with a fixed prefix and
// no namespace of their own, so the shared encoder writes "ds:Reference" where it would
// otherwise declare a default namespace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/value.h"
#include "torvane/dal25/xml/name.h"

namespace peldor::torvane::sts::internal {

// Clears the namespace of every listed name and puts `prefix` and a colon in front of its local
// name unless it already starts so (an empty local name stays empty: the encoder then takes the
// field's or the type's name); returns the encoder's text of `record`. Null names are skipped.
std::string mkns(std::string_view prefix, base::reflect::Value record,
                 const std::vector<dal25::xml::Name*>& names);

// The encoder's text of `record`. The records of this package hold only texts, numbers and
// records, which the encoder always writes, so a failure is a fault of this program.
std::string Encoded(base::reflect::Value record);

}  // namespace peldor::torvane::sts::internal
