/*
 * Serves create, read, list, change and delete requests for stored acquisition specs. Create and
 * Update pass the request through the same builder function, which checks it and yields the row to
 * store, while Get and List convert stored rows back into the client's form. Text ids and page
 * markers are parsed to numbers before the manager sees them. Store errors are logged in detail,
 * but the client receives only a localized error chosen by operation and cause. No call changes
 * the object's own members, so what lasts between calls is held by the managers.
 */
#include "dwixgen/peldor/impl/acq_specs_impl.h"

#include <span>
#include <utility>
#include <vector>

#include "api_common/data_points.h"
#include "auth/user_id.h"
#include "base/gofmt/strconv.h"
#include "base/json/encode.h"
#include "dataaccessmgr/error_tests.h"
#include "dwix/common/dwix_error.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/acq_spec_info.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixruntime/log/logger.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwix::common::DwixError;
using dwix::common::MessageArgs;
using dwix::common::NewLocalizedError;
using dwixruntime::core::ExecutionContextPtr;

// A record as one JSON value for a log field.
template <class T>
plogger::Field jsonField(std::string key, const T& record) {
  // A record that cannot be encoded is logged as "null", so a logging problem never changes the
  // answer to the request.
  auto [json, err] = base::json::Marshal(record);
  return plogger::Any(std::move(key), err ? "null" : std::move(json));
}

// Leave args out for messages that take no parameters.
base::Error failure(const ExecutionContextPtr& ctx, std::string_view errorType,
                    std::string_view msgId, std::optional<MessageArgs> args = std::nullopt) {
  return NewLocalizedError(ctx, errorType, msgId, args);
}

MessageArgs idArg(const std::string& id) { return MessageArgs{{"id", id}}; }

// An absent list and an empty one look the same to the builder. The span borrows the vector's
// storage, so the optional must outlive it; here it belongs to the request, which lives for the
// whole call.
template <class T>
std::span<const T> listOf(const std::optional<std::vector<T>>& list) {
  return list ? std::span<const T>(*list) : std::span<const T>();
}

// Bad endpoints reported by a build that otherwise succeeded do not fail the request: they are
// only logged, after the store has accepted the spec. Nothing is written when both lists are
// empty.
void warnInvalidEndpoints(plogger::Message msg, const dwix::util::DbsAcqSpecResult& built) {
  if (built.InvalidEndpoints.empty() && built.MissingEndpoints.empty()) return;
  Loggers().Logger().Warn(msg, jsonField("Invalid", built.InvalidEndpoints),
                          jsonField("NotFound", built.MissingEndpoints));
}

}  // namespace

AcqSpecsImpl::AcqSpecsImpl(std::shared_ptr<acqspecmgr::Interface> acqSpecManager,
                           std::shared_ptr<communicationmgr::ClientManager> clientMgr,
                           dwix::util::GetDbsAcqSpecFunc getDbsAcqSpec, int acqSpecsLimitPerPage)
    : acqSpecManager_(std::move(acqSpecManager)),
      clientMgr_(std::move(clientMgr)),
      getDbsAcqSpec_(getDbsAcqSpec),
      acqSpecsLimitPerPage_(acqSpecsLimitPerPage) {}

