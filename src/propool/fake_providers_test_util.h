// For the pool's tests: a factory of fake providers whose calls the test scripts and holds.
//
// Every provider a fakeFactory makes gets the next number (1, 2, ...) and answers every
// operation through the factory's script: the call is recorded with the provider's number, then
// waits while the test holds calls, then fails with the next scripted error (or succeeds).
//
//   fakeFactory hosts("HOST", /*shared=*/false);
//   hosts.hold();                          // calls wait from now on
//   ... start calls on other threads ...
//   hosts.waitEntered(2);                  // both are inside a provider
//   hosts.releaseAll();
//
// Every member is safe from any thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/errors/panic.h"
#include "statsprovider/errors.h"
#include "statsprovider/interface.h"

namespace peldor::propool {

// Waits under `lock` until `ready` holds; a generous deadline turns a hang into a failure.
template <class Pred>
bool waitLong(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Pred ready) {
  return cv.wait_for(lock, std::chrono::seconds(60), ready);
}

// A provider error with a systemic id in ErrorCode ("Http Transport layer error", ...).
inline base::Error systemicError(std::string code) {
  statsprovider::StatsProviderError e;
  e.ErrorCode = std::move(code);
  return statsprovider::ToError(std::move(e));
}

// A provider error that its API reported: no code, one message with `id`.
inline base::Error apiError(std::string id) {
  statsprovider::StatsProviderError e;
  e.Messages.push_back({"not there", {}, std::move(id)});
  return statsprovider::ToError(std::move(e));
}

class fakeFactory final : public statsprovider::ProxyFactory {
 public:
  fakeFactory(pcommon::RsrcType type, bool shared) : type_(std::move(type)), shared_(shared) {}

  // The next ByObj or ByRsrcId fails with `err`.
  void failNextMaking(base::Error err) {
    std::lock_guard lock(mu_);
    makingErrors_.push_back(std::move(err));
  }
  // The next provider made answers IsNetworkLayerPooled with `err`.
  void failNextPooledQuestion(base::Error err) {
    std::lock_guard lock(mu_);
    pooledErrors_.push_back(std::move(err));
  }
  // The next operation, on any provider of this factory, fails with `err`.
  void failNextCall(base::Error err) {
    std::lock_guard lock(mu_);
    callErrors_.push_back(std::move(err));
  }
  // The next operation throws base::Panic once inside the provider.
  void panicNextCall() {
    std::lock_guard lock(mu_);
    panicNext_ = true;
  }
  // From now on calls wait inside the provider until released.
  void hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  // Lets every waiting call go on and stops holding.
  void releaseAll() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }
  // Lets the call of provider `id` that entered first go on (the others keep waiting).
  void release(int id) {
    std::lock_guard lock(mu_);
    released_.push_back(id);
    cv_.notify_all();
  }
  // From now on ByObj and ByRsrcId wait until releaseMaking lets one of them go on.
  void holdMaking() {
    std::lock_guard lock(mu_);
    makingHeld_ = true;
  }
  void releaseMaking() {
    std::lock_guard lock(mu_);
    ++makingPermits_;
    cv_.notify_all();
  }
  // Waits until `n` makings are waiting.
  void waitMaking(int n) {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(waitLong(cv_, lock, [&] { return makingWaiting_ >= n; }))
        << "makings never arrived";
  }
  // Waits until `n` calls are waiting inside providers.
  void waitEntered(int n) {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(waitLong(cv_, lock, [&] { return waiting_ >= n; })) << "calls never arrived";
  }

  // The providers that ran operations, in the order the calls entered.
  std::vector<int> callers() const {
    std::lock_guard lock(mu_);
    return callers_;
  }
  int made() const {
    std::lock_guard lock(mu_);
    return made_;
  }
  int byObjCalls() const {
    std::lock_guard lock(mu_);
    return byObj_;
  }
  int byRsrcIdCalls() const {
    std::lock_guard lock(mu_);
    return byRsrcId_;
  }
  // The record the last ByObj received.
  statsprovider::Attributes lastRecord() const {
    std::lock_guard lock(mu_);
    return lastRecord_;
  }
  // Whether the context the last making received had ended.
  bool lastMakingCtxDone() const {
    std::lock_guard lock(mu_);
    return lastMakingCtxDone_;
  }

  base::Result<std::shared_ptr<statsprovider::Interface>> ByObj(
      const base::Context& ctx, const statsprovider::Attributes& obj) override {
    {
      std::lock_guard lock(mu_);
      ++byObj_;
      lastRecord_ = obj;
    }
    return make(ctx);
  }
  base::Result<std::shared_ptr<statsprovider::Interface>> ByRsrcId(
      const base::Context& ctx, const pcommon::RsrcId&) override {
    {
      std::lock_guard lock(mu_);
      ++byRsrcId_;
    }
    return make(ctx);
  }
  pcommon::RsrcType RsrcType() const override { return type_; }

