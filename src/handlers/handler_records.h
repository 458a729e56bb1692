// The handler record of each implemented operation: what it serves from, and Handle, which
// takes the operation's bound parameters (and the caller, which no handler reads) and gives the
// responder of the answer. Records are built once by InstantiateHandlers and only read
// afterwards, from any number of requests at once.
#pragma once

#include <memory>

#include "acqspecmgr/acqspecmgr.h"
#include "auth/principal.h"
#include "base/openapi/server/api.h"
#include "handlers/handlers.h"
#include "handlers/repository.h"
#include "introspect/telemetry.h"

namespace peldor::handlers {

using Responder = base::openapi::server::Responder;
using PrincipalPtr = std::shared_ptr<const auth::Principal>;

// 200 with the counters some provider offers; 500 when the state store fails.
struct getCounters {
  repository repo;
  Responder Handle(const ops::counters::GetCountersParams& params, const PrincipalPtr&) const;
};

// 200 with the providers; 500 when the state store fails.
struct getProvidersHandler {
  repository repo;
  Responder Handle(const ops::providers::GetProvidersParams& params, const PrincipalPtr&) const;
};

// 200 {"ok":true}; reads nothing.
struct getOverallHealthHandler {
  Responder Handle(const ops::health::GetOverallHealthParams& params) const;
};

// 200 with the main logger's level name; 500 without a main logger.
struct getLoggerLevelHandler {
  Responder Handle(const ops::config_status::GetLoggerLevelParams& params,
                   const PrincipalPtr&) const;
};

// 201 once set; 409 without body for a text that names no level; 500 when setting fails.
struct setLoggerLevelHandler {
  Responder Handle(const ops::config_status::SetLoggerLevelParams& params,
                   const PrincipalPtr&) const;
};

// 200 with the three stores' ports and revisions.
struct getDbsConfigHandler {
  repository repo;
  Responder Handle(const ops::config_status::GetDbsConfigParams& params, const PrincipalPtr&) const;
};

// 200 with the selected samples; 409 for unusable filters; 500 when a store fails.
struct getDataDP {
  repository repo;
  Responder Handle(const ops::data::GetDataPointsParams& params, const PrincipalPtr&) const;
};

// Always 500 "Error: Not implemented".
struct getDataTS {
  repository repo;
  Responder Handle(const ops::data::GetTimeSeriesesParams& params, const PrincipalPtr&) const;
};

// 201 with the new spec's id; 409 for a spec the validation refuses; 500 otherwise.
struct createAcqSpecHandler {
  std::shared_ptr<acqspecmgr::Interface> acqSpecManager;
  Responder Handle(const ops::acq_specs::CreateAcqSpecParams& params, const PrincipalPtr&) const;
};

// 200 with every stored spec, unfiltered; 500 when the manager fails.
struct getAcqSpecsHandler {
  std::shared_ptr<acqspecmgr::Interface> acqSpecManager;
  Responder Handle(const ops::acq_specs::GetAcqSpecsParams& params, const PrincipalPtr&) const;
};

// 200 with the selected addresses; 409 for unusable filters; 500 when the store fails.
struct getRsrcAddrsHandler {
  std::shared_ptr<introspect::Counter> ghostRsrcAddrCounter;
  repository repo;
  Responder Handle(const ops::rsrc_addrs::GetRsrcAddrsParams& params, const PrincipalPtr&) const;
};

// 200 with the address; 404 for a ghost or missing one; 409 for an id that is not a decimal
// integer; 500 when the store fails.
struct getSingleRsrcAddrHandler {
  std::shared_ptr<introspect::Counter> ghostRsrcAddrCounter;
  repository repo;
  Responder Handle(const ops::rsrc_addrs::GetSingleRsrcAddrParams& params,
                   const PrincipalPtr&) const;
};

}  // namespace peldor::handlers
