/*
 * Routes each predicate and resource type to its type handler and merges the advice that comes
 * back. All type handlers add to one advice map, which is then cleared of contradictions before
 * its sizes are recorded and it goes to the caller. There is no lock here: the table of type
 * handlers does not change after construction, and each type handler guards its own hosts.
 */
#include "qphandler/qphandler.h"

#include <utility>

#include "qphandler/all_vms_qp.h"
#include "qphandler/logger.h"
#include "qphandler/telemetry.h"

namespace peldor::qphandler {
namespace {

// Both keys are there from the start, so callers find them even when no type handler adds
// anything.
AdviceToRsrcsMap emptyAdvice() { return {{Register, {}}, {Unregister, {}}}; }

class qpHandler final : public QPHandler {
 public:
  qpHandler(std::shared_ptr<slthelper::SLTInventoryHelper> inventory, base::Duration fetchTimeout,
            base::Clock& clock) {
    // The members are built before this body runs, so `tele` is complete when its reference is
    // handed on; it is also destroyed after the type handlers.
    qpTypeHandlers.emplace(AllVmsQP, std::make_unique<qpHandlerAllVmsQP>(std::move(inventory), tele,
                                                                         fetchTimeout, clock));
    Loggers().Logger().Debug("Created AllVmsQP Handler");
    Loggers().Logger().Info("Created QueryPredicate Handler");
  }

  // Each resource is checked under a lock of its own, so the result is not one snapshot if
  // registrations change meanwhile. Duplicates in the input stay in the output.
  std::vector<pcommon::RsrcId> FilterUnregFCRs(const std::vector<pcommon::RsrcId>& rsrcs) override {
    std::vector<pcommon::RsrcId> free;
    for (const pcommon::RsrcId& rsrc : rsrcs) {
      if (!heldByAnyHandler(rsrc)) free.push_back(rsrc);
    }
    return free;
  }

  AdviceToRsrcsMap GetAdvice(const base::Context& ctx) override {
    // Counted before the read, so cycles that fail or have no hosts count too.
    tele.adviceRetrieval->Inc(1);
    AdviceToRsrcsMap advice = emptyAdvice();
    for (const auto& [id, handler] : qpTypeHandlers) handler->getAdvice(ctx, advice);
    // Must come before the two updates, so that the recorded sizes match the advice returned.
    aggregateAdvice(advice);
    tele.registrationAdvice->Update(static_cast<double>(advice[Register].size()));
    tele.unregistrationAdvice->Update(static_cast<double>(advice[Unregister].size()));
    return advice;
  }

  // Type handlers are asked in key order and the first that accepts the spec wins.
  std::optional<QPHandlerID> GetQPHandlerID(const dbs::ResourceSpec& fcrSpec) override {
    for (const auto& [id, handler] : qpTypeHandlers) {
      if (handler->isSupported(fcrSpec)) return id;
    }
    return std::nullopt;
  }

  void RegisterQP(const QpToRegInfo& info) override {
    for (const auto& [id, hosts] : info) {
      // An unknown id is skipped, and the remaining ids are still handled.
      if (qpTypeHandler* handler = handlerOf(id, *tele.unsupportedRegistration)) {
        handler->registerQP(hosts);
      }
    }
  }

  AdviceToRsrcsMap UnregisterQP(const QpToRegInfo& info) override {
    AdviceToRsrcsMap advice = emptyAdvice();
    for (const auto& [id, hosts] : info) {
      if (qpTypeHandler* handler = handlerOf(id, *tele.unsupportedUnregistration)) {
        handler->unregisterQP(hosts, advice);
      }
    }
    // The register set is empty here, so nothing is dropped, but the call still records a zero in
    // the contradiction summary.
    aggregateAdvice(advice);
    tele.unregistrationAdvice->Update(static_cast<double>(advice[Unregister].size()));
    return advice;
  }

 private:
  bool heldByAnyHandler(const pcommon::RsrcId& rsrc) {
    for (const auto& [id, handler] : qpTypeHandlers) {
      if (handler->isFcrFound(rsrc)) return true;
    }
    return false;
  }

  // The type handler of `id`; none, logged and counted in `unsupported`, when there is none.
  qpTypeHandler* handlerOf(const QPHandlerID& id, introspect::Counter& unsupported) {
    // Uses find because operator[] would add an empty entry for an unknown id and change a map
    // that other threads read without a lock.
    auto found = qpTypeHandlers.find(id);
    if (found != qpTypeHandlers.end()) return found->second.get();
    Loggers().Logger().Error(
        "This QueryPredicate-ResourceType combo is not supported by the QueryPredicateHandler",
        plogger::String("QueryPredicate", id.qp), plogger::String("rType", id.rType.str()));
    unsupported.Inc(1);
    return nullptr;
  }

  // A resource advised both ways (a virtual machine that moved between two registered hosts
  // within one cycle) stays as it is: it leaves both sets.
  void aggregateAdvice(AdviceToRsrcsMap& advice) {
    // For example, with vm-1, vm-2 and vm-9 to register and vm-1 and vm-2 to unregister, only vm-9
    // is left to register, nothing to unregister, and 2 is recorded.
    pcommon::RsrcIdSet& toRegister = advice[Register];
    pcommon::RsrcIdSet& toUnregister = advice[Unregister];
    std::size_t contradictory = 0;
    for (auto it = toRegister.begin(); it != toRegister.end();) {
      if (toUnregister.erase(*it) == 0) {
        ++it;
        continue;
      }
      // Erasing returns the next element, which is why the loop header has no increment.
      it = toRegister.erase(it);
      ++contradictory;
    }
    tele.contradictoryAdvice->Update(static_cast<double>(contradictory));
  }

  // Declared first: the type handlers keep a reference to it.
  qpHandlerTele tele;
  // Filled here, only read afterwards.
  std::map<QPHandlerID, std::unique_ptr<qpTypeHandler>> qpTypeHandlers;
};

}  // namespace

std::shared_ptr<QPHandler> New(std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
                               base::Duration fetchTimeout, base::Clock& clock) {
  return std::make_shared<qpHandler>(std::move(inventory), fetchTimeout, clock);
}

}  // namespace peldor::qphandler
