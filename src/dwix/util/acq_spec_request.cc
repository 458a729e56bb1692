/*
 * Turns an API request into a stored spec in stages that depend on one another. The members are
 * first checked by themselves, then the endpoint ids are sorted into usable, unreadable and
 * missing ones. After that the request is laid over the manager's default spec, and the finished
 * resources are checked once more as a group. Later stages dereference members whose presence the
 * first one has established, so the order must stay. The first failure ends the work and is
 * returned in place of a spec.
 */
#include "dwix/util/acq_spec_request.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "acqspecmgr/validation.h"
#include "api_common/data_points.h"
#include "base/gofmt/strconv.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/logger.h"
#include "pcommon/fss.h"
#include "pcommon/query_predicate.h"
#include "pcommon/rsrc_type.h"
#include "plogger/field.h"
#include "util/name_patterns.h"

namespace peldor::dwix::util {
namespace {

using common::DwixError;
using common::MessageArgs;
using dwixgen::peldor::AcqSpecsCounterSpec;
using dwixgen::peldor::RsrcId;

// Counts bytes, not letters: 501 two-byte letters make 1002 bytes and are refused.
constexpr size_t kMaxMemoBytes = 1000;
constexpr std::string_view kDefaultScheme = "moid";

bool validInterval(int64_t interval) {
  // The bounds come first so that 0 is turned away before it can become a divisor. Inside them the
  // interval must divide a minute evenly: 20 leaves no remainder and passes, while 45 leaves 15
  // and fails.
  return interval >= acqspecmgr::IntervalLowerBoundSec &&
         interval <= acqspecmgr::IntervalUpperBoundSec && 60 % interval == 0;
}

// Checks one resource, going from simple presence to rules that combine members. The type must be
// known to be present and in capitals before it is paired with the predicate.
std::optional<DwixError> validateResource(const RsrcId& rsrc) {
  if (rsrc.Key && !rsrc.Key->empty()) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_not_empty_resource_key");
  }
  if (!rsrc.Type_ || rsrc.Type_->empty()) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_empty_resource_type");
  }
  const std::string& type = *rsrc.Type_;
  if (!peldor::util::IsAlphabeticUpperCase(type)) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_resource_type",
                                   MessageArgs{{"rsrcType", type}});
  }
  // A missing predicate is treated as the empty text, which passes the next check and is stored as
  // "EQUAL" later.
  const std::string predicate = rsrc.Predicate ? rsrc.Predicate->value : std::string();
  if (!pcommon::IsSupportedQueryPredicate(predicate)) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_unsupported_resource_predicate",
                                   MessageArgs{{"predicate", predicate}});
  }
  // An empty id value is accepted only together with the ALL predicate, which needs no particular
  // id.
  if (rsrc.IdValue.empty() && predicate != pcommon::QueryPredicateAll) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_empty_resource_id_value");
  }
  // Both values are acceptable by themselves at this point; here the pair is tested, so HOST with
  // ALL fails although each is known.
  if (!pcommon::RsrcType(type).SupportsQP(predicate)) {
    return common::InvalidArgument(
        "com.tuvora.peldor.acq_specs_unsupported_resource_type_predicate_combo",
        MessageArgs{{"rsrcType", type}, {"predicate", predicate}});
  }
  // A scheme left out is fine and gets the default later, but one that is given and empty is
  // refused.
  if (rsrc.Scheme && rsrc.Scheme->empty()) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_empty_resource_scheme");
  }
  return std::nullopt;
}

std::optional<DwixError> validateAcqSpecParams(const AcqSpecRequest& request) {
  const AcqSpecsCounterSpec* counters = request.Counters;
  if (counters == nullptr) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_empty_counter_spec");
  }
  const bool hasCid = counters->CidMid && !counters->CidMid->Cid.empty();
  const bool hasSet = counters->SetId && !counters->SetId->empty();
  // Exactly one of the two must be filled, so equal flags mean both or neither. An empty set id
  // beside a cid counts as not filled and passes here; _getDbsCounterSpec refuses it afterwards.
  if (hasCid == hasSet) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_counter_spec");
  }
  if (request.Expiration && !acqspecmgr::IsValidExpiration(*request.Expiration)) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_expiration",
                                   MessageArgs{{"expiration", *request.Expiration}});
  }
  if (request.Interval && !validInterval(*request.Interval)) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_interval",
                                   MessageArgs{{"interval", *request.Interval}});
  }
  if (request.Memo && request.Memo->size() > kMaxMemoBytes) {
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_memo",
                                   MessageArgs{{"memo", std::string(*request.Memo)}});
  }
  // Each resource is checked before duplicates are sought. A faulty third resource is thus
  // reported ahead of two equal types before it, and the loop below can rely on Type_ having a
  // value.
  for (const RsrcId& rsrc : request.Resources) {
    if (std::optional<DwixError> failure = validateResource(rsrc)) return failure;
  }
  // Holds views into the type texts of the request, which outlives this set, so nothing is copied.
  std::unordered_set<std::string_view> types;
  for (const RsrcId& rsrc : request.Resources) {
    if (!types.insert(*rsrc.Type_).second) {
      return common::InvalidArgument("com.tuvora.peldor.acq_specs_duplicate_resource_type");
    }
  }
  return std::nullopt;
}

