/*
 * Renders ids and contexts as lower-case hex text, padding trace ids but not the numbers that
 * follow them.
 */
#include "base/trace/span_context.h"

#include <fmt/format.h>

namespace peldor::base::trace {

std::string TraceID::String() const {
  if (high == 0) return fmt::format("{:016x}", low);
  return fmt::format("{:016x}{:016x}", high, low);
}

std::string SpanContext::String() const {
  // Low 0x1f, span 2, parent 1, flags 1 give "000000000000001f:2:1:1".
  return fmt::format("{}:{:x}:{:x}:{:x}", trace_id.String(), span_id, parent_id, flags);
}

std::string FormatSpanID(uint64_t id) { return fmt::format("{:016x}", id); }

}  // namespace peldor::base::trace
