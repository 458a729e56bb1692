// B3 propagation: a span context in the headers "x-b3-traceid", "x-b3-spanid",
// "x-b3-parentspanid" (only for a span with a parent), "x-b3-sampled" ("1" or "0") and
// "x-b3-flags" ("1" for a debug trace).
#pragma once

#include "base/errors/error.h"
#include "base/trace/carrier.h"
#include "base/trace/span_context.h"

namespace peldor::base::trace {

// No trace id in the headers.
extern const Error ErrSpanContextNotFound;
// B3 headers that cannot be read: ids that are not hex or too long, a trace without a span id.
extern const Error ErrSpanContextCorrupted;

// Removes every B3 header the carrier holds and writes those of `ctx`.
void InjectB3(const SpanContext& ctx, HeaderCarrier& carrier);

// Reads a span context from the B3 headers, whatever the case of their names. A missing
// "x-b3-sampled" leaves the sampling decision to the receiver.
Result<SpanContext> ExtractB3(const HeaderCarrier& carrier);

}  // namespace peldor::base::trace
