// The NAXT collector's counters, named "collectionmgr.naxt." and the name of each.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::collectionmgr {

class naxtTelemetry {
 public:
  // Handles on the process's counters; every call gives handles on the same counters.
  naxtTelemetry();

  // A stream could not be opened.
  void errorCreatingStreamCountInc() const { errorCreatingStream_->Inc(1); }
  // A read loop ended by a closed channel or a stream error, or a result that could not be
  // wrapped.
  void errorDuringDataCollectionCountInc() const { errorDuringDataCollection_->Inc(1); }
  // The stream manager took a text.
  void successPostDataCountInc() const { successPostData_->Inc(1); }
  // The stream manager refused a text.
  void dataSpillDuringPostDataCountInc() const { dataSpillDuringPostData_->Inc(1); }

 private:
  std::shared_ptr<introspect::Counter> errorCreatingStream_;
  std::shared_ptr<introspect::Counter> errorDuringDataCollection_;
  std::shared_ptr<introspect::Counter> successPostData_;
  std::shared_ptr<introspect::Counter> dataSpillDuringPostData_;
};

}  // namespace peldor::collectionmgr
