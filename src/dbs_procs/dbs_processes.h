// The background task of the relational stores: it drops the time-series store's partitions as
// they expire, oldest first.
//
// The task sleeps until the oldest partition expires (or, with no partition, for its default
// wait), then drops every expired partition in one round and sleeps again until the next one
// expires. A failed drop ends the round: the task logs it and tries again after its default
// wait, so a database that is away is not called in a loop. A panic inside a round is stopped by
// the recovery wrapper, which applies the configured action on panic; when that lets the task go
// on, it too waits the default wait.
//
// Start runs the task on a thread its record owns and returns at once. The task ends when the
// context given to Start ends or the record goes, whichever comes first (a round in progress
// finishes first), then closes joinShutdownChan; the record's going waits for that. The store
// and the clock must outlive the record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "util/recoverable/recoverable.h"

namespace peldor::dbsprocs {

// Designates a store's partitioned table between GetTimeToDropPartitionSecs and
// DropPartitionsIfExpired; only the store that hands it out reads it. Null: no partition.
using tsdbTableHandle = const void*;

struct timeToDropPartition {
  // Seconds until the oldest partition expires; zero or less: it has expired.
  int64_t seconds = 0;
  tsdbTableHandle handle = nullptr;
};

// What the task needs of the time-series store. Both are called from the task's thread only.
class TsdbInterface {
 public:
  virtual ~TsdbInterface() = default;
  // Drops the oldest partition if it has expired. A null handle does nothing.
  virtual base::Error DropPartitionsIfExpired(tsdbTableHandle handle) = 0;
  // For a table with partitions the time until the oldest expires and a handle on the table;
  // for an empty table 0 and a null handle.
  virtual timeToDropPartition GetTimeToDropPartitionSecs() = 0;
};

// The wait that tsdbDefaultDropPartWaitSecs 0 selects.
inline constexpr int64_t kDefaultDropPartWaitSecs = 57;

struct Config {
  util::recoverable::ActionOnPanic ActionOnPanic;
  std::shared_ptr<TsdbInterface> Tsdb;
  // The wait with no partition, after a failed drop and after a panic; 0 (or less)
  // selects 57 seconds.
  int64_t tsdbDefaultDropPartWaitSecs = 0;
  base::Clock* Clock = &base::SystemClock();
};

// The task's counters, changed atomically, published as the "dbs-procs.tsdb.parts.*" gauges.
struct telemetryOfDbsProcesses {
  std::atomic<int64_t> cntTsdbPartNone{0};
  std::atomic<int64_t> cntTsdbPartCurrent{0};
  std::atomic<int64_t> cntTsdbPartExpired{0};
  std::atomic<int64_t> cntTsdbPartTimerUnexpectedlyActive{0};
};

// The task's record, which owns the task's thread.
struct DbsProcesses {
  DbsProcesses() = default;
  DbsProcesses(const DbsProcesses&) = delete;
  DbsProcesses& operator=(const DbsProcesses&) = delete;
  // Ends the task and waits for it.
  ~DbsProcesses();

  // The configuration with the wait already defaulted.
  Config cfg;
  // Ends the task: the caller's context, or the record's going.
  base::Context ctx;
  base::CancelFunc cancel;
  // Closed when the task has ended.
  base::DoneSignal joinShutdownChan;
  std::shared_ptr<telemetryOfDbsProcesses> tele = std::make_shared<telemetryOfDbsProcesses>();
  // Last, so that it is joined before anything the task reads goes.
  std::jthread thread;
};

// Starts the task and returns its record; the error is always empty. A missing store, action on
// panic or clock raises base::Panic with "Error: Bad parameters" before anything starts. Points
// the gauges "dbs-procs.tsdb.parts.none", ".current", ".expired" and ".anamoly" at this task.
base::Result<std::shared_ptr<DbsProcesses>> Start(const base::Context& ctx, Config config);

}  // namespace peldor::dbsprocs
