// The observability collector's counters, named "collectionmgr.obs." and the name of each.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::collectionmgr {

class obsTelemetry {
 public:
  // Handles on the process's counters; every call gives handles on the same counters.
  obsTelemetry();

  // An establishment that ended because the collector was stopped.
  void errorEstablishingConnCountInc() const { errorEstablishingConn_->Inc(1); }
  // A length could not be read.
  void errorReadingPayloadSizeCountInc() const { errorReadingPayloadSize_->Inc(1); }
  // A record was longer than the collector reads.
  void recievedPayloadOfLargeSizeCountInc() const { recievedPayloadOfLargeSize_->Inc(1); }
  // A payload could not be read.
  void errorReadingPayloadDataCountInc() const { errorReadingPayloadData_->Inc(1); }
  // The stream manager took a record.
  void successPostDataCountInc() const { successPostData_->Inc(1); }
  // The stream manager refused a record.
  void dataSpillDuringPostDataCountInc() const { dataSpillDuringPostData_->Inc(1); }

 private:
  std::shared_ptr<introspect::Counter> errorEstablishingConn_;
  std::shared_ptr<introspect::Counter> errorReadingPayloadSize_;
  std::shared_ptr<introspect::Counter> recievedPayloadOfLargeSize_;
  std::shared_ptr<introspect::Counter> errorReadingPayloadData_;
  std::shared_ptr<introspect::Counter> successPostData_;
  std::shared_ptr<introspect::Counter> dataSpillDuringPostData_;
};

}  // namespace peldor::collectionmgr
