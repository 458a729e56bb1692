// A framework logger for programs that run the framework with its debug and info records off
// (the benchmarks, the command-line client): errors still show, as DefaultLogger writes them.
#pragma once

#include <string_view>

#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::log {

class ErrorsOnlyLogger final : public Logger {
 public:
  void Debug(Args, Caller) override {}
  void Debugf(std::string_view, Args, Caller) override {}
  void Info(Args, Caller) override {}
  void Infof(std::string_view, Args, Caller) override {}
  void Error(Args args, Caller caller) override { errors_.Error(args, caller); }
  void Errorf(std::string_view format, Args args, Caller caller) override {
    errors_.Errorf(format, args, caller);
  }

 private:
  DefaultLogger errors_;
};

}  // namespace peldor::dwixruntime::log