// The outcome of sorting the endpoint ids: the texts that could not be read, the ones that name no
// endpoint, and the ids to store. The failure is set when ids were given but none of them can be
// stored.
struct EndpointIds {
  std::vector<std::string> invalid;
  std::vector<std::string> missing;
  std::set<dbs::DbID> valid;
  std::optional<DwixError> failure;
};

// Gives the form shown in the message: "5" and "7" become "5, 7", and an empty list gives an empty
// text.
std::string joinIds(std::span<const std::string> ids) {
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += ids[i];
  }
  return joined;
}

EndpointIds validateEndpointSpecIDs(communicationmgr::ClientManager& clientMgr,
                                    std::span<const std::string> endpoints) {
  EndpointIds ids;
  // With the switch off or no ids given, the result stays empty and without a failure, and the
  // client manager is not asked.
  if (!pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH) || endpoints.empty()) return ids;
  // Keeps each id with the text it came from, because the lookup and the report of missing ids use
  // the text while the spec needs the number.
  std::vector<std::pair<dbs::DbID, std::string>> candidates;
  for (const std::string& text : endpoints) {
    auto [id, err] = apicommon::ModelIDStrToInt64(text, false);
    if (err) {
      ids.invalid.push_back(text);
      continue;
    }
    ids.valid.insert(id);
    candidates.emplace_back(id, text);
  }
  // Skips the lookup when no text could be read as an id. For "1", "x" and "9" the lookup gets "1"
  // and "9".
  if (!ids.valid.empty()) {
    std::vector<communicationmgr::ClientID> texts;
    texts.reserve(candidates.size());
    for (const auto& candidate : candidates) texts.push_back(candidate.second);
    // The API creates every endpoint under the empty user name.
    const std::set<communicationmgr::ClientID> present = clientMgr.ClientSpecsPresent("", texts);
    for (const auto& [id, text] : candidates) {
      if (present.contains(text)) continue;
      // An id was entered as valid before the lookup and is taken out again if no endpoint has it.
      // If "1" exists and "9" does not, {1, 9} shrinks to {1} and "9" is reported as missing.
      ids.valid.erase(id);
      ids.missing.push_back(text);
    }
  }
  // Reached only with a non-empty list, so no valid id left means that none was usable. The
  // message names the whole list as given, both unreadable and missing ids.
  if (ids.valid.empty()) {
    ids.failure = common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_endpoints",
                                          MessageArgs{{"endpoints", joinIds(endpoints)}});
  }
  return ids;
}

std::optional<DwixError> _getCidMidFromCounterSpec(const AcqSpecsCounterSpec& counters,
                                                   dbs::AcqSpecCidMid& cidmid) {
  if (!counters.CidMid) return std::nullopt;
  cidmid.CID = counters.CidMid->Cid;
  // Without a mid the flag stays as the default spec has it. An empty text is not the same as a
  // missing one: it goes to the parser and is refused.
  if (!counters.CidMid->Mid) return std::nullopt;
  auto [mid, err] = base::gofmt::ParseInt(*counters.CidMid->Mid, 10, 64);
  if (err) return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_mid");
  cidmid.MID = mid;
  // The flag tells a mid that was given from one that was not, since the number alone cannot show
  // it.
  cidmid.IsMidSet = true;
  return std::nullopt;
}

std::optional<DwixError> _getDbsCounterSpec(const AcqSpecsCounterSpec& counters,
                                            dbs::CounterSpec& stored) {
  // Tests presence and not content, so an empty set id is parsed too and refused as invalid.
  if (counters.SetId) {
    auto [setId, err] = apicommon::ModelIDStrToInt64(*counters.SetId, false);
    if (err) {
      return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_set_id",
                                     MessageArgs{{"id", *counters.SetId}});
    }
    stored.CounterSet = setId;
  }
  return _getCidMidFromCounterSpec(counters, stored.Cidmid);
}

