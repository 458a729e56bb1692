// The simulated QBX host's reading of requests and writing of answers (the forms qbx_host.h
// describes). Requests are read strictly with base/json's generic reader; answers are written
// from base/json values. Internal to the stand-in; pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.h"

namespace peldor::testing::qbx {

namespace json = base::json;

// JSON-RPC error codes of the stand-in.
inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kInvalidRequest = -32600;
inline constexpr std::int64_t kNoSuchOperation = -32601;
inline constexpr std::int64_t kInvalidInput = -32602;

// The service whose "execute" operation executes a query.
inline constexpr std::string_view kQueriesService = "com.tuvora.stats.provider.queries";

// An answer in place of "result": a JSON-RPC error.
struct RpcFailure {
  std::int64_t code = 0;
  std::string message;
};

// An answer in "result"."error": a refusal of the host's service.
struct ApiFailure {
  std::string error_type;
  std::string message_id;  // none when empty
  std::string default_message;
  std::vector<std::string> args;
};

// One request's envelope. Filled in place, since `payload` points into `document`.
struct Call {
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  json::Value document;
  json::Value id;  // null until read
  std::string service;
  std::string operation;
  const json::Value* payload = nullptr;  // the value of "operation-input"
  // The security context, when the call carries one in the expected form.
  bool has_security = false;
  std::string scheme;
  std::string token;
};

// Reads `body` into `call`; the failure to answer when it is not a request of the expected form.
std::optional<RpcFailure> ReadCall(std::string_view body, Call& call);

// Payloads, each read from the value of "operation-input"; none when it is not the operation's
// form, with the reason in `why`.
std::optional<std::int64_t> ReadSince(const json::Value& payload, std::string& why);
std::optional<std::string> ReadQueryId(const json::Value& payload, std::string& why);
bool ReadEmpty(const json::Value& payload, std::string& why);

struct Instance {
  std::string counter;
  std::int64_t edition = 0;
  std::int64_t chandle = 0;
  std::vector<std::pair<std::string, std::string>> resource_ids;  // as sent
};

struct CreateSpec {
  std::string view;
  std::int64_t time_to_live = 0;
  std::vector<Instance> instances;
};
std::optional<CreateSpec> ReadCreateSpec(const json::Value& payload, std::string& why);

struct Grant {
  std::string resource_type;
  std::optional<std::string> entitlement;
};

struct ProfileSpec {
  std::optional<std::string> external_group_name;
  std::optional<std::vector<Grant>> grants;
  std::optional<std::string> domain;
  std::optional<std::string> issuer_alias;
};
std::optional<ProfileSpec> ReadProfileCreate(const json::Value& payload, std::string& why);

// The filter of a profile list; an unset filter is one that sets no member.
std::optional<ProfileSpec> ReadProfileFilter(const json::Value& payload, std::string& why);

struct ProfileUpdate {
  std::string profile;
  std::optional<std::vector<Grant>> grants;
};
std::optional<ProfileUpdate> ReadProfileUpdate(const json::Value& payload, std::string& why);

// Answers. `output_json` is the compact JSON text of the output. A success is also written as
// SuccessHead, the output and kSuccessTail.
std::string SuccessAnswer(const json::Value& id, std::string_view output_json);
std::string SuccessHead(const json::Value& id);
inline constexpr std::string_view kSuccessTail = "}}";
std::string ApiFailureAnswer(const json::Value& id, const ApiFailure& failure);
std::string RpcFailureAnswer(const json::Value& id, const RpcFailure& failure);

// {"id":id,"default_message":text,"args":[]}, the message form of labels and descriptions.
json::Value Message(std::string id, std::string text);

}  // namespace peldor::testing::qbx
