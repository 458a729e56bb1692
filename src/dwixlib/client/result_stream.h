// ResultStream: what a streamed call of a generated client returns: a results queue, the cancel
// function of the call and an error queue. Both queues are unbuffered: one converting task per
// stream reads the connector's stream of method results in order, converts each item and hands
// it over only when the consumer receives it; a converted output goes to the results queue, a
// standard error or the errors of an item that did not convert go to the error queue, and the
// stream goes on. When the connector's stream ends the task closes the results queue, then the
// error queue.
//
// Cancelling stops the connector's reading of the reply. From then on the task delivers nothing
// more: a hand-over waits for the consumer or the cancellation, whichever comes first, and the
// task closes both queues at once, so a consumer that stops reading after cancelling never
// leaves it waiting.
//
// A call whose input did not convert sent nothing: it has no results queue, and its error queue
// holds that one error and is closed.
//
// Copies share one stream. The task belongs to the stream: when the last copy goes, the call is
// cancelled and the task joined (the task holds no copy, so this never happens on its thread).
// Every member is safe to call from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "dwixruntime/bindings/native.h"

namespace peldor::dwixlib::client {

// Where the converting task puts converted items: `deliver` hands one to the consumer (false
// when `ctx` ended first), `close` closes the results queue.
struct ResultSink {
  std::function<bool(const base::Context& ctx, dwixruntime::bindings::NativeValue& item)> deliver;
  std::function<void()> close;
};

// The converting task of one stream: its thread and the cancellation of its call.
class StreamTask {
 public:
  StreamTask(base::CancelFunc cancel, std::function<void()> body)
      : cancel_(std::move(cancel)), thread_(std::move(body)) {}
  // Cancels the call, then waits for the task.
  ~StreamTask();
  StreamTask(const StreamTask&) = delete;
  StreamTask& operator=(const StreamTask&) = delete;

 private:
  base::CancelFunc cancel_;
  std::thread thread_;
};

template <class T>
class ResultStream {
 public:
  ResultStream(std::optional<base::Chan<T>> results, base::CancelFunc cancel,
               base::Chan<base::Error> errors, std::shared_ptr<StreamTask> task)
      : results_(std::move(results)),
        cancel_(std::move(cancel)),
        errors_(std::move(errors)),
        task_(std::move(task)) {}

  // The converted items in order; none when the call sent nothing.
  const std::optional<base::Chan<T>>& Results() const { return results_; }
  const base::Chan<base::Error>& Errors() const { return errors_; }
  // Cancels the call; calling it again does nothing.
  void Cancel() const { cancel_(); }

 private:
  std::optional<base::Chan<T>> results_;
  base::CancelFunc cancel_;
  base::Chan<base::Error> errors_;
  std::shared_ptr<StreamTask> task_;
};

}  // namespace peldor::dwixlib::client
