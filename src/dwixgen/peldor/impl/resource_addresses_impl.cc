/*
 * Answers reads of resource addresses and of their schemas from the stores behind repo_. Each
 * method parses the caller's text, reads the store and copies the rows into model types, and the
 * first failure ends the call through Refused with an empty result and a localized error. Listing
 * takes two steps: one query yields a page of ids, then each id is read on its own. Store errors
 * are logged before the refusal is returned, because the refusal carries a message id and at most
 * the caller's id.
 */
#include "dwixgen/peldor/impl/resource_addresses_impl.h"

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api_common/data_points.h"
#include "dwix/common/dwix_error.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/model_rids.h"
#include "dwix/util/resources_filter.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/impl/refusals.h"
#include "pcommon/rsrc_id.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwix::common::kErrorTypeError;
using dwix::common::kErrorTypeInvalidArgument;
using dwix::common::kErrorTypeNotFound;
using dwix::common::MessageArgs;
using dwixruntime::core::ExecutionContextPtr;

// Shared by both store reads of List, so the caller sees one message whichever failed; the two log
// lines tell them apart.
constexpr std::string_view kListFailed = "com.tuvora.peldor.resource_address_list_failed";

}  // namespace

// List relies on a limit above 0: with 0, an empty page would count as full and its last id would
// be read from an empty vector.
ResourceAddressesImpl::ResourceAddressesImpl(
    std::shared_ptr<const dwix::common::Repository> repo,
    std::shared_ptr<introspect::Counter> ghostRsrcAddrCounter, int resourceAddressLimitPerPage)
    : StoreReader(std::move(repo)),
      ghostRsrcAddrCounter_(std::move(ghostRsrcAddrCounter)),
      resourceAddressLimitPerPage_(resourceAddressLimitPerPage) {}

base::Result<ResourceAddressesInfo> ResourceAddressesImpl::Get(const std::string& id,
                                                               const ExecutionContextPtr& ctx) {
  using Info = ResourceAddressesInfo;
  auto [raId, idErr] = apicommon::ModelIDStrToInt64(id, false);
  if (idErr) {
    return Refused<Info>(ctx, kErrorTypeInvalidArgument,
                         "com.tuvora.peldor.resource_address_id_invalid", MessageArgs{{"id", id}});
  }
  auto [rids, err] = repo_->Tsdb->GetRsrcAddr(raId);
  if (err) {
    Loggers().Logger().Error("Could not get RsrcIds from database.", plogger::Err(err));
    return Refused<Info>(ctx, kErrorTypeError, "com.tuvora.peldor.resource_address_get_failed",
                         MessageArgs{{"id", id}});
  }
  // No error and no ids covers both an unknown address and a ghost, so the two get the same
  // answer.
  if (rids.empty()) {
    return Refused<Info>(ctx, kErrorTypeNotFound, "com.tuvora.peldor.resource_address_not_found",
                         MessageArgs{{"id", id}});
  }
  Info info;
  info.Id = id;
  info.ResourceIds = dwix::util::DbsRidsToModelRids(rids);
  return {std::move(info), {}};
}

