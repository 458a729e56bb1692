/*
 * Runs the loop that drops expired partitions. Start checks the configuration, publishes the
 * counters and launches run on the record's thread. Each round goes through safeDropPartsEtc to
 * dropPartsEtc, which drops until nothing is due and answers how long to sleep; run sets its timer
 * to that answer. The counters are shared with the gauge functions, which may read them from other
 * threads, so they are atomic and reached through a locked slot.
 */
#include "dbs_procs/dbs_processes.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "base/errors/panic.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "dbs_procs/logger.h"
#include "introspect/telemetry.h"
#include "plogger/field.h"

namespace peldor::dbsprocs {
namespace {

constexpr const char* kTaskName = "DBS-proc-TSDB-parts";

// Relaxed order is enough: the counters are plain tallies and no other data is published through
// them.
void add(std::atomic<int64_t>& c) { c.fetch_add(1, std::memory_order_relaxed); }

// The gauges show the task started last: the registry keeps the first function of a name, so
// each function reads the current record through this slot.
class gaugeSlot {
 public:
  gaugeSlot() {
    const std::pair<const char*, std::atomic<int64_t> telemetryOfDbsProcesses::*> gauges[] = {
        {"dbs-procs.tsdb.parts.none", &telemetryOfDbsProcesses::cntTsdbPartNone},
        {"dbs-procs.tsdb.parts.current", &telemetryOfDbsProcesses::cntTsdbPartCurrent},
        {"dbs-procs.tsdb.parts.expired", &telemetryOfDbsProcesses::cntTsdbPartExpired},
        {"dbs-procs.tsdb.parts.anamoly",
         &telemetryOfDbsProcesses::cntTsdbPartTimerUnexpectedlyActive},
    };
    for (const auto& [name, counter] : gauges) {
      // The function captures this, so the slot must live as long as the registry can call it.
      introspect::GetOrCreateTelemetryGaugeFunc(name, [this, counter] {
        std::shared_ptr<telemetryOfDbsProcesses> tele;
        {
          // The lock covers only the copy of the pointer. The copy keeps the record alive for the
          // read below, even if publish replaces it meanwhile.
          std::lock_guard lock(mu_);
          tele = tele_;
        }
        return tele ? static_cast<double>((*tele.*counter).load()) : 0.0;
      });
    }
  }
  void publish(std::shared_ptr<telemetryOfDbsProcesses> tele) {
    std::lock_guard lock(mu_);
    tele_ = std::move(tele);
  }

 private:
  std::mutex mu_;
  std::shared_ptr<telemetryOfDbsProcesses> tele_;
};

void registerGauges(std::shared_ptr<telemetryOfDbsProcesses> tele) {
  // Built once, on the first call, and never deleted, because the registered functions keep
  // pointing to it.
  static gaugeSlot* const slot = new gaugeSlot();
  slot->publish(std::move(tele));
}

// Drops every expired partition, oldest first; answers the seconds to wait before the next round.
int64_t dropPartsEtc(DbsProcesses& p) {
  for (;;) {
    // Asked anew after each successful drop, since another partition is then the oldest and may
    // have expired too.
    const timeToDropPartition next = p.cfg.Tsdb->GetTimeToDropPartitionSecs();
    if (next.handle == nullptr) {
      add(p.tele->cntTsdbPartNone);
      return p.cfg.tsdbDefaultDropPartWaitSecs;
    }
    // Zero already counts as expired, so a returned wait is always positive and the timer is never
    // set to fire at once.
    if (next.seconds > 0) {
      add(p.tele->cntTsdbPartCurrent);
      return next.seconds;
    }
    add(p.tele->cntTsdbPartExpired);
    if (base::Error err = p.cfg.Tsdb->DropPartitionsIfExpired(next.handle)) {
      // Trying again at once would only hammer a database that just failed.
      Loggers().Logger().Error(
          kTaskName, plogger::String("msg", "DropPartitionsIfExpired() failed"), plogger::Err(err));
      return p.cfg.tsdbDefaultDropPartWaitSecs;
    }
  }
}

// dropPartsEtc under the recovery wrapper; after a panic the default wait applies.
int64_t safeDropPartsEtc(DbsProcesses& p) {
  // Set beforehand because a panic leaves the lambda before its assignment, and this value is then
  // what remains.
  int64_t timeToExpirationSecs = p.cfg.tsdbDefaultDropPartWaitSecs;
  util::recoverable::Func([&] { timeToExpirationSecs = dropPartsEtc(p); }, p.cfg.ActionOnPanic)();
  return timeToExpirationSecs;
}

void run(DbsProcesses* p) {
  const plogger::Plogger logger = Loggers().Logger();
  logger.Info(kTaskName, plogger::String("Status", "Started"));
  // The first round runs before the timer exists, so partitions that expired while no task was
  // running are dropped right at the start.
  base::Timer timer(std::chrono::seconds(safeDropPartsEtc(*p)), *p->cfg.Clock);
  for (;;) {
    base::Select sel;
    sel.Recv(timer.C());
    if (sel.Wait(p->ctx).Ended()) break;
    const int64_t wait = safeDropPartsEtc(*p);
    // The timer has just fired and its channel was read, so Reset is expected to find it inactive;
    // true means it was still running, which is logged and counted, and the loop goes on.
    if (timer.Reset(std::chrono::seconds(wait))) {
      logger.Error(kTaskName,
                   plogger::String("msg", "timer.C is unexpectedly unclear (not empty)!"));
      add(p->tele->cntTsdbPartTimerUnexpectedlyActive);
    }
  }
  logger.Info(kTaskName, plogger::String("Status", "shutting-down"),
              plogger::String("msg", "Cancellation <-ctx.Done() received"));
  timer.Stop();
  logger.Info("dbs-processes", plogger::String("Status", "shutting-down"));
  // Comes last, so whoever waits on it knows that the loop and its logging are over.
  p->joinShutdownChan.Close();
}

}  // namespace

base::Result<std::shared_ptr<DbsProcesses>> Start(const base::Context& ctx, Config config) {
  if (!config.Tsdb || !config.ActionOnPanic || config.Clock == nullptr) {
    throw base::Panic(base::Error::New("Error: Bad parameters"));
  }
  if (config.tsdbDefaultDropPartWaitSecs <= 0) {
    config.tsdbDefaultDropPartWaitSecs = kDefaultDropPartWaitSecs;
  }
  auto p = std::make_shared<DbsProcesses>();
  p->cfg = std::move(config);
  std::tie(p->ctx, p->cancel) = base::WithCancel(ctx);
  registerGauges(p->tele);
  // The thread gets a raw pointer: a shared one would keep the record alive from its own thread,
  // and the destructor that ends the task would not run. Everything run reads is set before this
  // line.
  p->thread = std::jthread([raw = p.get()] { run(raw); });
  return {std::move(p), {}};
}

DbsProcesses::~DbsProcesses() {
  // Must happen before the members go: the thread's destructor joins, and without the cancellation
  // it would wait until the caller's context ended. The check covers a record that Start never
  // filled.
  if (cancel) cancel();
}

}  // namespace peldor::dbsprocs
