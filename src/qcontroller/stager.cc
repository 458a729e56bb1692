// The stager task: turns events into plans and plans into staged operations.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/sync/select.h"
#include "plogger/field.h"
#include "qcontroller/controller.h"
#include "qcontroller/logger.h"

namespace peldor::qcontroller {
namespace {

using acqspecmgr::acqspecevent::Event;

// One input of the stager's wait: its channel while open, and the warning of its close.
template <class T>
struct input {
  // An empty channel is accepted and is simply never waited on. The warning is kept as a bare
  // pointer, so it must outlive the input, as a string literal does.
  input(std::optional<base::Chan<T>> channel, const char* warning)
      : ch(std::move(channel)), closedWarning(warning) {}

  // Empty once the channel was found closed, and from then on it stays empty.
  std::optional<base::Chan<T>> ch;
  const char* closedWarning;
  // The wait writes the received item here through the address given to Recv, so an input must
  // stay in place while a Select refers to it.
  std::optional<T> item;
  // The case number in the current Select, or -1 while the input is left out. It is set anew by
  // every addTo, since the numbers may shift when an input drops out.
  int index = -1;

  // Adds the channel to `sel` while it is open.
  void addTo(base::Select& sel) { index = ch ? sel.Recv(*ch, &item) : -1; }
  // The wait completed this input's case: false when its channel was found closed, which is
  // warned once and left out of every later wait.
  bool received(const base::SelectResult& r) {
    if (r.ok) return true;
    Loggers().Logger().Warn(closedWarning);
    // A closed channel would complete every later wait at once, and the loop would spin on it.
    ch.reset();
    return false;
  }
  // The item received, moved out: a handled batch (the first start's holds an event for every
  // machine of the estate) is not kept until the next one arrives.
  T take() {
    // Call this only after received() returned true: without an item there is nothing to
    // dereference.
    T taken = std::move(*item);
    item.reset();
    return taken;
  }
};

}  // namespace

// Body of the stager task. It obtains its three event channels, plans the snapshot, reports ready,
// and then serves events until the context ends. Plans are computed one after another on this
// task.
void _queryController::queryStagerProcess() {
  const plogger::Plogger log = Loggers().Logger();
  // The channels are obtained before the snapshot is worked through, so events that come up
  // meanwhile can queue there instead of being missed.
  acqspecmgr::EventListener asm_ = config_.AcqSpecManager->CreateEventChannel(kListenerCapacity);
  std::optional<base::Chan<ppm::Event>> ppmEvents =
      config_.ProviderManager->CreateEventChannel(kListenerCapacity);
  base::Chan<prm::ResourceEventList> rmEvents = config_.ResourceManager->ClaimEventsChannel();

  log.Info("Will start by handling the AcqSpecManager's snapshot of AcqSpecs",
           plogger::Int("num", static_cast<int64_t>(asm_.Snapshot.size())));
  // Each event is handled behind its own recovery wrapper, which is given ActionOnPanic for a
  // panic raised while planning it.
  const auto handleAsm = util::recoverable::Func1<const Event&>(
      [this](const Event& e) { handleAcqSpecManagerEvent(e); }, config_.ActionOnPanic);
  for (const Event& event : asm_.Snapshot) handleAsm(event);
  // asm_ lives until the task ends, so the handled events are released here instead of being held
  // for the whole run.
  asm_.Snapshot.clear();
  join_.StagerReady.Close();

  stagerLoop(handleAsm, std::move(asm_.Events), std::move(ppmEvents), std::move(rmEvents));
  log.Info("Received cancellation", plogger::String("sub-component", "query-stager"));
  // Closed last, when the loop has returned and this task can stage nothing more.
  join_.Shutdown.Close();
}

// Serves one item per wait. The only way out is a wait that reports its end; a closed channel
// merely drops its input.
void _queryController::stagerLoop(const std::function<void(const Event&)>& handleAsm,
                                  std::optional<base::Chan<Event>> asmEvents,
                                  std::optional<base::Chan<ppm::Event>> ppmEvents,
                                  std::optional<base::Chan<prm::ResourceEventList>> rmEvents) {
  const util::recoverable::ActionOnPanic& action = config_.ActionOnPanic;
  const auto handlePpm = util::recoverable::Func1<const ppm::Event&>(
      [this](const ppm::Event& e) { handleProviderManagerEvent(e); }, action);
  const auto handleRm = util::recoverable::Func1<const prm::ResourceEventList&>(
      [this](const prm::ResourceEventList& b) { handleResourceManagerEvent(b); }, action);

  input<internalTingleEvent> tingle{tingles_, "internal event channel closed"};
  input<prm::ResourceEventList> rm{std::move(rmEvents), "Resource Manager's channel closed"};
  input<ppm::Event> pm{std::move(ppmEvents), "Provider Manager's channel closed"};
  input<Event> as{std::move(asmEvents), "AcqSpecManager's channel is closed"};

  // The wait is rebuilt only when an input closes.
  for (;;) {
    base::Select sel;
    tingle.addTo(sel);
    rm.addTo(sel);
    pm.addTo(sel);
    as.addTo(sel);
    // Runs on one Select until an input closes. If the resource channel closes, for example, its
    // received() empties the input and returns false, and the next Select is built from the inputs
    // that remain.
    for (bool open = true; open;) {
      const base::SelectResult r = sel.Wait(ctx_);
      // Returning here leaves whatever is still queued in the channels unhandled.
      if (r.Ended()) return;
      if (r.index == tingle.index) {
        open = tingle.received(r);
        if (open) computeProposalsAndStage(tingle.take().provider);
      } else if (r.index == rm.index) {
        open = rm.received(r);
        if (open) handleRm(rm.take());
      } else if (r.index == pm.index) {
        open = pm.received(r);
        if (open) handlePpm(pm.take());
      } else if (r.index == as.index) {
        open = as.received(r);
        if (open) handleAsm(as.take());
      }
    }
  }
}

// Works out which providers an event concerns and plans each of them. The five accepted kinds are
// treated alike, because the plan is computed afresh and not derived from what the event says has
// changed.
void _queryController::handleAcqSpecManagerEvent(const Event& event) {
  const plogger::Plogger log = Loggers().Logger();
  log.Debug("Query Stager received event from AcqSpecManager");
  tele_.fromAsm->Inc(1);
  // The kind is checked before the spec, so an unknown kind without a spec is counted once, as
  // unsupported.
  switch (event.Type) {
    case acqspecmgr::acqspecevent::NEW:
    case acqspecmgr::acqspecevent::MODIFIED:
    case acqspecmgr::acqspecevent::DELETED:
    case acqspecmgr::acqspecevent::EDeletedFCR:
    case acqspecmgr::acqspecevent::EXPIRED:
      break;
    default:
      log.Debug("Ignoring unsupported event from AcqSpecManager",
                plogger::Int("event-type", event.Type));
      tele_.unexpectedAsmEvent->Inc(1);
      return;
  }
  if (event.AcqSpec == nullptr) {
    log.Error("Error: Bad input", plogger::String("AcqSpec", "nil"));
    tele_.unexpectedAsmEvent->Inc(1);
    return;
  }
  const std::optional<pcommon::RsrcId> fcr = event.AcqSpec->GetFCR();
  if (!fcr) {
    log.Error("Error: Bad input", plogger::String("FCR", "nil"));
    tele_.unexpectedAsmEvent->Inc(1);
    return;
  }
  // A provider named directly is planned as it is. Any other resource is first mapped to its
  // providers: a virtual machine mapped to two hosts gives two plans, and one mapped to none gives
  // no plan.
  if (fcr->IsProvider()) {
    computeProposalsAndStage(*fcr);
    return;
  }
  for (const pcommon::RsrcId& provider : config_.ResourceManager->GetProvidersForResource(*fcr)) {
    computeProposalsAndStage(provider);
  }
}

void _queryController::handleResourceManagerEvent(const prm::ResourceEventList& batch) {
  const plogger::Plogger log = Loggers().Logger();
  // Records the size of the batch as one observation: a batch of six adds 6 to the sum and 1 to
  // the count.
  tele_.fromRm->Update(static_cast<double>(batch.size()));
  // Holds the providers already planned for this batch. A plan covers the whole provider, so one
  // per batch is enough. An ignored event does not enter its provider here, and a later event can
  // still have it planned.
  pcommon::RsrcIdSet recomputed;
  for (const prm::ResourceEvent& event : batch) {
    if (recomputed.contains(event.Provider)) continue;
    switch (event.REventType) {
      case prm::ResourceAvailable:
      case prm::ResourceUnavailable:
        computeProposalsAndStage(event.Provider);
        recomputed.insert(event.Provider);
        break;
      case prm::ResourceTempUnavailable:
        log.Debug("Ignoring ResourceTempUnavailable");
        break;
      default:
        log.Debug("The Resource Manager is sending unexpected event types");
        break;
    }
  }
}

void _queryController::handleProviderManagerEvent(const ppm::Event& event) {
  const plogger::Plogger log = Loggers().Logger();
  const pcommon::RsrcId& provider = event.RsrcID();
  switch (event.Type()) {
    case ppm::ProviderNew:
    case ppm::ProviderAvailable:
    case ppm::ProviderGenericCounter:
      log.Info("Received provider event that will potentially generate queries",
               plogger::String("rsrcid", provider.String()));
      // The mark must go before the planning, since computeProposalsAndStage turns away a provider
      // that still has it.
      unavailable_->remove(provider);
      computeProposalsAndStage(provider);
      return;
    case ppm::ProviderTemporarilyUnavailable:
      // Only the mark is set. The provider's specs stay in the collection for its return, and no
      // plan is computed meanwhile.
      unavailable_->add(provider);
      return;
    case ppm::ProviderRemoved: {
      log.Info("Received provider event that will potentially drop queries",
               plogger::String("rsrcid", provider.String()));
      unavailable_->remove(provider);
      std::vector<QuerySpec> specs = collection_.getQuerySpecsByProvider(provider);
      if (specs.empty()) {
        log.Debug("No query specs exist for this provider",
                  plogger::String("rsrcid", provider.String()));
      }
      for (QuerySpec& spec : specs) {
        // A drop is staged instead of a deletion, because the provider is gone and cannot be asked
        // to delete its queries.
        doStage({opProviderDrop, std::make_shared<QuerySpec>(std::move(spec))});
      }
      return;
    }
    default:
      log.Warn("Ignoring provider manager event", plogger::Int("type", event.Type()),
               plogger::String("rsrcid", provider.String()));
      return;
  }
}

// Compares the provider's new plan with its stored specs by content hash. With a plan of A and B
// and stored specs B and C, it stages the deletion of C and the creation of A, and leaves B
// running.
void _queryController::computeProposalsAndStage(const pcommon::RsrcId& provider) {
  const plogger::Plogger log = Loggers().Logger();
  if (unavailable_->contains(provider)) {
    log.Warn("Will not compute proposals for TemporarilyUnavailable provider",
             plogger::String("provider", provider.String()));
    tele_.queryPlanCompuAvoid->Inc(1);
    return;
  }
  const base::Time begin = clock_.Now();
  auto [plan, err] = config_.QueryCurator->ComputePlan(ctx_, &provider);
  if (err) {
    // A failed plan returns before the collection is consulted, so existing queries survive it. An
    // empty plan without an error is different: it makes all the provider's stored specs unwanted.
    log.Error("Failed to get proposals from curator",
              plogger::String("Provider", provider.String()), plogger::Err(err));
    return;
  }
  const base::Duration took = clock_.Now() - begin;
  log.Debug("Processing query proposals", plogger::Int("total", static_cast<int64_t>(plan.size())),
            plogger::Duration("plan-compute-duration", took));
  tele_.computePlan->Update(static_cast<double>(took.count()));

  // Starts with all the provider's stored specs. Those the plan asks for are struck out below, and
  // the remainder is deleted.
  std::unordered_map<_hashKey, std::shared_ptr<QuerySpec>> unwanted =
      collection_.getQuerySpecsByProviderAsMap(provider);
  std::vector<std::shared_ptr<QuerySpec>> created;
  for (const auto& [interval, proposal] : plan) {
    auto [spec, specErr] = newQuerySpec(provider, proposal);
    if (specErr) {
      log.Error("The Query Curator is sending broken query proposals. Will ignore",
                plogger::Err(specErr));
      // Only the broken proposal is passed over; the rest of the plan is still carried out.
      continue;
    }
    const _querySpecCollection::StoredSpec stored = collection_.removeConditionally(*spec, false);
    // Null means that no equal spec is stored. A query whose creation is still under way is not
    // stored yet either, so a second plan in that time stages it again.
    if (stored == nullptr) {
      created.push_back(std::move(spec));
      continue;
    }
    unwanted.erase(spec->Hash());
    // A stored spec that is still in its summarized form is filled from the full spec just built,
    // unless the configuration prefers to keep it summarized.
    if (stored->IsSummarized() && !config_.PreferSummarizedQuerySpecs) {
      std::ignore = collection_.fillSummarized(*spec);  // false: filled meanwhile, or gone
    }
  }
  // Deletions go into the staging channel ahead of creations, so a replaced query's removal is
  // queued before its successor.
  for (auto& [hash, spec] : unwanted) doStage({opDeleted, std::move(spec)});
  for (std::shared_ptr<QuerySpec>& spec : created) {
    doStage({opNew, std::move(spec)});
    // Counts stagings, not finished creations, so a query staged twice counts twice.
    tele_.stagedNew->Inc(1);
  }
}

}  // namespace peldor::qcontroller
