/*
 * Sends one server request per method, each through Plain with its own method record and AsNone,
 * so the caller gets back just an error. The methods are const and change nothing in the object;
 * SetPageSize alone passes an argument, and it goes out unchecked.
 */
#include "torvane/object/history_collector.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {

base::Error HistoryCollector::Destroy(const base::Context& ctx) const {
  return Plain<dal25::methods::DestroyCollector, AsNone>(ctx, *this);
}

base::Error HistoryCollector::Reset(const base::Context& ctx) const {
  return Plain<dal25::methods::ResetCollector, AsNone>(ctx, *this);
}

base::Error HistoryCollector::Rewind(const base::Context& ctx) const {
  return Plain<dal25::methods::RewindCollector, AsNone>(ctx, *this);
}

base::Error HistoryCollector::SetPageSize(const base::Context& ctx, std::int32_t maxCount) const {
  return Plain<dal25::methods::SetCollectorPageSize, AsNone>(ctx, *this, maxCount);
}

}  // namespace peldor::torvane::object
