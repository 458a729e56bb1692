// The state behind the simulated QBX host's operations and the outputs they answer (the forms
// qbx_host.h describes): live queries, the catalogue's listing and the client profiles. Internal
// to the stand-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/value.h"
#include "testing/qbx_host.h"
#include "testing/qbx_wire.h"

namespace peldor::testing::qbx {

// One live query of a host. Safe to use from several threads at once.
class Query {
 public:
  // Checks `spec` against the host's catalogue and virtual machines (seed and number are the
  // host's arguments of QbxSampleValue); the query, or the refusal to answer.
  static std::variant<std::shared_ptr<Query>, ApiFailure> Make(
      std::string id, CreateSpec spec, const QbxCatalogue& catalogue, const std::vector<QbxVm>& vms,
      std::uint64_t seed, std::int64_t number, std::int64_t now_second);

  const std::string& id() const { return id_; }

  // True when the query was last used more than its time to live before `now_second`.
  bool Expired(std::int64_t now_second) const {
    return now_second - last_used_.load(std::memory_order_relaxed) > spec_.time_to_live;
  }
  // Starts the query's life again.
  void Touch(std::int64_t now_second) { last_used_.store(now_second, std::memory_order_relaxed); }

  // The output of "get".
  json::Value GetOutput() const;
  // Appends the JSON text of the output of "execute" in the Unix second `second`.
  void AppendExecuteOutput(std::string& out, std::int64_t second);

 private:
  // What one value of the execute output is made of.
  struct Slot {
    std::int64_t counter;   // the counter's value number
    std::int64_t resource;  // 0 the host, j its VM j
  };

  Query(std::string id, CreateSpec spec, std::uint64_t seed, std::int64_t number,
        std::int64_t now_second)
      : id_(std::move(id)),
        spec_(std::move(spec)),
        seed_(seed),
        number_(number),
        last_used_(now_second) {}

  const std::string id_;
  const CreateSpec spec_;
  const std::uint64_t seed_;
  const std::int64_t number_;
  std::atomic<std::int64_t> last_used_;

  // The execute output is built and written once; only its timestamp and values change, which
  // are written between the pieces of that text: `pieces_` holds the text before the timestamp,
  // the text between it and the first value, between each two values, and after the last. Each
  // second's output is written once, however many executes ask for it.
  std::vector<std::string> pieces_;
  std::vector<Slot> slots_;
  std::mutex mu_;
  std::int64_t written_second_ = INT64_MIN;
  std::string written_;
};

// The output of the counters' "list" for the tracking number `since`.
json::Value CounterListOutput(const QbxCatalogue& catalogue, std::int64_t since);

// The client profiles of one host.
class Profiles {
 public:
  // Keeps `profile` under the next id and returns the id.
  std::string Add(QbxClientProfile profile);
  // The new profile's id, or "ALREADY_EXISTS" when one has the same group name, domain and
  // issuer alias.
  std::variant<std::string, ApiFailure> Create(const ProfileSpec& spec);
  json::Value ListOutput(const ProfileSpec& filter) const;
  // None, or "NOT_FOUND" for an unknown profile.
  std::optional<ApiFailure> Update(const ProfileUpdate& update);

  const std::vector<QbxClientProfile>& all() const { return profiles_; }

 private:
  std::vector<QbxClientProfile> profiles_;
  std::int64_t created_ = 0;
};

}  // namespace peldor::testing::qbx
