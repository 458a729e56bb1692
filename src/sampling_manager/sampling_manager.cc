/*
 * Validates the configuration, then builds the running manager and ties its lifetime to a movable
 * handle.
 */
#include "sampling_manager/sampling_manager.h"

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "sampling_manager/logger.h"
#include "sampling_manager/sampler.h"

namespace peldor::sampling_manager {

// The scheduler thread keeps the manager's address, so it stays put on the heap while handles
// move.
struct Handle::State {
  State(const base::Context& ctx, const Configuration& config) : manager(ctx, config) {}
  sampMgr manager;
};

// Defaulted here because deleting the state through unique_ptr needs its complete type.
Handle::Handle() = default;
Handle::~Handle() = default;
Handle::Handle(Handle&&) noexcept = default;
Handle& Handle::operator=(Handle&&) noexcept = default;

Handle Start(const base::Context& ctx, const Configuration& c) {
  if (!c.ActionOnPanic || !c.QueryCntlr || !c.ProPool || !c.StatsCntlr || !c.Clock) {
    Loggers().Logger().Error("Error: Bad parameters");
    throw base::Panic("Error: Bad parameters");
  }
  Loggers().Logger().Info("SamplingManager process", plogger::String("Status", "Starting"));
  Handle handle;
  // Constructing the state already starts the scheduler thread, so the checks must come first.
  handle.state_ = std::make_unique<Handle::State>(ctx, c);
  return handle;
}

}  // namespace peldor::sampling_manager
