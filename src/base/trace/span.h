// A span: one timed operation of a trace, with its tags. Started by Tracer::StartSpan and
// reported (when its trace is sampled) once Finish is called; finishing again does nothing.
// The context is fixed at start. All members are safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/trace/span_context.h"
#include "base/trace/tag.h"

namespace peldor::base::trace {

class Tracer;

// Fields logged on a span at one moment.
struct LogRecord {
  Time timestamp;
  std::vector<Tag> fields;
  friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

// A finished span as reporters see it: an immutable value.
struct SpanData {
  SpanContext context;
  std::string operation_name;
  Time start_time;
  Duration duration{};
  std::vector<Tag> tags;
  std::vector<LogRecord> logs;
};

class Span {
 public:
  Span(std::shared_ptr<Tracer> tracer, SpanData data);
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  const SpanContext& Context() const { return context_; }
  // Adds a tag; a tag of the same key set earlier is replaced.
  void SetTag(std::string key, TagValue value);
  void SetOperationName(std::string name);
  // Records `fields` at the tracer's current time.
  void LogFields(std::vector<Tag> fields);

  void Finish();
  void FinishAt(Time end);

  // What the span holds now (its duration is 0 until it has finished).
  SpanData Data() const;

 private:
  const std::shared_ptr<Tracer> tracer_;
  const SpanContext context_;
  mutable std::mutex mu_;
  SpanData data_;
  bool finished_ = false;
};

}  // namespace peldor::base::trace
