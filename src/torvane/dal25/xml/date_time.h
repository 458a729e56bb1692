// The date-time value of the XML codec ("xsd:dateTime"): an instant with the offset it was
// written with, years 0000 to 9999, read and written as RFC 3339 text.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/gofmt/rfc3339.h"
#include "base/reflect/type_of.h"

namespace peldor::torvane::dal25::xml {

struct DateTime {
  base::gofmt::ZonedTime Time;

  // RFC 3339 with at most nine fraction digits, "Z" for UTC; years outside 0 to 9999 fail.
  base::Result<std::string> MarshalText() const;
  // RFC 3339 with optional fraction and "Z" or an offset; the offset is kept.
  base::Error UnmarshalText(std::string_view text);

  friend bool operator==(const DateTime&, const DateTime&) = default;
};
PELDOR_RECORD(DateTime, "xml")

}  // namespace peldor::torvane::dal25::xml
