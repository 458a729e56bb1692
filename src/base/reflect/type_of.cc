#include "base/reflect/type_of.h"

namespace peldor::base::reflect::detail {

std::recursive_mutex& BuildMutex() {
  static std::recursive_mutex mu;
  return mu;
}

BuildSession& Session() {
  static BuildSession session;
  return session;
}

void EndBuild() {
  BuildSession& s = Session();
  if (--s.depth > 0) return;
  // Descriptors that refer to each other are published together, so no thread sees one whose
  // element descriptor is still being filled.
  for (std::atomic<bool>* ready : s.finished) ready->store(true, std::memory_order_release);
  s.finished.clear();
}

}  // namespace peldor::base::reflect::detail
