// The registration of the active specs' first-class resources. Virtual machines and switches
// named one by one go to the resource registrar; a host named with all its virtual machines goes
// to the query-predicate handler, whose advice then says which machines to register. Providers
// themselves are never registered. Everything here runs under the manager's write lock.
#include <utility>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager.h"

namespace peldor::acqspecmgr {

acqSpecMgr::fcrSplit acqSpecMgr::_getProvAndNonProvFCRs(
    const std::vector<dbs::ResourceSpec>& fcrSpecs) {
  fcrSplit split;
  for (const dbs::ResourceSpec& fcrSpec : fcrSpecs) {
    const std::size_t length = fcrSpec ? fcrSpec->size() : 0;
    if (length == 1) {
      const pcommon::RsrcId& only = (*fcrSpec)[0].RsrcId;
      if (only.IsNonProviderFCR()) split.nonProviders.push_back(only);
      continue;
    }
    if (length != 2) {
      Loggers().Logger().Error("Unsupported length of the RsrcSpec for FCR Registration",
                               plogger::Int("Length of rSpec", static_cast<int64_t>(length)));
      continue;
    }
    std::optional<qphandler::QPHandlerID> id = qpHandler->GetQPHandlerID(fcrSpec);
    if (!id) {
      Loggers().Logger().Error(
          "Unsupported combination of FCRs in the RsrcSpec for FCR Registration");
      tele.unsupportedFcrCombination->Inc(1);
      continue;
    }
    const pcommon::RsrcId& first = (*fcrSpec)[0].RsrcId;
    const pcommon::RsrcId& second = (*fcrSpec)[1].RsrcId;
    if (first.IsProvider()) {
      split.hosts[*id].push_back(first);
    } else if (second.IsProvider()) {
      split.hosts[*id].push_back(second);
    } else {
      Loggers().Logger().Error("Can't find a provider to register with the QPHandler");
    }
  }
  return split;
}

void acqSpecMgr::_handleFcrRegistrations(const std::vector<dbs::ResourceSpec>& fcrSpecs) {
  fcrSplit split = _getProvAndNonProvFCRs(fcrSpecs);
  if (!split.nonProviders.empty()) rsrcRegistrar->RegisterRsrcs(split.nonProviders);
  if (split.hosts.empty()) return;
  qpHandler->RegisterQP(split.hosts);
  // A timer that is not pending has fired: a cycle is under way and its end sets the timer
  // again; these hosts wait for the cycle after.
  if (adviceTimer.Stop()) adviceTimer.Reset(base::Duration::zero());
}

void acqSpecMgr::_handleFcrUnregistrations(const std::vector<dbs::ResourceSpec>& fcrSpecs) {
  fcrSplit split = _getProvAndNonProvFCRs(fcrSpecs);
  if (!split.nonProviders.empty()) {
    // A machine that a registered host still holds stays registered through it.
    rsrcRegistrar->UnregisterRsrcs(qpHandler->FilterUnregFCRs(split.nonProviders));
  }
  if (!split.hosts.empty()) _handleAdvice(qpHandler->UnregisterQP(split.hosts));
}

void acqSpecMgr::_handleAdvice(const qphandler::AdviceToRsrcsMap& advice) {
  if (auto toRegister = advice.find(qphandler::Register);
      toRegister != advice.end() && !toRegister->second.empty()) {
    rsrcRegistrar->RegisterRsrcs({toRegister->second.begin(), toRegister->second.end()});
  }
  auto toUnregister = advice.find(qphandler::Unregister);
  if (toUnregister == advice.end() || toUnregister->second.empty()) return;
  const std::optional<pcommon::RsrcIdSet> stillNamed = _activeFcrs();
  std::vector<pcommon::RsrcId> released;
  for (const pcommon::RsrcId& rsrc : toUnregister->second) {
    if (!stillNamed || !stillNamed->contains(rsrc)) released.push_back(rsrc);
  }
  if (!released.empty()) rsrcRegistrar->UnregisterRsrcs(released);
}

std::optional<pcommon::RsrcIdSet> acqSpecMgr::_activeFcrs() {
  auto [specs, err] = readAllOrWarn();
  if (err) return std::nullopt;
  pcommon::RsrcIdSet fcrs;
  for (const dbs::AcqSpec& spec : specs) {
    if (isDone(spec)) continue;
    if (std::optional<pcommon::RsrcId> fcr = spec.GetFCR()) fcrs.insert(std::move(*fcr));
  }
  return fcrs;
}

}  // namespace peldor::acqspecmgr
