/*
 * Answers reads of the counter catalogue, taking counters and their metadata from the state store
 * and counter sets from the manager. The operations share one order: check the input, read, then
 * turn the rows into the API's structures, and the first step that fails ends the call with a
 * refusal. A single metadata edition is looked up here step by step, while the listings by status
 * go through dwix::util::HandleCounterMetadata. Nothing is cached between calls, so each answer
 * reflects what the store or manager returned for it.
 */
#include "dwixgen/peldor/impl/counters_impl.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "api_common/data_points.h"
#include "base/gofmt/strconv.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/counter_models.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/impl/refusals.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwix::common::kErrorTypeError;
using dwix::common::kErrorTypeInvalidArgument;
using dwix::common::kErrorTypeNotFound;
using dwix::common::MessageArgs;
using dwixruntime::core::ExecutionContextPtr;

// Message ids used in more than one place; an id needed once stands at its refusal.
constexpr std::string_view kMetadataCidEmpty = "com.tuvora.peldor.counter_metadata_cid_empty";
constexpr std::string_view kMetadataGetFailed = "com.tuvora.peldor.counter_metadata_get_failed";
constexpr std::string_view kCountersListFailed = "com.tuvora.peldor.counters_list_failed";

// The status values a filter may name, compared by exact case, so "default" is refused. A status
// missing here cannot be filtered for, even if the store holds it. The size must match the
// entries: a larger one would add empty names at the end.
constexpr std::array<std::string_view, 5> kEditionStatuses{"DEFAULT", "CURRENT", "DEPRECATED",
                                                           "EXPERIMENTAL", "REMOVED"};


CountersInfo CountersInfoOf(const dbs::Counter& c) {
  CountersInfo info;
  info.Cid = c.CID.str();
  info.Metric = c.Metric;
  info.ResourceAddressSchema = RowIdText(c.Rids);
  return info;
}

CounterSetsInfo CounterSetsInfoOf(const dbs::CounterSet& set) {
  CounterSetsInfo info;
  info.Id = std::to_string(set.Id);
  // A set may come without a counter list; the answer's list is then left as constructed.
  if (set.Counters) info.Counters = dwix::util::AcqSpecsCidMidsToModelCidMids(*set.Counters);
  return info;
}

}  // namespace

base::Result<CountersInfo> CountersImpl::Get(const std::string& cid,
                                             const ExecutionContextPtr& ctx) {
  // An empty id is an invalid argument, while an id that matches nothing is not found. Checking
  // first also spares the store read.
  if (cid.empty()) {
    return Refused<CountersInfo>(ctx, kErrorTypeInvalidArgument,
                                 "com.tuvora.peldor.counters_get_cid_empty");
  }
  auto [counters, err] = repo_->Sttdb->SelectCounters(false, 0, cid, 0);
  if (err) {
    Loggers().Logger().Error("could not get counter from database", plogger::String("cid", cid),
                             plogger::Err(err));
    return Refused<CountersInfo>(ctx, kErrorTypeError, "com.tuvora.peldor.counters_get_failed");
  }
  if (counters.empty()) {
    return Refused<CountersInfo>(ctx, kErrorTypeNotFound,
                                 "com.tuvora.peldor.counters_get_not_found",
                                 MessageArgs{{"cid", cid}});
  }
  // One id can be stored under several schemas. The first row returned is the answer and the
  // others are dropped; front() is valid because the empty case has already returned.
  return {CountersInfoOf(counters.front()), {}};
}