 private:
  class provider;

  base::Result<std::shared_ptr<statsprovider::Interface>> make(const base::Context& ctx);
  // One operation of provider `id`.
  base::Error call(int id);

  const pcommon::RsrcType type_;
  const bool shared_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<base::Error> makingErrors_;
  std::deque<base::Error> pooledErrors_;
  std::deque<base::Error> callErrors_;
  std::deque<int> released_;
  bool panicNext_ = false;
  bool makingHeld_ = false;
  int makingWaiting_ = 0;
  int makingPermits_ = 0;
  bool held_ = false;
  int waiting_ = 0;
  int made_ = 0;
  int byObj_ = 0;
  int byRsrcId_ = 0;
  bool lastMakingCtxDone_ = false;
  statsprovider::Attributes lastRecord_;
  std::vector<int> callers_;
};

class fakeFactory::provider final : public statsprovider::Interface {
 public:
  provider(fakeFactory& f, int id, bool shared, base::Error pooledErr)
      : f_(f), id_(id), shared_(shared), pooledErr_(std::move(pooledErr)) {}

  base::Result<statsprovider::CreateResult> CreateQuery(const base::Context&,
                                                        const statsprovider::CreateSpec&) override {
    return {{}, f_.call(id_)};
  }
  base::Error DeleteQuery(const base::Context&, const statsprovider::QueryID&) override {
    return f_.call(id_);
  }
  base::Result<statsprovider::ExecuteResult> ExecuteQuery(
      const base::Context&, const statsprovider::QueryID& query) override {
    base::Result<statsprovider::ExecuteResult> r{{}, f_.call(id_)};
    if (!r.err) r.value.Query = query;
    return r;
  }
  base::Result<statsprovider::QueryInfo> GetQuery(const base::Context&,
                                                  const statsprovider::QueryID&) override {
    return {{}, f_.call(id_)};
  }
  base::Result<statsprovider::StreamHandler> GetStream(const base::Context&,
                                                       const statsprovider::QueryID*,
                                                       const statsprovider::StreamSpec&) override {
    return {{}, f_.call(id_)};
  }
  base::Result<bool> IsAvailable(const base::Context&) override {
    base::Error err = f_.call(id_);
    return {!err, err};
  }
  // The pool asks once, when it makes the object; a proxy's question is a call like the others.
  base::Result<bool> IsNetworkLayerPooled() override {
    if (!asked_.exchange(true)) return {shared_, pooledErr_};
    base::Error err = f_.call(id_);
    return {shared_, err};
  }
  base::Result<statsprovider::ListResult> ListCounters(const base::Context&,
                                                       std::int64_t) override {
    return {{}, f_.call(id_)};
  }
  base::Result<std::vector<statsprovider::QueryID>> ListQueries(const base::Context&) override {
    return {{}, f_.call(id_)};
  }
  base::Error UpdateQuery(const base::Context&, const statsprovider::QueryID&,
                          const statsprovider::UpdateSpec&) override {
    return f_.call(id_);
  }

 private:
  fakeFactory& f_;
  const int id_;
  const bool shared_;
  const base::Error pooledErr_;
  std::atomic<bool> asked_{false};
};

inline base::Result<std::shared_ptr<statsprovider::Interface>> fakeFactory::make(
    const base::Context& ctx) {
  std::unique_lock lock(mu_);
  if (makingHeld_) {
    ++makingWaiting_;
    cv_.notify_all();
    EXPECT_TRUE(waitLong(cv_, lock, [&] { return makingPermits_ > 0; })) << "never released";
    --makingPermits_;
    --makingWaiting_;
  }
  lastMakingCtxDone_ = ctx.IsDone();
  if (!makingErrors_.empty()) {
    base::Error err = std::move(makingErrors_.front());
    makingErrors_.pop_front();
    return {nullptr, err};
  }
  base::Error pooledErr;
  if (!pooledErrors_.empty()) {
    pooledErr = std::move(pooledErrors_.front());
    pooledErrors_.pop_front();
  }
  return {std::make_shared<provider>(*this, ++made_, shared_, std::move(pooledErr)), {}};
}

inline base::Error fakeFactory::call(int id) {
  std::unique_lock lock(mu_);
  callers_.push_back(id);
  if (held_) {
    ++waiting_;
    cv_.notify_all();
    auto mine = [&] {
      for (auto it = released_.begin(); it != released_.end(); ++it) {
        if (*it == id) {
          released_.erase(it);
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(waitLong(cv_, lock, [&] { return !held_ || mine(); })) << "never released";
    --waiting_;
  }
  if (panicNext_) {
    panicNext_ = false;
    throw base::Panic("a provider broke down");
  }
  if (callErrors_.empty()) return {};
  base::Error err = std::move(callErrors_.front());
  callErrors_.pop_front();
  return err;
}

}  // namespace peldor::propool
