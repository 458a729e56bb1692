/*
 * Picks the edition behind each counter of an acquisition spec and builds the counter instances
 * from it. Each counter is looked up in the catalogue; one that names its MID needs only a handle,
 * while the others go through a single pass over the editions that keeps the best one so far. That
 * pass carries two values, the choice and its status, which must change together because each step
 * compares the next edition with both.
 */
#include "qcurator/counter_instances.h"

#include <string_view>

#include "plogger/field.h"
#include "qcurator/logger.h"

namespace peldor::qcurator {
namespace {

constexpr std::string_view kDefault = "DEFAULT";
constexpr std::string_view kCurrent = "CURRENT";
constexpr std::string_view kDeprecated = "DEPRECATED";

// Whether `edition` replaces the choice made so far, whose status is `chosen`; `chosen` follows
// the edition when it does.
bool takes(const dbs::ExpandedCounterMetadataSummary& edition, const midAndCHandle& choice,
           std::string_view& chosen) {
  const std::string_view status = edition.EdStatus.str();
  // Means something only once an edition was chosen, since the handle starts at 0. The branches
  // return it only when `chosen` already equals a named status, which implies an earlier choice.
  const bool smaller = edition.Id < choice.chandle;
  if (status == kDefault) {
    if (chosen == kDefault) return smaller;
    chosen = kDefault;
    return true;
  }
  if (status == kCurrent) {
    if (chosen == kDefault) return false;
    if (chosen == kCurrent) return smaller;
    chosen = kCurrent;
    return true;
  }
  if (status == kDeprecated) {
    if (chosen == kCurrent || chosen == kDefault) return false;
    if (chosen == kDeprecated) return smaller;
    // Reached with an empty `chosen`, so a deprecated edition also replaces an unmarked one,
    // whatever their ids.
    chosen = kDeprecated;
    return true;
  }
  // No id comparison here: of the unmarked editions 3 and 6, in that order, 6 stays. Clearing
  // `chosen` makes an unmarked choice look like no choice to the editions that follow.
  if (status.empty()) {
    if (chosen == kCurrent || chosen == kDefault) return false;
    chosen = {};
    return true;
  }
  return false;
}

// The smallest edition id among the editions that carry `mid`; -1 when none does.
int64_t chandleOfMid(const std::vector<dbs::ExpandedCounterMetadataSummary>& editions,
                     int64_t mid) {
  int64_t chandle = -1;
  for (const dbs::ExpandedCounterMetadataSummary& edition : editions) {
    if (edition.CidMid.MID != mid) continue;
    // The -1 test comes first because -1 is below any positive id, so the comparison alone would
    // never accept a first match.
    if (chandle == -1 || edition.Id < chandle) chandle = edition.Id;
  }
  return chandle;
}

}  // namespace

midAndCHandle determineMidAndCHandle(
    const std::vector<dbs::ExpandedCounterMetadataSummary>& editions) {
  midAndCHandle choice;
  std::string_view chosen;
  for (const dbs::ExpandedCounterMetadataSummary& edition : editions) {
    if (takes(edition, choice, chosen)) choice = {edition.CidMid.MID, edition.Id};
  }
  // Empty both when nothing was chosen and when the choice is unmarked; the logged values tell the
  // two apart, being 0 and 0 in the first case.
  if (chosen.empty()) {
    Loggers().Logger().Warn("Counter Edition Status is not designated.",
                            plogger::Int("Mid", choice.mid),
                            plogger::Int("Chandle", choice.chandle));
  }
  return choice;
}

const std::vector<dbs::ExpandedCounterMetadataSummary>* editionsOf(
    const acqspecmgr::CounterSummaries& catalogue, const std::string& cid) {
  const auto found = catalogue.find(statsprovider::CID(cid));
  // A missing key and an empty list give the same null, so callers need one check. Otherwise the
  // pointer leads into the catalogue and is valid only while that entry stays.
  if (found == catalogue.end() || found->second.empty()) return nullptr;
  return &found->second;
}

std::vector<statsprovider::CounterInstance> constructStatsCounterInstances(
    const std::vector<dbs::AcqSpecCidMid>& counters,
    const std::map<std::string, std::string>& resourceIds,
    const acqspecmgr::CounterSummaries& catalogue) {
  std::vector<statsprovider::CounterInstance> instances;
  instances.reserve(counters.size());
  for (const dbs::AcqSpecCidMid& counter : counters) {
    const auto* editions = editionsOf(catalogue, counter.CID);
    // The result can be shorter than `counters`, so positions in the two lists need not match.
    if (editions == nullptr) continue;
    midAndCHandle edition{counter.MID, 0};
    if (counter.IsMidSet) {
      edition.chandle = chandleOfMid(*editions, counter.MID);
    } else {
      // Overwrites the MID as well, so the counter's own MID is ignored when it isn't marked as
      // set.
      edition = determineMidAndCHandle(*editions);
    }
    instances.push_back({counter.CID, edition.mid, edition.chandle, resourceIds});
  }
  return instances;
}

}  // namespace peldor::qcurator
