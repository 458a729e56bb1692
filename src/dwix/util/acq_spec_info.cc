/*
 * Converts stored specs into two API types that have most members in common. The template
 * commonInfo fills those shared members once for both types, using the small converters above it
 * for counters, resources and endpoints. The single-spec functions call it, and the
 * acquisition-spec form then adds a status taken from the clock. The list functions run the same
 * single-spec function on each element, so a spec looks the same alone and in a list.
 */
#include "dwix/util/acq_spec_info.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "base/clock/clock.h"
#include "pcommon/fss.h"

namespace peldor::dwix::util {
namespace {

using dwixgen::peldor::RsrcId;

// Same rule as DbIDsToModelIDs, for one id: 42 gives "42" and 0 gives the empty text.
std::string modelID(dbs::DbID id) { return id == 0 ? std::string() : std::to_string(id); }

// Both members always present: a spec of one counter has an empty set id, a counter-set spec
// an empty counter id and edition.
template <class CounterSpec>
CounterSpec dbsCntrSpec2CntrSpec(const dbs::CounterSpec& stored) {
  CounterSpec counters;
  // The optional must be given a value before the next two lines write through it.
  counters.CidMid.emplace();
  counters.CidMid->Cid = stored.Cidmid.CID;
  // The flag decides, not the number, so a stored mid of 0 or -1 that was set is written as "0" or
  // "-1".
  counters.CidMid->Mid = stored.Cidmid.IsMidSet ? std::to_string(stored.Cidmid.MID) : "";
  counters.SetId = modelID(stored.CounterSet);
  return counters;
}

std::vector<RsrcId> dbsRsrcSpec2ModelRids(const dbs::ResourceSpec& stored) {
  std::vector<RsrcId> rids;
  // A spec stored without resources gives an empty list, and the dereference below needs this
  // check.
  if (!stored) return rids;
  rids.reserve(stored->size());
  for (const dbs::ResourceIdSpec& entry : *stored) {
    RsrcId& rid = rids.emplace_back();
    rid.Type_ = entry.RsrcId.RsrcType.str();
    rid.IdValue = entry.RsrcId.IdValue;
    rid.Predicate = dwixgen::peldor::QueryPredicateEnum(entry.QueryPredicate);
    rid.Scheme = entry.RsrcId.Scheme;
  }
  return rids;
}

std::optional<std::vector<std::string>> dbsEpids2ModelEpids(const dbs::AcqSpec& spec) {
  // An absent list means the switch is off; with the switch on, a spec without endpoints gives a
  // list that is present but empty.
  if (!pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH)) return std::nullopt;
  std::vector<std::string> ids;
  if (spec.EndpointSpecIDs) {
    for (dbs::DbID id : *spec.EndpointSpecIDs) ids.push_back(modelID(id));
  }
  return ids;
}

// The members both forms share, filled alike.
template <class Info>
Info commonInfo(const dbs::AcqSpec& spec) {
  Info info;
  info.Id = modelID(spec.Id);
  // The two API types name different counter types, so the type to build is taken from the member
  // itself.
  info.Counters = dbsCntrSpec2CntrSpec<decltype(info.Counters)>(spec.Counters);
  info.Resources = dbsRsrcSpec2ModelRids(spec.Resources);
  info.Endpoints = dbsEpids2ModelEpids(spec);
  info.Interval = spec.IntervalSecs;
  info.Expiration = spec.Expiration;
  info.Memo_ = spec.Memo;
  return info;
}

int64_t nowEpochSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             base::SystemClock().Now().time_since_epoch())
      .count();
}

template <class Info>
std::vector<Info> convertAll(std::span<const dbs::AcqSpec> specs,
                             Info (*convert)(const dbs::AcqSpec&)) {
  std::vector<Info> infos;
  infos.reserve(specs.size());
  for (const dbs::AcqSpec& spec : specs) infos.push_back(convert(spec));
  return infos;
}

}  // namespace

dwixgen::peldor::AcqSpecsInfo DbsAcqSpec2AcqSpecInfo(const dbs::AcqSpec& spec) {
  auto info = commonInfo<dwixgen::peldor::AcqSpecsInfo>(spec);
  // The comparison is strict: a spec whose expiration equals the current second is already
  // "EXPIRED". The clock is read for each spec, so two specs in one list may be judged at
  // different seconds.
  info.Status = dwixgen::peldor::AcqSpecsStatusEnum(
      spec.Expiration > nowEpochSeconds() ? "ENABLED" : "EXPIRED");
  return info;
}

std::vector<dwixgen::peldor::AcqSpecsInfo> DbsAcqSpecs2AcqSpecInfos(
    std::span<const dbs::AcqSpec> specs) {
  return convertAll(specs, &DbsAcqSpec2AcqSpecInfo);
}

dwixgen::peldor::CacheAcqSpec DbsAcqSpec2CacheAcqSpec(const dbs::AcqSpec& spec) {
  return commonInfo<dwixgen::peldor::CacheAcqSpec>(spec);
}

std::vector<dwixgen::peldor::CacheAcqSpec> DbsAcqSpecs2CacheAcqSpecs(
    std::span<const dbs::AcqSpec> specs) {
  return convertAll(specs, &DbsAcqSpec2CacheAcqSpec);
}

}  // namespace peldor::dwix::util
