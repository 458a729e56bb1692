#include "plogger/package_loggers.h"

#include "plogger/loggers.h"

namespace peldor::plogger {

void PackageLoggers::Set(Plogger logger, FormattedLogger formatted) {
  pair_.store(std::make_shared<const Pair>(Pair{std::move(logger), std::move(formatted)}));
}

std::shared_ptr<const PackageLoggers::Pair> PackageLoggers::Current() const {
  std::shared_ptr<const Pair> pair = pair_.load();
  if (pair) return pair;
  auto fresh = std::make_shared<const Pair>(Pair{GetLogger(), GetFormattedLogger()});
  // Another thread may have set the pair meanwhile; keep whichever came first.
  if (pair_.compare_exchange_strong(pair, fresh)) return fresh;
  return pair;
}

}  // namespace peldor::plogger
