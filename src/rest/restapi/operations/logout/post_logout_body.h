// The body of a logout: the id of the session to end. A plain value owned by one request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/openapi/model.h"
#include "base/reflect/type_of.h"

namespace peldor::rest::restapi::operations::logout {

struct PostLogoutBody {
  // Required; an empty id passes.
  std::optional<std::string> SessionID;

  friend bool operator==(const PostLogoutBody&, const PostLogoutBody&) = default;
};
PELDOR_RECORD(PostLogoutBody, "logout", PELDOR_FIELD(SessionID, R"(json:"sessionID")"))

// An absent id fails as "sessionID.sessionID in body is required" (code 602), in a list.
inline base::Error Validate(const PostLogoutBody& body) {
  if (body.SessionID) return {};
  return base::Error::WithPayload(
      "validation failure list",
      base::openapi::CompositeValidationError{
          {base::openapi::RequiredFailure("sessionID.sessionID", "body")}});
}

// The body's JSON, an absent id written as null; no body gives no bytes.
inline base::Result<std::string> MarshalBinary(const PostLogoutBody* body) {
  return base::openapi::MarshalBinary(body);
}

// Decodes `bytes` into a fresh body that then replaces `body`; `body` is left alone on failure.
inline base::Error UnmarshalBinary(std::string_view bytes, PostLogoutBody& body) {
  return base::openapi::UnmarshalBinary(bytes, body);
}

}  // namespace peldor::rest::restapi::operations::logout
