// The acquisition-spec records of the core database and the operations on them that need no
// database: what a spec collects (CounterSpec), from which resources (ResourceSpec), its copy,
// its first-class resource and the set-like comparison of resource lists.
//
// The stored forms of Counters and Resources are the compact JSON texts written by
// acqSpecCountersJSON and acqSpecResourcesJSON. The unique key of the acq_spec table compares
// them, so equal records always give byte-equal texts: members in declaration order, every key
// present (the scheme of a resource id excepted when empty), no white space.
//
// Records are plain values; the operations read only the record they are called on, so a record
// shared between tasks is handed out as DeepCopy copies.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/type_of.h"
#include "dbs/records/column_types.h"
#include "pcommon/query_predicate.h"
#include "pcommon/rsrc_id.h"

namespace peldor::dbs {

// A user id that begins with this marks a spec the service made for itself.
inline constexpr std::string_view kInternalUserIDPrefix = "tuvora-qel-internal;";

// Whether userID begins with kInternalUserIDPrefix (all 20 characters of it).
bool IsInternalUserID(std::string_view userID);

// One counter: its id, its metadata id and whether the metadata id was given.
struct AcqSpecCidMid {
  std::string CID{};
  int64_t MID = 0;
  bool IsMidSet = false;

  friend bool operator==(const AcqSpecCidMid&, const AcqSpecCidMid&) = default;
};
PELDOR_RECORD(AcqSpecCidMid, "dbs", PELDOR_FIELD(CID, R"(json:"cid")"),
              PELDOR_FIELD(MID, R"(json:"mid")"), PELDOR_FIELD(IsMidSet, R"(json:"IsMidSet")"))

// One counter, or the id of a counter set; both are stored as given.
struct CounterSpec {
  AcqSpecCidMid Cidmid{};
  DbID CounterSet = 0;

  friend bool operator==(const CounterSpec&, const CounterSpec&) = default;
};
PELDOR_RECORD(CounterSpec, "dbs", PELDOR_FIELD(Cidmid, R"(json:"cidmid")"),
              PELDOR_FIELD(CounterSet, R"(json:"counter_set")"))

// A resource id and how it is matched.
struct ResourceIdSpec {
  pcommon::RsrcId RsrcId{};
  pcommon::QueryPredicate QueryPredicate{};

  friend bool operator==(const ResourceIdSpec&, const ResourceIdSpec&) = default;
};
PELDOR_RECORD(ResourceIdSpec, "dbs", PELDOR_FIELD(RsrcId, R"(json:"rsrc_id")"),
              PELDOR_FIELD(QueryPredicate, R"(json:"query_predicate")"))

// The resources of a spec. Absent (stored as JSON null) differs from empty (stored as []).
using ResourceSpec = std::optional<std::vector<ResourceIdSpec>>;

// True when the list has no entry (absent or empty).
bool Empty(const ResourceSpec& spec);

// One-sided, set-like equality: false when `other` is absent or the lengths differ, otherwise
// whether every entry of `spec` occurs somewhere in `other` (type, id value, scheme and
// predicate all equal). So [a, a] equals [a, b] while [a, b] does not equal [a, a].
bool Equals(const ResourceSpec& spec, const ResourceSpec* other);

// One acquisition specification as stored. The JSON form is the one used when a spec is
// logged; the stored columns are written by the functions below.
struct AcqSpec {
  DbID Id = 0;
  CounterSpec Counters{};
  ResourceSpec Resources{};
  int64_t IntervalSecs = 0;
  std::string UserID{};
  int64_t Expiration = 0;  // epoch seconds
  // The push endpoints of the spec; stored and read only while the feature switch
  // PELDOR_SRE_HEALTH is on, absent otherwise.
  std::optional<std::set<DbID>> EndpointSpecIDs{};
  std::string Memo{};
  int64_t CreatedAt = 0;   // epoch seconds, set by the caller
  int64_t ModifiedAt = 0;  // epoch seconds, set by the caller
  // Derived from UserID on every read (IsInternalUserID); never stored.
  bool Internal = false;

  // An independent copy.
  AcqSpec DeepCopy() const;
  // The spec's first-class resource: the first entry, not matched with "ALL", whose id is a
  // provider; failing that, the first such entry whose id is a non-provider first-class
  // resource; failing that, none.
  std::optional<pcommon::RsrcId> GetFCR() const;
  // The ids of the entries not matched with "ALL", in list order.
  std::vector<pcommon::RsrcId> ExtractRsrcAddr() const;
  // A new list of the entries whose type is a first-class type, predicate included, in list
  // order.
  ResourceSpec GetFcrSpec() const;

  friend bool operator==(const AcqSpec&, const AcqSpec&) = default;
};
PELDOR_RECORD(AcqSpec, "dbs", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Counters, R"(json:"counters")"),
              PELDOR_FIELD(Resources, R"(json:"resources")"),
              PELDOR_FIELD(IntervalSecs, R"(json:"interval")"), PELDOR_FIELD(UserID, ""),
              PELDOR_FIELD(Expiration, R"(json:"expiration")"), PELDOR_FIELD(EndpointSpecIDs, ""),
              PELDOR_FIELD(Memo, R"(json:"memo")"), PELDOR_FIELD(CreatedAt, ""),
              PELDOR_FIELD(ModifiedAt, ""), PELDOR_FIELD(Internal, ""))

// The stored texts of the counters and resources columns. An encoding failure cannot happen
// with these records; should it, it is logged at panic level ("Json Marshal error:
// acqSpec.Counters" / "acqSpec.Resources") and base::Panic is thrown.
std::string acqSpecCountersJSON(const CounterSpec& counters);
std::string acqSpecResourcesJSON(const ResourceSpec& resources);

// Decodes the stored texts; a failure is logged at panic level ("Json Unmarshal error:
// acqSpec.Counters" / "acqSpec.Resources") and base::Panic is thrown.
CounterSpec acqSpecCountersFromJSON(std::string_view text);
ResourceSpec acqSpecResourcesFromJSON(std::string_view text);

}  // namespace peldor::dbs
