// The peer collector's counters, named "collectionmgr.peldor." and the name of each.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::collectionmgr {

class peldorTelemetry {
 public:
  // Handles on the process's counters; every call gives handles on the same counters.
  peldorTelemetry();

  // The dispatcher refused a result.
  void dataSpillDuringPostDataCountInc() const { dataSpillDuringPostData_->Inc(1); }
  // A reading ended in a restart of the stream.
  void errorDuringDataCollectionCountInc() const { errorDuringDataCollection_->Inc(1); }
  // A stream could not be opened.
  void errorOpeningStreamCountInc() const { errorOpeningStream_->Inc(1); }
  // The dispatcher took a result.
  void successPostDataCountInc() const { successPostData_->Inc(1); }
  // A DURV result was received, whether the dispatcher took it or not.
  void successPostDurvDataCountInc() const { successPostDurvData_->Inc(1); }

 private:
  std::shared_ptr<introspect::Counter> dataSpillDuringPostData_;
  std::shared_ptr<introspect::Counter> errorDuringDataCollection_;
  std::shared_ptr<introspect::Counter> errorOpeningStream_;
  std::shared_ptr<introspect::Counter> successPostData_;
  std::shared_ptr<introspect::Counter> successPostDurvData_;
};

}  // namespace peldor::collectionmgr
