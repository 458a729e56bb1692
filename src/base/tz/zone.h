// Zone: a time zone of the system's time-zone database (/usr/share/zoneinfo), found by its name
// in the database's list of zones, never by building a file path from the name. A cheap
// copyable value; safe to share between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::tz {

class Zone {
 public:
  // UTC.
  Zone() = default;

  // The zone of that name ("Asia/Kolkata", "UTC"); the empty name is UTC. A name the database
  // does not list fails with "unknown time zone <name>".
  static Result<Zone> Load(std::string_view name);

  const std::string& Name() const { return name_; }

  // The zone's offset east of UTC and its abbreviation ("IST") at an instant.
  struct Offset {
    int seconds = 0;
    std::string abbreviation;
  };
  Offset At(int64_t unix_seconds) const;

 private:
  std::string name_ = "UTC";
  const void* zone_ = nullptr;  // the database's zone record; none for UTC
};

}  // namespace peldor::base::tz
