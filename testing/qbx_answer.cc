/*
 * Builds the answers a test can script, one factory for each sort. A factory starts from a default
 * QbxAnswer, sets `kind` and fills the fields that go with it, leaving the others at their
 * defaults. The named API errors are fixed sets of arguments to ApiError, and For then narrows a
 * finished answer to an operation and service.
 */
#include "testing/qbx_host.h"

namespace peldor::testing {

QbxAnswer QbxAnswer::ApiError(std::string error_type, std::string message_id,
                              std::string default_message, std::vector<std::string> args) {
  QbxAnswer a;
  a.kind = Kind::kApiError;
  a.error_type = std::move(error_type);
  a.message_id = std::move(message_id);
  a.default_message = std::move(default_message);
  a.args = std::move(args);
  return a;
}

// Shares its error type with Unauthenticated(); the message id and text tell the two apart.
QbxAnswer QbxAnswer::TokenContext() {
  return ApiError("UNAUTHENTICATED", "com.tuvora.qbx.authentication.token_context",
                  "The host does not accept the request's token");
}

QbxAnswer QbxAnswer::Unauthenticated() {
  return ApiError("UNAUTHENTICATED", "com.tuvora.dwix.std.errors.Unauthenticated",
                  "The request is not authenticated");
}

QbxAnswer QbxAnswer::Unauthorized() {
  return ApiError("UNAUTHORIZED", "com.tuvora.qbx.authorization.not_authorized",
                  "The token's identity may not call this operation");
}

QbxAnswer QbxAnswer::AlreadyExists() {
  return ApiError("ALREADY_EXISTS", "com.tuvora.qbx.authentication.client_profiles.already_exists",
                  "The client profile exists already");
}

QbxAnswer QbxAnswer::NotFound() {
  return ApiError("NOT_FOUND", "com.tuvora.stats.queryNotFound", "The query does not exist");
}

QbxAnswer QbxAnswer::Status(int status, std::string reason, std::string body) {
  QbxAnswer a;
  a.kind = Kind::kStatus;
  a.status = status;
  a.reason = std::move(reason);
  a.body = std::move(body);
  return a;
}

QbxAnswer QbxAnswer::RpcError(std::int64_t code, std::string message) {
  QbxAnswer a;
  a.kind = Kind::kRpcError;
  a.code = code;
  // The text shares default_message with ApiError, so `kind` has to be read first to know which
  // error it belongs to.
  a.default_message = std::move(message);
  return a;
}

QbxAnswer QbxAnswer::Body(std::string body) {
  QbxAnswer a;
  a.kind = Kind::kBody;
  a.body = std::move(body);
  return a;
}

QbxAnswer QbxAnswer::CutBody(std::optional<std::size_t> bytes) {
  QbxAnswer a;
  a.kind = Kind::kCutBody;
  // Passed on as given: no value stays distinct from 0 bytes.
  a.cut_at = bytes;
  return a;
}

// A delay is a kind of its own, not an addition to another answer: one QbxAnswer cannot be both a
// delay and an error.
QbxAnswer QbxAnswer::Delay(base::Duration delay) {
  QbxAnswer a;
  a.kind = Kind::kDelay;
  a.delay = delay;
  return a;
}

QbxAnswer QbxAnswer::Stall(bool after_header) {
  QbxAnswer a;
  a.kind = Kind::kStall;
  a.after_header = after_header;
  return a;
}

// Callable on a temporary, as in NotFound().For(operation, service); a named answer needs
// std::move. A second call replaces the first one's operation and service.
QbxAnswer QbxAnswer::For(std::string operation_id, std::string service_id) && {
  operation = std::move(operation_id);
  service = std::move(service_id);
  // *this is an lvalue even here, so without std::move the result would be a copy.
  return std::move(*this);
}

}  // namespace peldor::testing
