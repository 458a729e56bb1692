/*
 * Converts an instant to local calendar fields, then lets strftime lay them out.
 */
#include "base/gofmt/unix_date.h"

#include <ctime>

namespace peldor::base::gofmt {

std::string LocalUnixDate(Time t) {
  const std::time_t seconds = static_cast<std::time_t>(UnixSeconds(t));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  // %e pads with a space where %d would write "01".
  const std::size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Z %Y", &local);
  return std::string(text, n);
}

}  // namespace peldor::base::gofmt
