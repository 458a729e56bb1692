// For the package's tests: fresh databases per test (the named in-memory databases are
// process-wide) and the package's log records in memory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "cache/cache.h"
#include "cache/logger.h"
#include "cache/statements.h"
#include "plogger/log_capture.h"

namespace peldor::cache::cachetest {

class LogCapture : public plogger::LogCapture {
 public:
  LogCapture() : plogger::LogCapture(Loggers()) {}
};

// A database name prefix no other test of the process uses.
inline std::string FreshPrefix() {
  static std::atomic<int> n{0};
  return "t" + std::to_string(n.fetch_add(1)) + "_";
}

inline Options FreshOptions() {
  Options o;
  o.dbNamePrefix = FreshPrefix();
  return o;
}

// A cache of the agent environment (core and state databases) of the test's own.
class AgentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = Start(base::Context::Background(), "OrlakAgentPlatform", FreshOptions());
  }
  Db& core() { return *cache_->coreDB(); }
  Db& state() { return *cache_->stateDB(); }

  std::shared_ptr<Cache> cache_;
};

// The number of lines of `text` that hold every one of the pieces.
inline int LinesWith(const std::string& text, std::initializer_list<std::string_view> pieces) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    bool all = true;
    for (std::string_view p : pieces) all = all && line.find(p) != std::string_view::npos;
    n += all ? 1 : 0;
    start = end + 1;
  }
  return n;
}

// One integer read by a single-row query.
inline int64_t QueryInt(Db& db, const std::string& sqlcmd, const Args& args = {}) {
  scannerInt64 v;
  base::Error err = queryRow(
      db, [&](const Scanner& row) { return v.scan(row); }, sqlcmd, args);
  return err ? -1 : v.val;
}

}  // namespace peldor::cache::cachetest
