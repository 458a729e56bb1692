/*
 * Runs one background task that connects to the local agent, reads records from the connection and
 * posts each to the stream manager. The task alternates between resetCollector, which replaces the
 * connection, and collectData, which reads until something ends it. The current connection sits in
 * conn_ under a mutex so that a stop from another thread can close it and wake a blocked read.
 * Cancelling the context is what keeps the task from connecting again, and ended_ tells the owner
 * when the task is over.
 */
#include "collectionmgr/obs_collector.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "base/http/websocket/record_reader.h"
#include "base/json/value.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "collectionmgr/logger.h"
#include "plogger/field.h"
#include "propool/usage/usage.h"

namespace peldor::collectionmgr {
namespace {

using base::http::RecordFailure;

class obsDataCollector final : public collectorInterface {
 public:
  explicit obsDataCollector(obsDataCollectorConfig c)
      : actionOnPanic_(std::move(c.actionOnPanic)),
        retryInterval_(c.retryIntervalSec != 0
                           ? base::Duration(std::chrono::seconds(c.retryIntervalSec))
                           : sleepBeforeRetry),
        streamDataHandler_(std::move(c.streamDataHandler)),
        providerPool_(std::move(c.providerPool)),
        obsRsrcId_(std::move(c.obsRsrcId)),
        obsInstance_(std::move(c.obsInstance)),
        telemetry_(std::move(c.telemetry)),
        clock_(*c.clock),
        acqSpecIds_{c.acqSpecId} {
    // The context must be in place before the thread starts, because run() uses it at once.
    std::tie(childCtx_, childCtxCancel_) = base::WithCancel(c.ctx);
    task_ = std::jthread(util::recoverable::Func([this] { run(); }, actionOnPanic_));
  }

  // Blocks until the task has ended. The stop has to come first, or the join would wait for a task
  // that has no reason to finish, and the join must happen here while the members the task uses
  // still exist.
  ~obsDataCollector() override {
    stopDataCollection();
    task_.join();
  }

  std::set<dbs::DbID> getAcqSpecIds() const override { return acqSpecIds_; }

  // Closing the connection makes a read in progress fail at once.
  void stopDataCollection() override {
    // Cancelled before the close: the task woken by the failed read then finds the context done.
    // In the other order it could open a new connection in between.
    childCtxCancel_();
    std::shared_ptr<base::http::RawConn> open;
    {
      std::lock_guard lock(connMu_);
      open = conn_;
    }
    if (open) open->Close();
  }

  void updateAcqSpecIds(const Event& event) override { updateAcqSpecIdSet(acqSpecIds_, event); }
  bool taskEnded() const override { return ended_.load(); }

 private:
  // Sets the flag from a destructor, so it is also set when run() is left by an exception.
  struct endMarker {
    std::atomic<bool>& ended;
    ~endMarker() { ended = true; }
  };

  void run() {
    endMarker marker{ended_};
    while (resetCollector()) collectData();
  }

  plogger::Field rsrcIdField() const { return plogger::String("RsrcID", obsRsrcId_.String()); }

  // Closes the connection and establishes a new one; false when the collector was stopped.
  bool resetCollector() {
    const auto& logger = Loggers().Logger();
    logger.Info("Resetting the observability data collector", rsrcIdField());
    std::shared_ptr<base::http::RawConn> old;
    {
      std::lock_guard lock(connMu_);
      old = std::move(conn_);
      conn_ = nullptr;
    }
    if (old) old->Close();
    // A true result means stopped, not connected. The counter therefore goes up once for a
    // collector that is stopped, while failed attempts in connect() are only logged.
    if (establishConn()) {
      logger.Info("Stop signal is received, hence skipping the reader and writer creation",
                  rsrcIdField());
      telemetry_->errorEstablishingConnCountInc();
      return false;
    }
    return true;
  }

  // True when the collector was stopped before a connection was made.
  bool establishConn() {
    // The first attempt after each reset skips the wait, even when the last connection broke right
    // after it was made.
    for (bool first = true;; first = false) {
      if (!first && !waitForNextAttempt()) return true;
      if (childCtx_.IsDone()) return true;
      attemptStarted_ = clock_.Now();
      if (connect()) return false;
    }
  }

  // Waits until the retry interval has passed since the last attempt began; false when the
  // collector was stopped first.
  bool waitForNextAttempt() {
    // The interval counts from the start of the last attempt. With 30 seconds, an attempt that
    // began at 0 and failed at 10 is followed by a wait of 20, so the next begins at 30.
    base::Timer timer(attemptStarted_ + retryInterval_ - clock_.Now(), clock_);
    base::Select sel;
    sel.Recv(timer.C());
    return !sel.Wait(childCtx_).Ended();
  }

