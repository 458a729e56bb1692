// For the controller's tests: recording fakes of its sinks and its counter view.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "communicationmgr/communicationmgr.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "ppm/ppm.h"
#include "statsprovider/snapshot.h"
#include "testing/failing_data_access.h"

namespace peldor::stats_controller::testutil {

// Records each store write and flush, in order; a write can be held until the test lets it go.
class RecordingTsdb final : public dataaccesstest::FailingDataAccess {
 public:
  // One recorded write, holding its own copy of the snapshots so that a test can compare them
  // after the router has dropped the result.
  struct Ingest {
    base::Time timestamp;
    std::vector<statsprovider::Snapshot> snapshots;
    bool buffered = false;
  };

  // The call is recorded and counted before it waits or throws, so a test can see a write that is
  // still held or that panics. Waiting on changed_ gives up mu_, which lets Release, WaitEntered
  // and the getters run meanwhile.
  void IngestSpData(base::Time timestamp, const std::vector<statsprovider::Snapshot>& snapshots,
                    bool buffered) override {
    std::unique_lock lock(mu_);
    ingests_.push_back({timestamp, snapshots, buffered});
    events_.push_back("ingest");
    ++entered_;
    // One condition variable serves two kinds of waiter, a held write and WaitEntered, so all are
    // woken and each checks its own condition.
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    if (base::UnixSeconds(timestamp) == panicAtSecond) throw base::Panic("the store broke");
  }
  // A write of a result of this second panics once recorded.
  std::atomic<int64_t> panicAtSecond = -1;

  base::Error FlushBuffers() override {
    std::lock_guard lock(mu_);
    events_.push_back("flush");
    return flushErr_;
  }

  // Holds every write until Release.
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until `n` writes have begun.
  void WaitEntered(int n) {
    std::unique_lock lock(mu_);
    // entered_ only grows, so `n` counts the writes begun since construction, finished ones
    // included.
    changed_.wait(lock, [&] { return entered_ >= n; });
  }
  // Later flushes return this error; until it is set, flushErr_ is default-constructed and a flush
  // succeeds.
  void FailFlush(base::Error err) {
    std::lock_guard lock(mu_);
    flushErr_ = std::move(err);
  }

  // Returns a copy made under the lock, so a test can inspect it while the router goes on writing.
  std::vector<Ingest> Ingests() const {
    std::lock_guard lock(mu_);
    return ingests_;
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Ingest> ingests_;
  std::vector<std::string> events_;
  int entered_ = 0;
  bool held_ = false;
  base::Error flushErr_;
};

class FakeChandleView final : public ppm::CounterMetadata {
 public:
  explicit FakeChandleView(std::map<int64_t, ppm::CidMidFromChandle> known)
      : known_(std::move(known)) {}
  // The map is const, so concurrent lookups need no lock. An unlisted handle gives a
  // default-constructed result, which is how the tests present an unknown counter.
  ppm::CidMidFromChandle GetCidMidFromChandle(int64_t chandle) override {
    auto it = known_.find(chandle);
    return it == known_.end() ? ppm::CidMidFromChandle{} : it->second;
  }

 private:
  const std::map<int64_t, ppm::CidMidFromChandle> known_;
};

class FakeCommMgr final : public communicationmgr::CommunicationManager {
 public:
  std::atomic<bool> active = true;
  std::atomic<bool> refuse = false;

  bool IsActive() const override { return active; }
  // A refused batch is recorded too, so Posts counts attempts, not acceptances.
  bool PostData(const communicationmgr::CommonDataBatch& batch) override {
    std::lock_guard lock(mu_);
    posts_.push_back(batch);
    return !refuse;
  }
  std::vector<communicationmgr::CommonDataBatch> Posts() const {
    std::lock_guard lock(mu_);
    return posts_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<communicationmgr::CommonDataBatch> posts_;
};

class FakeDispatcher final : public oapdatadispatcher::Interface {
 public:
  std::atomic<bool> refuse = false;

  // The stored pointer also keeps the payload alive, so a test may hold a reference into it after
  // the vector returned by Payloads is gone.
  bool PostData(std::shared_ptr<oapdatadispatcher::DataPayload> payload) override {
    std::lock_guard lock(mu_);
    payloads_.push_back(std::move(payload));
    return !refuse;
  }
  std::vector<std::shared_ptr<oapdatadispatcher::DataPayload>> Payloads() const {
    std::lock_guard lock(mu_);
    return payloads_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<oapdatadispatcher::DataPayload>> payloads_;
};

}  // namespace peldor::stats_controller::testutil
