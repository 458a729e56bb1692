/*
 * Brings the acquisition-spec manager to life and winds it down, and holds the small helpers for
 * reading the store and announcing events. Start-up runs in a fixed order: check the dependencies,
 * construct, replay the stored specs under the write lock, and only then start the advice and
 * expiry threads. Both threads work under a context derived from the caller's, which the
 * destructor cancels before joining them. The read helpers recompute each record's Internal mark,
 * on which the test for finished specs relies.
 */
#include "acqspecmgr/acqspecmgr.h"

#include <functional>
#include <tuple>
#include <utility>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager.h"
#include "acqspecmgr/spec_log.h"
#include "base/errors/panic.h"
#include "pcommon/runtime_env.h"
#include "util/nil_value.h"

namespace peldor::acqspecmgr {

Handles Start(const Config& config) {
  return start(config, [](const Config& c) { return std::make_shared<acqSpecMgr>(c); });
}

Handles start(const Config& c, const managerFactory& make) {
  Loggers().Logger().Info("Instantiating AcqSpecManager");
  // Must come before the factory runs: the constructor dereferences Clock in its initializers.
  if (util::IsAnyNilValue(c.Coredb, c.QpHandler, c.RsrcRegistrar, c.CntrSetMgr, c.Commmgr) ||
      c.Clock == nullptr) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  std::shared_ptr<acqSpecMgr> mgr = make(c);
  // A false answer means the context ended. The manager is then destroyed here with no thread
  // started, and the caller gets two null handles.
  if (!mgr->replay()) return {};
  mgr->startTasks();
  Loggers().Logger().Info("Successfully initialized AcqSpecManager");
  return {mgr, mgr};
}

// The runtime environment is consulted once, here, by choosing the validation and internal-marker
// functions; later calls go through the pointers without testing it again. The clock is kept by
// reference.
acqSpecMgr::acqSpecMgr(const Config& c)
    : commmgr(c.Commmgr),
      coredb(c.Coredb),
      qpHandler(c.QpHandler),
      adviceTimer(getAdviceIntervalDuration, *c.Clock),
      rsrcRegistrar(c.RsrcRegistrar),
      cntrSetMgr(c.CntrSetMgr),
      exprState(*c.Clock, base::UnixSeconds(c.Clock->Now())),
      ctx(c.Ctx),
      actionOnPanic(c.ActionOnPanic),
      funcValidateDbsAcqSpec(c.RuntimeEnv == pcommon::RuntimeEnvOAP ? validateDbsAcqSpecNoOp
                                                                    : validateDbsAcqSpec),
      funcIsInternalAcqSpec(c.RuntimeEnv == pcommon::RuntimeEnvOAP ? isInternalSpecNoOp
                                                                   : isInternalSpec),
      clock(*c.Clock),
      exprRetryAfterStoreError(c.exprRetryAfterStoreError) {
  // A child context: the end of the caller's context reaches the tasks, while stopTasks ends the
  // tasks without touching the caller's.
  std::tie(tasksCtx, stopTasks) = base::WithCancel(ctx);
}

acqSpecMgr::~acqSpecMgr() { endTasks(); }

// Cancels first, since a join would otherwise wait on a loop that was never told to stop. The
// joinable tests cover a manager whose tasks never started.
void acqSpecMgr::endTasks() {
  stopTasks();
  if (adviceLoop.joinable()) adviceLoop.join();
  if (exprTracker.joinable()) exprTracker.join();
}

bool acqSpecMgr::replay() {
  base::WriteGuard lock(muxAcqSpecs);
  auto [specs, err] = readAll();
  if (err) throw base::Panic(err);
  std::vector<dbs::ResourceSpec> fcrSpecs;
  for (const dbs::AcqSpec& spec : specs) {
    if (ctx.IsDone()) {
      Loggers().Logger().Debug("Received cancellation", plogger::String("acqspecmgr", "Start"));
      return false;
    }
    if (isDone(spec)) continue;
    // Only a spec due earlier than the current setting moves the timer: with 500 set, one due at
    // 300 does, one due at 700 does not.
    if (spec.Expiration < exprState.exprSecs) _updateAndResetTimer(&spec);
    commmgr->HandleCreateAcqSpec(spec);
    dbs::ResourceSpec fcrSpec = spec.GetFcrSpec();
    // The endpoint handler has already been told of this spec; it is only left out of the
    // registrations, and the replay goes on.
    if (dbs::Empty(fcrSpec)) {
      Loggers().Logger().Error("No FcrSpec found in AcqSpec", specField("AcqSpec", spec));
      continue;
    }
    fcrSpecs.push_back(std::move(fcrSpec));
  }
  // Registered in one call after the loop, so a replay cut short by cancellation registers
  // nothing.
  if (!fcrSpecs.empty()) _handleFcrRegistrations(fcrSpecs);
  return true;
}

void acqSpecMgr::startTasks() {
  // Wrapped here, so that a missing action fails Start rather than a task's thread. An advice
  // cycle marks its end in the flag it is given.
  std::function<void(bool*)> cycle = util::recoverable::Func1<bool*>(
      [this](bool* applied) {
        // The flag is set last, so a cycle that throws while handling advice leaves it untouched.
        handleAdviceAndResetTimer(qpHandler->GetAdvice(tasksCtx));
        *applied = true;
      },
      actionOnPanic);
  std::function<void()> pass =
      util::recoverable::Func([this] { handleAcqSpecExpiration(); }, actionOnPanic);
  // The threads hold a bare pointer to the manager, which is why endTasks must join them before
  // the members go.
  adviceLoop = std::jthread([this, cycle = std::move(cycle)] { processGetAdvice(cycle); });
  exprTracker = std::jthread([this, pass = std::move(pass)] { processExpirationTracker(pass); });
}

int64_t acqSpecMgr::now() const { return base::UnixSeconds(clock.Now()); }

base::Error acqSpecMgr::validate(const dbs::AcqSpec& spec, bool newSpec) {
  return funcValidateDbsAcqSpec(&spec, newSpec, {clock, *tele.invalidDbsAcqSpec});
}

// Compares with the last expiry action, not with the present time. If that was at 1000, a spec
// expiring at 1000 is done, but one expiring at 1001 stays active until a later action, even when
// the clock reads 1005. Internal must have been recomputed beforehand.
bool acqSpecMgr::isDone(const dbs::AcqSpec& spec) const {
  return spec.Internal || spec.Expiration <= exprState.lastExprActionSecs;
}

void acqSpecMgr::markInternal(std::vector<dbs::AcqSpec>& specs) const {
  for (dbs::AcqSpec& spec : specs) spec.Internal = funcIsInternalAcqSpec(spec);
}

base::Result<std::vector<dbs::AcqSpec>> acqSpecMgr::readAll() {
  base::Result<std::vector<dbs::AcqSpec>> r = coredb->GetAcqSpecs();
  markInternal(r.value);
  return r;
}

// The warning does not consume the error; the caller still has to check it.
base::Result<std::vector<dbs::AcqSpec>> acqSpecMgr::readAllOrWarn() {
  base::Result<std::vector<dbs::AcqSpec>> r = readAll();
  if (r.err) Loggers().Logger().Warn("Error retrieving acqSpecs.", plogger::Err(r.err));
  return r;
}

base::Result<dbs::AcqSpec> acqSpecMgr::readOne(dbs::DbID id) {
  base::Result<dbs::AcqSpec> r = coredb->GetAcqSpecById(id);
  // Runs on a failed read too, so look at err before using the value.
  r.value.Internal = funcIsInternalAcqSpec(r.value);
  return r;
}

// An event a listener could not take is not sent again here; it shows only in the dropped count of
// the debug line.
void acqSpecMgr::announce(acqspecevent::EType type, const dbs::AcqSpec& spec,
                          std::string_view message) {
  const _channels::sendResult r = channels.send(type, spec);
  Loggers().Logger().Debug(message, plogger::Int("sent", r.sent),
                           plogger::Int("dropped", r.dropped));
}

}  // namespace peldor::acqspecmgr
