// The dwix logger of the benchmarks that run the JSON-RPC handler: the service runs with debug
// lines off, and so do they. Errors still show.
#pragma once

#include <string_view>

#include "dwixruntime/log/logger.h"

namespace bench {

class DwixErrorsOnly final : public peldor::dwixruntime::log::Logger {
 public:
  using Args = peldor::dwixruntime::log::Args;
  void Debug(Args) override {}
  void Debugf(std::string_view, Args) override {}
  void Info(Args) override {}
  void Infof(std::string_view, Args) override {}
  void Error(Args args) override { errors_.Error(args); }
  void Errorf(std::string_view format, Args args) override { errors_.Errorf(format, args); }

 private:
  peldor::dwixruntime::log::DefaultLogger errors_;
};

}  // namespace bench
