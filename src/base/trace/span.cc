/*
 * Holds a span's mutable data behind one mutex until the span finishes, then hands a frozen copy
 * to the tracer. Setters keep working after that, but change only what Data returns.
 */
#include "base/trace/span.h"

#include <algorithm>
#include <utility>

#include "base/trace/tracer.h"

namespace peldor::base::trace {

// context_ is copied from data before data is moved into data_; this relies on context_ being
// declared ahead of data_.
Span::Span(std::shared_ptr<Tracer> tracer, SpanData data)
    : tracer_(std::move(tracer)), context_(data.context), data_(std::move(data)) {}

void Span::SetTag(std::string key, TagValue value) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(data_.tags.begin(), data_.tags.end(),
                         [&](const Tag& t) { return t.key == key; });
  if (it != data_.tags.end()) {
    it->value = std::move(value);
  } else {
    data_.tags.push_back({std::move(key), std::move(value)});
  }
}

void Span::SetOperationName(std::string name) {
  std::lock_guard lock(mu_);
  data_.operation_name = std::move(name);
}

void Span::LogFields(std::vector<Tag> fields) {
  const Time now = tracer_->GetClock().Now();
  std::lock_guard lock(mu_);
  data_.logs.push_back({now, std::move(fields)});
}

void Span::Finish() { FinishAt(tracer_->GetClock().Now()); }

void Span::FinishAt(Time end) {
  std::shared_ptr<const SpanData> done;
  {
    std::lock_guard lock(mu_);
    // Tested and set under the lock, so of several racing calls one reports.
    if (finished_) return;
    finished_ = true;
    // An end before the start gives a duration of zero, not a negative one.
    data_.duration = std::max(Duration::zero(), end - data_.start_time);
    // Only a sampled span is reported: the copy for the reporter is made for it alone.
    if (!context_.IsSampled()) return;
    done = std::make_shared<const SpanData>(data_);
  }
  // Called with the mutex released, so a slow reporter doesn't block other users of the span.
  tracer_->ReportSpan(std::move(done));
}

SpanData Span::Data() const {
  std::lock_guard lock(mu_);
  return data_;
}

}  // namespace peldor::base::trace
