// The Error bodies the REST handlers answer failures with: the code is always the answer's HTTP
// status. Pure functions; each call returns a new record.
#pragma once

#include "base/errors/error.h"
#include "rest/models/answers.h"

namespace peldor::handlers {

// Code 500 and the error's text.
rest::models::Error modelsErrorServer(const base::Error& err);
// Code 409 and the error's text.
rest::models::Error modelsErrorConflict(const base::Error& err);
// Code 404 and "Object not found".
rest::models::Error modelsErrorNotFound();

}  // namespace peldor::handlers