// Works in a fixed order: caller's identity, request check, store. A call without an identity is
// therefore refused before the request is examined, and a refused request never reaches Add.
base::Result<std::string> AcqSpecsImpl::Create(const AcqSpecsCreateSpec& acqSpec,
                                               const ExecutionContextPtr& ctx) {
  const plogger::Plogger log = Loggers().Logger();
  // The && keeps a null context or a missing security context from being dereferenced; both end in
  // the same error as a missing identity.
  auto [userID, userErr] = ctx && ctx->SecurityContext()
                               ? auth::RetrieveUserID(*ctx->SecurityContext())
                               : base::Result<std::string>{"", auth::errSecCtxMissingIdentity()};
  if (userErr) {
    log.Error("Failed to retrieve User ID", plogger::Err(userErr));
    return {"", failure(ctx, dwix::common::kErrorTypeError,
                        "com.tuvora.peldor.acq_specs_create_failed")};
  }

  dwix::util::DbsAcqSpecResult built = getDbsAcqSpec_(*acqSpecManager_, *clientMgr_,
                                                      {.Counters = &acqSpec.Counters,
                                                       .Resources = acqSpec.Resources,
                                                       .Interval = acqSpec.Interval,
                                                       .Expiration = acqSpec.Expiration,
                                                       .Memo = acqSpec.Memo_,
                                                       .Endpoints = listOf(acqSpec.Endpoints)});
  // The builder's own error type and message go to the client unchanged, so a bad resource type is
  // answered as such and not as a general create failure.
  if (built.Failure) {
    log.Error("Failed to get dbs AcqSpec",
              plogger::String(built.Failure->ErrorType, built.Failure->MsgId),
              jsonField("input createSpec", acqSpec));
    return {"", NewLocalizedError(ctx, *built.Failure)};
  }
  // The builder is not given the caller, so the creator is filled in here, before Add stores the
  // row.
  built.Spec.UserID = std::move(userID);

  auto [id, addErr] = acqSpecManager_->Add(built.Spec);
  if (!addErr) {
    warnInvalidEndpoints("Invalid endpoints while create", built);
    return {std::to_string(id), {}};
  }
  // The manager answers a row id only for an equal spec already stored; any other failure
  // comes without one and is no conflict.
  if (id != 0) {
    // For example, an error with id 12 is answered as a conflict whose message names 12, which
    // lets the client find the spec it already has. An error with id 0 falls through to the
    // general failure below.
    log.Error("AcqSpecManager could not store acqSpec", plogger::Err(addErr),
              plogger::Int("dbID", id), jsonField("input createSpec", acqSpec));
    return {"", failure(ctx, dwix::common::kErrorTypeError,
                        "com.tuvora.peldor.acq_specs_create_failed_conflict",
                        idArg(std::to_string(id)))};
  }
  log.Error("AcqSpecManager could not store acqSpec", plogger::Err(addErr),
            jsonField("input createSpec", acqSpec));
  return {"",
          failure(ctx, dwix::common::kErrorTypeError, "com.tuvora.peldor.acq_specs_create_failed")};
}

base::Error AcqSpecsImpl::Delete(const std::string& id, const ExecutionContextPtr& ctx) {
  const plogger::Plogger log = Loggers().Logger();
  auto [dbID, idErr] = apicommon::ModelIDStrToInt64(id, false);
  if (idErr) {
    log.Error("invalid acqSpec ID", plogger::Err(idErr));
    return failure(ctx, dwix::common::kErrorTypeInvalidArgument,
                   "com.tuvora.peldor.acq_specs_delete_id_invalid", idArg(id));
  }
  if (base::Error err = acqSpecManager_->DeleteByDbID(dbID)) {
    log.Error("could not delete acqSpec", plogger::Err(err));
    // Both error kinds are answered as not_found. Any other store error becomes a general failure,
    // so a lost connection is not mistaken for a missing spec.
    if (dataaccessmgr::IsSqlNoRows(err) || dataaccessmgr::IsRowsAffectedUnexpectedErr(err)) {
      return failure(ctx, dwix::common::kErrorTypeNotFound,
                     "com.tuvora.peldor.acq_specs_delete_not_found", idArg(id));
    }
    return failure(ctx, dwix::common::kErrorTypeError, "com.tuvora.peldor.acq_specs_delete_failed",
                   idArg(id));
  }
  return {};
}

// A malformed id is answered without a log entry here, unlike in Delete and Update; only store
// errors are logged.
base::Result<AcqSpecsInfo> AcqSpecsImpl::Get(const std::string& id,
                                             const ExecutionContextPtr& ctx) {
  auto [dbID, idErr] = apicommon::ModelIDStrToInt64(id, false);
  if (idErr) {
    return {{},
            failure(ctx, dwix::common::kErrorTypeInvalidArgument,
                    "com.tuvora.peldor.acq_specs_get_id_invalid", idArg(id))};
  }
  auto [spec, err] = acqSpecManager_->RetrieveByDbID(dbID);
  if (err) {
    Loggers().Logger().Error("could not get acqspec", plogger::Err(err));
    if (dataaccessmgr::IsSqlNoRows(err)) {
      return {{},
              failure(ctx, dwix::common::kErrorTypeNotFound,
                      "com.tuvora.peldor.acq_specs_get_not_found", idArg(id))};
    }
    return {{},
            failure(ctx, dwix::common::kErrorTypeError, "com.tuvora.peldor.acq_specs_get_failed",
                    idArg(id))};
  }
  return {dwix::util::DbsAcqSpec2AcqSpecInfo(spec), {}};
}

