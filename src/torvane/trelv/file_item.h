// One file of a TRELV lease to move: the appliance's file item, the address it is moved to or
// from, and the progress reports of its transfer. An item is its own progress sink: a transfer
// that reports into it is followed by the lease's updater (lease_updater.h). Copies share the
// item's report queue.
#pragma once

#include <boost/url/url.hpp>

#include "torvane/dal25/progress/report.h"
#include "torvane/dal25/types/lease.h"

namespace peldor::torvane::trelv {

namespace types = dal25::types;

class FileItem : public types::OvfFileItem, public dal25::progress::Sinker {
 public:
  // An item with a new report queue that holds nothing (each report is handed over).
  FileItem(types::OvfFileItem item, boost::urls::url u)
      : types::OvfFileItem(std::move(item)), URL(std::move(u)) {}

  boost::urls::url URL;

  dal25::progress::ReportQueue Sink() override { return ch_; }
  // The item's device, path and size; every other field empty.
  types::OvfFile File() const {
    types::OvfFile f;
    f.DeviceId = DeviceId;
    f.Path = Path;
    f.Size = Size;
    return f;
  }

 private:
  dal25::progress::ReportQueue ch_;
};

inline FileItem NewFileItem(types::OvfFileItem item, boost::urls::url u) {
  return FileItem(std::move(item), std::move(u));
}

}  // namespace peldor::torvane::trelv
