// For tests of the stores' counter catalogue: the records a provider reports, built in one line.
#pragma once

#include <string>
#include <utility>

#include "statsprovider/catalogue.h"

namespace peldor::testing {

// A level of a counter's resource-id schema.
inline statsprovider::ResourceIDDef SchemaLevel(std::string key, std::string type,
                                                std::string parent = "",
                                                std::string ops = "EQUAL") {
  statsprovider::ResourceIDDef d;
  d.Key = std::move(key);
  d.TypeInfo.Type = pcommon::RsrcType(std::move(type));
  d.Parent = std::move(parent);
  d.QueryOptions = statsprovider::QueryCapabilities(std::move(ops));
  return d;
}

}  // namespace peldor::testing
