/*
 * Turns each operation's bound parameters into a call of the function that does the work, and that
 * function's result into a responder. Most handlers follow one pattern: take a value and an error,
 * answer the error through `failure`, otherwise move the value into the success answer. The
 * data-point handler differs, because its query reports conflicts and server errors separately and
 * its large answers are written straight from the rows.
 */
#include "handlers/handler_records.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/http/status_error.h"
#include "handlers/acq_specs.h"
#include "handlers/catalogue.h"
#include "handlers/data_point_answer.h"
#include "handlers/data_points.h"
#include "handlers/error_bodies.h"
#include "handlers/rsrc_addrs.h"
#include "handlers/service_config.h"

namespace peldor::handlers {
namespace {

// The failure answer of an error whose status base::http::StatusOf gives: the operation's
// responder of that status with the Error body its builder makes.
template <class Conflict, class ServerError, class NotFound = void>
Responder failure(const base::Error& err) {
  // The template arguments say which answers the operation has. With void for a status, that
  // branch is compiled out and the error ends as the server error below, so a 409 from
  // listCounters would be answered with 500 and the error's text.
  switch (base::http::StatusOf(err)) {
    case 409:
      if constexpr (!std::is_void_v<Conflict>)
        return Conflict().WithPayload(modelsErrorConflict(err));
      break;
    case 404:
      // The error's own text is not passed on: the body is the constant not-found one.
      if constexpr (!std::is_void_v<NotFound>) return NotFound().WithPayload(modelsErrorNotFound());
      break;
    default:
      break;
  }
  // Reached by every status other than 409 and 404, and by those two when the operation has no
  // answer for them.
  return ServerError().WithPayload(modelsErrorServer(err));
}

}  // namespace

Responder getCounters::Handle(const ops::counters::GetCountersParams&, const PrincipalPtr&) const {
  auto [counters, err] = listCounters(*repo.sttdb);
  if (err) return failure<void, ops::counters::GetCountersInternalServerError>(err);
  return ops::counters::GetCountersOK().WithPayload(std::move(counters));
}

Responder getProvidersHandler::Handle(const ops::providers::GetProvidersParams&,
                                      const PrincipalPtr&) const {
  auto [providers, err] = listProviders(*repo.sttdb);
  if (err) return failure<void, ops::providers::GetProvidersInternalServerError>(err);
  return ops::providers::GetProvidersOK().WithPayload(std::move(providers));
}

// Takes no principal, unlike the other handlers, and asks no store, so it answers the same
// whatever state the stores are in.
Responder getOverallHealthHandler::Handle(const ops::health::GetOverallHealthParams&) const {
  return ops::health::GetOverallHealthOK().WithPayload(rest::models::GlobalHealth{.Ok = true});
}

Responder getLoggerLevelHandler::Handle(const ops::config_status::GetLoggerLevelParams&,
                                        const PrincipalPtr&) const {
  auto [level, err] = loggerLevelName();
  if (err) return failure<void, ops::config_status::GetLoggerLevelInternalServerError>(err);
  return ops::config_status::GetLoggerLevelOK().WithPayload(rest::models::LoggerLevel(level));
}

Responder setLoggerLevelHandler::Handle(const ops::config_status::SetLoggerLevelParams& params,
                                        const PrincipalPtr&) const {
  const base::Error err = setLoggerLevelNamed(params.Level);
  // Success is a bare 201 without a payload.
  if (!err) return ops::config_status::SetLoggerLevelCreated();
  // A text that names no level is answered with the status alone.
  if (base::http::StatusOf(err) == 409) return ops::config_status::SetLoggerLevelConflict();
  return ops::config_status::SetLoggerLevelInternalServerError().WithPayload(
      modelsErrorServer(err));
}

Responder getDbsConfigHandler::Handle(const ops::config_status::GetDbsConfigParams&,
                                      const PrincipalPtr&) const {
  return ops::config_status::GetDbsConfigOK().WithPayload(dbsConfigs(repo));
}

Responder getDataDP::Handle(const ops::data::GetDataPointsParams& params,
                            const PrincipalPtr&) const {
  // The bound type.XYZ is not used: the filters are read from the request itself.
  const handleGetDataParams query{.Cid = params.Cid,
                                  .Metric = params.Metric,
                                  .Start = params.Start,
                                  .End = params.End,
                                  .Types = params.Types,
                                  .Ordered = params.Ordered,
                                  .HTTPRequest = params.HTTPRequest};
  // The compact rows are asked for instead of finished DataPoints, so that a large answer need not
  // hold a full record for each sample.
  dataPointRows rows = getDataPointRows(query, *repo.sttdb, *repo.tsdb);
  // At most one of the two errors is set, so the order of these checks does not change the answer.
  // Both must come before the rows are looked at, since a failed query also leaves them empty and
  // would otherwise pass for a 200 with no samples.
  if (rows.errs.conflict) {
    return ops::data::GetDataPointsConflict().WithPayload(modelsErrorConflict(rows.errs.conflict));
  }
  if (rows.errs.server) {
    return ops::data::GetDataPointsInternalServerError().WithPayload(
        modelsErrorServer(rows.errs.server));
  }
  // An empty list, or a value without a JSON form, goes the ordinary way with its ordinary
  // outcome; every other list is written straight from the rows.
  if (rows.rows.empty() || !allFinite(rows)) {
    return ops::data::GetDataPointsOK().WithPayload(dataPointsOf(rows));
  }
  // The rows are given up to the responder here, so nothing may read them afterwards.
  return dataPointsOK(std::move(rows));
}

// Reads neither its parameters nor the stores, so the answer is the same for every request.
Responder getDataTS::Handle(const ops::data::GetTimeSeriesesParams&, const PrincipalPtr&) const {
  return ops::data::GetTimeSeriesesInternalServerError().WithPayload(
      modelsErrorServer(base::Error::New("Error: Not implemented")));
}

Responder createAcqSpecHandler::Handle(const ops::acq_specs::CreateAcqSpecParams& params,
                                       const PrincipalPtr&) const {
  // A request without a body is passed on as a null pointer, which leaves the decision about a
  // missing spec to createAcqSpec. The pointer refers into `params` and is valid for this call
  // only.
  const rest::models::AcqSpec* body = params.AcqSpec ? &*params.AcqSpec : nullptr;
  auto [id, err] = createAcqSpec(*acqSpecManager, body);
  if (err) {
    // The conflict type comes first and the server error second; with the not-found type left out,
    // a 404 would be answered as a server error.
    return failure<ops::acq_specs::CreateAcqSpecConflict,
                   ops::acq_specs::CreateAcqSpecInternalServerError>(err);
  }
  return ops::acq_specs::CreateAcqSpecCreated().WithPayload(std::move(id));
}

Responder getAcqSpecsHandler::Handle(const ops::acq_specs::GetAcqSpecsParams&,
                                     const PrincipalPtr&) const {
  auto [specs, err] = listAcqSpecs(*acqSpecManager);
  if (err) return failure<void, ops::acq_specs::GetAcqSpecsInternalServerError>(err);
  return ops::acq_specs::GetAcqSpecsOK().WithPayload(std::move(specs));
}

Responder getRsrcAddrsHandler::Handle(const ops::rsrc_addrs::GetRsrcAddrsParams& params,
                                      const PrincipalPtr&) const {
  // The request is dereferenced without a check, so it must be set. It is passed along with the
  // bound types because the resource-id filters are read from its query.
  auto [addrs, err] =
      listRsrcAddrs(*repo.tsdb, *ghostRsrcAddrCounter, *params.HTTPRequest, params.Types);
  if (err) {
    return failure<ops::rsrc_addrs::GetRsrcAddrsConflict,
                   ops::rsrc_addrs::GetRsrcAddrsInternalServerError>(err);
  }
  return ops::rsrc_addrs::GetRsrcAddrsOK().WithPayload(std::move(addrs));
}

Responder getSingleRsrcAddrHandler::Handle(const ops::rsrc_addrs::GetSingleRsrcAddrParams& params,
                                           const PrincipalPtr&) const {
  auto [addr, err] = readRsrcAddr(*repo.tsdb, *ghostRsrcAddrCounter, params.ID);
  if (err) {
    // The one operation here that names all three failure answers, so a 404 keeps its status
    // instead of becoming a 500.
    return failure<ops::rsrc_addrs::GetSingleRsrcAddrConflict,
                   ops::rsrc_addrs::GetSingleRsrcAddrInternalServerError,
                   ops::rsrc_addrs::GetSingleRsrcAddrNotFound>(err);
  }
  return ops::rsrc_addrs::GetSingleRsrcAddrOK().WithPayload(std::move(addr));
}

}  // namespace peldor::handlers
