// Feeds arbitrary headers to B3 extraction: lines of "name: value". Whatever it accepts must be
// a valid context that injects and extracts back to itself; the parser never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/trace/b3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace peldor::base::trace;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  HeaderMap headers;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  HeaderMapCarrier carrier(headers);
  auto [ctx, err] = ExtractB3(carrier);
  if (err) return 0;
  if (!ctx.IsValid()) std::abort();
  HeaderMap again;
  HeaderMapCarrier out(again);
  InjectB3(ctx, out);
  auto [back, err2] = ExtractB3(out);
  if (err2 || back.trace_id != ctx.trace_id || back.span_id != ctx.span_id ||
      back.parent_id != ctx.parent_id || back.IsSampled() != ctx.IsSampled()) {
    std::abort();
  }
  return 0;
}
