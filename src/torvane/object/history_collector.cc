#include "torvane/object/history_collector.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::object {

base::Error HistoryCollector::Destroy(const base::Context& ctx) const {
  return dal25::methods::DestroyCollector(ctx, *c, {r}).err;
}

}  // namespace peldor::torvane::object
