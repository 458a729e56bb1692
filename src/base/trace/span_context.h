// The identity of a span as it travels between processes: its trace, its own id, its parent's id
// and the sampling flags. A plain value, safe to copy and to share.
#pragma once

#include <cstdint>
#include <string>

namespace peldor::base::trace {

struct TraceID {
  uint64_t high = 0;  // 0 for the 64-bit ids this tracer makes; set by 128-bit ids it receives
  uint64_t low = 0;

  bool IsValid() const { return high != 0 || low != 0; }
  // 16 lower-case hex digits, or 32 when `high` is set.
  std::string String() const;
  friend bool operator==(const TraceID&, const TraceID&) = default;
};

inline constexpr uint8_t kFlagSampled = 1;
inline constexpr uint8_t kFlagDebug = 2;

struct SpanContext {
  TraceID trace_id;
  uint64_t span_id = 0;
  uint64_t parent_id = 0;  // 0 for a root span
  uint8_t flags = 0;
  // False when the context came from a peer that left the sampling decision to us: the first
  // span started under it asks the sampler.
  bool sampling_decided = true;

  bool IsValid() const { return trace_id.IsValid() && span_id != 0; }
  bool IsSampled() const { return (flags & kFlagSampled) != 0; }
  bool IsDebug() const { return (flags & kFlagDebug) != 0; }
  // "trace:span:parent:flags" in hex, as the logging reporter writes it.
  std::string String() const;
  friend bool operator==(const SpanContext&, const SpanContext&) = default;
};

// 16 lower-case hex digits.
std::string FormatSpanID(uint64_t id);

}  // namespace peldor::base::trace
