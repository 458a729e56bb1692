// Gauge functions that read the most recently published record of their kind.
//
// The telemetry registry keeps the first function registered under a name for the life of the
// process, while a store may be opened more than once in a process (tests, a reopen). Each gauge
// registered here therefore reads the record published last, through a weak reference, so the
// gauges always show the store that is open; a record already gone reads 0.
//
// A source is a never-destroyed static per kind of record. Safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "introspect/telemetry.h"

namespace peldor::dbs {

template <class Src>
class latestGaugeSource {
 public:
  void publish(const std::shared_ptr<Src>& src) {
    std::lock_guard lock(mu_);
    src_ = src;
  }

  // Registers `name` (dotted form) as a gauge function computing `read` of the current record.
  void registerGauge(std::string_view name, std::function<double(Src&)> read) {
    introspect::GetOrCreateTelemetryGaugeFunc(name, [this, read = std::move(read)] {
      std::shared_ptr<Src> src;
      {
        std::lock_guard lock(mu_);
        src = src_.lock();
      }
      return src ? read(*src) : 0.0;
    });
  }

 private:
  std::mutex mu_;
  std::weak_ptr<Src> src_;
};

}  // namespace peldor::dbs
