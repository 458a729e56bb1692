/*
 * Turns the tracker's telemetry calls into counter increments and summary updates. Each metric is
 * looked up by name once, when the object is built, and later calls go straight to the stored
 * pointers. Since the lookup is get-or-create, objects built for one entity type feed the same
 * metrics.
 */
#include "slthelper/tracker_telemetry.h"

#include <string>

namespace peldor::slthelper {
namespace {

class _telemetry final : public telemetry {
 public:
  // The other members' initialisers call counter() and summary(), which read prefix_, so it has to
  // be ready first. For "VM" it is "slthelper.entityTracker.VM.", which gives names such as
  // "slthelper.entityTracker.VM.wrong-events-count".
  explicit _telemetry(std::string_view entityType)
      : prefix_("slthelper.entityTracker." + std::string(entityType) + "."),
        sltEventSummary_(summary("slt-events-summary")),
        waitForUpdatesCount_(counter("wait-for-updates-count")),
        waitForUpdatesErrorCount_(counter("wait-for-updates-error-count")),
        waitForUpdatesCtxCanceledCount_(counter("wait-for-updates-ctx-canceled-count")),
        readNextEventsCount_(counter("read-next-events-count")),
        readNextEventsErrorCount_(counter("read-next-events-error-count")),
        readNextEventsCtxCanceledCount_(counter("read-next-events-ctx-canceled-count")),
        trackerEventSummary_(summary("tracker-events-summary")),
        wrongEventsCount_(counter("wrong-events-count")),
        droppedEventsCount_(counter("dropped-events-count")),
        eventChanOverflowCount_(counter("event-channel-overflow-count")),
        getEventsErrorCount_(counter("get-events-error-count")) {}

  // Adds the size of the lost batch, while eventChanOverflowInc counts the batch itself: losing
  // one batch of 7 events moves the two counters by 7 and 1.
  void droppedEventsInc(std::int64_t n) override {
    droppedEventsCount_->Inc(static_cast<double>(n));
  }
  void eventChanOverflowInc() override { eventChanOverflowCount_->Inc(1); }
  void getEventsErrorInc() override { getEventsErrorCount_->Inc(1); }
  void readNextEventsCtxCanceledInc() override { readNextEventsCtxCanceledCount_->Inc(1); }
  void readNextEventsErrorInc() override { readNextEventsErrorCount_->Inc(1); }
  void readNextEventsInc() override { readNextEventsCount_->Inc(1); }
  // Each call is one observation of a batch length, so a batch of 3 followed by an empty one gives
  // two samples, 3 and 0, not a running total.
  void trackerEventsUpdate(std::int64_t n) override {
    trackerEventSummary_->Update(static_cast<double>(n));
  }
  void sltEventsUpdate(std::int64_t n) override {
    sltEventSummary_->Update(static_cast<double>(n));
  }
  void waitForUpdatesCtxCanceledInc() override { waitForUpdatesCtxCanceledCount_->Inc(1); }
  void waitForUpdatesErrorInc() override { waitForUpdatesErrorCount_->Inc(1); }
  void waitForUpdatesInc() override { waitForUpdatesCount_->Inc(1); }
  void wrongEventsInc() override { wrongEventsCount_->Inc(1); }

 private:
  std::shared_ptr<introspect::Counter> counter(std::string_view suffix) const {
    return introspect::GetOrCreateTelemetryCounter(prefix_ + std::string(suffix));
  }
  std::shared_ptr<introspect::Summary> summary(std::string_view suffix) const {
    return introspect::GetOrCreateTelemetrySummary(prefix_ + std::string(suffix));
  }

  // Has to stay the first member: initialisation follows the order of declaration, whatever the
  // order of the initialiser list.
  const std::string prefix_;
  const std::shared_ptr<introspect::Summary> sltEventSummary_;
  const std::shared_ptr<introspect::Counter> waitForUpdatesCount_;
  const std::shared_ptr<introspect::Counter> waitForUpdatesErrorCount_;
  const std::shared_ptr<introspect::Counter> waitForUpdatesCtxCanceledCount_;
  const std::shared_ptr<introspect::Counter> readNextEventsCount_;
  const std::shared_ptr<introspect::Counter> readNextEventsErrorCount_;
  const std::shared_ptr<introspect::Counter> readNextEventsCtxCanceledCount_;
  const std::shared_ptr<introspect::Summary> trackerEventSummary_;
  const std::shared_ptr<introspect::Counter> wrongEventsCount_;
  const std::shared_ptr<introspect::Counter> droppedEventsCount_;
  const std::shared_ptr<introspect::Counter> eventChanOverflowCount_;
  const std::shared_ptr<introspect::Counter> getEventsErrorCount_;
};

}  // namespace

// Each call makes a new object around shared metrics. The type name is copied into the prefix, so
// the view need only last for this call.
std::shared_ptr<telemetry> newTelemetry(std::string_view entityType) {
  return std::make_shared<_telemetry>(entityType);
}

}  // namespace peldor::slthelper
