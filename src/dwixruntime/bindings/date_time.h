// DateTime: the native point in time of date-time bindings. It holds every instant of the years
// 0000 to 9999 with nanoseconds together with the offset it is held at, which base::Time (int64
// nanoseconds, years 1678 to 2262) cannot.
#pragma once

#include "base/gofmt/rfc3339.h"
#include "base/reflect/type_of.h"

namespace peldor::dwixruntime::bindings {

struct DateTime : base::gofmt::ZonedTime {
  DateTime() = default;
  DateTime(const base::gofmt::ZonedTime& t) : base::gofmt::ZonedTime(t) {}
};
// Converted as a whole: reflection walks none of its members.
PELDOR_RECORD(DateTime, "bindings")

}  // namespace peldor::dwixruntime::bindings
