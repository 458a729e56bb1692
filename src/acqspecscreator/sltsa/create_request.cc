/*
 * Copies a stored spec field by field into the request type, turning numeric counter ids into text
 * and leaving unset ones out.
 */
#include "acqspecscreator/sltsa/create_request.h"

#include <string>
#include <vector>

namespace peldor::acqspecscreator::sltsa {
namespace {

namespace bindings = peldor_dwix_client_bindings;

bindings::AcqSpecsCounterSpec dbsCntrSpec2CntrSpec(const dbs::CounterSpec& counters) {
  bindings::AcqSpecsCounterSpec spec;
  spec.CidMid.emplace();
  spec.CidMid->Cid = counters.Cidmid.CID;
  // The flag decides, not the number: a MID of 0 with IsMidSet is sent as "0".
  if (counters.Cidmid.IsMidSet) spec.CidMid->Mid = std::to_string(counters.Cidmid.MID);
  // Here the number itself decides: 12 becomes "12", while 0 leaves SetId unset.
  if (counters.CounterSet != 0) spec.SetId = std::to_string(counters.CounterSet);
  return spec;
}

std::vector<bindings::RsrcId> dbsRsrcSpec2ModelRids(const dbs::ResourceSpec& resources) {
  std::vector<bindings::RsrcId> rids;
  // A missing resource list and an empty one give the same empty vector.
  if (!resources) return rids;
  rids.reserve(resources->size());
  for (const dbs::ResourceIdSpec& resource : *resources) {
    bindings::RsrcId& rid = rids.emplace_back();
    rid.Type_ = resource.RsrcId.RsrcType.value;
    rid.IdValue = resource.RsrcId.IdValue;
    // An empty predicate is still assigned, so it goes out as an empty string rather than as
    // unset.
    rid.Predicate = bindings::QueryPredicateEnum(resource.QueryPredicate);
    rid.Scheme = resource.RsrcId.Scheme;
  }
  return rids;
}

}  // namespace

bindings::AcqSpecsCreateSpec dbsToDwixAcqSpecCreateSpec(const dbs::AcqSpec& acqSpec) {
  bindings::AcqSpecsCreateSpec spec;
  spec.Counters = dbsCntrSpec2CntrSpec(acqSpec.Counters);
  spec.Resources = dbsRsrcSpec2ModelRids(acqSpec.Resources);
  spec.Interval = acqSpec.IntervalSecs;
  spec.Expiration = acqSpec.Expiration;
  spec.Memo_ = acqSpec.Memo;
  return spec;
}

}  // namespace peldor::acqspecscreator::sltsa
