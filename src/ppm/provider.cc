#include <fmt/format.h>

#include <string>

#include "base/gofmt/rfc3339.h"
#include "ppm/ppm.h"

namespace peldor::ppm {
namespace {

// The zero time means "not set" and prints as 0, not as a date.
std::string timeText(base::Time t) {
  if (t == base::Time{}) return "0";
  return base::gofmt::TimeString(base::gofmt::InUTC(t));
}

}  // namespace

std::string Provider::String() const {
  std::string attrs = "<none>";
  if (auto host = attributes.Get<slthelper::Host>()) attrs = host->ToJson();
  return fmt::format(
      "{{Dbid:{} RsrcID:{} trackingSn:{} lastCounterRefresh:{} becameTemporarilyUnavailableAt:{} "
      "attributes:{}}}",
      Dbid, RsrcID.String(), trackingSn, timeText(lastCounterRefresh),
      timeText(becameTemporarilyUnavailableAt), attrs);
}

bool Provider::IsSLTHost() const { return attributes.Get<slthelper::Host>() != nullptr; }

// The deep copy lets callers change the result without touching the host record that the
// provider's copies share.
std::optional<slthelper::Host> Provider::AsSLTHost() const {
  auto host = attributes.Get<slthelper::Host>();
  if (!host) return std::nullopt;
  return host->DeepCopy();
}

}  // namespace peldor::ppm