// Fills in what the request may leave out: a resource with just type HOST and id "h1" is stored
// with scheme "moid" and predicate "EQUAL". An empty predicate is treated like a missing one.
std::vector<dbs::ResourceIdSpec> _modelRids2dbsRsrcSpec(std::span<const RsrcId> resources) {
  std::vector<dbs::ResourceIdSpec> stored;
  stored.reserve(resources.size());
  for (const RsrcId& rsrc : resources) {
    dbs::ResourceIdSpec entry;
    entry.RsrcId.RsrcType = rsrc.Type_.value_or("");
    entry.RsrcId.IdValue = rsrc.IdValue;
    entry.RsrcId.Scheme = rsrc.Scheme.value_or(std::string(kDefaultScheme));
    entry.QueryPredicate = rsrc.Predicate && !rsrc.Predicate->value.empty()
                               ? rsrc.Predicate->value
                               : std::string(pcommon::QueryPredicateEqual);
    stored.push_back(std::move(entry));
  }
  return stored;
}

std::optional<DwixError> _makeDbsAcqSpec(acqspecmgr::Interface& acqSpecManager,
                                         const AcqSpecRequest& request,
                                         std::set<dbs::DbID> endpointIds, dbs::AcqSpec& spec) {
  // Starts from the manager's defaults, so members the request omits keep those values and the
  // lines below overwrite just what was given.
  spec = acqSpecManager.GetDefaultAcqSpec();
  // Dereferences Counters without a test, because validateAcqSpecParams has already refused a null
  // pointer.
  if (std::optional<DwixError> failure = _getDbsCounterSpec(*request.Counters, spec.Counters)) {
    return failure;
  }
  if (request.Memo) spec.Memo = *request.Memo;
  if (request.Interval) spec.IntervalSecs = *request.Interval;
  // 0 is kept: the manager puts its default expiration in place when it stores the spec.
  if (request.Expiration) spec.Expiration = *request.Expiration;
  spec.Resources = _modelRids2dbsRsrcSpec(request.Resources);
  // Stores a set even when it is empty, so a spec built here has its endpoint ids present with
  // nothing in them.
  spec.EndpointSpecIDs = std::move(endpointIds);
  return std::nullopt;
}

// Demands exactly one resource for which IsFCR holds, not counting those with the ALL predicate.
// HOST "h1" with VM ALL counts one and passes; HOST "h1" with VM "vm-1" counts two and fails; VM
// ALL alone counts none and fails. Works on the stored form, where missing predicates have already
// become "EQUAL".
std::optional<DwixError> validateDbsSpecFCR(const dbs::AcqSpec& spec) {
  int fcrs = 0;
  for (const dbs::ResourceIdSpec& entry :
       spec.Resources.value_or(dbs::ResourceSpec::value_type{})) {
    if (entry.QueryPredicate == pcommon::QueryPredicateAll || !entry.RsrcId.IsFCR()) continue;
    if (++fcrs == 2) {
      Loggers().Logger().Error("Multiple FCRs found in dbs AcqSpec.Resources");
      return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_resource_multiple_fcr");
    }
  }
  if (fcrs == 0) {
    Loggers().Logger().Error("No FCR found in dbs AcqSpec.Resources");
    return common::InvalidArgument("com.tuvora.peldor.acq_specs_invalid_resource_no_fcr");
  }
  return std::nullopt;
}

// Logs the error type and message id but leaves out the arguments, so a memo that is too long is
// not written to the log.
void logValidationFailure(const DwixError& failure) {
  Loggers().Logger().Error("AcqSpec validation failed",
                           plogger::String(failure.ErrorType, failure.MsgId));
}

}  // namespace

DbsAcqSpecResult GetDbsAcqSpec(acqspecmgr::Interface& acqSpecManager,
                               communicationmgr::ClientManager& clientMgr,
                               const AcqSpecRequest& request) {
  DbsAcqSpecResult result;
  if (std::optional<DwixError> failure = validateAcqSpecParams(request)) {
    logValidationFailure(*failure);
    result.Failure = std::move(failure);
    return result;
  }
  // Runs after the member checks, so a request that is malformed in itself is refused without a
  // lookup of endpoints.
  EndpointIds endpoints = validateEndpointSpecIDs(clientMgr, request.Endpoints);
  if (endpoints.failure) {
    logValidationFailure(*endpoints.failure);
    result.Failure = std::move(endpoints.failure);
    return result;
  }
  dbs::AcqSpec spec;
  std::optional<DwixError> failure =
      _makeDbsAcqSpec(acqSpecManager, request, std::move(endpoints.valid), spec);
  // Runs only on a spec that was built completely, since a failed build leaves the resources at
  // their defaults.
  if (!failure) failure = validateDbsSpecFCR(spec);
  if (failure) {
    result.Failure = std::move(failure);
    return result;
  }
  // The result receives the spec and the two endpoint lists only on success, so a caller must look
  // at Failure before using them.
  result.Spec = std::move(spec);
  result.InvalidEndpoints = std::move(endpoints.invalid);
  result.MissingEndpoints = std::move(endpoints.missing);
  return result;
}

}  // namespace peldor::dwix::util
