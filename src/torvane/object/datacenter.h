// The wrapper of a datacenter ("Datacenter").
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Datacenter : Common {
  using Common::Common;
};

inline Datacenter NewDatacenter(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference r) {
  return Datacenter(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
