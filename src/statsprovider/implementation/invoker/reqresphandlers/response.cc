/*
 * Collects a streamed reply and decodes it through two nested processors. ReadResponseBody gathers
 * the text and notes any read failure beside it. The outer processor wraps the caller's output in
 * a result record, and the inner one makes that the "result" of a JSON-RPC response, so a single
 * decode fills every level. Failures are reported in a fixed order: reading or decoding first,
 * then a JSON-RPC error, then an error reported by the API itself.
 */
#include "statsprovider/implementation/invoker/reqresphandlers/response.h"

#include <utility>

#include "base/json/decode.h"
#include "base/json/parse.h"
#include "base/sync/context.h"
#include "plogger/field.h"
#include "statsprovider/implementation/invoker/reqresphandlers/logger.h"
#include "statsprovider/statsproviderutil/errors.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {
namespace {

// The limits for text from outside: no record of ours nests deeper, and the body reader
// already keeps the text within the invoker's limit.
constexpr size_t kMaxDepth = 1000;
// 64 shifted left by 20 is 67,108,864 bytes.
constexpr size_t kMaxSize = size_t{64} << 20;

// Closes a streamed body on every way out, which stops a transfer not read to its end.
class BodyCloser {
 public:
  // Keeps only a reference, so the response must outlive the closer.
  explicit BodyCloser(base::http::StreamedResponse& response) : response_(response) {}
  ~BodyCloser() { response_.body.Close(); }
  BodyCloser(const BodyCloser&) = delete;
  BodyCloser& operator=(const BodyCloser&) = delete;

 private:
  base::http::StreamedResponse& response_;
};

class jrpcResponseProcessor final : public HttpResponseBodyProcessor {
 public:
  explicit jrpcResponseProcessor(rpcTelemetry tele) : tele_(std::move(tele)) {}

  // `output` holds the record "result" decodes into.
  base::Error Process(const ResponseBody& body, const base::reflect::Any& output) const override {
    jrpcResponse response;
    // Must be set before the decode, which writes through it into the caller's record.
    response.Result = output;
    response.Err.emplace();
    base::Error err = body.err;
    // A read failure skips the decoder, since the text may be cut short, and then shares the path
    // of a decoding failure: logged, counted and returned.
    if (!err) {
      err = base::json::Unmarshal(
          body.text, response, {.max_depth = kMaxDepth, .max_size = kMaxSize, .first_value = true});
    }
    if (err) {
      Logger().Error("Error decoding response", plogger::Err(err));
      tele_.jsonDecodingErrorCount->Inc(1);
      return err;
    }
    // Err was given a value before the decode, so its presence alone does not mean failure. Only a
    // code other than 0 does.
    if (response.Err && response.Err->Code != 0) {
      return statsproviderutil::ConstructSystemicError(SystemicErrorType(OtherError),
                                                       response.Err->Error(), "");
    }
    return {};
  }

 private:
  rpcTelemetry tele_;
};

// The text of a raw "error_type" when it is a JSON string; else empty.
std::string ErrorTypeText(const base::json::RawMessage& raw) {
  // Numbers, objects and null do not start with a quote and give an empty text without being
  // parsed. For a string, the parser removes the quotes and resolves the escapes.
  if (raw.value.empty() || raw.value.front() != '"') return {};
  auto [parsed, err] = base::json::Parse(raw.value);
  if (err || !parsed.IsString()) return {};
  return parsed.text();
}

class dwixResponseProcessor final : public HttpResponseBodyProcessor {
 public:
  dwixResponseProcessor(std::shared_ptr<const HttpResponseBodyProcessor> jrpcResProcessor,
                        rpcTelemetry tele)
      : jrpcResProcessor_(std::move(jrpcResProcessor)), tele_(std::move(tele)) {}

  base::Error Process(const ResponseBody& body, const base::reflect::Any& output) const override {
    result res;
    res.Output = output;
    res.Err.emplace();
    // An error from the inner processor is returned as it is and does not raise the API error
    // count.
    if (base::Error err = jrpcResProcessor_->Process(body, OutputOf(res))) return err;
    if (!res.Err) return {};
    std::string errorType = ErrorTypeText(res.Err->ErrorType);
    // Either a type or one message is enough to make this an API error. With neither, the call
    // counts as successful.
    if (errorType.empty() && res.Err->Messages.empty()) return {};
    tele_.apiErrorCount->Inc(1);
    return statsproviderutil::ConstructApiError(std::move(res.Err->Messages), "",
                                                std::move(errorType));
  }

 private:
  std::shared_ptr<const HttpResponseBodyProcessor> jrpcResProcessor_;
  rpcTelemetry tele_;
};

}  // namespace

// Code 5 with the message "busy" gives "JrpcError - 5 - busy".
std::string jrpcError::Error() const {
  return "JrpcError - " + std::to_string(Code) + " - " + Message;
}

ResponseBody ReadResponseBody(base::http::StreamedResponse& response, std::int64_t maxBytes) {
  // Declared before the loop, so the early return for an oversized body closes the stream too.
  BodyCloser closer(response);
  ResponseBody out;
  for (;;) {
    // The background context has no deadline, so this wait ends only when a piece arrives or the
    // stream ends.
    auto next = response.body.Recv(base::Context::Background());
    if (!next.ok()) break;
    std::string& piece = *next.item;
    // Checked before appending, so the kept text never exceeds the limit. With a limit of 10 and 8
    // bytes held, a piece of 2 fits, while one of 3 makes 11 and fails, leaving the 8 bytes beside
    // the error. A limit of 0 or less turns the check off.
    if (maxBytes > 0 && static_cast<std::int64_t>(out.text.size() + piece.size()) > maxBytes) {
      out.err =
          base::Error::New("response body is larger than " + std::to_string(maxBytes) + " bytes");
      return out;
    }
    // The first piece is moved in, so a body that arrives in one piece is not copied.
    if (out.text.empty()) {
      out.text = std::move(piece);
    } else {
      out.text.append(piece);
    }
  }
  // The transfer sends its outcome before it closes the body.
  if (auto end = response.end.TryRecv()) out.err = *end;
  return out;
}

rpcTelemetry registerRpcTelemetry() {
  return {introspect::GetOrCreateTelemetryCounter("statsprovider.dwix.json-decoding-error-count"),
          introspect::GetOrCreateTelemetryCounter("statsprovider.dwix.API-error-count")};
}

std::shared_ptr<const HttpResponseBodyProcessor> NewDwixResponseProcessor() {
  rpcTelemetry tele = registerRpcTelemetry();
  // Both processors get the same counters. The JSON-RPC one is built first because the outer one
  // calls it.
  return std::make_shared<dwixResponseProcessor>(std::make_shared<jrpcResponseProcessor>(tele),
                                                 tele);
}

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
