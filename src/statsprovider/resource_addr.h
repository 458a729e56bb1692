// Resource addresses as providers send them: a ResourceAddr is the list of ResourceID levels
// that names one resource, in the order the provider sends them. Plain values.
#pragma once

#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "pcommon/rsrc_type.h"

namespace peldor::statsprovider {

// One level of a resource address. A type of its own beside pcommon::ResourceID, with the same
// four fields and JSON keys, because it is the provider protocol's form.
struct ResourceID {
  std::string Key;
  pcommon::RsrcType Type;
  std::string Scheme;
  std::string IDValue;

  // "<type,key,id value,scheme>".
  std::string String() const;

  friend bool operator==(const ResourceID&, const ResourceID&) = default;
};
PELDOR_RECORD(ResourceID, "statsprovider", PELDOR_FIELD(Key, R"(json:"key")"),
              PELDOR_FIELD(Type, R"(json:"type")"), PELDOR_FIELD(Scheme, R"(json:"scheme")"),
              PELDOR_FIELD(IDValue, R"(json:"id_value")"))

// The full address of one resource.
using ResourceAddr = std::vector<ResourceID>;

// For log fields: "[<index>]: <level's String>" followed by the two characters backslash and
// "n" (a visible escape, not a line break) for every level, joined without separator; "" for an
// empty address.
std::string String(const ResourceAddr& addr);

}  // namespace peldor::statsprovider
