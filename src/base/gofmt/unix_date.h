// Go's time.UnixDate layout ("Mon Jan _2 15:04:05 MST 2006") of an instant in the process's
// local time zone (TZ, else the system's), for texts meant to be read by people.
#pragma once

#include <string>

#include "base/clock/clock.h"

namespace peldor::base::gofmt {

// For example "Wed May  1 12:44:56 UTC 2024": the day of the month is padded with a space.
std::string LocalUnixDate(Time t);

}  // namespace peldor::base::gofmt
