#include "acqspecscreator/sltsa/handler.h"

#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "acqspecscreator/sltsa/already_exists.h"
#include "acqspecscreator/sltsa/client.h"
#include "acqspecscreator/sltsa/create_request.h"
#include "acqspecscreator/sltsa/logger.h"
#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "plogger/field.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecscreator::sltsa {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using peldor_dwix_client_bindings::AcqSpecsCreateSpec;

plogger::Field acqSpecField(const AcqSpecsCreateSpec& spec) {
  auto [text, err] = base::json::Marshal(spec);
  return plogger::Any("acqSpec", err ? "null" : text);
}

plogger::Field idField(const std::string& id) { return plogger::String("acqSpecID", id); }

class sltsaAcqSpecHandler {
 public:
  sltsaAcqSpecHandler(std::shared_ptr<client> c, base::DoneSignal shutdown, base::Clock& clock)
      : client_(std::move(c)), shutdownChan_(std::move(shutdown)), clock_(clock) {}

  // Settles one spec: created, found on the appliance, or refused for its content. Gives up
  // when `ctx` ends first.
  void invokeAcqSpecCreateWithRetry(const base::Context& ctx, const AcqSpecsCreateSpec& spec) {
    const auto& logger = Loggers().Logger();
    base::Duration wait{0};
    for (;;) {
      if (wait > base::Duration{0}) {
        base::Timer timer(wait, clock_);
        base::Select sel;
        sel.Recv(timer.C());
        std::ignore = sel.Wait(ctx);  // the context is checked next, and wins a tie
      }
      if (ctx.IsDone()) {
        logger.Error("Received cancellation, hence returning without AcqSpec creation",
                     acqSpecField(spec));
        return;
      }
      auto [id, err] = client_->invokeAcqSpecCreate(spec);
      if (!err && !id.empty()) {
        logger.Info("Successfully created AcqSpec on SLTSA Peldor", idField(id),
                    acqSpecField(spec));
        acqSpecSet_.insert(std::move(id));
        return;
      }
      if (err) {
        if (alreadyExists existing = isAcqSpecAlreadyExistsError(err); existing.exists) {
          logger.Info("AcqSpec already exists on SLTSA Peldor", acqSpecField(spec));
          // An answer without an id puts the empty id in the set: its deletion at the end
          // names no spec, as the appliance's answer named none.
          acqSpecSet_.insert(std::move(existing.id));
          return;
        }
        // The appliance refuses the content itself: asking again cannot help, and the specs
        // after this one would wait for ever.
        if (errors::AsStdError<errors::InvalidArgument>(err) != nullptr) {
          logger.Error("AcqSpec refused by SLTSA Peldor as invalid, hence not retrying",
                       plogger::Err(err), acqSpecField(spec));
          return;
        }
        logger.Error("AcqSpec creation failed, hence retrying", plogger::Err(err),
                     acqSpecField(spec));
      } else {
        logger.Error("AcqSpec creation failed, hence retrying", acqSpecField(spec));
      }
      wait = sleepBeforeRetry;
    }
  }

  // Waits for the end of `ctx` and of the creating steps, deletes what they remembered, then
  // closes the shutdown channel.
  void handleAcqSpecsDeletionOnExit(const base::Context& ctx,
                                    const base::DoneSignal& creatingStopped) {
    ctx.Wait();
    std::ignore = creatingStopped.Wait();  // the background context never ends it
    for (const std::string& id : acqSpecSet_) invokeAcqSpecDeleteWithRetry(id);
    shutdownChan_.Close();
  }

 private:
  void invokeAcqSpecDeleteWithRetry(const std::string& id) {
    const auto& logger = Loggers().Logger();
    if (base::Error err = client_->invokeAcqSpecDelete(id)) {
      logger.Warn("Received error while invoking AcqSpec Delete on SLTSA, hence retrying",
                  idField(id), plogger::Err(err));
      if (client_->invokeAcqSpecDelete(id)) {
        logger.Error("On retry, received error while invoking AcqSpec Delete on SLTSA",
                     idField(id));
        return;
      }
    }
    logger.Info("Successfully deleted AcqSpec from SLTSA", idField(id));
  }

  const std::shared_ptr<client> client_;
  // Written by the creating steps only, read by the deletion only after they have stopped.
  std::set<std::string> acqSpecSet_;
  const base::DoneSignal shutdownChan_;
  base::Clock& clock_;
};

}  // namespace

void handleSltsaAcqSpecs(const base::Context& ctx, const base::Context& deletionCtx,
                         std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
                         std::vector<dbs::AcqSpec> acqSpecs, base::DoneSignal shutdown,
                         base::Clock& clock) {
  auto [c, err] = newClient(ctx, std::move(sltsaHelper), deletionCtx);
  if (err) {
    // Written at the panic level, but the process ends here: this task has no caller that could
    // recover, and without the client the appliance never gets the agent's specs.
    try {
      Loggers().Logger().Panic(err.Text());
    } catch (const base::Panic&) {
      util::recoverable::OnPanicExit();
    }
  }
  sltsaAcqSpecHandler handler(std::move(c), std::move(shutdown), clock);
  base::DoneSignal creatingStopped;
  std::jthread deletion([&handler, &ctx, &creatingStopped] {
    handler.handleAcqSpecsDeletionOnExit(ctx, creatingStopped);
  });
  try {
    for (const dbs::AcqSpec& acqSpec : acqSpecs) {
      handler.invokeAcqSpecCreateWithRetry(ctx, dbsToDwixAcqSpecCreateSpec(acqSpec));
    }
  } catch (...) {
    creatingStopped.Close();  // lets the deletion task end, so that it can be joined
    throw;
  }
  creatingStopped.Close();
}

}  // namespace peldor::acqspecscreator::sltsa
