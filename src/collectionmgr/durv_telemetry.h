// The DURV collector's counters, named "collectionmgr.durv." and the name of each.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::collectionmgr {

class durvTelemetry {
 public:
  // Handles on the process's counters; every call gives handles on the same counters. The
  // counter "empty-response-count" is made too, so that it is exported: a query here always
  // ends with a result or an error, so nothing ever moves it.
  durvTelemetry();

  // A query of an endpoint failed.
  void errorExecutingQueryCountInc() const { errorExecutingQuery_->Inc(1); }
  // A query of an endpoint returned a result.
  void successExecuteQueryCountInc() const { successExecuteQuery_->Inc(1); }
  // The stream manager took a text.
  void successPostDataCountInc() const { successPostData_->Inc(1); }
  // The stream manager refused a text.
  void dataSpillDuringPostDataCountInc() const { dataSpillDuringPostData_->Inc(1); }

 private:
  std::shared_ptr<introspect::Counter> errorExecutingQuery_;
  std::shared_ptr<introspect::Counter> successExecuteQuery_;
  std::shared_ptr<introspect::Counter> successPostData_;
  std::shared_ptr<introspect::Counter> dataSpillDuringPostData_;
  std::shared_ptr<introspect::Counter> emptyResponse_;
};

}  // namespace peldor::collectionmgr
