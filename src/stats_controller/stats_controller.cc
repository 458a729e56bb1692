#include "stats_controller/stats_controller.h"

#include <cstdint>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "base/sync/chan.h"
#include "base/sync/executor.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "stats_controller/logger.h"
#include "stats_controller/telemetry.h"
#include "util/recoverable/task_hook.h"

namespace peldor::stats_controller {
namespace {

constexpr int kDefaultCapSpDataChanMain = 1000;
constexpr const char* kProcess = "Stats-Controller process";

// One queued result and the provider that produced it.
struct statsProviderExecRes {
  pcommon::RsrcId spRrscId;
  std::unique_ptr<statsprovider::ExecuteResult> execRes;
};

class statsController final : public Interface {
 public:
  statsController(const base::Context& ctx, const Config& config, int capacity)
      : config_(config),
        ch_(static_cast<std::size_t>(capacity)),
        pusher_({.workers = 1,
                 .queue_capacity = 1,
                 .recover = util::recoverable::TaskHook(config.ActionOnPanic),
                 .name = "stats controller push conversion"}) {
    route_ = pcommon::IsEnvOAP(config.RuntimeEnv) ? &statsController::dispatchOAPData
                                                  : &statsController::insertSpData;
    auto [routerCtx, cancel] = base::WithCancel(ctx);
    cancel_ = std::move(cancel);
    routeRecovered_ = util::recoverable::Func1<statsProviderExecRes*>(
        [this](statsProviderExecRes* item) { (this->*route_)(*item, false); },
        config.ActionOnPanic);
    router_ = std::jthread([this, routerCtx] { run(routerCtx); });
  }

  ~statsController() override {
    cancel_();
    router_.join();
  }

  const Join& join() const { return join_; }

  bool PostData(pcommon::RsrcId provider,
                std::unique_ptr<statsprovider::ExecuteResult> execRes) override {
    if (!execRes) {
      telemetry_.dataPostArgNil->Inc(1);
      Loggers().Logger().Error(util::recoverable::NilArgumentsError().Text());
      return true;
    }
    if (ch_.TrySend({std::move(provider), std::move(execRes)})) {
      telemetry_.dataChanneled->Inc(1);
      return true;
    }
    // A post after shutdown fails quietly: only a full channel is a spill.
    if (ch_.IsClosed()) return false;
    telemetry_.dataSpilledOut->Inc(1);
    return false;
  }

 private:
  void run(const base::Context& ctx) {
    Loggers().Logger().Info(kProcess, plogger::String("Status", "Started"));
    for (;;) {
      base::RecvResult<statsProviderExecRes> r = ch_.Recv(ctx);
      if (!r.ok()) break;
      routeRecovered_(&*r.item);
    }
    Loggers().Logger().Info(kProcess, plogger::String("Status", "shutting-down"),
                            plogger::String("comment", "(Cancellation <-ctx.Done() received)"));
    shutdown();
  }

  // Routes what is still queued, in order, then flushes the store. Runs without the recovery
  // wrapper: a panic here is the process's to handle.
  void shutdown() {
    const auto waiting = static_cast<int64_t>(ch_.Len());
    Loggers().Logger().Info(kProcess, plogger::String("Status", "shutting-down"),
                            plogger::Int("spDataChanMain.len()", waiting));
    ch_.Close();
    while (std::optional<statsProviderExecRes> item = ch_.TryRecv()) (this->*route_)(*item, false);
    if (base::Error err = config_.Tsdb->FlushBuffers()) {
      telemetry_.tsdbFlushBuffersError->Inc(1);
      Loggers().Logger().Debug("Tsdb.FlushBuffers() failed", plogger::Err(err));
    }
    Loggers().Logger().Info(kProcess, plogger::String("Status", "Shutdown"),
                            plogger::Int("spDataChanMain.len()", waiting));
    join_.Shutdown.Close();
  }

