/*
 * Builds the log text of an address by appending each level's rendering, under its index from 0,
 * to one growing string.
 */
#include "statsprovider/resource_addr.h"

#include <fmt/format.h>

namespace peldor::statsprovider {

std::string ResourceID::String() const {
  return fmt::format("<{},{},{},{}>", Type.str(), Key, IDValue, Scheme);
}

std::string String(const ResourceAddr& addr) {
  std::string out;
  for (size_t i = 0; i < addr.size(); ++i) {
    fmt::format_to(std::back_inserter(out), "[{}]: {}\\n", i, addr[i].String());
  }
  return out;
}

}  // namespace peldor::statsprovider
