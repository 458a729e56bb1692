// The DURV collector's endpoint table and collection schedule. The table maps each endpoint (its
// metrics path) to what collecting it needs; the schedule maps a key "interval|offset" to the
// endpoints due at every second whose Unix time modulo the interval is the offset.
//
// Threads: the discovery task is the only writer (replace); any number of collection tasks read
// at once. The table and the schedule have a lock each; only replace takes both, the table's
// first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/rw_lock.h"
#include "pcommon/rsrc_id.h"

namespace peldor::collectionmgr {

// What discovery learnt of one endpoint.
struct endpointDetail {
  // Seconds between collections; not positive means never collected.
  int64_t interval = 0;
  std::string bearerToken;
  std::string hostName;
  std::string port;
  std::string scheme;
  // The provider of the endpoint's data, as discovery reported it.
  std::optional<pcommon::ResourceID> provider;
};

using endpointDetailMap = std::unordered_map<std::string, endpointDetail>;

// Where an endpoint is reached.
struct hostDetails {
  std::string hostName;
  std::string port;
  std::string scheme;
};

// The schedule key of an interval and an offset: "30|7".
std::string computeKey(int64_t interval, int64_t offset);

// A uniform draw from 0 to n - 1.
using offsetDraw = std::function<int64_t(int64_t n)>;

// The readers' error for an endpoint the table does not hold.
inline constexpr const char* endpointNotFound = "endpoint does not exist for collection";

class durvEndpointTable {
 public:
  // `intn` draws the offsets of newly scheduled endpoints.
  explicit durvEndpointTable(offsetDraw intn);
  durvEndpointTable(const durvEndpointTable&) = delete;
  durvEndpointTable& operator=(const durvEndpointTable&) = delete;

  // Brings the schedule in step with `next` (new endpoints and those whose interval changed get
  // an offset, the old entry of a changed one goes first; endpoints that are gone leave it),
  // then makes `next` the table.
  void replace(endpointDetailMap next);

  base::Result<hostDetails> getHostDetailsForEndpoint(const std::string& endpoint) const;
  base::Result<std::string> getBearerTokenForEndpoint(const std::string& endpoint) const;
  // A new id holding the type, scheme and id value of the endpoint's provider, its key empty;
  // the same error also when the endpoint has no provider.
  base::Result<pcommon::ResourceID> getProviderDetailsForEndpoint(
      const std::string& endpoint) const;

  // The endpoints due under `key`, in the order they were scheduled.
  std::vector<std::string> endpointsDueUnder(const std::string& key) const;
  // The whole schedule, keys in order; a key whose endpoints are all gone stays, empty.
  std::map<std::string, std::vector<std::string>> schedule() const;
  std::size_t size() const;

 private:
  void computeSubInterval(const std::string& endpoint, int64_t interval);
  void removeFromSubInterval(const std::string& endpoint);
  // The schedule's side of replace; the caller holds the table's read lock.
  void updateEndpointDetailsAsperResponse(const endpointDetailMap& next);

  const offsetDraw intn_;
  mutable base::RwLock endpointDetailMux_;
  endpointDetailMap endpointDetails_;
  mutable base::RwLock offsetMux_;
  std::unordered_map<std::string, std::vector<std::string>> subIntervalEndpointMap_;
};

}  // namespace peldor::collectionmgr
