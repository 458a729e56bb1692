/*
 * Answers questions about an acquisition spec's resource list and converts its counters and
 * resources to and from their stored JSON. GetFCR and ExtractRsrcAddr pass over entries matched
 * with "ALL" through isAll, while GetFcrSpec keeps them. Encoding and decoding of a column use the
 * same label, which names that column in a panic record.
 */
#include "dbs/records/acqspec.h"

#include <algorithm>

#include "dbs/records/json_or_panic.h"

namespace peldor::dbs {
namespace {

bool isAll(const ResourceIdSpec& entry) {
  return entry.QueryPredicate == pcommon::QueryPredicateAll;
}

}  // namespace

bool IsInternalUserID(std::string_view userID) { return userID.starts_with(kInternalUserIDPrefix); }

bool Empty(const ResourceSpec& spec) { return !spec || spec->empty(); }

bool Equals(const ResourceSpec& spec, const ResourceSpec* other) {
  if (other == nullptr) return false;
  const size_t n = spec ? spec->size() : 0;
  const size_t m = *other ? (*other)->size() : 0;
  if (n != m) return false;
  // Either optional may be absent here, so this return must come before the dereferences below;
  // absent and empty count as equal.
  if (n == 0) return true;
  return std::all_of(spec->begin(), spec->end(), [&](const ResourceIdSpec& entry) {
    return std::find((*other)->begin(), (*other)->end(), entry) != (*other)->end();
  });
}

AcqSpec AcqSpec::DeepCopy() const { return *this; }

std::optional<pcommon::RsrcId> AcqSpec::GetFCR() const {
  if (!Resources) return std::nullopt;
  std::optional<pcommon::RsrcId> candidate;
  for (const ResourceIdSpec& entry : *Resources) {
    if (isAll(entry)) continue;
    if (entry.RsrcId.IsProvider()) return entry.RsrcId;
    // Only the first such entry is kept, and the loop runs on because a later provider still wins:
    // VM vm-1 then HOST host-1 gives HOST.
    if (!candidate && entry.RsrcId.IsNonProviderFCR()) candidate = entry.RsrcId;
  }
  return candidate;
}

std::vector<pcommon::RsrcId> AcqSpec::ExtractRsrcAddr() const {
  std::vector<pcommon::RsrcId> ids;
  if (!Resources) return ids;
  for (const ResourceIdSpec& entry : *Resources) {
    if (!isAll(entry)) ids.push_back(entry.RsrcId);
  }
  return ids;
}

ResourceSpec AcqSpec::GetFcrSpec() const {
  // Starts as a present, empty list, so the result is never absent, even when Resources is.
  ResourceSpec fcr(std::in_place);
  if (!Resources) return fcr;
  for (const ResourceIdSpec& entry : *Resources) {
    if (entry.RsrcId.IsFCRType()) fcr->push_back(entry);
  }
  return fcr;
}

std::string acqSpecCountersJSON(const CounterSpec& counters) {
  return marshalOrPanic(counters, "acqSpec.Counters");
}

std::string acqSpecResourcesJSON(const ResourceSpec& resources) {
  return marshalOrPanic(resources, "acqSpec.Resources");
}

CounterSpec acqSpecCountersFromJSON(std::string_view text) {
  return unmarshalOrPanic<CounterSpec>(text, "acqSpec.Counters");
}

ResourceSpec acqSpecResourcesFromJSON(std::string_view text) {
  return unmarshalOrPanic<ResourceSpec>(text, "acqSpec.Resources");
}

}  // namespace peldor::dbs
