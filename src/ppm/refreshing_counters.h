// The providers whose counter listing is under way, so that a listing of one provider never
// overlaps another. Safe from any thread. Whoever also holds the provider view's lock takes
// that one first.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "pcommon/rsrc_id.h"

namespace peldor::ppm {

class refreshingCounters {
 public:
  bool is(const pcommon::RsrcId& id) const {
    std::shared_lock lock(mux_);
    return view_.contains(id);
  }
  void set(const pcommon::RsrcId& id) {
    std::unique_lock lock(mux_);
    view_.insert(id);
  }
  void unset(const pcommon::RsrcId& id) {
    std::unique_lock lock(mux_);
    view_.erase(id);
  }

 private:
  mutable std::shared_mutex mux_;
  pcommon::RsrcIdSet view_;
};

}  // namespace peldor::ppm
