/*
 * Checks a REST acquisition spec rule by rule and returns the first refusal, so the order of the
 * tests decides which message a client sees when several rules are broken. ValidateNewAcqSpec
 * tests the plain members first, then hands the counters and each resource to a helper whose empty
 * error means "passed". The resource types are gathered on the way and judged together last.
 */
#include "rest/acq_spec_validation.h"

#include <cstdint>
#include <vector>

#include "acqspecmgr/validation.h"
#include "pcommon/query_predicate.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/validators.h"

namespace peldor::rest {
namespace {

using acqspecmgr::newAcqSpecError;

base::Error checkCounters(const models::CounterSpec& counters) {
  // A mid without a cid leaves this false, so counters of {"cid_mid":{"mid":"7"}} count as empty
  // and are refused below.
  const bool hasCid = counters.CidMid.has_value() && !counters.CidMid->Cid.value.empty();
  const bool hasSet = !counters.SetId.value.empty();
  if (hasCid && hasSet) {
    return newAcqSpecError(
        "Invalid CounterSpec - Both Counters.CidMid.Cid and Counters.SetId provided");
  }
  if (!hasCid && !hasSet) {
    return newAcqSpecError(
        "Invalid CounterSpec - Both Counters.CidMid.Cid and Counters.SetId can not be empty");
  }
  return {};
}

base::Error checkResource(const models::RsrcID& r) {
  if (!r.Key.value.empty()) return newAcqSpecError("Invalid Resource - Key should be empty");
  if (r.Type.value.empty()) return newAcqSpecError("Invalid Resource - Type is empty");
  const std::string& predicate = r.Predicate.value;
  if (!pcommon::IsSupportedQueryPredicate(predicate)) {
    return newAcqSpecError("Invalid Resource - Predicate not supported");
  }
  const bool hasId = r.IdValue.has_value() && !r.IdValue->empty();
  // An empty predicate means an exact match, so it needs an id just as "EQUAL" does. An id given
  // along with "ALL" is not refused here.
  if (!hasId && predicate != pcommon::QueryPredicateAll) {
    return newAcqSpecError("Invalid Resource - ID is empty");
  }
  // Asked last, when type and predicate are each known to be acceptable alone: "ALL" passes for VM
  // but not for HOST.
  if (!pcommon::RsrcType(r.Type.value).SupportsQP(predicate)) {
    return newAcqSpecError("Invalid Resource - RsrcType-Predicate Combo not supported");
  }
  return {};
}

}  // namespace

base::Error ValidateNewAcqSpec(const models::AcqSpec* spec, bool newSpec,
                               const base::Clock& clock) {
  if (spec == nullptr) return newAcqSpecError("AcqSpec is Empty");
  if (newSpec && !spec->Id.value.empty()) return newAcqSpecError("AcqSpec ID should be empty");
  if (!newSpec && spec->Id.value.empty()) {
    return newAcqSpecError("AcqSpec ID cannot be empty for updating spec");
  }
  // Runs before the presence tests below, so a body of {"interval":0} is refused for its interval
  // although its counters are missing too.
  if (!acqspecmgr::IsValidExpiration(spec->Expiration, clock)) {
    return newAcqSpecError("Invalid Expiration");
  }
  if (!acqspecmgr::IsValidInterval(spec->Interval)) return newAcqSpecError("Invalid Interval");
  // This test and the one for resources must come before the members are dereferenced, as both are
  // optionals.
  if (!spec->Counters) return newAcqSpecError("AcqSpec.Counters can not be empty");
  if (base::Error err = checkCounters(*spec->Counters)) return err;
  if (!spec->Resources) return newAcqSpecError("AcqSpec.Resources can not be empty");
  // The types are tested together at the end, so a bad type character does not hide a broken
  // rule of a later element.
  std::vector<pcommon::RsrcType> types;
  types.reserve(spec->Resources->size());
  for (const std::optional<models::RsrcID>& r : *spec->Resources) {
    if (!r) return newAcqSpecError("Invalid Resource - Resource is null");
    if (base::Error err = checkResource(*r)) return err;
    types.emplace_back(r->Type.value);
  }
  // Reached when each element has passed its own rules. With types "A,B" and then a VM without an
  // id, the loop has already returned "ID is empty".
  if (statsprovider::IsBadRsrcAddrTypeIn(types)) return newAcqSpecError("Invalid Resource Type(s)");
  return {};
}

}  // namespace peldor::rest
