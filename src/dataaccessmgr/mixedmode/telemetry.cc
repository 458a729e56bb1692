/*
 * Implements the telemetry interface on two named introspect counters, each raised by one per
 * call.
 */
#include "dataaccessmgr/mixedmode/telemetry.h"

#include "introspect/telemetry.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

class _telemetry final : public telemetry {
 public:
  void acqSpecEndpointsSyncCountInc() override { acqSpecEndpointsSyncCount_->Inc(1); }
  void counterSetsSyncCountInc() override { counterSetsSyncCount_->Inc(1); }

 private:
  // Both counters are obtained while the object is constructed and held by shared pointer, so an
  // increment needs no lookup by name.
  std::shared_ptr<introspect::Counter> acqSpecEndpointsSyncCount_ =
      introspect::GetOrCreateTelemetryCounter("mixedmode.acqSpec-endpoints-sync-count");
  std::shared_ptr<introspect::Counter> counterSetsSyncCount_ =
      introspect::GetOrCreateTelemetryCounter("mixedmode.countersets-sync-count");
};

}  // namespace

std::shared_ptr<telemetry> newTelemetry() { return std::make_shared<_telemetry>(); }

}  // namespace peldor::dataaccessmgr::mixedmode
