// Feeds arbitrary bytes to the request reader as the server runs it (body, envelope, context,
// input value) and to the reply reader, and writes back whatever reads, so that no input
// crashes them and what they write always reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json/parse.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace msg = peldor::dwixruntime::protocol::server::rpc::msg;

namespace {

// A value that was read is written and must read again as the server reads a request's input:
// any JSON value (a list is written as an array), parsed within the decoder's depth.
void RoundTrip(const msg::JsonRpcDecoder& decoder,
               const peldor::dwixruntime::data::DataValuePtr& v) {
  auto [text, err] = msg::dispatcher(v, false);
  if (err) return;  // not a whole message, or a DOUBLE out of range after reading
  peldor::base::json::ParseOptions options;
  options.max_depth = decoder.MaxDepth();
  auto [written, parseErr] = peldor::base::json::Parse(text, options);
  if (parseErr || decoder.GetDataValue(written).err) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const msg::JsonRpcDecoder decoder;

  auto [object, err] = msg::DeSerializeJson(text);
  if (!err) {
    auto request = msg::getJsonRpc20Request(object);
    if (request && request->Params() != nullptr) {
      const peldor::base::json::Value& params = *request->Params();
      if (const auto* ctx = params.Find("ctx")) {
        auto [read, ctxErr] = msg::DeSerializeExecutionContext(*ctx);
        if (!ctxErr && msg::dispatcher(*read, false).err) std::abort();
      }
      if (const auto* input = params.Find("input")) {
        auto [value, valueErr] = decoder.GetDataValue(*input);
        if (!valueErr) RoundTrip(decoder, value);
      }
    }
    auto [value, valueErr] = decoder.GetDataValue(object);
    if (!valueErr) RoundTrip(decoder, value);
  }

  auto response = msg::DeSerializeResponse(text);
  if (response) {
    auto written = msg::dispatcher(*response, true);
    if (written.err || !msg::DeSerializeResponse(written.value)) std::abort();
  }
  return 0;
}
