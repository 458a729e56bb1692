/*
 * Decides whether a spec may be stored and turns the first broken rule into a coded error.
 * validateDbsAcqSpec runs checkRules, which looks at the spec's own fields and then passes each
 * resource entry to checkResource. An error from either ends the walk, and the failure counter
 * then moves once. Nothing is kept between calls, as the clock and the counter arrive in
 * validationEnv.
 */
#include "acqspecmgr/validation.h"

#include <utility>
#include <vector>

#include "acqspecmgr/logger.h"
#include "pcommon/query_predicate.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/validators.h"

namespace peldor::acqspecmgr {
namespace {

constexpr std::string_view kCounterSpecPrefix = "Invalid CounterSpec - ";

base::Error checkResource(const dbs::ResourceIdSpec& r) {
  const pcommon::RsrcId& id = r.RsrcId;
  if (id.RsrcType.empty()) return newAcqSpecError("Invalid Resource - RsrcType is empty");
  if (id.Scheme.empty()) return newAcqSpecError("Invalid Resource - Scheme is empty");
  // The empty predicate counts as supported: a VM entry with an id and no predicate passes.
  if (!pcommon::IsSupportedQueryPredicate(r.QueryPredicate)) {
    Loggers().Logger().Error("Predicate not supported",
                             plogger::String("Predicate", r.QueryPredicate));
    return newAcqSpecError("Invalid Resource - Predicate not supported");
  }
  // With ALL an empty id gets past this point and the type decides below: VM passes, HOST is
  // turned down.
  if (id.IdValue.empty() && r.QueryPredicate != pcommon::QueryPredicateAll) {
    return newAcqSpecError("Invalid Resource - ID is empty");
  }
  if (!id.RsrcType.SupportsQP(r.QueryPredicate)) {
    Loggers().Logger().Error("RsrcType-Predicate Combo not supported",
                             plogger::String("RsrcType", id.RsrcType.str()),
                             plogger::String("Predicate", r.QueryPredicate));
    return newAcqSpecError("Invalid Resource - RsrcType-Predicate Combo not supported");
  }
  return {};
}

base::Error checkRules(const dbs::AcqSpec* spec, bool newSpec, const base::Clock& clock) {
  if (spec == nullptr) return newAcqSpecError("AcqSpec is empty");
  if (spec->Id < 0) {
    Loggers().Logger().Error("Invalid Id", plogger::Int("Id", spec->Id));
    return newAcqSpecError("Invalid Id");
  }
  if (newSpec && spec->Id != 0) return newAcqSpecError("AcqSpec ID should be empty");
  if (!newSpec && spec->Id == 0) {
    return newAcqSpecError("AcqSpec ID cannot be empty for updating spec");
  }
  if (!IsValidExpiration(spec->Expiration, clock)) {
    Loggers().Logger().Error("Invalid Expiration", plogger::Int("Expiration", spec->Expiration));
    return newAcqSpecError("Invalid Expiration");
  }
  if (!IsValidInterval(spec->IntervalSecs)) {
    Loggers().Logger().Error("Invalid Interval", plogger::Int("Interval", spec->IntervalSecs));
    return newAcqSpecError("Invalid Interval");
  }
  // An empty CID and a CounterSet of 0 both mean "not given"; the two tests that follow leave
  // exactly one of them set.
  const bool hasCid = !spec->Counters.Cidmid.CID.empty();
  const bool hasSet = spec->Counters.CounterSet != 0;
  if (hasCid && hasSet) {
    return newAcqSpecError(std::string(kCounterSpecPrefix) +
                           "Both Counters.CidMid.Cid and Counters.SetId provided");
  }
  if (!hasCid && !hasSet) {
    return newAcqSpecError(std::string(kCounterSpecPrefix) +
                           "Both Counters.CidMid.Cid and Counters.SetId can not be empty");
  }
  if (!spec->Resources) return newAcqSpecError("AcqSpec.Resources can not be empty");
  // The types are judged together after the loop, so a missing scheme in a later entry is answered
  // before a malformed type in an earlier one.
  std::vector<pcommon::RsrcType> types;
  types.reserve(spec->Resources->size());
  for (const dbs::ResourceIdSpec& r : *spec->Resources) {
    if (base::Error err = checkResource(r)) return err;
    types.push_back(r.RsrcId.RsrcType);
  }
  if (statsprovider::IsBadRsrcAddrTypeIn(types)) {
    return newAcqSpecError("Invalid Resource Type(s)");
  }
  // An empty resource list passes through the loop untouched and is turned down here.
  if (!spec->GetFCR()) return newAcqSpecError("No FCR found in AcqSpec.Resources");
  return {};
}

}  // namespace

// The plain error is used three times: for the outer text, as Err in the payload and as the cause.
// The code stays out of the text.
base::Error newAcqSpecError(std::string text) {
  base::Error err = base::Error::New(std::move(text));
  return base::Error::WithPayload(err.Text(), acqSpecError{std::string(kBadInputCode), err}, err);
}

bool IsValidExpiration(int64_t expiration, const base::Clock& clock) {
  // Has to come before the clock comparison, which would take 0 for a time long past.
  if (expiration == 0) return true;
  // The clock is cut to whole seconds, so at 100.999 an expiration of 100 still passes.
  if (expiration < base::UnixSeconds(clock.Now())) return false;
  return expiration <= maxExprTimeSec;
}

base::Error validateDbsAcqSpec(const dbs::AcqSpec* spec, bool newSpec, const validationEnv& env) {
  base::Error err = checkRules(spec, newSpec, env.clock);
  // Counting here and not at the many returns of checkRules keeps it to one step per failed check.
  if (err) env.invalidCount.Inc(1);
  return err;
}

// Has the signature of validateFunc, so it can take the place of the real check; it reads nothing,
// accepts null and leaves the counter alone.
base::Error validateDbsAcqSpecNoOp(const dbs::AcqSpec*, bool, const validationEnv&) { return {}; }

}  // namespace peldor::acqspecmgr