base::Result<ResourceAddressesListResult> ResourceAddressesImpl::List(
    const std::optional<ResourceAddressesFilterSpec>& filter, const ExecutionContextPtr& ctx) {
  using Page = ResourceAddressesListResult;
  // These defaults stand for no restriction, so a missing filter and a filter with no members set
  // lead to the same query. Ids start above 0, so 0 means from the beginning.
  std::vector<std::string> types;
  std::vector<pcommon::RsrcId> rsrcIds;
  int64_t after = 0;
  if (filter) {
    if (filter->Types) {
      if (HasDuplicate(*filter->Types)) {
        return Refused<Page>(ctx, kErrorTypeInvalidArgument,
                             "com.tuvora.peldor.filter_duplicate_types");
      }
      types = *filter->Types;
    }
    // An empty list counts as no resource filter and never reaches the parser.
    if (filter->Resources && !filter->Resources->empty()) {
      auto parsed = dwix::util::ParseResourcesFilter(*filter->Resources);
      // The parser's own error type and message id are passed on, so an invalid resource and a
      // duplicate one stay distinct refusals.
      if (const auto* failure = std::get_if<dwix::common::DwixError>(&parsed)) {
        return Refused<Page>(ctx, failure->ErrorType, failure->MsgId);
      }
      rsrcIds = std::move(std::get<std::vector<pcommon::RsrcId>>(parsed));
    }
    if (filter->Page) {
      auto [page, pageErr] = apicommon::ModelIDStrToInt64(*filter->Page, false);
      if (pageErr) {
        return Refused<Page>(ctx, kErrorTypeInvalidArgument,
                             "com.tuvora.peldor.filter_invalid_page");
      }
      after = page;
    }
  }

  const plogger::Plogger log = Loggers().Logger();
  auto [ids, err] =
      repo_->Tsdb->SelectRsrcAddrsPage(types, rsrcIds, resourceAddressLimitPerPage_, after);
  if (err) {
    log.Error("could not get dbids of resource addresses with filter from database",
              plogger::Err(err));
    return Refused<Page>(ctx, kErrorTypeError, kListFailed);
  }
  Page page;
  page.RsrcAddrs.reserve(ids.size());
  // One read per id, so a full page of 900 costs 901 store reads. A single failed read discards
  // the entries already built and refuses the whole page.
  for (int64_t raId : ids) {
    auto [rids, readErr] = repo_->Tsdb->GetRsrcAddr(raId);
    if (readErr) {
      log.Error("could not get the resource ids of a resource address from database",
                plogger::Int("resource address DbId", raId), plogger::Err(readErr));
      return Refused<Page>(ctx, kErrorTypeError, kListFailed);
    }
    // Checked before an entry is added, so a ghost leaves no empty address in the page. It is
    // counted each time a list meets it, not once per ghost.
    if (rids.empty()) {
      log.Debug("no resource Ids found", plogger::Int("resource address DbId", raId));
      ghostRsrcAddrCounter_->Inc(1);
      continue;
    }
    ResourceAddressesInfo& info = page.RsrcAddrs.emplace_back();
    info.Id = std::to_string(raId);
    info.ResourceIds = dwix::util::DbsRidsToModelRids(rids);
  }
  // The token follows the ids read, so a page whose last address is a ghost still leads on.
  if (static_cast<int64_t>(ids.size()) == resourceAddressLimitPerPage_) {
    // A last page that is exactly full also gets a token: with 900 addresses and a limit of 900,
    // next is "900" and the page after it is empty.
    page.Next = std::to_string(ids.back());
  }
  return {std::move(page), {}};
}

base::Result<ResourceAddressSchemasInfo> ResourceAddressSchemasImpl::Get(
    const std::string& id, const ExecutionContextPtr& ctx) {
  using Info = ResourceAddressSchemasInfo;
  auto [ridsId, idErr] = apicommon::ModelIDStrToInt64(id, false);
  if (idErr) {
    return Refused<Info>(ctx, kErrorTypeInvalidArgument,
                         "com.tuvora.peldor.resource_address_schema_id_invalid",
                         MessageArgs{{"id", id}});
  }
  auto [defs, err] = repo_->Sttdb->GetRidsById(ridsId);
  if (err) {
    Loggers().Logger().Error("could not get resource id definitions from database",
                             plogger::Err(err));
    return Refused<Info>(ctx, kErrorTypeError,
                         "com.tuvora.peldor.resource_address_schema_get_failed",
                         MessageArgs{{"id", id}});
  }
  // A schema that exists but yields no definitions is answered as not found, like an unknown id.
  if (defs.empty()) {
    return Refused<Info>(ctx, kErrorTypeNotFound,
                         "com.tuvora.peldor.resource_address_schema_not_found",
                         MessageArgs{{"id", id}});
  }
  Info info;
  info.Id = id;
  info.Schema.reserve(defs.size());
  for (const dbs::RsrcIdDef& def : defs) {
    ResourceAddressSchemasResourceIdDefinition& entry = info.Schema.emplace_back();
    entry.Key = def.Key;
    entry.Type_ = def.RsrcType.str();
    // The stored text is wrapped as it is, so a value such as "SOMETHING" reaches the client
    // unchanged.
    entry.QueryOptions = ResourceAddressSchemasQueryCapabilitiesEnum(def.QueryOps);
  }
  return {std::move(info), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
