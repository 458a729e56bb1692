/*
 * Converts DateTime to and from RFC 3339 text through base::gofmt.
 */
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::xml {

base::Result<std::string> DateTime::MarshalText() const {
  return base::gofmt::FormatRFC3339Nano(Time);
}

base::Error DateTime::UnmarshalText(std::string_view text) {
  auto [parsed, err] = base::gofmt::ParseRFC3339(text);
  // Returning before the assignment keeps the old Time when parsing fails.
  if (err) return err;
  Time = std::move(parsed);
  return {};
}

}  // namespace peldor::torvane::dal25::xml
