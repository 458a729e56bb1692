#include "torvane/object/option_manager.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::object {

base::Result<std::vector<types::BaseOptionValue>> OptionManager::Query(
    const base::Context& ctx, const std::string& name) const {
  auto [res, err] = dal25::methods::QueryOptions(ctx, *c, {r, name});
  if (err) return {{}, err};
  if (res == nullptr) return {{}, {}};
  return {std::move(res->Returnval), {}};
}

}  // namespace peldor::torvane::object
