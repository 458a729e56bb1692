// For the counter refresh's tests: a pool whose providers answer ListCounters from the test's
// script. Each call is recorded (provider id value and "since"), may be held until the test lets
// it go or its context ends, may panic, and answers what the script gives for its provider. The
// pool counts the listings running now and the most that ran at once. Safe from any thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "propool/propool.h"
#include "statsprovider/interface.h"

namespace peldor::ppm {

struct ListingCall {
  std::string provider;  // the host's id value
  int64_t since = 0;
};

class ListingPool final : public propool::ProviderProxyPool,
                          public std::enable_shared_from_this<ListingPool> {
 public:
  using Lister = std::function<base::Result<statsprovider::ListResult>(int64_t since)>;

  // What `moid`'s listings answer from now on; a provider without one answers an empty listing
  // at serial number 0.
  void Answer(const std::string& moid, Lister answer) {
    std::lock_guard lock(mu_);
    answers_[moid] = std::move(answer);
  }
  // `moid`'s listings answer `result`.
  void AnswerWith(const std::string& moid, statsprovider::ListResult result) {
    Answer(moid, [result](int64_t) { return base::Result<statsprovider::ListResult>{result, {}}; });
  }
  // From now on listings wait inside until Release (one) or ReleaseAll, or until their context
  // ends; then they answer the context's error.
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release(int n = 1) {
    std::lock_guard lock(mu_);
    permits_ += n;
    cv_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }
  // `moid`'s next listing raises a panic inside the provider.
  void PanicNext(const std::string& moid) {
    std::lock_guard lock(mu_);
    panics_[moid] = true;
  }

  std::vector<ListingCall> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<int64_t> Sinces(const std::string& moid) const {
    std::vector<int64_t> out;
    for (const ListingCall& c : Calls()) {
      if (c.provider == moid) out.push_back(c.since);
    }
    return out;
  }
  int Running() const {
    std::lock_guard lock(mu_);
    return running_;
  }
  int Peak() const {
    std::lock_guard lock(mu_);
    return peak_;
  }
  int Ended() const {
    std::lock_guard lock(mu_);
    return ended_;
  }

  base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId& rid, propool::usage::ProviderProxyUsage cause) override {
    return GetByObj(rid, nullptr, cause);
  }
  base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId& rid, statsprovider::Attributes,
      propool::usage::ProviderProxyUsage cause) override {
    if (cause != propool::usage::CounterRefresher) {
      return {nullptr, base::Error::New("unexpected usage")};
    }
    return {std::make_shared<provider>(shared_from_this(), rid.IdValue), {}};
  }
  void RegisterObjSupplier(propool::ObjSupplier) override {}

 private:
  // Lists through the pool; every other operation is not part of these tests.
  class provider final : public statsprovider::Interface {
   public:
    provider(std::shared_ptr<ListingPool> pool, std::string moid)
        : pool_(std::move(pool)), moid_(std::move(moid)) {}
    base::Result<statsprovider::ListResult> ListCounters(const base::Context& ctx,
                                                         int64_t since) override {
      return pool_->list(ctx, moid_, since);
    }
    base::Result<statsprovider::CreateResult> CreateQuery(
        const base::Context&, const statsprovider::CreateSpec&) override {
      return {{}, notHere()};
    }
    base::Error DeleteQuery(const base::Context&, const statsprovider::QueryID&) override {
      return notHere();
    }
    base::Result<statsprovider::ExecuteResult> ExecuteQuery(
        const base::Context&, const statsprovider::QueryID&) override {
      return {{}, notHere()};
    }
    base::Result<statsprovider::QueryInfo> GetQuery(const base::Context&,
                                                    const statsprovider::QueryID&) override {
      return {{}, notHere()};
    }
    base::Result<statsprovider::StreamHandler> GetStream(
        const base::Context&, const statsprovider::QueryID*,
        const statsprovider::StreamSpec&) override {
      return {{}, notHere()};
    }
    base::Result<bool> IsAvailable(const base::Context&) override { return {true, {}}; }
    base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }
    base::Result<std::vector<statsprovider::QueryID>> ListQueries(const base::Context&) override {
      return {{}, notHere()};
    }
    base::Error UpdateQuery(const base::Context&, const statsprovider::QueryID&,
                            const statsprovider::UpdateSpec&) override {
      return notHere();
    }

   private:
    static base::Error notHere() { return base::Error::New("Error: Not implemented"); }

    std::shared_ptr<ListingPool> pool_;
    std::string moid_;
  };

  base::Result<statsprovider::ListResult> list(const base::Context& ctx, const std::string& moid,
                                               int64_t since) {
    Lister answer;
    bool panic = false;
    {
      std::unique_lock lock(mu_);
      calls_.push_back({moid, since});
      ++running_;
      peak_ = std::max(peak_, running_);
      while (held_ && permits_ == 0 && !ctx.IsDone()) {
        cv_.wait_for(lock, std::chrono::milliseconds(20));
      }
      if (held_ && permits_ > 0 && !ctx.IsDone()) --permits_;
      panic = std::exchange(panics_[moid], false);
      auto found = answers_.find(moid);
      if (found != answers_.end()) answer = found->second;
    }
    base::Result<statsprovider::ListResult> out;
    if (ctx.IsDone()) {
      out.err = ctx.Err();
    } else if (!panic && answer) {
      out = answer(since);
    }
    leave();
    if (panic) throw base::Panic(std::string("listing broke"));
    return out;
  }
  void leave() {
    std::lock_guard lock(mu_);
    --running_;
    ++ended_;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Lister> answers_;
  std::map<std::string, bool> panics_;
  std::vector<ListingCall> calls_;
  bool held_ = false;
  int permits_ = 0;
  int running_ = 0;
  int peak_ = 0;
  int ended_ = 0;
};

}  // namespace peldor::ppm
