#include "dwixgen/peldor/impl/endpoints_impl.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "base/gofmt/strconv.h"
#include "base/json/encode.h"
#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/endpoint_field.h"
#include "dbs/records/endpoint_spec.h"
#include "dwix/common/dwix_error.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/endpoint_info.h"
#include "dwix/util/endpoint_spec.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/field.h"
#include "pnet/reachability.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwix::common::MessageArgs;
using dwix::common::NewLocalizedError;
using dwixruntime::core::ExecutionContextPtr;

// The communication manager serves every endpoint of the API under this one user name.
constexpr std::string_view kOwner = "";

// The communication manager's answer that an equal endpoint is stored already.
bool isConflict(const base::Error& err) {
  const communicationmgr::commMgrError* e = communicationmgr::asCommMgrError(err);
  return e != nullptr && e->code == communicationmgr::AlreadyExistingClientSpecErr;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

plogger::Field textsField(std::string key, const std::vector<std::string>& texts) {
  auto [json, err] = base::json::Marshal(texts);
  return plogger::Any(std::move(key), err ? "null" : std::move(json));
}

// A row id as the API writes it: base-10 text of a number above 0.
bool isRowID(const std::string& text) {
  auto [id, err] = base::gofmt::ParseInt(text, 10, 64);
  return !err && id > 0;
}

// `text` with every copy of the uri's user information taken out: a dial error names the
// address, which is the whole uri when it is no URL.
std::string withoutUserInfo(std::string text, std::string_view uri) {
  const std::string_view userInfo = dbs::UriUserInfo(uri);
  if (userInfo.empty()) return text;
  for (size_t at = text.find(userInfo); at != std::string::npos; at = text.find(userInfo, at)) {
    text.erase(at, userInfo.size());
  }
  return text;
}

}  // namespace

EndpointsImpl::EndpointsImpl(std::shared_ptr<communicationmgr::ClientManager> commMgr,
                             std::shared_ptr<acqspecmgr::Interface> acqSpecManager,
                             EndpointsConfig config)
    : commMgr_(std::move(commMgr)), acqSpecManager_(std::move(acqSpecManager)), config_(config) {}

void EndpointsImpl::checkURIReachabilityAndUpdateStatus(dbs::EndpointSpec& spec,
                                                        std::string_view operation) const {
  const int port = static_cast<int>(spec.Config.Port.value_or(0));
  base::Error err = pnet::CheckHostReachability(spec.Config.Uri, port, config_.ProbeTimeout);
  if (!err) return;
  Loggers().Logger().Error("URI reachability check failed",
                           plogger::String("error", withoutUserInfo(err.Text(), spec.Config.Uri)),
                           plogger::String("Operation", std::string(operation)),
                           communicationmgr::endpointSpecField(spec, "Spec"));
  spec.Config.Status = dbs::EndpointStatusInvalid;
  spec.Config.StatusReason = err.Text();
}

base::Result<std::string> EndpointsImpl::Create(const EndpointsCreateSpec& endpoint,
                                                const ExecutionContextPtr& ctx) {
  dwix::util::DbsEndpointSpecResult built = dwix::util::GetDbsEndpointSpec(endpoint);
  if (built.Failure) return {"", NewLocalizedError(ctx, *built.Failure)};
  checkURIReachabilityAndUpdateStatus(built.Spec, "Create");

  auto [id, err] = commMgr_->Create(kOwner, built.Spec);
  if (!err) return {std::move(id), {}};
  const plogger::Plogger log = Loggers().Logger();
  if (const auto* conflict = communicationmgr::asCommMgrError(err);
      conflict != nullptr && conflict->code == communicationmgr::AlreadyExistingClientSpecErr) {
    auto existing = conflict->args.find("existingClientSpecID");
    const std::string existingID = existing == conflict->args.end() ? "" : existing->second;
    log.Error("Endpoint could not be stored because of conflict at",
              plogger::String("dbID", existingID));
    return {"", NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                                  "com.tuvora.peldor.endpoint_create_failed_conflict",
                                  MessageArgs{{"id", existingID}})};
  }
  log.Error("Endpoint could not be created", plogger::Err(err));
  return {"", NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                                "com.tuvora.peldor.endpoint_create_failed")};
}

