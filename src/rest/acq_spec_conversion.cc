/*
 * Turns REST acquisition specs into stored records and back, part by part. On the way in,
 * Models2dbsAcqSpec parses the decimal texts in the order id, mid, set_id and stops at the first
 * bad one, so a caller gets a whole stored spec or an error, not a half-filled record. On the way
 * out, Dbs2ModelsAcqSpec has nothing to parse and writes the numbers back as text. Both rely on
 * the same pairing of an empty text with an absent number.
 */
#include "rest/acq_spec_conversion.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/gofmt/strconv.h"
#include "pcommon/query_predicate.h"

namespace peldor::rest {
namespace {

// An empty text is 0; anything else must be a decimal 64-bit integer.
base::Result<std::int64_t> parseDecimal(std::string_view text) {
  // Answered before the parser, which would refuse an empty text as invalid syntax.
  if (text.empty()) return {};
  return base::gofmt::ParseInt(text, 10, 64);
}

// The JSON tag of the id is omitempty, so a stored id of 0 disappears from the answer instead of
// showing as "0".
std::string decimalOrEmpty(std::int64_t n) { return n == 0 ? std::string() : std::to_string(n); }

}  // namespace

base::Result<dbs::CounterSpec> modelCtrs2DbsCtrs(const models::CounterSpec* counters) {
  dbs::CounterSpec stored;
  if (counters == nullptr) return {std::move(stored), {}};
  if (counters->CidMid) {
    const std::string& mid = counters->CidMid->Mid.value;
    auto [value, err] = parseDecimal(mid);
    if (err) return {{}, err};
    // The flag keeps what the number loses: a missing mid and a mid of "0" both parse to 0, but
    // only the second sets IsMidSet.
    stored.Cidmid = dbs::AcqSpecCidMid{counters->CidMid->Cid.value, value, !mid.empty()};
  }
  // A spec naming only its counter set would otherwise be stored naming no counter at all.
  auto [set, err] = parseDecimal(counters->SetId.value);
  if (err) return {{}, err};
  stored.CounterSet = set;
  return {std::move(stored), {}};
}

dbs::ResourceSpec modelsRids2dbsRsrcSpec(const models::RsrcIDList& rids) {
  if (!rids) return std::nullopt;
  std::vector<dbs::ResourceIdSpec> stored;
  stored.reserve(rids->size());
  for (const std::optional<models::RsrcID>& r : *rids) {
    // Skipped elements leave no gap, so the stored list can be shorter than the REST one and
    // positions need not match.
    if (!r) continue;
    dbs::ResourceIdSpec entry;
    entry.RsrcId =
        pcommon::RsrcId{pcommon::RsrcType(r->Type.value), r->IdValue.value_or(""), r->Scheme.value};
    entry.QueryPredicate =
        r->Predicate.value.empty() ? std::string(pcommon::QueryPredicateEqual) : r->Predicate.value;
    stored.push_back(std::move(entry));
  }
  return stored;
}

base::Result<std::optional<dbs::AcqSpec>> Models2dbsAcqSpec(const models::AcqSpec* spec) {
  if (spec == nullptr) return {};
  dbs::AcqSpec stored;
  auto [id, idErr] = parseDecimal(spec->Id.value);
  if (idErr) return {std::nullopt, idErr};
  stored.Id = id;
  // Absent counters travel as a null pointer and become an empty stored spec without an error;
  // refusing them is the job of ValidateNewAcqSpec.
  auto [counters, countersErr] = modelCtrs2DbsCtrs(spec->Counters ? &*spec->Counters : nullptr);
  if (countersErr) return {std::nullopt, countersErr};
  stored.Counters = std::move(counters);
  stored.Resources = modelsRids2dbsRsrcSpec(spec->Resources);
  stored.IntervalSecs = spec->Interval;
  stored.Expiration = spec->Expiration;
  stored.Memo = spec->Memo;
  return {std::move(stored), {}};
}

models::CounterSpec dbsCtrs2ModelsCtrs(const dbs::CounterSpec& counters) {
  const dbs::AcqSpecCidMid& cm = counters.Cidmid;
  // The flag decides, not the number: MID 0 with IsMidSet gives "0", and without it an empty text
  // that the JSON omits.
  models::CidMid cidMid{models::CID{cm.CID},
                        models::MID{cm.IsMidSet ? std::to_string(cm.MID) : std::string()}};
  return models::CounterSpec{std::move(cidMid), models::ID{}};
}

models::RsrcIDList dbsRsrcSpec2ModelsRids(const dbs::ResourceSpec& resources) {
  if (!resources) return std::nullopt;
  std::vector<std::optional<models::RsrcID>> rids;
  rids.reserve(resources->size());
  for (const dbs::ResourceIdSpec& r : *resources) {
    // The values are positional and must follow the member order of RsrcID: id value, key,
    // predicate, scheme, type. The id value is set even when empty, since an absent one would be
    // written as null.
    rids.emplace_back(models::RsrcID{
        r.RsrcId.IdValue, models::RsrcKey{}, models::QueryPredicate{r.QueryPredicate},
        models::IDScheme{r.RsrcId.Scheme}, models::RsrcType{r.RsrcId.RsrcType.str()}});
  }
  return rids;
}

models::AcqSpec Dbs2ModelsAcqSpec(const dbs::AcqSpec& spec) {
  models::AcqSpec out;
  out.Id = models::ID{decimalOrEmpty(spec.Id)};
  out.Counters = dbsCtrs2ModelsCtrs(spec.Counters);
  out.Resources = dbsRsrcSpec2ModelsRids(spec.Resources);
  out.Interval = spec.IntervalSecs;
  out.Expiration = spec.Expiration;
  out.Memo = spec.Memo;
  // The stored spec keeps no status; a listed spec is shown enabled, also past its expiration.
  out.Status = models::AcqSpecStatusENABLED;
  return out;
}

std::vector<models::AcqSpec> Dbs2ModelsAcqSpecs(const std::vector<dbs::AcqSpec>& specs) {
  std::vector<models::AcqSpec> out;
  out.reserve(specs.size());
  for (const dbs::AcqSpec& spec : specs) out.push_back(Dbs2ModelsAcqSpec(spec));
  return out;
}

}  // namespace peldor::rest
