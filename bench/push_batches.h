// The batches the push benchmarks send: samples of 200 machines' counters from 10 hosts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "communicationmgr/client_handler.h"

namespace bench {

// Builds batches of samples that are the same on every call, each batch behind its own shared
// pointer. Within a batch the machine, MID and host all follow from i: samples 0 and 200 both name
// vm-0, MID 1000 and host-0, and differ only in Val (12.5 and 212.5). Between batches only the
// timestamp changes.
inline std::vector<peldor::communicationmgr::CommonDataBatch> MakePushBatches(int batches,
                                                                              int per_batch) {
  using peldor::communicationmgr::CommonDataFormat;
  std::vector<peldor::communicationmgr::CommonDataBatch> out;
  for (int b = 0; b < batches; ++b) {
    auto points = std::make_shared<std::vector<CommonDataFormat>>();
    for (int i = 0; i < per_batch; ++i) {
      CommonDataFormat cdf;
      cdf.Metric.CID = "cpu.usage.average";
      cdf.Metric.MID = 1000 + i % 50;
      cdf.Metric.ResourceIdentifier = {{"vm", "VM", "moid", "vm-" + std::to_string(i % 200)}};
      cdf.Metric.Timestamp = 1700000000 + b;
      cdf.Metric.Val = 12.5 + i;
      cdf.Metric.Provider = {"HOST", "host-" + std::to_string(i % 10), "moid"};
      points->push_back(std::move(cdf));
    }
    out.push_back(std::move(points));
  }
  return out;
}

}  // namespace bench
