// A history collector of the server (events or tasks): destroying it.
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct HistoryCollector : Common {
  using Common::Common;

  base::Error Destroy(const base::Context& ctx) const;
};

inline HistoryCollector NewHistoryCollector(std::shared_ptr<dal25::Client> c,
                                            types::ManagedObjectReference r) {
  return HistoryCollector(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
