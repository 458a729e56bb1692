/*
 * Converts between a span context and B3 headers. Injection clears the old headers before writing
 * the new ones. Extraction walks all headers once, gathers the ids and flags into one context and
 * remembers whether an id was malformed; the verdict comes after the walk, so header order does
 * not matter for it.
 */
#include "base/trace/b3.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "base/strings/strings.h"

namespace peldor::base::trace {
namespace {

constexpr std::string_view kTraceID = "x-b3-traceid";
constexpr std::string_view kSpanID = "x-b3-spanid";
constexpr std::string_view kParentSpanID = "x-b3-parentspanid";
constexpr std::string_view kSampled = "x-b3-sampled";
constexpr std::string_view kFlags = "x-b3-flags";

// 1 to 16 hex digits.
std::optional<uint64_t> ParseHex64(std::string_view s) {
  // Sixteen hex digits fill exactly 64 bits, so the length limit also rules out overflow below.
  if (s.empty() || s.size() > 16) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // from_chars stops at the first character that is not a hex digit: "12g" yields 0x12 with `end`
  // at the "g", so the whole input must have been consumed.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<TraceID> ParseTraceID(std::string_view s) {
  if (s.size() <= 16) {
    auto low = ParseHex64(s);
    if (!low) return std::nullopt;
    return TraceID{0, *low};
  }
  if (s.size() > 32) return std::nullopt;
  // The last 16 digits are the low half and whatever precedes them the high half: 20 digits split
  // into 4 and 16.
  auto high = ParseHex64(s.substr(0, s.size() - 16));
  auto low = ParseHex64(s.substr(s.size() - 16));
  if (!high || !low) return std::nullopt;
  return TraceID{*high, *low};
}

}  // namespace

const Error ErrSpanContextNotFound = Error::New("SpanContext not found in Extract carrier");
const Error ErrSpanContextCorrupted = Error::New("SpanContext data corrupted in Extract carrier");

void InjectB3(const SpanContext& ctx, HeaderCarrier& carrier) {
  // Parent and flags are written only conditionally below, so values left from an earlier context
  // would otherwise survive.
  for (std::string_view name : {kTraceID, kSpanID, kParentSpanID, kSampled, kFlags}) {
    carrier.Del(name);
  }
  carrier.Set(kTraceID, ctx.trace_id.String());
  carrier.Set(kSpanID, FormatSpanID(ctx.span_id));
  if (ctx.parent_id != 0) carrier.Set(kParentSpanID, FormatSpanID(ctx.parent_id));
  carrier.Set(kSampled, ctx.IsSampled() ? "1" : "0");
  if (ctx.IsDebug()) carrier.Set(kFlags, "1");
}

Result<SpanContext> ExtractB3(const HeaderCarrier& carrier) {
  SpanContext ctx;
  ctx.sampling_decided = false;
  bool corrupted = false;
  carrier.ForeachKey([&](std::string_view name, std::string_view value) {
    if (strings::EqualFold(name, kTraceID)) {
      auto id = ParseTraceID(value);
      if (!id) corrupted = true;
      ctx.trace_id = id.value_or(TraceID{});
    } else if (strings::EqualFold(name, kSpanID)) {
      auto id = ParseHex64(value);
      if (!id) corrupted = true;
      ctx.span_id = id.value_or(0);
    } else if (strings::EqualFold(name, kParentSpanID)) {
      auto id = ParseHex64(value);
      if (!id) corrupted = true;
      ctx.parent_id = id.value_or(0);
    } else if (strings::EqualFold(name, kSampled)) {
      if (value == "1" || value == "true") {
        ctx.flags |= kFlagSampled;
        ctx.sampling_decided = true;
      } else if (value == "0" || value == "false") {
        ctx.sampling_decided = true;
      }
    } else if (strings::EqualFold(name, kFlags)) {
      if (value == "1") {
        // Debug implies sampled. "x-b3-sampled: 0" never clears the flag, so debug wins in either
        // header order.
        ctx.flags |= kFlagDebug | kFlagSampled;
        ctx.sampling_decided = true;
      }
    }
  });
  if (corrupted) return {{}, ErrSpanContextCorrupted};
  // Tested before the span id, so a span id without a trace id counts as not found, not as
  // corrupted.
  if (!ctx.trace_id.IsValid()) return {{}, ErrSpanContextNotFound};
  if (ctx.span_id == 0) return {{}, ErrSpanContextCorrupted};
  return {ctx, {}};
}

}  // namespace peldor::base::trace
