/*
 * Takes a spec from its REST form through validation and conversion to the manager, and turns
 * stored specs back into REST form. The order matters: conversion and storing see a body only
 * after validation has accepted it, which also rules out a null one. Each step ends the call on
 * failure.
 */
#include "handlers/acq_specs.h"

#include <string>
#include <utility>

#include "acqspecmgr/validation.h"
#include "base/http/status_error.h"
#include "handlers/logger.h"
#include "plogger/field.h"
#include "rest/acq_spec_conversion.h"
#include "rest/acq_spec_validation.h"

namespace peldor::handlers {
namespace {

// Matches on the error's type and code, not its text; an error of another type gives false.
bool isBadInput(const base::Error& err) {
  const auto* refusal = err.As<acqspecmgr::acqSpecError>();
  return refusal != nullptr && refusal->Code == acqspecmgr::kBadInputCode;
}

}  // namespace

base::Result<rest::models::NewID> createAcqSpec(acqspecmgr::Interface& manager,
                                                const rest::models::AcqSpec* body) {
  if (base::Error err = rest::ValidateNewAcqSpec(body, true)) {
    // Bad input alone becomes a 409 and is not logged. Any other validation error is passed on
    // unchanged, so it keeps its own status.
    if (isBadInput(err)) {
      return {{},
              base::http::NewStatusError(409, "Client supplied invalid AcqSpec: " + err.Text())};
    }
    return {{}, err};
  }
  auto [spec, convErr] = rest::Models2dbsAcqSpec(body);
  if (convErr) {
    Loggers().Logger().Error("Invalid parameters in AcqSpec", plogger::Err(convErr));
    return {{}, convErr};
  }
  auto [id, addErr] = manager.Add(*spec);
  if (addErr) {
    Loggers().Logger().Error("AcqSpecManager could not store acqSpec", plogger::Err(addErr));
    return {{}, addErr};
  }
  // The numeric id travels as decimal text, so 42 is answered as "42".
  return {rest::models::NewID{.Id = rest::models::ID(std::to_string(id))}, {}};
}

base::Result<std::vector<rest::models::AcqSpec>> listAcqSpecs(acqspecmgr::Interface& manager) {
  auto [specs, err] = manager.RetrieveAll();
  if (err) {
    Loggers().Logger().Error("Could not get acqSpecs from manager.", plogger::Err(err));
    return {{}, err};
  }
  return {rest::Dbs2ModelsAcqSpecs(specs), {}};
}

}  // namespace peldor::handlers
