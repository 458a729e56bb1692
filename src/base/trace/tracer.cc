/*
 * Creates spans and works out their identity, sampling and first tags, then passes the sampled
 * ones to the reporter when they finish. Each span holds a shared pointer to its tracer, so the
 * tracer lives as long as its spans do. Header formats are left to the B3 functions. The
 * process-wide tracer sits in an atomic slot that is created on first use.
 */
#include "base/trace/tracer.h"

#include <atomic>
#include <random>

#include "base/trace/b3.h"

namespace peldor::base::trace {
namespace {

uint64_t RandomID() {
  // One generator per thread needs no lock. Zero is drawn again because it marks an invalid id or
  // a missing parent.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  uint64_t id = 0;
  while (id == 0) id = gen();
  return id;
}

std::atomic<std::shared_ptr<Tracer>>& GlobalSlot() {
  // The slot is never deleted, so code running during process exit can still load it.
  static auto* slot = new std::atomic<std::shared_ptr<Tracer>>(
      Tracer::New(TracerOptions{.service_name = "",
                                .sampler = NewConstSampler(false),
                                .reporter = NewNullReporter(),
                                .zipkin_shared_rpc_span = false,
                                .clock = &SystemClock()}));
  return *slot;
}

}  // namespace

std::shared_ptr<Tracer> Tracer::New(TracerOptions options) {
  if (!options.sampler) options.sampler = NewDefaultSampler();
  if (!options.reporter) options.reporter = NewNullReporter();
  if (options.clock == nullptr) options.clock = &SystemClock();
  // The constructor is private, which rules out make_shared. Shared ownership is required by
  // shared_from_this in StartSpan.
  return std::shared_ptr<Tracer>(new Tracer(std::move(options)));
}

std::shared_ptr<Span> Tracer::StartSpan(std::string operation_name, StartSpanOptions options) {
  SpanData data;
  data.operation_name = std::move(operation_name);
  data.start_time = options.start_time.value_or(options_.clock->Now());
  SpanContext& ctx = data.context;
  bool ask_sampler = true;
  if (options.child_of && options.child_of->IsValid()) {
    const SpanContext& parent = *options.child_of;
    ctx.trace_id = parent.trace_id;
    // Sharing copies the caller's span and parent ids: caller 7 under 8 gives 7 under 8, otherwise
    // a new id under 7.
    if (options.rpc_server && options_.zipkin_shared_rpc_span) {
      ctx.span_id = parent.span_id;
      ctx.parent_id = parent.parent_id;
    } else {
      ctx.span_id = RandomID();
      ctx.parent_id = parent.span_id;
    }
    ctx.flags = parent.flags;
    // The new context keeps the default sampling_decided of true, so its own children inherit the
    // answer and the sampler isn't asked again.
    ask_sampler = !parent.sampling_decided;
  } else {
    ctx.trace_id = TraceID{0, RandomID()};
    ctx.span_id = ctx.trace_id.low;
  }
  if (ask_sampler) {
    SamplingDecision d = options_.sampler->IsSampled(ctx.trace_id, data.operation_name);
    if (d.sample) {
      ctx.flags |= kFlagSampled;
      data.tags = std::move(d.tags);
    } else {
      // Clears just the sampled bit; other flags taken from the parent survive, so 3 becomes 2.
      ctx.flags &= static_cast<uint8_t>(~kFlagSampled);
    }
  }
  // Sampler tags come first, then the kind, then the caller's. They are appended without looking
  // for equal keys.
  if (options.rpc_server) data.tags.push_back({"span.kind", std::string("server")});
  for (Tag& t : options.tags) data.tags.push_back(std::move(t));
  return std::make_shared<Span>(shared_from_this(), std::move(data));
}

void Tracer::Inject(const SpanContext& ctx, HeaderCarrier& carrier) const {
  InjectB3(ctx, carrier);
}

Result<SpanContext> Tracer::Extract(const HeaderCarrier& carrier) const {
  return ExtractB3(carrier);
}

void Tracer::Close() { options_.reporter->Close(); }

void Tracer::ReportSpan(std::shared_ptr<const SpanData> span) {
  if (span->context.IsSampled()) options_.reporter->Report(std::move(span));
}

// The caller gets its own reference, so a tracer replaced meanwhile stays alive while in use.
std::shared_ptr<Tracer> GlobalTracer() { return GlobalSlot().load(); }

void SetGlobalTracer(std::shared_ptr<Tracer> tracer) {
  // Null is ignored, so GlobalTracer has a tracer to return at all times.
  if (tracer) GlobalSlot().store(std::move(tracer));
}

}  // namespace peldor::base::trace
