/*
 * Asks the server for its settings by name and sends changed ones back, one request per call,
 * handing a failure to the caller as it came.
 */
#include "torvane/object/option_manager.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {

base::Result<std::vector<types::BaseOptionValue>> OptionManager::Query(
    const base::Context& ctx, const std::string& name) const {
  auto [res, err] = dal25::methods::QueryOptions(ctx, *c, {r, name});
  if (err) return {{}, err};
  // No response and no error counts as no options, so this check stands before the dereference.
  if (res == nullptr) return {{}, {}};
  return {std::move(res->Returnval), {}};
}

base::Error OptionManager::Update(const base::Context& ctx,
                                  const std::vector<types::BaseOptionValue>& changedValue) const {
  return Plain<dal25::methods::UpdateOptions, AsNone>(ctx, *this, changedValue);
}

}  // namespace peldor::torvane::object
