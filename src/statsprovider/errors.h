// How provider calls fail. A failure that a provider call detects (the transport, a time-out, a
// host missing from the inventory, a bad address, a failed credential fetch) carries an id of
// the systemic set in ErrorCode; a failure the provider's API reports carries its Messages and
// ErrorType with an empty ErrorCode. Either travels as a base::Error whose payload is the
// StatsProviderError (ToError), found again with err.As<StatsProviderError>(); an error without
// that payload is foreign (a decoding failure, "Error: Not implemented", ...).
//
// Callers decide with the three tests below: the pool discards a provider object after a
// systemic or a foreign failure (IsAnySystemicError), the query side retries and providers
// renew credentials by id (IsSystemicError, IsAPIError). Everything here is a plain value or a
// pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

// The systemic error ids: the set that IsAnySystemicError knows.
inline constexpr std::string_view HttpTransportLayerError = "Http Transport layer error";
inline constexpr std::string_view ServiceNotAvailable = "ServiceNotAvailable";
inline constexpr std::string_view DwixUnauthenticated =
    "com.tuvora.dwix.std.errors.Unauthenticated";
inline constexpr std::string_view DwixUnauthorized = "com.tuvora.dwix.std.errors.Unauthorized";
inline constexpr std::string_view DwixUnableToAllocateResource =
    "com.tuvora.dwix.std.errors.UnableToAllocateResource";
inline constexpr std::string_view OtherError = "OtherError";
inline constexpr std::string_view TimeOutCancelledContext = "TimeOut/Cancelled Context";
inline constexpr std::string_view HostNotFound = "Host Not Found";
inline constexpr std::string_view InvalidURL = "Invalid URL";

// Further ids that callers test, outside the systemic set: with IsSystemicError the expired host
// token, the refused identity and the existing client profile; with IsAPIError the unknown
// query, the missing stream and the stream already in its state.
inline constexpr std::string_view QbxTokenContext = "com.tuvora.qbx.authentication.token_context";
inline constexpr std::string_view Unauthorized = "UNAUTHORIZED";
inline constexpr std::string_view AlreadyExists = "ALREADY_EXISTS";
inline constexpr std::string_view QueryNotFound = "com.tuvora.stats.queryNotFound";
inline constexpr std::string_view NotFound = "NOT_FOUND";
inline constexpr std::string_view AlreadyInDesiredState = "ALREADY_IN_DESIRED_STATE";

// True for the nine systemic error ids, HttpTransportLayerError to InvalidURL (a constant
// table: nothing is built at start).
bool IsSystemicErrorID(std::string_view id);

// One error message of a provider's API.
struct Message {
  std::string Message_;  // the default (English) message
  std::vector<std::string> DataList;
  std::string ID;

  friend bool operator==(const Message&, const Message&) = default;
};
PELDOR_RECORD(Message, "statsprovider", PELDOR_FIELD(Message_, R"(json:"default_message")"),
              PELDOR_FIELD(DataList, R"(json:"args")"), PELDOR_FIELD(ID, R"(json:"id")"))

struct StatsProviderError {
  // A systemic error id set by the transport or the service; empty for the API's errors.
  std::string ErrorCode;
  std::vector<Message> Messages;
  // Free text accompanying ErrorCode.
  std::string ErrMsg;
  // The operation id of the failed request.
  std::string OpID;
  // The error type of a dwix standard error ("NOT_FOUND", "UNAUTHORIZED", ...).
  std::string ErrorType;

  // OpID, ":" and the detail: the messages when there are any, each as ID "-" message "-"
  // "[" the arguments separated by blanks "]", joined by ", "; else, with an ErrorCode,
  // ErrorCode ":" ErrMsg; else ErrorType. {"q7", message {"x.y", "bad", ["1","2","3"]}} reads
  // "q7:x.y-bad-[1 2 3]".
  std::string Error() const;
  std::string String() const { return Error(); }
  // With an empty ErrorCode, the arguments of the first message whose ID is `id`; else, and
  // when no message has that id, null. Points into this record.
  const std::vector<std::string>* APIErrorData(const APIErrorType& id) const;

  friend bool operator==(const StatsProviderError&, const StatsProviderError&) = default;
};
PELDOR_RECORD(StatsProviderError, "statsprovider", PELDOR_FIELD(ErrorCode, ""),
              PELDOR_FIELD(Messages, ""), PELDOR_FIELD(ErrMsg, ""), PELDOR_FIELD(OpID, ""),
              PELDOR_FIELD(ErrorType, ""))

// The error a provider call returns for `spErr`: its text is spErr.Error(), its payload spErr.
base::Error ToError(StatsProviderError spErr);

// `err` carries a StatsProviderError one of whose messages has the ID `id`, or whose ErrorType
// is `id`. ErrorCode is not consulted.
bool IsAPIError(const base::Error& err, const APIErrorType& id);
// `err` carries a StatsProviderError whose ErrorCode is `id`, one of whose messages has the ID
// `id`, or whose ErrorType is `id`.
bool IsSystemicError(const base::Error& err, const SystemicErrorType& id);
// `err` carries a StatsProviderError with a non-empty ErrorCode, or with a message whose ID is a
// systemic error id.
bool IsAnySystemicError(const base::Error& err);
// All three are false for no error and for a foreign one.

}  // namespace peldor::statsprovider
