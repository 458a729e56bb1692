/*
 * Pairs each kind of failure with its fixed status: server and conflict bodies carry the error's
 * own text, while the not-found body has a constant text and takes no error.
 */
#include "handlers/error_bodies.h"

#include <string>

namespace peldor::handlers {
namespace {

rest::models::Error errorBody(int status, std::string message) {
  return rest::models::Error{status, std::move(message)};
}

}  // namespace

rest::models::Error modelsErrorServer(const base::Error& err) {
  return errorBody(500, base::ErrorString(err));
}

rest::models::Error modelsErrorConflict(const base::Error& err) {
  return errorBody(409, base::ErrorString(err));
}

rest::models::Error modelsErrorNotFound() { return errorBody(404, "Object not found"); }

}  // namespace peldor::handlers
