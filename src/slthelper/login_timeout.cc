/*
 * Words the error for a login that its bound cut short.
 */
#include "slthelper/login_timeout.h"

#include <fmt/format.h>

#include <chrono>

namespace peldor::slthelper {

base::Error loginTimedOut(std::string_view url, base::Duration bound, const base::Error& cause) {
  // The cast drops fractions: 1500 ms reads as 1s.
  return base::Error::Wrap(
      cause,
      fmt::format("The management server {} did not complete the login in time ({}s): {}", url,
                  std::chrono::duration_cast<std::chrono::seconds>(bound).count(), cause.Text()));
}

}  // namespace peldor::slthelper
