// Ends the stream a collector reads on every way out of the reading, a panic included.
#pragma once

#include <functional>
#include <utility>

namespace peldor::collectionmgr {

class streamCanceller {
 public:
  explicit streamCanceller(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~streamCanceller() {
    if (cancel_) cancel_();
  }
  streamCanceller(const streamCanceller&) = delete;
  streamCanceller& operator=(const streamCanceller&) = delete;

 private:
  std::function<void()> cancel_;
};

}  // namespace peldor::collectionmgr
