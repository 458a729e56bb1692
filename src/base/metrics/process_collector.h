// The process metrics every registry of a running service should hold, read from /proc when
// gathered: process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_open_fds, process_max_fds and
// process_start_time_seconds. A value whose source cannot be read is left out of that gather.
#pragma once

#include <memory>
#include <string>

#include "base/metrics/collector.h"

namespace peldor::base::metrics {

struct ProcessCollectorOpts {
  // The process's /proc directory and the system-wide stat file (which gives the boot time).
  std::string proc_dir = "/proc/self";
  std::string system_stat = "/proc/stat";
};

std::shared_ptr<Collector> NewProcessCollector(ProcessCollectorOpts opts = {});

}  // namespace peldor::base::metrics