  // Stores the result and, while push is active, posts its common-data-format records; the
  // conversion runs on the push worker beside the store write and ends before the next item.
  void insertSpData(statsProviderExecRes& item, bool buffered) {
    std::future<void> pushed;
    if (config_.CommMgr->IsActive()) {
      std::promise<void> done;
      pushed = done.get_future();
      const bool submitted = pusher_.TrySubmit([this, &item, done = std::move(done)]() mutable {
        postCommonData(item);
        done.set_value();
      });
      // The worker is idle between items, so this happens only once it has shut down.
      if (!submitted) postCommonData(item);
    }
    // The conversion reads the item: it ends before the item goes, even when the store write
    // panics. A conversion that panicked leaves its promise broken, which ends the wait as well.
    struct joinPush {
      std::future<void>& pushed;
      ~joinPush() {
        if (pushed.valid()) pushed.wait();
      }
    } waitForPush{pushed};
    const statsprovider::ExecuteResult& res = *item.execRes;
    config_.Tsdb->IngestSpData(base::FromUnix(res.Timestamp.unix_seconds, res.Timestamp.nanos),
                               res.Snapshots, buffered);
  }

  void postCommonData(const statsProviderExecRes& item) {
    const statsprovider::ExecuteResult& res = *item.execRes;
    auto batch = std::make_shared<std::vector<communicationmgr::CommonDataFormat>>();
    batch->reserve(static_cast<std::size_t>(statsprovider::SnapshotsNumValues(res.Snapshots)));
    for (const statsprovider::Snapshot& snapshot : res.Snapshots) {
      for (const statsprovider::CounterValue& value : snapshot.Values) {
        ppm::CidMidFromChandle counter = config_.ChandleView->GetCidMidFromChandle(value.Chandle);
        if (!counter.found) {
          telemetry_.snapshotsDropped->Inc(1);
          Loggers().Logger().Warn("chandle not found,", plogger::Int("", value.Chandle));
          continue;
        }
        communicationmgr::CommonDataFormat& record = batch->emplace_back();
        record.Metric.CID = std::move(counter.cid.value);
        record.Metric.MID = counter.mid;
        record.Metric.ResourceIdentifier = snapshot.Resource;
        record.Metric.Timestamp = res.Timestamp.unix_seconds;
        record.Metric.Val = value.Value;
        record.Metric.Provider = item.spRrscId;
      }
    }
    if (!config_.CommMgr->PostData(std::move(batch))) {
      telemetry_.cdfPostSpilledOut->Inc(1);
      Loggers().Logger().Warn("Spill while posting CDF data");
    }
  }

  // Hands the result to the agent-platform dispatcher, each value carrying its counter id in
  // place of the provider-local handle.
  void dispatchOAPData(statsProviderExecRes& item, bool) {
    statsprovider::ExecuteResult& res = *item.execRes;
    for (statsprovider::Snapshot& snapshot : res.Snapshots) {
      for (statsprovider::CounterValue& value : snapshot.Values) {
        value.CID = config_.ChandleView->GetCidMidFromChandle(value.Chandle).cid;
        value.Chandle = 0;
      }
    }
    const pcommon::RsrcId& provider = item.spRrscId;
    const pcommon::ResourceID self{"", provider.RsrcType, provider.Scheme, provider.IdValue};
    auto payload = std::make_shared<oapdatadispatcher::DataPayload>();
    payload->Provider = self;
    payload->Appliance = self;
    payload->Data = oapdatadispatcher::HostData{std::move(res.Snapshots), res.Timestamp};
    if (!config_.OapDataDispatcher->PostData(std::move(payload))) {
      telemetry_.oapDataPostSpilledOut->Inc(1);
      Loggers().Logger().Warn("Spill while posting data");
    }
  }

  const Config config_;
  base::Chan<statsProviderExecRes> ch_;
  Join join_;
  telemetry telemetry_;
  void (statsController::*route_)(statsProviderExecRes&, bool) = nullptr;
  std::function<void(statsProviderExecRes*)> routeRecovered_;
  base::CancelFunc cancel_;
  base::Executor pusher_;
  std::jthread router_;  // last: joined before what it uses goes
};

}  // namespace

Handles Start(const base::Context& ctx, const Config& c) {
  if (!c.Tsdb || !c.ChandleView || !c.CommMgr ||
      (pcommon::IsEnvOAP(c.RuntimeEnv) && !c.OapDataDispatcher)) {
    throw base::Panic("Error: Bad parameters");
  }
  const int capacity = c.CapSpDataChanMain <= 0 ? kDefaultCapSpDataChanMain : c.CapSpDataChanMain;
  Loggers().Logger().Debug("Stats controller configuration",
                           plogger::Int("spDataChanMain", capacity));
  auto controller = std::make_shared<statsController>(ctx, c, capacity);
  Join join = controller->join();
  return {std::move(controller), std::move(join)};
}

}  // namespace peldor::stats_controller
