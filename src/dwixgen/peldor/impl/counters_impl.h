// The read-only services of the counter catalogue: the stored counters, the metadata editions of
// a counter and the stored counter sets. Refusals and store failures are answered with the
// services' own messages; a store failure's cause is logged, never sent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cntrsetmgr/cntrsetmgr.h"
#include "dwixgen/peldor/counter_metadata.h"
#include "dwixgen/peldor/counter_sets.h"
#include "dwixgen/peldor/counters.h"
#include "dwixgen/peldor/impl/store_reader.h"

namespace peldor::dwixgen::peldor::impl {

class CountersImpl final : public CountersProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<CountersInfo> Get(const std::string& cid,
                                 const dwixruntime::core::ExecutionContextPtr& ctx) override;
  // A filter naming a counter id, a metric pattern or resource types selects the counter ids
  // that match, then answers every stored counter of those ids, whatever its schema or metric.
  base::Result<std::vector<CountersInfo>> List(
      const std::optional<CountersFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

// A counter id stored for several schemas answers from its first counter only.
class CounterMetadataImpl final : public CounterMetadataProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<CounterMetadataInfo> Get(const std::string& cid, const std::string& mid,
                                        const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<std::vector<CounterMetadataInfo>> GetDefault(
      const std::string& cid, const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<std::vector<CounterMetadataInfo>> List(
      const std::string& cid, const std::optional<CounterMetadataFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

// The manager logs its own store failures: a failed listing is an empty one, a failed read a
// set not found.
class CounterSetsImpl final : public CounterSetsProvider {
 public:
  explicit CounterSetsImpl(std::shared_ptr<cntrsetmgr::Interface> manager)
      : manager_(std::move(manager)) {}
  base::Result<CounterSetsInfo> Get(const std::string& counterSet,
                                    const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<std::vector<CounterSetsInfo>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<cntrsetmgr::Interface> manager_;
};

}  // namespace peldor::dwixgen::peldor::impl
