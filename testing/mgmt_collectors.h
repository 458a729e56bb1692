// The property collectors of the stand-in management server (mgmt_server.h): private collectors
// made and destroyed by the client, their filters, and the long poll WaitForUpdatesEx over the
// stand-in's inventory (mgmt_inventory.h). A wait answers at once with what changed since the
// version it names (every watched property for none); otherwise it waits for a change, for
// CancelWaitForUpdates or DestroyPropertyCollector on its collector, or for maxWaitSeconds to
// pass, and then answers without an update set.
//
// Safe to use from any thread; a wait holds only its own request's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

class MgmtCollectors {
 public:
  explicit MgmtCollectors(MgmtInventory& inventory);
  ~MgmtCollectors();
  MgmtCollectors(const MgmtCollectors&) = delete;
  MgmtCollectors& operator=(const MgmtCollectors&) = delete;

  // The answer to a request for one of the collector methods, or none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);

  // While set, every wait behaves as if nothing had changed, the first one included.
  void ExpireWaits(bool expire);
  // While set, update sets carry the truncated flag.
  void SetTruncated(bool truncated);
  // Ends every pending wait and refuses to start more; called before the server stops.
  void Close();
  // `fn` is called with the objects a wait's answer reported changes of, after the answer is
  // made and outside the collectors' lock.
  void OnReported(std::function<void(const std::vector<MgmtRef>&)> fn);

 private:
  struct Collector {
    std::vector<MgmtWatch> filters;
    std::uint64_t cancels = 0;  // counts the cancels of its waits
  };
  SoapReply Wait(const SoapRequest& req);

  MgmtInventory& inventory_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, Collector, std::less<>> collectors_;
  int next_id_ = 1;
  bool expire_ = false;
  bool truncated_ = false;
  bool closed_ = false;
  std::function<void(const std::vector<MgmtRef>&)> on_reported_;
};

}  // namespace peldor::testing