// Without a usable filter, one read brings the counters in the store's order. With one, a first
// read finds the matching counter ids and a further read per id brings their counters, so a
// failure halfway discards what was gathered.
base::Result<std::vector<CountersInfo>> CountersImpl::List(
    const std::optional<CountersFilterSpec>& filter, const ExecutionContextPtr& ctx) {
  using Infos = std::vector<CountersInfo>;
  const plogger::Plogger log = Loggers().Logger();
  // An absent filter, an absent member and an empty member all end up as an empty string, so an
  // empty cid selects nothing in particular, just like a missing one.
  const std::string cid = filter && filter->Cid ? *filter->Cid : std::string();
  const std::string metric = filter && filter->Metric ? *filter->Metric : std::string();
  if (cid.empty() && metric.empty() && (!filter || filter->Types.empty())) {
    auto [counters, err] = repo_->Sttdb->SelectCounters(false, 0, "", 0);
    if (err) {
      log.Error("could not get counters from database", plogger::Err(err));
      return Refused<Infos>(ctx, kErrorTypeError, kCountersListFailed);
    }
    Infos infos;
    infos.reserve(counters.size());
    for (const dbs::Counter& c : counters) infos.push_back(CountersInfoOf(c));
    return {std::move(infos), {}};
  }
  // The filter holds a value from here on: without one, cid and metric are both empty and the
  // branch above has returned. Keep this check behind that branch, or the access to Types loses
  // its ground.
  if (HasDuplicate(filter->Types)) {
    return Refused<Infos>(ctx, kErrorTypeInvalidArgument,
                          "com.tuvora.peldor.counters_list_duplicate_types");
  }
  auto [cidMids, err] = repo_->Sttdb->SelectCidMids(cid, metric, filter->Types);
  if (err) {
    log.Error("could not get cidmids with filter provided from database", plogger::Err(err));
    return Refused<Infos>(ctx, kErrorTypeError, kCountersListFailed);
  }
  // Several matched rows can carry the same id. The set reads each id once, so three rows of
  // cpu.usage cause one read, and it orders the answer by id. It holds views, not copies, so the
  // text of the ids must outlive the loop below.
  std::set<std::string_view> cids;
  for (const auto& [id, cidMid] : cidMids) cids.insert(cidMid.CID.str());
  Infos infos;
  for (std::string_view matched : cids) {
    // An id that yields no counter in this second read adds nothing and is no error.
    auto [counters, readErr] = repo_->Sttdb->SelectCounters(false, 0, matched, 0);
    if (readErr) {
      log.Error("could not get counter from database", plogger::Err(readErr));
      return Refused<Infos>(ctx, kErrorTypeError, kCountersListFailed);
    }
    for (const dbs::Counter& c : counters) infos.push_back(CountersInfoOf(c));
  }
  return {std::move(infos), {}};
}

base::Result<CounterMetadataInfo> CounterMetadataImpl::Get(const std::string& cid,
                                                           const std::string& mid,
                                                           const ExecutionContextPtr& ctx) {
  using Info = CounterMetadataInfo;
  if (cid.empty()) return Refused<Info>(ctx, kErrorTypeInvalidArgument, kMetadataCidEmpty);
  // The mid arrives as text and must be a base-10 number that fits 64 signed bits: "3" gives 3,
  // "abc" is refused. As this precedes the reads, a malformed mid is reported even when the cid is
  // unknown too.
  auto [wanted, midErr] = base::gofmt::ParseInt(mid, 10, 64);
  if (midErr) {
    return Refused<Info>(ctx, kErrorTypeInvalidArgument,
                         "com.tuvora.peldor.counter_metadata_mid_invalid",
                         MessageArgs{{"mid", mid}});
  }
  const plogger::Plogger log = Loggers().Logger();
  // Both store failures below answer with the same message and arguments; the log record tells
  // which read failed.
  const MessageArgs failedArgs{{"cid", cid}, {"mid", mid}};
  auto [counters, err] = repo_->Sttdb->SelectCounters(false, 0, cid, 0);
  if (err) {
    log.Error("could not get counter from database", plogger::Err(err));
    return Refused<Info>(ctx, kErrorTypeError, kMetadataGetFailed, failedArgs);
  }
  if (counters.empty()) {
    return Refused<Info>(ctx, kErrorTypeNotFound,
                         "com.tuvora.peldor.counter_metadata_not_found_cid_invalid",
                         MessageArgs{{"cid", cid}});
  }
  // This is only logged, and the call goes on with the first counter. An edition belonging to a
  // later one is then reported as not found: with mids 1 to 3 on the first counter and 9 on the
  // second, asking for 9 is refused.
  if (counters.size() > 1) {
    log.Warn("There exists more than one counter for the provided", plogger::String("cid", cid));
  }
  // The wanted mid is not part of this read; the edition is picked from the returned ones below.
  auto [editions, metaErr] =
      repo_->Sttdb->SelectCounterMetadata(false, 0, counters.front().Id, 0, "", {});
  if (metaErr) {
    log.Error("could not get counter metadatas from database", plogger::Err(metaErr));
    return Refused<Info>(ctx, kErrorTypeError, kMetadataGetFailed, failedArgs);
  }
  const auto found = std::find_if(editions.begin(), editions.end(),
                                  [&](const dbs::CounterMetadata& e) { return e.MID == wanted; });
  if (found == editions.end()) {
    return Refused<Info>(ctx, kErrorTypeNotFound,
                         "com.tuvora.peldor.counter_metadata_not_found_mid_invalid",
                         MessageArgs{{"mid", mid}});
  }
  return {dwix::util::CounterMetadataInfoOf(cid, *found), {}};
}

