/*
 * Provides a Start that checks its arguments and returns one inert object under both interfaces,
 * with a Shutdown signal tied to the context.
 */
#include "ppm/ppm.h"

#include "base/errors/panic.h"
#include "ppm/logger.h"
#include "util/nil_value.h"

namespace peldor::ppm {
namespace {

class Inert final : public Interface, public CounterMetadata {
 public:
  statsprovider::Attributes GetAttributesByRsrcID(const pcommon::RsrcId&) override {
    return nullptr;
  }
};

}  // namespace

Handles Start(const base::Context& ctx, const Configuration& c) {
  if (util::IsAnyNilValue(c.Inventory, c.HostTracker, c.ProviderPool, c.Statedb,
                          c.ConfigActionOnPanic)) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  Loggers().Logger().Info("Provider manager started");
  auto inert = std::make_shared<Inert>();
  Join join;
  // The callback keeps its own copy of join, so it can close Shutdown after Start has returned.
  ctx.OnDone([join] { join.Shutdown.Close(); });
  return {inert, inert, join};
}

}  // namespace peldor::ppm
