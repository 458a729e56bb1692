// For the collection manager's tests: an acquisition-spec manager that hands out a channel the
// test feeds, providers whose streams the test feeds, a pool lending one, an inventory
// with a fixed UUID and a stream handler that records what it is posted.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecmgr/unused_manager_test_util.h"
#include "propool/propool.h"
#include "statsprovider/implementation/dwixstatsprovider/dwixstatsprovider.h"
#include "statsprovider/not_supported.h"
#include "streammgr/streammgr.h"
#include "testing/failing_inventory.h"

namespace peldor::collectionmgr {

using acqspecmgr::acqspecevent::EType;
using acqspecmgr::acqspecevent::Event;

// A spec whose one resource is the provider `type`.
inline Event SpecEvent(EType kind, dbs::DbID id, std::string type) {
  // Two events of one type name the same resource and differ only in the spec's id: with type
  // "OBS" both carry "id-OBS". The spec is built anew on each call, so events do not share one.
  auto spec = std::make_shared<dbs::AcqSpec>();
  spec->Id = id;
  spec->Resources =
      std::vector<dbs::ResourceIdSpec>{{pcommon::GetRsrcId(type, "id-" + type, "name"), {}}};
  return {kind, spec};
}

// A test learns from `capacities` whether a channel was asked for at all: the vector stays empty
// when the manager never gets that far.
class FakeAcqSpecManager final : public acqspecmgr::testutil::UnusedManager {
 public:
  explicit FakeAcqSpecManager(std::vector<Event> snapshot = {}) : snapshot_(std::move(snapshot)) {}

  // The asked capacity is only recorded; the queue itself keeps its 16 places. The caller gets a
  // copy of `events` that shares its queue, so what a test sends after Start still reaches the
  // listener.
  acqspecmgr::EventListener CreateEventChannel(std::size_t capacity) override {
    capacities.push_back(capacity);
    return {events, snapshot_};
  }

  base::Chan<Event> events{16};
  // Set by the test's thread before Start, read after: no lock.
  std::vector<std::size_t> capacities;

 private:
  const std::vector<Event> snapshot_;
};

namespace naxtfake {
using Result = statsprovider::client_bindings::stats::provider::Result;
}  // namespace naxtfake

// One stream a provider handed out: the test feeds its queues. `Data` is what the provider kind
// streams.
template <class Data>
struct FakeStreamOf {
  // The queues and the counter sit behind shared pointers, so a copy of this struct refers to the
  // same stream. That is how a test can feed a collector through the copy that Streams() returns.
  std::shared_ptr<base::Chan<Data>> data = std::make_shared<base::Chan<Data>>(16);
  std::shared_ptr<base::Chan<base::Error>> errs = std::make_shared<base::Chan<base::Error>>(16);
  // Counts the calls of the handler's CancelFunc. Atomic, because a collector's task may cancel
  // while the test's thread reads.
  std::shared_ptr<std::atomic<int>> cancels = std::make_shared<std::atomic<int>>(0);
  // Meaningful only when `withQuery` is true; a null query leaves a default QueryID here.
  statsprovider::QueryID query;
  bool withQuery = false;
  statsprovider::StreamSpec spec;
};

// Opens a new FakeStreamOf<Data> per GetStream. Scripted failures are answered first, one per
// call.
template <class Data>
class FakeStreamingProvider : public statsprovider::NotSupportedProvider {
 public:
  // A scripted failure goes before a scripted mistype, and a failed call opens no stream. After
  // one FailNextStream and one MistypeNextStream, the first call returns the error and the second
  // a stream with the wrong queue type; StreamCalls() is then 2 and Streams() holds one entry.
  base::Result<statsprovider::StreamHandler> GetStream(
      const base::Context&, const statsprovider::QueryID* query,
      const statsprovider::StreamSpec& spec) override {
    std::lock_guard lock(mu_);
    ++streamCalls_;
    if (!streamFailures_.empty()) {
      base::Error err = streamFailures_.front();
      streamFailures_.pop_front();
      return {{}, err};
    }
    FakeStreamOf<Data> stream;
    stream.withQuery = query != nullptr;
    stream.query = query != nullptr ? *query : statsprovider::QueryID{};
    stream.spec = spec;
    statsprovider::StreamHandler handler;
    // Only the handler gets the int queue. The recorded stream keeps its own `data`, which no
    // reader is connected to in this case.
    if (mistypedStreams_ > 0) {
      --mistypedStreams_;
      handler.DataChan = std::make_shared<base::Chan<int>>();
    } else {
      handler.DataChan = stream.data;
    }
    handler.ErrChan = stream.errs;
    // The counter is captured by value as a shared pointer, so cancelling works even after the
    // provider has been destroyed.
    handler.CancelFunc = [cancels = stream.cancels] { ++*cancels; };
    streams_.push_back(stream);
    return {handler, {}};
  }
  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }

  void FailNextStream(base::Error err) {
    std::lock_guard lock(mu_);
    streamFailures_.push_back(std::move(err));
  }
  // The next stream's data queue is of another type than the provider kind's.
  void MistypeNextStream() {
    std::lock_guard lock(mu_);
    ++mistypedStreams_;
  }
  // Includes the calls that were answered with a scripted failure.
  int StreamCalls() const {
    std::lock_guard lock(mu_);
    return streamCalls_;
  }
  std::vector<FakeStreamOf<Data>> Streams() const {
    std::lock_guard lock(mu_);
    return streams_;
  }

