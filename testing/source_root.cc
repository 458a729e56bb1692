/*
 * Turns PELDOR_SOURCE_ROOT into a string once, on the first call.
 */
#include "testing/source_root.h"

namespace peldor::testing {

const std::string& SourceRoot() {
  static const std::string root = PELDOR_SOURCE_ROOT;
  return root;
}

}  // namespace peldor::testing
