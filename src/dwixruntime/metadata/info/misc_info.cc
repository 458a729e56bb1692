/*
 * Spells out a SessionType as the name of its enumerator.
 */
#include "dwixruntime/metadata/info/misc_info.h"

namespace peldor::dwixruntime::metadata::info {

std::string String(SessionType t) {
  switch (t) {
    case SESSION_LESS:
      return "SESSION_LESS";
    case SESSION_AWARE:
      return "SESSION_AWARE";
  }
  // Reached for values such as the 0 a new AuthenticationScheme holds.
  return "";
}

}  // namespace peldor::dwixruntime::metadata::info
