#include "torvane/object/history_collector.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {

base::Error HistoryCollector::Destroy(const base::Context& ctx) const {
  return Plain<dal25::methods::DestroyCollector, AsNone>(ctx, *this);
}

}  // namespace peldor::torvane::object
