// The small records of the REST API's answers: error bodies, the health, a new object's id and a
// login's session id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "rest/models/text_types.h"

namespace peldor::rest::models {

// The body of every error answer a handler builds; both members are required.
struct Error {
  std::optional<std::int64_t> Code;
  std::optional<std::string> Message;

  friend bool operator==(const Error&, const Error&) = default;
};
PELDOR_RECORD(Error, "models", PELDOR_FIELD(Code, R"(json:"code")"),
              PELDOR_FIELD(Message, R"(json:"message")"))

// The service's overall health: Ok (required) is true when it is healthy.
struct GlobalHealth {
  std::optional<bool> Ok;

  friend bool operator==(const GlobalHealth&, const GlobalHealth&) = default;
};
PELDOR_RECORD(GlobalHealth, "models", PELDOR_FIELD(Ok, R"(json:"ok")"))

// The id of a newly created object; always written.
struct NewID {
  ID Id;

  friend bool operator==(const NewID&, const NewID&) = default;
};
PELDOR_RECORD(NewID, "models", PELDOR_FIELD(Id, R"(json:"id")"))

// The session id a login returns, for the session-id security scheme; required.
struct SessionID {
  // Named apart from its record by case alone, as a member cannot take its record's name.
  std::optional<std::string> SessionId;

  friend bool operator==(const SessionID&, const SessionID&) = default;
};
PELDOR_RECORD(SessionID, "models", PELDOR_FIELD(SessionId, R"(json:"sessionID")"))

}  // namespace peldor::rest::models