// Pages by row id, not by page number: the Next of one answer is the Page of the following
// request, and the manager continues after that id.
base::Result<AcqSpecsListResult> AcqSpecsImpl::List(const std::optional<AcqSpecsFilterSpec>& filter,
                                                    const ExecutionContextPtr& ctx) {
  // The filter's endpoints and status select nothing: only its page counts.
  dbs::DbID start = 0;
  if (filter && filter->Page) {
    auto [page, pageErr] = base::gofmt::ParseInt(*filter->Page, 10, 64);
    // Page 0 is refused even though start 0 means the beginning; the first page is asked for by
    // leaving Page out.
    if (pageErr || page < 1) {
      return {{},
              failure(ctx, dwix::common::kErrorTypeInvalidArgument,
                      "com.tuvora.peldor.acq_specs_invalid_page")};
    }
    start = page;
  }
  auto [specs, err] = acqSpecManager_->RetrieveAcqSpecPaginated(acqSpecsLimitPerPage_, start);
  if (err) {
    Loggers().Logger().Error("could not list acqspecs", plogger::Err(err));
    return {{},
            failure(ctx, dwix::common::kErrorTypeError, "com.tuvora.peldor.acq_specs_list_failed")};
  }
  AcqSpecsListResult result;
  result.AcqSpecs = dwix::util::DbsAcqSpecs2AcqSpecInfos(specs);
  // Only a full page gets a Next. With a limit of 2 and five specs the pages hold 2, 2 and 1, and
  // the last has none. With four specs the second page is still full, so the client fetches one
  // more, empty page. The emptiness test keeps back() off an empty list if the limit is 0.
  if (std::ssize(result.AcqSpecs) == acqSpecsLimitPerPage_ && !result.AcqSpecs.empty()) {
    result.Next = result.AcqSpecs.back().Id;
  }
  return {std::move(result), {}};
}

base::Error AcqSpecsImpl::Update(const std::string& id, const AcqSpecsUpdateSpec& acqSpec,
                                 const ExecutionContextPtr& ctx) {
  // Tested before parsing, because an empty id has its own message, which takes no id argument.
  if (id.empty()) {
    dwixruntime::log::Error("ID is empty");
    return failure(ctx, dwix::common::kErrorTypeInvalidArgument,
                   "com.tuvora.peldor.acq_specs_empty_id");
  }
  auto [dbID, idErr] = apicommon::ModelIDStrToInt64(id, false);
  if (idErr) {
    dwixruntime::log::Error("Invalid ID", "ID", id);
    return failure(ctx, dwix::common::kErrorTypeInvalidArgument,
                   "com.tuvora.peldor.acq_specs_update_id_invalid", idArg(id));
  }

  const plogger::Plogger log = Loggers().Logger();
  // The update replaces the whole spec: what it leaves out takes the value a create would give.
  dwix::util::DbsAcqSpecResult built =
      getDbsAcqSpec_(*acqSpecManager_, *clientMgr_,
                     {.Counters = acqSpec.Counters ? &*acqSpec.Counters : nullptr,
                      .Resources = listOf(acqSpec.Resources),
                      .Interval = acqSpec.Interval,
                      .Expiration = acqSpec.Expiration,
                      .Memo = acqSpec.Memo_,
                      .Endpoints = listOf(acqSpec.Endpoints)});
  if (built.Failure) {
    log.Error("Failed to get dbs AcqSpec", jsonField("input updateSpec", acqSpec));
    return NewLocalizedError(ctx, *built.Failure);
  }
  // The builder knows nothing of the row being changed; this id tells the manager which one to
  // replace.
  built.Spec.Id = dbID;

  // Every store failure gets the same answer, so an id that matches no row is a general error here
  // and not the not_found that Get and Delete give.
  if (base::Error err = acqSpecManager_->Update(built.Spec)) {
    log.Error("AcqSpecManager could not store updateSpec", plogger::Err(err),
              jsonField("input updateSpec", acqSpec), jsonField("dbsAcqSpec", built.Spec));
    return failure(ctx, dwix::common::kErrorTypeError, "com.tuvora.peldor.acq_specs_update_failed");
  }
  warnInvalidEndpoints("Invalid endpoints while update", built);
  return {};
}

}  // namespace peldor::dwixgen::peldor::impl
