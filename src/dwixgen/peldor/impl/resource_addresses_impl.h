// The resource-address services: the addresses of the time-series store listed page by page
// through type and resource filters or read one by one, and the resource-address schemas of the
// state store. Addresses that hold no resource id (ghosts, left behind by a partition drop until
// the sweep removes them) are left out of lists and counted, and read one by one they are not
// found. Refusals and store failures are answered with the services' own messages; a store
// failure's cause is logged, never sent.
//
// Both keep nothing but what they are built with; the ghost counter may be moved from any
// thread, so calls run concurrently.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dwixgen/peldor/impl/store_reader.h"
#include "dwixgen/peldor/resource_addresses.h"
#include "dwixgen/peldor/resource_schemas.h"
#include "introspect/telemetry.h"

namespace peldor::dwixgen::peldor::impl {

// The counter of ghosts left out of lists; the REST server's address handlers count into the
// same one.
inline constexpr std::string_view kGhostRsrcAddrCounterName = "handlers.getRsrcAddrs.ghosts";
// The ids read for one page of the list.
inline constexpr int kResourceAddressLimitPerPage = 900;

// A page token is the decimal id of the previous page's last address; `next` is set whenever the
// store gave a full page of ids, ghosts included, so a page may hold fewer addresses than the
// page size and still have a `next`.
class ResourceAddressesImpl final : public ResourceAddressesProvider, StoreReader {
 public:
  ResourceAddressesImpl(std::shared_ptr<const dwix::common::Repository> repo,
                        std::shared_ptr<introspect::Counter> ghostRsrcAddrCounter,
                        int resourceAddressLimitPerPage);

  // Answers the id as the caller wrote it ("+7" stays "+7").
  base::Result<ResourceAddressesInfo> Get(
      const std::string& id, const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<ResourceAddressesListResult> List(
      const std::optional<ResourceAddressesFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  std::shared_ptr<introspect::Counter> ghostRsrcAddrCounter_;
  int resourceAddressLimitPerPage_;
};

// A schema lists its resource-id definitions in the store's order, each with its key, type and
// query options; the id is answered as the caller wrote it.
class ResourceAddressSchemasImpl final : public ResourceAddressSchemasProvider, StoreReader {
 public:
  using StoreReader::StoreReader;
  base::Result<ResourceAddressSchemasInfo> Get(
      const std::string& id, const dwixruntime::core::ExecutionContextPtr& ctx) override;
};

}  // namespace peldor::dwixgen::peldor::impl
