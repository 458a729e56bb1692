// A history collector of the server (events or tasks): destroying it.
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct HistoryCollector : Common {
  using Common::Common;

  base::Error Destroy(const base::Context& ctx) const;
};

inline constexpr auto NewHistoryCollector = &New<HistoryCollector>;

}  // namespace peldor::torvane::object