 private:
  // Guards every member below, since collectors call GetStream on their own tasks while the test
  // scripts and inspects.
  mutable std::mutex mu_;
  std::deque<base::Error> streamFailures_;
  int mistypedStreams_ = 0;
  int streamCalls_ = 0;
  std::vector<FakeStreamOf<Data>> streams_;
};

using FakeStream = FakeStreamOf<naxtfake::Result>;

// Streams as FakeStreamingProvider does and creates queries "q-1", "q-2", ...
class FakeNaxtProvider final : public FakeStreamingProvider<naxtfake::Result> {
 public:
  base::Result<statsprovider::CreateResult> CreateQuery(
      const base::Context&, const statsprovider::CreateSpec& spec) override {
    std::lock_guard lock(mu_);
    creates_.push_back(spec);
    statsprovider::CreateResult created;
    // The number is the count after the push, so the first query is "q-1" and Creates()[0] is the
    // spec behind it.
    created.Query = "q-" + std::to_string(creates_.size());
    return {created, {}};
  }
  std::vector<statsprovider::CreateSpec> Creates() const {
    std::lock_guard lock(mu_);
    return creates_;
  }

 private:
  // The base class's mutex is private to it, so this one guards `creates_` alone. No method takes
  // both.
  mutable std::mutex mu_;
  std::vector<statsprovider::CreateSpec> creates_;
};

class FakePool final : public propool::ProviderProxyPool {
 public:
  explicit FakePool(std::shared_ptr<statsprovider::Interface> provider)
      : provider_(std::move(provider)) {}

  base::Result<std::shared_ptr<statsprovider::Interface>> Get(
      const pcommon::RsrcId&, propool::usage::ProviderProxyUsage) override {
    // Answers with an error and no provider, so a collector that took this path would fail visibly
    // in its test.
    return {nullptr, base::Error::New("Get is not used by the collectors")};
  }
  // Lends the same provider whatever resource is asked for. The object is queried for all four
  // kinds, and all the records are overwritten under one lock, so the getters describe the last
  // call and not a mix of several.
  base::Result<std::shared_ptr<statsprovider::Interface>> GetByObj(
      const pcommon::RsrcId& rid, statsprovider::Attributes obj,
      propool::usage::ProviderProxyUsage cause) override {
    std::lock_guard lock(mu_);
    rid_ = rid;
    naxt_ = obj.Get<slthelper::Naxt>();
    durv_ = obj.Get<slthelper::Durv>();
    obs_ = obj.Get<slthelper::Obs>();
    peldor_ = obj.Get<slthelper::PeldorSLTSA>();
    cause_ = cause;
    return {provider_, {}};
  }
  // The supplier is dropped, since GetByObj receives its object directly.
  void RegisterObjSupplier(propool::ObjSupplier) override {}

  // What the last GetByObj asked for.
  pcommon::RsrcId Rid() const {
    std::lock_guard lock(mu_);
    return rid_;
  }
  std::shared_ptr<const slthelper::Naxt> Naxt() const {
    std::lock_guard lock(mu_);
    return naxt_;
  }
  std::shared_ptr<const slthelper::Durv> Durv() const {
    std::lock_guard lock(mu_);
    return durv_;
  }
  std::shared_ptr<const slthelper::Obs> Obs() const {
    std::lock_guard lock(mu_);
    return obs_;
  }
  std::shared_ptr<const slthelper::PeldorSLTSA> Peldor() const {
    std::lock_guard lock(mu_);
    return peldor_;
  }
  int Cause() const {
    std::lock_guard lock(mu_);
    return cause_;
  }

 private:
  const std::shared_ptr<statsprovider::Interface> provider_;
  mutable std::mutex mu_;
  pcommon::RsrcId rid_;
  std::shared_ptr<const slthelper::Naxt> naxt_;
  std::shared_ptr<const slthelper::Durv> durv_;
  std::shared_ptr<const slthelper::Obs> obs_;
  std::shared_ptr<const slthelper::PeldorSLTSA> peldor_;
  // Stays -1 until the first GetByObj.
  int cause_ = -1;
};

class FixedUuidInventory final : public inventorytest::FailingInventory {
 public:
  std::string GetSltUUID(const base::Context&) override { return "u-1"; }
};

// The login cookie of FixedCookieInventory.
inline constexpr const char* kSessionCookie = "cookie-0f3a";

class FixedCookieInventory final : public inventorytest::FailingInventory {
 public:
  std::string GetSLTSessionCookie() override { return kSessionCookie; }
};

// Holds copies, because a collector may pass the address of a local id, as the DURV collector
// does, and that id is gone once its post has ended.
struct Posted {
  pcommon::RsrcId provider;
  std::string text;
};

class RecordingStreamHandler final : public streammgr::StreamDataHandler {
 public:
  // Records the post before answering, so refused posts show up in Posts() too. `provider` is
  // dereferenced and must not be null.
  bool PostData(const pcommon::RsrcId* provider, const base::json::Value& data) override {
    std::lock_guard lock(mu_);
    posted_.push_back({*provider, std::string(data.text())});
    return accept_;
  }
  // Lasts for the rest of the handler's life; there is no way back to accepting.
  void Refuse() {
    std::lock_guard lock(mu_);
    accept_ = false;
  }
  std::vector<Posted> Posts() const {
    std::lock_guard lock(mu_);
    return posted_;
  }

 private:
  mutable std::mutex mu_;
  bool accept_ = true;
  std::vector<Posted> posted_;
};

}  // namespace peldor::collectionmgr
