// A history collector of the server (events or tasks): positioning and destroying it. Its
// position and page size live on the server; these only send the request.
#pragma once

#include <cstdint>

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct HistoryCollector : Common {
  using Common::Common;

  base::Error Destroy(const base::Context& ctx) const;
  // ResetCollector: back to the latest page.
  base::Error Reset(const base::Context& ctx) const;
  // RewindCollector: back to the oldest item.
  base::Error Rewind(const base::Context& ctx) const;
  // SetCollectorPageSize.
  base::Error SetPageSize(const base::Context& ctx, std::int32_t maxCount) const;
};

inline constexpr auto NewHistoryCollector = &New<HistoryCollector>;

}  // namespace peldor::torvane::object
