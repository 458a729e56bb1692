// For tests of the query-predicate handler and of those who drive it: an inventory whose
// answer to GetVmsOfHosts the test scripts, which records every call and can hold calls until
// the test lets them go; and resource ids as the inventory names them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "testing/failing_inventory.h"

namespace peldor::qphandler::testutil {

inline pcommon::RsrcId Host(std::string moid) { return {"HOST", std::move(moid), "moid"}; }
inline pcommon::RsrcId Vm(std::string moid) { return {"VM", std::move(moid), "moid"}; }

inline pcommon::RsrcIdSet Vms(std::initializer_list<const char*> moids) {
  pcommon::RsrcIdSet set;
  for (const char* moid : moids) set.insert(Vm(moid));
  return set;
}

// Answers GetVmsOfHosts with the machines of the asked hosts it lists (a host not listed is left
// out of the answer), or with the error it was given. Safe from any thread.
class VmsOfHostsInventory final : public inventorytest::FailingInventory {
 public:
  struct Call {
    std::vector<pcommon::RsrcId> hosts;
    std::optional<base::Time> deadline;
  };

  void List(const std::string& host, pcommon::RsrcIdSet vms) {
    std::lock_guard lock(mu_);
    listed_[Host(host)] = std::move(vms);
  }
  void Unlist(const std::string& host) {
    std::lock_guard lock(mu_);
    listed_.erase(Host(host));
  }
  // Every call fails with `err` from now on; a nil error ends that.
  void FailWith(base::Error err) {
    std::lock_guard lock(mu_);
    err_ = std::move(err);
  }
  // From now on every call waits, until Release or the end of its context.
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  // Lets every waiting and later call go on; the answer is read when a call goes on.
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }
  // Waits until `n` calls have arrived (held ones included); false after 30 s.
  bool WaitCalls(std::size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_.size() >= n; });
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& hostIds) override {
    base::DoneCallback woken = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> answer;
    {
      std::unique_lock lock(mu_);
      calls_.push_back({hostIds, ctx.Deadline()});
      cv_.notify_all();
      cv_.wait(lock, [&] { return !held_ || ctx.IsDone(); });
      if (ctx.IsDone()) {
        answer.err = ctx.Err();
      } else if (err_) {
        answer.err = err_;
      } else {
        for (const pcommon::RsrcId& host : hostIds) {
          if (auto it = listed_.find(host); it != listed_.end()) answer.value.emplace(*it);
        }
      }
    }
    woken.Stop();
    return answer;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<pcommon::RsrcId, pcommon::RsrcIdSet> listed_;
  base::Error err_;
  bool held_ = false;
  std::vector<Call> calls_;
};

}  // namespace peldor::qphandler::testutil
