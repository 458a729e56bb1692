// The JSON-RPC codec on the server's road: a 1 MB "invoke" request whose input is a STRUCTURE
// holding a LIST of 5,000 structures (texts, integers, doubles, optionals) read into values
// (envelope, context, input), and a reply carrying the same value written. Beside it, in the
// same run, the generic JSON layer alone on the same bytes: json::Parse plus json::Write.
// Prints the median of each and their ratio.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

constexpr int kElements = 5000;
constexpr int kRounds = 15;

data::DataValuePtr Element(int i) {
  auto endpoint = data::NewStructValue(
      "ep",
      {{"url", data::NewStringValue("https://push-" + std::to_string(i % 40) + ".local/in")}});
  return data::NewStructValue("spec",
                              {{"id", data::NewStringValue("spec-" + std::to_string(i))},
                               {"interval", data::NewIntegerValue(20)},
                               {"expiration", data::NewIntegerValue(1714559696 + i)},
                               {"weight", data::NewDoubleValue(i * 0.125)},
                               {"memo", data::NewOptionalValue(data::NewStringValue("capacity"))},
                               {"endpoint", data::NewOptionalValue(endpoint)},
                               {"cid", data::NewStringValue("cpu.usage")},
                               {"mid", data::NewOptionalValue()}});
}

std::string Request() {
  auto list = data::NewListValue();
  for (int i = 0; i < kElements; ++i) list->Add(Element(i));
  auto input = data::NewStructValue("input", {{"specs", list}});
  auto ctx = core::NewExecutionContext(
      core::NewApplicationContext({{"opId", "bench-1"}, {"accept-language", "en"}}),
      core::NewSecurityContextImpl());
  return dispatcher(NewInvokeRequest(std::string("bench-1"),
                                     InvokeParams{ctx, input, "create", "com.tuvora.peldor.specs"}),
                    false)
      .value;
}

// Reads the request as the server does and writes the reply carrying its input.
size_t Codec(const std::string& text, const JsonRpcDecoder& decoder) {
  auto [object, err] = DeSerializeJson(text);
  auto request = getJsonRpc20Request(object);
  const base::json::Value* params = request->Params();
  auto ctx = DeSerializeExecutionContext(*params->Find("ctx"));
  auto input = decoder.GetDataValue(*params->Find("input"));
  JsonRpc20Response reply(request->Version(), request->Id(),
                          core::MethodResult(input.value, nullptr), std::nullopt);
  return dispatcher(reply, false).value.size() + (err || ctx.err ? 1 : 0);
}

size_t Generic(const std::string& text) {
  auto [parsed, err] = base::json::Parse(text);
  return base::json::Write(parsed).size() + (err ? 1 : 0);
}

double MedianMs(const std::function<size_t()>& run) {
  std::vector<double> ms;
  size_t sink = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  if (sink == 0) std::puts("");
  return ms[ms.size() / 2];
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rpc::msg

int main() {
  using namespace peldor::dwixruntime::protocol::server::rpc::msg;
  // A resident service keeps its heap between requests; so does the benchmark.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
  const std::string text = Request();
  const JsonRpcDecoder decoder;
  const double codec = MedianMs([&] { return Codec(text, decoder); });
  const double generic = MedianMs([&] { return Generic(text); });
  std::printf("request %zu bytes, %d elements, median of %d rounds\n", text.size(), kElements,
              kRounds);
  std::printf("dwix codec: read request + write reply  %8.2f ms\n", codec);
  std::printf("json::Parse + json::Write (reference)   %8.2f ms\n", generic);
  std::printf("ratio codec / reference                 %8.2f\n", codec / generic);
  return 0;
}