base::Error EndpointsImpl::Delete(const std::vector<std::string>& epids,
                                  const ExecutionContextPtr& ctx) {
  if (epids.empty()) {
    return NewLocalizedError(ctx, dwix::common::kErrorTypeInvalidArgument,
                             "com.tuvora.peldor.endpoints_empty_id_list");
  }
  std::vector<std::string> valid;
  std::vector<std::string> invalid;
  for (const std::string& id : epids) (isRowID(id) ? valid : invalid).push_back(id);
  const MessageArgs idsArg{{"ids", joined(epids)}};
  if (valid.empty()) {
    return NewLocalizedError(ctx, dwix::common::kErrorTypeInvalidArgument,
                             "com.tuvora.peldor.endpoints_invalid", idsArg);
  }

  const plogger::Plogger log = Loggers().Logger();
  auto [deleted, err] = commMgr_->DeleteByIDs(kOwner, valid);
  if (err) {
    log.Error("Could not delete endpoints", plogger::Err(err));
    return NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                             "com.tuvora.peldor.endpoints_delete_failed", idsArg);
  }
  if (deleted.empty()) {
    return NewLocalizedError(ctx, dwix::common::kErrorTypeNotFound,
                             "com.tuvora.peldor.endpoints_not_found", idsArg);
  }
  log.Info("Endpoint spec IDs:", textsField("all", epids), textsField("deleted", deleted),
           textsField("invalid", invalid));
  return {};
}

base::Result<std::vector<EndpointsInfo>> EndpointsImpl::List(
    const std::optional<EndpointsFilterSpec>& filter, const ExecutionContextPtr& ctx) {
  auto [all, err] = commMgr_->GetAll(kOwner);
  if (err) {
    Loggers().Logger().Error("Could not list endpoints", plogger::Err(err));
    return {{},
            NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                              "com.tuvora.peldor.endpoints_list_failed")};
  }

  const auto text = [](const std::optional<std::string>& field) -> std::string_view {
    return field ? std::string_view(*field) : std::string_view();
  };
  const std::string_view name = filter ? text(filter->Name) : "";
  const std::string_view format = filter ? text(filter->PushDataFormat) : "";
  const std::string_view status = filter ? text(filter->Status) : "";
  if (!format.empty() && dwix::util::GetPushDataFormat(format).err) {
    return {{},
            NewLocalizedError(ctx, dwix::common::kErrorTypeInvalidArgument,
                              "com.tuvora.peldor.endpoint_invalid_push_data_format_filter",
                              MessageArgs{{"pushdataformat", std::string(format)}})};
  }
  if (!status.empty()) {
    if (auto refused = dwix::util::ValidateStatusFilter(status)) {
      return {{}, NewLocalizedError(ctx, *refused)};
    }
  }

  std::vector<dbs::EndpointSpec> kept;
  for (communicationmgr::ClientSpec& spec : all) {
    auto* endpoint = std::get_if<dbs::EndpointSpec>(&spec);
    if (endpoint != nullptr && dwix::util::FilterMatch(*endpoint, name, format, status)) {
      kept.push_back(std::move(*endpoint));
    }
  }
  // The manager keeps no order; the oldest endpoint comes first.
  std::sort(kept.begin(), kept.end(),
            [](const dbs::EndpointSpec& a, const dbs::EndpointSpec& b) { return a.Id < b.Id; });
  std::vector<communicationmgr::ClientID> ids;
  ids.reserve(kept.size());
  for (const dbs::EndpointSpec& spec : kept) ids.push_back(std::to_string(spec.Id));
  const auto counts = commMgr_->GetAcqSpecsCount(kOwner, ids);
  return {dwix::util::DbsPushSpecsToEndpointInfos(kept, counts), {}};
}

base::Error EndpointsImpl::Update(const std::string& id, const EndpointsUpdateSpec& endpoint,
                                  const ExecutionContextPtr& ctx) {
  const MessageArgs idArg{{"id", id}};
  auto [stored, getErr] = commMgr_->Get(kOwner, id);
  if (getErr) {
    return NewLocalizedError(ctx, dwix::common::kErrorTypeNotFound,
                             "com.tuvora.peldor.endpoint_not_found", idArg);
  }
  const plogger::Plogger log = Loggers().Logger();
  auto* spec = std::get_if<dbs::EndpointSpec>(&stored);
  if (spec == nullptr) {
    log.Error("Unsupported spec type for endpoint update", plogger::String("dbID", id));
    return NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                             "com.tuvora.peldor.endpoint_update_unsupported", idArg);
  }

  dwix::util::EndpointUpdateResult applied = dwix::util::UpdateDbsEndpointSpec(*spec, endpoint);
  if (applied.Failure) return NewLocalizedError(ctx, *applied.Failure);
  // A disabled or invalid endpoint pushes nothing, so where it points is not tried until a
  // client enables it with a new address.
  if (applied.ProbeNeeded && spec->Config.Status == dbs::EndpointStatusEnabled) {
    checkURIReachabilityAndUpdateStatus(*spec, "Update");
  }

  base::Error err = commMgr_->Update(kOwner, id, *spec);
  if (!err) return {};
  if (isConflict(err)) {
    log.Error("Endpoint could not be updated because of conflict for", plogger::String("dbID", id));
    return NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                             "com.tuvora.peldor.endpoint_update_failed_conflict", idArg);
  }
  log.Error("Endpoint could not be updated due to error", plogger::Err(err),
            plogger::String("dbID", id));
  return NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                           "com.tuvora.peldor.endpoint_update_failed", idArg);
}

}  // namespace peldor::dwixgen::peldor::impl
