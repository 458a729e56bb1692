// For tests: records what the framework logs while the capture lives, then puts the logger that
// was installed before back.
//
//   log::LogCapture captured;
//   ... run the code ...
//   EXPECT_EQ(captured.Count(log::LogCapture::kError, "Missing value for field f"), 1);
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/gofmt/printf.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::log {

class LogCapture {
 public:
  enum Level { kDebug, kInfo, kError };
  struct Record {
    Level level;
    std::string text;
    // The position of the framework's call that wrote it.
    std::string file;
    unsigned line = 0;
  };

  LogCapture() : previous_(&Log()), sink_(std::make_shared<Sink>()) { SetLogger(sink_); }
  ~LogCapture() {
    SetLogger(std::shared_ptr<Logger>(previous_, [](Logger*) {}));
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Record> Records() const {
    std::lock_guard lock(sink_->mu);
    return sink_->records;
  }
  // The texts of the records at `level`, in order.
  std::vector<std::string> Texts(Level level) const {
    std::vector<std::string> out;
    for (const Record& r : Records()) {
      if (r.level == level) out.push_back(r.text);
    }
    return out;
  }
  // How many records at `level` have exactly this text.
  int Count(Level level, std::string_view text) const {
    int n = 0;
    for (const Record& r : Records()) n += (r.level == level && r.text == text) ? 1 : 0;
    return n;
  }
  // Whether any record holds `part` anywhere in its text.
  bool Contains(std::string_view part) const {
    for (const Record& r : Records()) {
      if (r.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  struct Sink final : Logger {
    void Debug(Args args, Caller caller) override {
      Add(kDebug, base::gofmt::Sprint(args), caller);
    }
    void Debugf(std::string_view f, Args args, Caller caller) override {
      Add(kDebug, base::gofmt::Sprintf(f, args), caller);
    }
    void Error(Args args, Caller caller) override {
      Add(kError, base::gofmt::SprintLine(args), caller);
    }
    void Errorf(std::string_view f, Args args, Caller caller) override {
      Add(kError, base::gofmt::Sprintf(f, args), caller);
    }
    void Info(Args args, Caller caller) override { Add(kInfo, base::gofmt::Sprint(args), caller); }
    void Infof(std::string_view f, Args args, Caller caller) override {
      Add(kInfo, base::gofmt::Sprintf(f, args), caller);
    }
    void Add(Level level, std::string text, Caller caller) {
      std::lock_guard lock(mu);
      records.push_back({level, std::move(text), caller.file_name(), caller.line()});
    }
    mutable std::mutex mu;
    std::vector<Record> records;
  };

  Logger* previous_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace peldor::dwixruntime::log