base::Result<std::vector<CounterMetadataInfo>> CounterMetadataImpl::GetDefault(
    const std::string& cid, const ExecutionContextPtr& ctx) {
  using Infos = std::vector<CounterMetadataInfo>;
  if (cid.empty()) return Refused<Infos>(ctx, kErrorTypeInvalidArgument, kMetadataCidEmpty);
  auto [infos, err] = dwix::util::HandleCounterMetadata(*repo_, cid, "DEFAULT", "=");
  // An empty result is logged even without an error, yet the call then succeeds with an empty
  // list. Only err leads to a refusal, hence the separate check that follows.
  if (infos.empty()) {
    if (err) {
      Loggers().Logger().Error("could not get default counter metadata",
                               plogger::String("cid", cid), plogger::Err(err));
    } else {
      Loggers().Logger().Error("could not get default counter metadata",
                               plogger::String("cid", cid));
    }
  }
  if (err) {
    return Refused<Infos>(ctx, kErrorTypeError,
                          "com.tuvora.peldor.counter_metadata_get_default_failed");
  }
  return {std::move(infos), {}};
}

base::Result<std::vector<CounterMetadataInfo>> CounterMetadataImpl::List(
    const std::string& cid, const std::optional<CounterMetadataFilterSpec>& filter,
    const ExecutionContextPtr& ctx) {
  using Infos = std::vector<CounterMetadataInfo>;
  if (cid.empty()) return Refused<Infos>(ctx, kErrorTypeInvalidArgument, kMetadataCidEmpty);
  std::string_view status;
  std::string_view cmpr;
  // An empty status counts as no filter. The status and its comparison are set together, so the
  // helper gets either both or neither. The status is a view into the filter, which outlives the
  // call.
  if (filter && filter->Status && !filter->Status->value.empty()) {
    status = filter->Status->value;
    if (std::find(kEditionStatuses.begin(), kEditionStatuses.end(), status) ==
        kEditionStatuses.end()) {
      return Refused<Infos>(ctx, kErrorTypeInvalidArgument,
                            "com.tuvora.peldor.counter_metadata_status_invalid",
                            MessageArgs{{"status", std::string(status)}});
    }
    cmpr = "=";
  }
  auto [infos, err] = dwix::util::HandleCounterMetadata(*repo_, cid, status, cmpr);
  // The helper logs a failed counter read itself, so only the answer is made here.
  if (err) {
    return Refused<Infos>(ctx, kErrorTypeError, "com.tuvora.peldor.counter_metadata_list_failed");
  }
  return {std::move(infos), {}};
}

base::Result<CounterSetsInfo> CounterSetsImpl::Get(const std::string& counterSet,
                                                   const ExecutionContextPtr& ctx) {
  // Only positive numbers pass: "0", "-2" and "x" are refused as invalid, while a well-formed id
  // that is not stored goes on to the lookup and is not found.
  auto [id, idErr] = apicommon::ModelIDStrToInt64(counterSet, false);
  if (idErr) {
    return Refused<CounterSetsInfo>(ctx, kErrorTypeInvalidArgument,
                                    "com.tuvora.peldor.counter_set_id_invalid",
                                    MessageArgs{{"id", counterSet}});
  }
  std::optional<dbs::CounterSet> set = manager_->RetrieveByID(id);
  if (!set) {
    return Refused<CounterSetsInfo>(ctx, kErrorTypeNotFound,
                                    "com.tuvora.peldor.counter_set_not_found",
                                    MessageArgs{{"id", counterSet}});
  }
  return {CounterSetsInfoOf(*set), {}};
}

// The context stays unnamed because no refusal is built here: whatever the manager returns is
// answered as a success.
base::Result<std::vector<CounterSetsInfo>> CounterSetsImpl::List(const ExecutionContextPtr&) {
  const std::vector<dbs::CounterSet> sets = manager_->RetrieveAll();
  std::vector<CounterSetsInfo> infos;
  infos.reserve(sets.size());
  for (const dbs::CounterSet& set : sets) infos.push_back(CounterSetsInfoOf(set));
  return {std::move(infos), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
