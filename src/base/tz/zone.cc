#include "base/tz/zone.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

namespace peldor::base::tz {

Result<Zone> Zone::Load(std::string_view name) {
  Zone zone;
  if (name.empty() || name == "UTC") return {zone, {}};
  try {
    // locate_zone looks the name up in the list read from the database; it opens no file
    // named by the caller.
    zone.zone_ = date::locate_zone(name);
  } catch (const std::exception&) {
    return {Zone(), Error::New("unknown time zone " + std::string(name))};
  }
  zone.name_ = std::string(name);
  return {zone, {}};
}

Zone::Offset Zone::At(int64_t unix_seconds) const {
  if (zone_ == nullptr) return {0, "UTC"};
  const date::sys_info info = static_cast<const date::time_zone*>(zone_)->get_info(
      date::sys_seconds(std::chrono::seconds(unix_seconds)));
  return {static_cast<int>(info.offset.count()), info.abbrev};
}

}  // namespace peldor::base::tz
