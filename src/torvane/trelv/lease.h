// A TRELV file-copy lease of the management server: the lease object through which a machine's
// or an appliance's files are moved in (import) or out (export). Wait waits until the server has
// prepared the lease and turns its device addresses into file items; Upload and DownloadFile
// move one item, reporting into the item (or the caller's sink); Progress, Complete and Abort
// tell the server how the transfers go, and StartUpdater reports their combined progress every
// 2 seconds while they run.
//
// A Lease is a small value: the lease's reference and the client, which it shares and never
// owns. Failures of the client and of the transfers are returned unchanged, never retried.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/io/io.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/transfer.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/lease.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/trelv/file_item.h"

namespace peldor::torvane::trelv {

class LeaseUpdater;

// A ready lease's information with one file item per device address that is moved.
struct LeaseInfo : types::HttpTrelvLeaseInfo {
  std::vector<FileItem> Items;
};

class Lease : public types::ManagedObjectReference {
 public:
  // No lease: what a call that failed to make one gives.
  Lease() = default;
  Lease(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference ref)
      : types::ManagedObjectReference(std::move(ref)), c_(std::move(c)) {}

  const types::ManagedObjectReference& Reference() const { return *this; }
  const std::shared_ptr<dal25::Client>& Client() const { return c_; }

  base::Error Abort(const base::Context& ctx,
                    std::optional<types::LocalizedMethodFault> fault) const;
  base::Error Complete(const base::Context& ctx) const;
  // The manifest's entries are not kept.
  base::Error GetManifest(const base::Context& ctx) const;
  base::Error Progress(const base::Context& ctx, std::int32_t percent) const;

  // Watches the lease's "state", "info" and "error" until it has left "initializing". A ready
  // lease gives its information with the items of `items` (an import) that its addresses name,
  // or, with no items (an export), one new item per address. A lease that failed gives its
  // fault's localized message (the fault is the error's payload, As<LocalizedMethodFault>);
  // another state "unexpected trelv lease state: <state>".
  base::Result<LeaseInfo> Wait(const base::Context& ctx,
                               const std::vector<types::OvfFileItem>& items) const;

  // Reports the combined progress of `info`'s items every 2 seconds until Done. The context is
  // not used: the reports go on until Done.
  std::unique_ptr<LeaseUpdater> StartUpdater(const base::Context& ctx, const LeaseInfo& info,
                                             base::Clock& clock = base::SystemClock()) const;

  // Sends `f` to the item's address with `opts`: an item to create goes with "PUT" and exactly
  // the header "Overwrite: t"; any other with "POST" as a streamed disk, the caller's headers
  // kept. Without a sink in `opts`, the item takes the reports.
  base::Error Upload(const base::Context& ctx, const FileItem& item, base::io::Reader& f,
                     dal25::soap::Upload opts) const;
  // Writes the item's address into the local file `file`; without a sink in `opts`, the item
  // takes the reports.
  base::Error DownloadFile(const base::Context& ctx, std::string_view file, const FileItem& item,
                           dal25::soap::Download opts) const;

 private:
  base::Result<LeaseInfo> newLeaseInfo(const types::HttpTrelvLeaseInfo& li,
                                       const std::vector<types::OvfFileItem>& items) const;
  base::Result<dal25::soap::Client*> soapClient() const;

  std::shared_ptr<dal25::Client> c_;
};

inline Lease NewLease(std::shared_ptr<dal25::Client> c, types::ManagedObjectReference ref) {
  return Lease(std::move(c), std::move(ref));
}

}  // namespace peldor::torvane::trelv
