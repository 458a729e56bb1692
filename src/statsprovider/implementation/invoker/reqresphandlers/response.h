// The response side of the host's dwix JSON-RPC calls. The answer is read in the plain ("clean")
// JSON form, one JSON value per body:
//
//   {"jsonrpc":..,"id":..,"result":{"output":OUTPUT,"error":DWIX_ERROR},"error":JRPC_ERROR}
//
// "result"."output" is decoded into the caller's output record by its JSON keys; keys the
// records do not declare are ignored; "data", "challenge" and "error_type" keep their JSON text
// (numbers as written). A body that does not decode is the decoder's own error (not a
// StatsProviderError), counted in "statsprovider.dwix.json-decoding-error-count"; a JSON-RPC
// error with a code other than 0 is the systemic "OtherError"; a dwix error with a text error
// type or any message is an API error, counted in "statsprovider.dwix.API-error-count".
//
// The processors keep no state between calls and are safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/json/raw_message.h"
#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "introspect/telemetry.h"
#include "statsprovider/errors.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {

struct jrpcError {
  std::int64_t Code = 0;
  std::string Message;
  base::json::RawMessage Data;

  // "JrpcError - " code " - " message.
  std::string Error() const;
};
PELDOR_RECORD(jrpcError, "reqresphandlers", PELDOR_FIELD(Code, R"(json:"code")"),
              PELDOR_FIELD(Message, R"(json:"message")"), PELDOR_FIELD(Data, R"(json:"data")"))

struct dwixRpcError {
  base::json::RawMessage Challenge;
  base::json::RawMessage ErrorType;
  base::json::RawMessage Data;
  std::vector<statsprovider::Message> Messages;

  // Empty: the error is told by its messages and type.
  std::string Error() const { return {}; }
};
PELDOR_RECORD(dwixRpcError, "reqresphandlers", PELDOR_FIELD(Challenge, R"(json:"challenge")"),
              PELDOR_FIELD(ErrorType, R"(json:"error_type")"), PELDOR_FIELD(Data, R"(json:"data")"),
              PELDOR_FIELD(Messages, R"(json:"messages")"))

// The value of "result". Output holds the caller's record by reference (OutputOf), or nothing
// when the answer is not wanted.
struct result {
  base::reflect::Any Output;
  std::optional<dwixRpcError> Err;
};
PELDOR_RECORD(result, "reqresphandlers", PELDOR_FIELD(Output, R"(json:"output")"),
              PELDOR_FIELD(Err, R"(json:"error")"))

// Result holds the record "result" decodes into by reference.
struct jrpcResponse {
  std::string Jsonrpc;
  base::reflect::Any Result;
  std::optional<jrpcError> Err;
  base::json::RawMessage ID;
};
PELDOR_RECORD(jrpcResponse, "reqresphandlers", PELDOR_FIELD(Jsonrpc, R"(json:"jsonrpc")"),
              PELDOR_FIELD(Result, R"(json:"result")"), PELDOR_FIELD(Err, R"(json:"error")"),
              PELDOR_FIELD(ID, R"(json:"id")"))

// A holder of `record` by reference, for decoding into it; `record` must outlive the holder.
template <class T>
base::reflect::Any OutputOf(T& record) {
  base::reflect::Any held;
  held.Set(
      base::reflect::TypeOf<std::shared_ptr<T>>(),
      std::make_shared<std::shared_ptr<T>>(std::shared_ptr<T>(std::shared_ptr<void>(), &record)));
  return held;
}

// The bytes of an answer's body and, when it did not arrive whole (it broke off, or it was
// longer than the reader's limit), why.
struct ResponseBody {
  std::string text;
  base::Error err;
};

// The body of `response`, at most `maxBytes` of it (0 or less: no limit), counted over the
// pieces as they arrive; reading stops at the first piece past the limit. The body is closed
// on return.
ResponseBody ReadResponseBody(base::http::StreamedResponse& response, std::int64_t maxBytes);

// The counters of the response processors, shared by every processor of the process.
struct rpcTelemetry {
  std::shared_ptr<introspect::Counter> jsonDecodingErrorCount;
  std::shared_ptr<introspect::Counter> apiErrorCount;
};
rpcTelemetry registerRpcTelemetry();

class HttpResponseBodyProcessor {
 public:
  virtual ~HttpResponseBodyProcessor() = default;
  // Decodes `body` into `output` (a holder made by OutputOf, or nil).
  virtual base::Error Process(const ResponseBody& body, const base::reflect::Any& output) const = 0;
};

// A dwix processor over a JSON-RPC one, both counting in registerRpcTelemetry's counters.
std::shared_ptr<const HttpResponseBodyProcessor> NewDwixResponseProcessor();

class HttpResponseProcessor {
 public:
  explicit HttpResponseProcessor(std::shared_ptr<const HttpResponseBodyProcessor> processor)
      : responseBodyProcessor_(std::move(processor)) {}
  base::Error Process(const ResponseBody& body, const base::reflect::Any& output) const {
    return responseBodyProcessor_->Process(body, output);
  }

 private:
  std::shared_ptr<const HttpResponseBodyProcessor> responseBodyProcessor_;
};

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
