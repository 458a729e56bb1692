// For the lease tests: a management stand-in whose file address serves a test directory, a
// client logged in to it, progress reports of our own and the lines of the standard log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/stdlog/stdlog.h"
#include "testing/file_server.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"
#include "torvane/dal25/progress/report.h"
#include "torvane/property/stand_in_test_util.h"
#include "torvane/trelv/lease.h"

namespace peldor::torvane::trelv {

// A report with a fixed percentage and error, for feeding an item's queue without a transfer.
class TestReport final : public dal25::progress::Report {
 public:
  explicit TestReport(float percent, base::Error err = {}) : percent_(percent), err_(err) {}
  float Percentage() const override { return percent_; }
  std::string Detail() const override { return ""; }
  base::Error Error() const override { return err_; }

 private:
  float percent_;
  base::Error err_;
};

// Without an error the report is one of normal progress; with one, the updater stops following the
// item.
inline dal25::progress::ReportPtr Report(float percent, base::Error err = {}) {
  return std::make_shared<TestReport>(percent, std::move(err));
}

inline types::OvfFileItem OvfItem(std::string id, std::string path, std::int64_t size,
                                  bool create = false) {
  types::OvfFileItem item;
  item.DeviceId = std::move(id);
  item.Path = std::move(path);
  item.Size = size;
  item.Create = create;
  return item;
}

// Collects the standard log's lines while it lives.
class LogLines {
 public:
  // Installing the collector returns the output it replaces, which the destructor puts back. The
  // callback holds `this`, so the object must stay where it was made.
  LogLines()
      : previous_(base::stdlog::SetOutput({.write = [this](std::string_view line) {
          std::lock_guard lock(mu_);
          lines_.emplace_back(line);
        }})) {}
  ~LogLines() { base::stdlog::SetOutput(previous_); }
  std::vector<std::string> Lines() const {
    // Lines may arrive from the updater's thread, so a copy is taken under the lock.
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  // The lock and the list stand before `previous_` because its initializer installs the callback
  // that uses them.
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  base::stdlog::Output previous_;
};

class LeaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opening a file for writing does not create its directories, so ds1/vm must exist before a
    // test fills it.
    std::filesystem::create_directories(std::filesystem::path(dir_.path()) / "ds1" / "vm");
    server_.Pass("/folder/", files_.Handler());
    client_ = property::LoggedInClient(server_);
  }

  Lease NewTestLease(const std::string& id) {
    const testing::MgmtRef ref = server_.Leases().Add(id);
    return NewLease(client_, {ref.kind, ref.id});
  }

  static testing::MgmtRef Ref(const Lease& l) { return {l.Type, l.Value}; }

  std::filesystem::path File(const std::string& name) const {
    return std::filesystem::path(dir_.path()) / "ds1" / name;
  }

  // Order matters: the file server takes the directory's path when it is made, and the client,
  // declared last, is released before the servers.
  testing::TempDir dir_;
  testing::FileServer files_{dir_.path()};
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

}  // namespace peldor::torvane::trelv