  // Each failure is logged and returned as false, which sends establishConn back to wait and try
  // again. conn_ is set only on success.
  bool connect() {
    const auto& logger = Loggers().Logger();
    auto [proxy, poolErr] =
        providerPool_->GetByObj(obsRsrcId_, obsInstance_, propool::usage::NotCategorized);
    if (poolErr) {
      logger.Error("Received error while getting the statsprovider instance for observability",
                   plogger::Err(poolErr), rsrcIdField());
      return false;
    }
    auto [stream, streamErr] = proxy->GetStream(childCtx_, nullptr, {});
    if (streamErr) {
      logger.Error("Received error while getting the stream instance for observability",
                   plogger::Err(streamErr), rsrcIdField());
      return false;
    }
    // A stream can come without an error and still carry no connection. It has to be refused here
    // because collectData dereferences the pointer unchecked.
    if (stream.RawConn == nullptr) {
      logger.Error("Received invalid connection instance");
      return false;
    }
    {
      std::lock_guard lock(connMu_);
      conn_ = std::move(stream.RawConn);
    }
    logger.Debug("Successfully created the websocket stream", rsrcIdField());
    return true;
  }

  // Reads and posts records until the connection fails, a record is too long or the collector
  // is stopped.
  void collectData() {
    const auto& logger = Loggers().Logger();
    // The local copy keeps the connection alive while the reader uses it and lets reads block
    // without holding the mutex, which a stop needs in order to close it.
    std::shared_ptr<base::http::RawConn> conn;
    {
      std::lock_guard lock(connMu_);
      conn = conn_;
    }
    base::http::PrefixedRecordReader reader(*conn);
    for (;;) {
      // Also covers a stop that arrived after the stream was opened but before conn_ was set:
      // stopDataCollection found nothing to close then, so the task closes the connection itself.
      if (childCtx_.IsDone()) {
        logger.Info("Received stop signal, hence closing the connection", rsrcIdField());
        conn->Close();
        return;
      }
      base::http::PrefixedRecord record = reader.Next(childCtx_, maxPayloadSizeInBytes);
      // A stop that closes the connection during a read also surfaces as a failure here, and is
      // logged and counted like a broken connection. The reset that follows then ends the task.
      switch (record.failure) {
        case RecordFailure::kNone:
          break;
        case RecordFailure::kLength:
          logger.Error("Error reading payload size", plogger::Err(record.err), rsrcIdField());
          telemetry_->errorReadingPayloadSizeCountInc();
          return;
        // A length of 20480 is still accepted and 20481 is not. The connection is given up because
        // the unread bytes of the record would otherwise be taken for the next length.
        case RecordFailure::kTooLarge:
          logger.Error("Dropping a payload received with size greater than configured to handled",
                       plogger::Uint("payload_size", record.length),
                       plogger::Uint("max_payload_size_allowed_in_bytes", maxPayloadSizeInBytes),
                       rsrcIdField());
          telemetry_->recievedPayloadOfLargeSizeCountInc();
          return;
        case RecordFailure::kPayload:
          logger.Error("Error reading payload data", plogger::Err(record.err), rsrcIdField());
          telemetry_->errorReadingPayloadDataCountInc();
          return;
      }
      post(record.payload);
    }
  }

  // The payload is posted as one JSON string and is not parsed, so {"n":2} travels as text and an
  // empty record as an empty string. A refused payload is logged, counted and dropped without a
  // retry, and reading goes on.
  void post(const std::string& payload) {
    const auto& logger = Loggers().Logger();
    // The level is checked first so that the fields are not built for every record while debug
    // logging is off.
    if (logger.Enabled(plogger::Level::Debug)) {
      logger.Debug("Payload received from observability", plogger::String("payload", payload),
                   rsrcIdField());
    }
    if (streamDataHandler_->PostData(&obsRsrcId_, base::json::Value::String(payload))) {
      telemetry_->successPostDataCountInc();
      return;
    }
    logger.Warn("Posting of data to stream manager failed",
                plogger::String("rsrcId", obsRsrcId_.String()),
                plogger::String("obsData", payload));
    telemetry_->dataSpillDuringPostDataCountInc();
  }

  const util::recoverable::ActionOnPanic actionOnPanic_;
  const base::Duration retryInterval_;
  const std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler_;
  const std::shared_ptr<propool::ProviderProxyPool> providerPool_;
  const pcommon::RsrcId obsRsrcId_;
  const std::shared_ptr<const slthelper::Obs> obsInstance_;
  const std::shared_ptr<const obsTelemetry> telemetry_;
  base::Clock& clock_;
  base::Context childCtx_;
  base::CancelFunc childCtxCancel_;
  // Only the task reads and writes it.
  base::Time attemptStarted_;
  // Held only to copy, set or take out the pointer, never during a read or a close.
  std::mutex connMu_;
  std::shared_ptr<base::http::RawConn> conn_;
  // Only the type collector, under its lock.
  std::set<dbs::DbID> acqSpecIds_;
  std::atomic<bool> ended_ = false;
  std::jthread task_;
};

}  // namespace

base::Result<std::shared_ptr<collectorInterface>> startObsCollector(obsDataCollectorConfig c) {
  // Checked before the collector is built, so a refused call starts no thread. The pool and the
  // stream handler are not part of the check and must be supplied by the caller.
  if (c.obsInstance == nullptr || c.obsRsrcId == pcommon::RsrcId{} || c.telemetry == nullptr) {
    Loggers().Logger().Error("Nil values supplied for init obs collector");
    return {nullptr, util::recoverable::NilArgumentsError()};
  }
  return {std::make_shared<obsDataCollector>(std::move(c)), {}};
}

}  // namespace peldor::collectionmgr
