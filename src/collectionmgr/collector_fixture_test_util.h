// For the type collectors' tests: what every collector is made with and watched through. The
// fixture holds a fake `Provider` lent by a FakePool, a stream handler that records its posts, a
// fake clock, a cancellable context and the package log; the test makes its collector from them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/logger.h"
#include "plogger/log_capture.h"

namespace peldor::collectionmgr {

template <class Provider>
class CollectorFixture : public ::testing::Test {
 protected:
  CollectorFixture() { NewContext(); }

  // A fresh context for a collector made after the last one was cancelled.
  void NewContext() { std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background()); }
  bool Logged(const std::string& text) const { return log_.Text().find(text) != std::string::npos; }

  plogger::LogCapture log_{Loggers()};
  base::FakeClock clock_;
  std::shared_ptr<Provider> provider_ = std::make_shared<Provider>();
  std::shared_ptr<FakePool> pool_ = std::make_shared<FakePool>(provider_);
  std::shared_ptr<RecordingStreamHandler> handler_ = std::make_shared<RecordingStreamHandler>();
  base::Context ctx_;
  base::CancelFunc cancel_;
};

}  // namespace peldor::collectionmgr
