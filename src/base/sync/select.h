// Select waits on several channel operations at once, like Go's `select` statement: receive and
// send cases on channels of any item types (timers, tickers and done signals join through their
// channels), the end of a context, and an optional default case taken when nothing is ready. When
// several cases are ready one is chosen at random, so no case starves; an ended context wins over
// them all, so a loop that waits again and again stops once its context is done, however busy
// its channels are.
//
//   std::optional<Job> job;
//   Select sel;
//   const int kJob = sel.Recv(jobs, &job);
//   const int kTick = sel.Recv(ticker.C());
//   SelectResult r = sel.Wait(ctx);
//   if (r.Ended()) return ctx.Err();
//   if (r.index == kJob && r.ok) Run(*job);
//
// A Select belongs to one thread. It may wait again: receive cases are reusable; a send case
// carries its item, which is gone once that case has completed.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/sync/chan.h"
#include "base/sync/context.h"

namespace peldor::base {

struct SelectResult {
  // The completed case (the value its adding call returned), or -1 when the context ended.
  int index = -1;
  // For a receive case: true for an item, false when the channel was closed and empty. For a
  // send case: true when sent, false when the channel was closed.
  bool ok = false;

  bool Ended() const { return index < 0; }
};

class Select {
 public:
  Select() = default;
  Select(const Select&) = delete;
  Select& operator=(const Select&) = delete;

  // Adds a receive case; the item lands in `*out` (which must outlive the waits), or is
  // dropped when `out` is null. Returns the case index.
  template <class T>
  int Recv(const Chan<T>& ch, std::optional<T>* out = nullptr) {
    if (out == nullptr) {
      auto slot = std::make_unique<std::optional<T>>();
      out = slot.get();
      discard_.push_back(std::shared_ptr<void>(std::move(slot)));
    }
    return Add(std::make_unique<typename Chan<T>::RecvCase>(ch.state_, out));
  }

  // Adds a send case for `item`. Returns the case index.
  template <class T>
  int Send(const Chan<T>& ch, T item) {
    return Add(std::make_unique<typename Chan<T>::SendCase>(ch.state_, std::move(item)));
  }

  // Adds the default case, taken at once when no other case is ready. Returns its index.
  int Default();

  // Completes one ready case, or waits until one completes or `ctx` ends.
  SelectResult Wait(const Context& ctx = Context::Background());

 private:
  int Add(std::unique_ptr<sync_internal::Case> c);

  std::vector<std::unique_ptr<sync_internal::Case>> cases_;
  std::vector<sync_internal::Case*> case_ptrs_;
  std::vector<int> case_index_;  // the index handed out for each entry of cases_
  std::vector<std::shared_ptr<void>> discard_;
  int default_index_ = -1;
  int next_index_ = 0;
};

}  // namespace peldor::base
