// For the package's tests: a resource manager over a scripted inventory (answers, failures, held
// reads), trackers whose channels the test feeds, and a fake clock that times the refreshes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "plogger/log_capture.h"
#include "prm/logger.h"
#include "prm/prm.h"
#include "testing/failing_inventory.h"
#include "testing/fed_tracker.h"

namespace peldor::prm {

using namespace std::chrono_literals;

inline pcommon::RsrcId VmId(const std::string& moid) { return {"VM", moid, "moid"}; }
inline pcommon::RsrcId DvsId(const std::string& moid) { return {"DVS", moid, "moid"}; }
inline pcommon::RsrcId HostId(const std::string& moid) { return {"HOST", moid, "moid"}; }
inline pcommon::RsrcId VmBridge(const std::string& uuid) { return {"VM", uuid, "guid"}; }
inline pcommon::RsrcId DvsBridge(const std::string& uuid) { return {"DVS", uuid, "uuid"}; }

// Waits for `cond` with a deadline generous enough for a loaded machine.
inline bool Eventually(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Answers the virtual-machine and switch reads from its script, keyed as the management server
// keys them ({type, managed-object id, "moid"}), so ids of another scheme are not found.
class ScriptedInventory final : public inventorytest::FailingInventory {
 public:
  void SetVm(const std::string& moid, slthelper::Vm vm) {
    std::lock_guard lock(mu_);
    vms_[moid] = std::move(vm);
  }
  void RemoveVm(const std::string& moid) {
    std::lock_guard lock(mu_);
    vms_.erase(moid);
  }
  void SetDvs(const std::string& moid, slthelper::Dvs dvs) {
    std::lock_guard lock(mu_);
    dvss_[moid] = std::move(dvs);
  }
  void FailReads(bool fail) {
    std::lock_guard lock(mu_);
    fail_ = fail;
  }
  // Reads from now on wait inside the call until Release (or until their context ends).
  void HoldReads() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
    }
    cv_.notify_all();
  }
  // The lists of ids of every read made so far.
  std::vector<std::vector<pcommon::RsrcId>> Reads() {
    std::lock_guard lock(mu_);
    return reads_;
  }
  int Returned() {
    std::lock_guard lock(mu_);
    return returned_;
  }

  base::Result<std::map<pcommon::RsrcId, slthelper::Vm>> GetVmsInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& ids) override {
    return Answer(ctx, ids, vms_);
  }
  base::Result<std::map<pcommon::RsrcId, slthelper::Dvs>> GetDvssInfo(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& ids) override {
    return Answer(ctx, ids, dvss_);
  }

 private:
  template <class Record>
  base::Result<std::map<pcommon::RsrcId, Record>> Answer(
      const base::Context& ctx, const std::vector<pcommon::RsrcId>& ids,
      const std::map<std::string, Record>& script) {
    std::unique_lock lock(mu_);
    reads_.push_back(ids);
    while (held_ && !ctx.IsDone()) cv_.wait_for(lock, 2ms);
    ++returned_;
    if (fail_) return {{}, base::Error::New("inventory unreachable")};
    std::map<pcommon::RsrcId, Record> answer;
    for (const pcommon::RsrcId& id : ids) {
      auto found = script.find(id.IdValue);
      if (found != script.end()) answer[{id.RsrcType, id.IdValue, "moid"}] = found->second;
    }
    return {answer, {}};
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, slthelper::Vm> vms_;
  std::map<std::string, slthelper::Dvs> dvss_;
  bool fail_ = false;
  bool held_ = false;
  std::vector<std::vector<pcommon::RsrcId>> reads_;
  int returned_ = 0;
};

using inventorytest::FedTracker;

class PrmTest : public ::testing::Test {
 protected:
  PrmTest() {
    config_.Clock = &clock_;
    config_.StartVmTracker = [this](const base::Context&,
                                    std::shared_ptr<slthelper::SLTInventoryHelper>,
                                    util::recoverable::ActionOnPanic) { return vmTracker_; };
    config_.StartDvsTracker = [this](const base::Context&,
                                     std::shared_ptr<slthelper::SLTInventoryHelper>,
                                     util::recoverable::ActionOnPanic) { return dvsTracker_; };
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
    handles_ = Start(
        ctx_, inventory_, [this] { ++panics_; }, config_);
    events_ = handles_.manager->ClaimEventsChannel();
  }

  ~PrmTest() override {
    cancel_();
    inventory_->Release();
    handles_ = {};
    EXPECT_EQ(panics_.load(), 0);
  }

  // The next `n` lists offered, waiting for each; fewer when they do not come.
  std::vector<ResourceEventList> NextLists(std::size_t n) {
    std::vector<ResourceEventList> lists;
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 30s);
    while (lists.size() < n) {
      base::RecvResult<ResourceEventList> got = events_.Recv(ctx);
      if (!got.ok()) break;
      lists.push_back(std::move(*got.item));
    }
    cancel();
    return lists;
  }

  // The two lists (one per type manager) of one unit of work applied to both, the non-empty
  // one first when only one has events.
  std::vector<ResourceEventList> NextPair() {
    std::vector<ResourceEventList> lists = NextLists(2);
    if (lists.size() == 2 && lists[0].empty()) std::swap(lists[0], lists[1]);
    return lists;
  }

  // Registers and waits for the registration's two lists.
  std::vector<ResourceEventList> Register(const std::vector<pcommon::RsrcId>& ids) {
    handles_.registrar->RegisterRsrcs(ids);
    return NextPair();
  }

  // Lets the period pass, once both refresh tasks wait for it.
  void PassRefreshPeriod() {
    clock_.BlockUntilPending(2);
    clock_.Advance(600s);
  }

  bool Logged(const std::string& text) const { return log_.Text().find(text) != std::string::npos; }

  plogger::LogCapture log_{Loggers()};
  base::FakeClock clock_;
  std::shared_ptr<ScriptedInventory> inventory_ = std::make_shared<ScriptedInventory>();
  std::shared_ptr<FedTracker> vmTracker_ = std::make_shared<FedTracker>();
  std::shared_ptr<FedTracker> dvsTracker_ = std::make_shared<FedTracker>();
  std::atomic<int> panics_ = 0;
  Config config_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  Handles handles_;
  base::Chan<ResourceEventList> events_;
};

}  // namespace peldor::prm
