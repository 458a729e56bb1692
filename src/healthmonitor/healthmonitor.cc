#include "healthmonitor/healthmonitor.h"

#include <deque>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "base/sync/chan.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "healthmonitor/logger.h"
#include "plogger/field.h"

namespace peldor::healthmonitor {
namespace {

constexpr std::size_t kWindow = 5;

using pcommon::HealthStatus;

class GatewayHealthMonitor final : public Interface {
 public:
  HealthStatus GetHealth() override { return HealthStatus(pcommon::HealthStatus_HEALTHY); }
};

// One datastore query. Its answer waits in a one-slot channel, so a late answer never blocks the
// query's thread, and a round that gives up simply stops listening.
struct Query {
  base::Chan<HealthStatus> answer{1};
};

class DatastoreMonitor {
 public:
  explicit DatastoreMonitor(std::shared_ptr<dataaccess::DataAccessInterface> datastore)
      : datastore_(std::move(datastore)) {}

  HealthStatus Current() const {
    std::shared_lock lock(mutex_);
    return currentHealthStatus_;
  }

  // Runs on the monitoring task only; `task` is its context, which also cuts a sample short.
  void getNewSample(const base::Context& task, base::Clock& clock, base::Duration timeout) {
    HealthStatus sample = collectSample(task, clock, timeout);
    if (samples_.size() >= kWindow) samples_.pop_front();
    samples_.push_back(sample);
    Loggers().Logger().Debug("datastoreMonitor.samples", plogger::Any("samples", SamplesJson()));
    if (samples_.size() == kWindow) {
      setCurrentHealthStatus(getAggregatedHealth());
    } else {
      Loggers().Logger().Debug("Enough samples are not there to calculate the aggregated health");
      setCurrentHealthStatus(HealthStatus(pcommon::HealthStatus_HEALTHY));
    }
  }

 private:
  // A round's sample comes only from a query the round started itself: an earlier query's answer
  // is late for its own round and says nothing about this one. A query still running from an
  // earlier round is waited for, within this round's time-out, instead of being joined by a
  // second one, so a datastore that hangs holds one query at most; once it has ended, its answer
  // is dropped and the round asks anew with the time that is left.
  HealthStatus collectSample(const base::Context& task, base::Clock& clock,
                             base::Duration timeout) {
    auto [ctx, cancel] = base::WithTimeout(task, timeout, clock);
    if (pending_ && awaitEnd(*pending_, ctx)) pending_.reset();
    if (!pending_ && !ctx.IsDone()) {
      pending_ = StartQuery();
      base::RecvResult<HealthStatus> got = pending_->answer.Recv(ctx);
      if (got.ok()) {
        cancel();
        pending_.reset();
        return *got.item;
      }
      if (got.status == base::RecvStatus::kClosed) {
        // The query panicked and gave no answer: the sample is decided by the time-out, as for a
        // datastore that does not answer.
        pending_.reset();
        ctx.Wait();
      }
    }
    cancel();
    if (task.IsDone()) return HealthStatus(pcommon::HealthStatus_UNHEALTHY);  // shutting down
    Loggers().Logger().Error("datastore.GetHealth timed out");
    return HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }

  // Waits until `query` has ended, dropping its answer; false when `ctx` ends first.
  static bool awaitEnd(const Query& query, const base::Context& ctx) {
    for (;;) {
      base::RecvResult<HealthStatus> got = query.answer.Recv(ctx);
      if (got.status == base::RecvStatus::kClosed) return true;
      if (!got.ok()) return false;
    }
  }

  // The query runs on the monitor's one worker; a query is started only once the one before has
  // answered or failed, so the worker joined here has ended or is closing its channel.
  std::shared_ptr<Query> StartQuery() {
    auto query = std::make_shared<Query>();
    if (worker_.joinable()) worker_.join();
    worker_ = std::jthread([query, datastore = datastore_] {
      try {
        query->answer.TrySend(datastore->GetHealth());
      } catch (...) {
        util::recoverable::GenericPanicHandler(std::current_exception(),
                                               util::recoverable::OnPanicRecoverSilently);
        Loggers().Logger().Error(
            "datastore.GetHealth panicked. Setting the health status as UNHEALTHY");
      }
      query->answer.Close();
    });
    return query;
  }

  std::string SamplesJson() const {
    auto [json, err] =
        base::json::Marshal(std::vector<std::string>(samples_.begin(), samples_.end()));
    return err ? "null" : json;
  }

  HealthStatus getAggregatedHealth() const {
    for (const HealthStatus& s : samples_) {
      if (s == pcommon::HealthStatus_HEALTHY) return s;
    }
    return HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }

  void setCurrentHealthStatus(HealthStatus status) {
    Loggers().Logger().Debug("Current aggregated health of datastore",
                             plogger::String("health", Current()));
    std::unique_lock lock(mutex_);
    currentHealthStatus_ = std::move(status);
  }

  std::shared_ptr<dataaccess::DataAccessInterface> datastore_;
  std::deque<HealthStatus> samples_;
  std::shared_ptr<Query> pending_;
  HealthStatus currentHealthStatus_{pcommon::HealthStatus_HEALTHY};
  mutable std::shared_mutex mutex_;
  // Declared last: a query still running is waited for before the rest of the monitor goes.
  std::jthread worker_;
};

class HealthMonitor final : public Interface {
 public:
  HealthMonitor(const base::Context& ctx, Config config)
      : monitor_(std::make_shared<DatastoreMonitor>(std::move(config.Datastore))) {
    auto [task_ctx, stop] = base::WithCancel(ctx);
    stop_ = std::move(stop);
    task_ = std::jthread([task_ctx, config = std::move(config), monitor = monitor_] {
      monitorHealth(task_ctx, config, *monitor);
    });
  }
  ~HealthMonitor() override {
    // The task reads the clock and the loggers, which its owner may tear down right after
    // dropping the monitor, so it must not outlive the monitor; nor may a datastore query still
    // running, which the monitor's worker finishes before the monitor goes.
    stop_();
  }

  HealthStatus GetHealth() override {
    Loggers().Logger().Debug("Peldor health is requested");
    return monitor_->Current();
  }

 private:
  static void monitorHealth(const base::Context& ctx, const Config& config,
                            DatastoreMonitor& monitor) {
    Loggers().Logger().Info("Started health monitoring");
    auto round = util::recoverable::Func(
        [&] { monitor.getNewSample(ctx, *config.clock, config.Timeout); }, config.ActionOnPanic);
    base::Timer timer(config.SampleInterval, *config.clock);
    for (;;) {
      base::Select sel;
      sel.Recv(timer.C());
      if (sel.Wait(ctx).Ended()) break;
      Loggers().Logger().Debug("Collecting the samples");
      timer.Reset(config.SampleInterval);
      round();
    }
    timer.Stop();
    Loggers().Logger().Info("Shutting down Health Monitor");
  }

  std::shared_ptr<DatastoreMonitor> monitor_;
  base::CancelFunc stop_;
  std::jthread task_;  // declared last: joined before stop_ and monitor_ go
};

}  // namespace

std::shared_ptr<Interface> Start(const base::Context& ctx, Config config) {
  if (config.IsGateway) return std::make_shared<GatewayHealthMonitor>();
  if (!config.Datastore) throw base::Panic(util::recoverable::NilArgumentsError());
  return std::make_shared<HealthMonitor>(ctx, std::move(config));
}

}  // namespace peldor::healthmonitor
