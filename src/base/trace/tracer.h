// The tracer: starts spans, decides sampling at each trace's root, carries span contexts in B3
// headers and hands finished, sampled spans to its reporter.
//
// One tracer is installed process-wide by start-up (SetGlobalTracer); request handlers take it
// from GlobalTracer(). Until then GlobalTracer() is a tracer that samples nothing. Every member
// is safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/trace/carrier.h"
#include "base/trace/reporter.h"
#include "base/trace/sampler.h"
#include "base/trace/span.h"

namespace peldor::base::trace {

struct TracerOptions {
  std::string service_name;
  std::shared_ptr<Sampler> sampler;    // null: NewDefaultSampler()
  std::shared_ptr<Reporter> reporter;  // null: NewNullReporter()
  // A server span started under a peer's context takes the peer's span id (the client and the
  // server side of one call are one span), as Zipkin does.
  bool zipkin_shared_rpc_span = false;
  Clock* clock = &SystemClock();  // must outlive the tracer
};

struct StartSpanOptions {
  // The parent; an absent or invalid one starts a new trace.
  std::optional<SpanContext> child_of;
  std::vector<Tag> tags;
  std::optional<Time> start_time;
  // The span serves a call from a peer ("span.kind" "server" from the start).
  bool rpc_server = false;
};

class Tracer : public std::enable_shared_from_this<Tracer> {
 public:
  static std::shared_ptr<Tracer> New(TracerOptions options);

  const std::string& ServiceName() const { return options_.service_name; }
  Clock& GetClock() const { return *options_.clock; }

  std::shared_ptr<Span> StartSpan(std::string operation_name, StartSpanOptions options = {});

  void Inject(const SpanContext& ctx, HeaderCarrier& carrier) const;
  Result<SpanContext> Extract(const HeaderCarrier& carrier) const;

  // Flushes the reporter and stops it; spans finished afterwards are dropped.
  void Close();

  // Called by Span::Finish.
  void ReportSpan(std::shared_ptr<const SpanData> span);

 private:
  explicit Tracer(TracerOptions options) : options_(std::move(options)) {}
  TracerOptions options_;
};

std::shared_ptr<Tracer> GlobalTracer();
void SetGlobalTracer(std::shared_ptr<Tracer> tracer);

}  // namespace peldor::base::trace
