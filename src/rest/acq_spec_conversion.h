// The conversions between the REST acquisition spec (models::AcqSpec) and the stored one
// (dbs::AcqSpec). They apply no rule of ValidateNewAcqSpec: validate first.
//
// REST to stored: the id, a mid and a set_id are decimal 64-bit numbers (empty: 0; a mid sets
// IsMidSet when given); cid, interval, expiration and memo are copied; each resource keeps its
// type, id value and scheme, an empty predicate becomes "EQUAL" and the key is dropped; null
// resources are skipped; the status, the user, the endpoints, the times and the internal flag
// are left empty.
// Stored to REST: the id in decimal (0: empty); counters always as a cid_mid (a mid only when
// IsMidSet), also for a spec that names a counter set, whose cid_mid then has an empty cid, and
// never a set_id; resources with their id value always present and no key; status "ENABLED".
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <vector>

#include "base/errors/error.h"
#include "dbs/records/acqspec.h"
#include "rest/models/acq_spec.h"

namespace peldor::rest {

// The stored form of `spec`; an absent spec gives none and no error. An id, mid or set_id that
// is not a decimal 64-bit integer gives the number parser's error
// (`strconv.ParseInt: parsing "x": invalid syntax`) and no spec.
base::Result<std::optional<dbs::AcqSpec>> Models2dbsAcqSpec(const models::AcqSpec* spec);

// The REST form of a stored spec; it cannot fail.
models::AcqSpec Dbs2ModelsAcqSpec(const dbs::AcqSpec& spec);
// One REST spec per stored one, in order.
std::vector<models::AcqSpec> Dbs2ModelsAcqSpecs(const std::vector<dbs::AcqSpec>& specs);

// The parts of the conversions.
// An absent counter spec gives the empty stored one.
base::Result<dbs::CounterSpec> modelCtrs2DbsCtrs(const models::CounterSpec* counters);
// Absent stays absent; null elements are skipped.
dbs::ResourceSpec modelsRids2dbsRsrcSpec(const models::RsrcIDList& rids);
models::CounterSpec dbsCtrs2ModelsCtrs(const dbs::CounterSpec& counters);
models::RsrcIDList dbsRsrcSpec2ModelsRids(const dbs::ResourceSpec& resources);

}  // namespace peldor::rest
