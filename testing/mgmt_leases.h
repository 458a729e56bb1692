// The TRELV file-copy leases of the stand-in management server (mgmt_server.h): lease objects
// ("HttpTrelvLease") of the inventory whose "state", "info" and "error" a test sets in turn,
// and the lease owner's methods HttpTrelvLeaseProgress (the percentage is kept),
// HttpTrelvLeaseComplete (the state becomes "done"), HttpTrelvLeaseAbort (the state becomes
// "error") and HttpTrelvLeaseGetManifest (no entries). On an object that is no lease of the
// inventory they answer the fault ManagedObjectNotFound. The files of a lease are served by a
// FileServer (file_server.h) passed to the server, at the device URLs the test writes.
//
// Safe to use from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// One file of a lease's information.
struct MgmtLeaseDevice {
  std::string key;
  std::string import_key;
  std::string url;
  std::string ssl_thumbprint{};
  std::string target_id{};
  std::int64_t file_size = 0;
};

class MgmtLeases {
 public:
  explicit MgmtLeases(MgmtInventory& inventory) : inventory_(inventory) {}

  // Makes the lease object `id` in the state "initializing" and returns it.
  MgmtRef Add(const std::string& id);
  void SetState(const MgmtRef& lease, std::string_view state);
  // The lease's information: its files and their total capacity.
  void SetInfo(const MgmtRef& lease, const std::vector<MgmtLeaseDevice>& devices,
               std::int64_t total_kb);
  // The lease's error: a fault of the record `fault_type` with `message` as its localized
  // message.
  void SetError(const MgmtRef& lease, std::string_view fault_type, std::string_view message);
  // The percentages HttpTrelvLeaseProgress has reported for `lease`, in order.
  std::vector<int> Reported(const MgmtRef& lease) const;

  // The answer to one of the lease owner's methods; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);

 private:
  MgmtInventory& inventory_;
  mutable std::mutex mu_;
  std::map<MgmtRef, std::vector<int>> reported_;
};

}  // namespace peldor::testing
