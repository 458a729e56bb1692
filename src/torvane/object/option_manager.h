// The server's option manager: reading its settings.
#pragma once

#include <string>
#include <vector>

#include "torvane/dal25/types/option_value.h"
#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct OptionManager : Common {
  using Common::Common;

  // The options named `name` (all of them for an empty name); an empty list when the answer
  // holds none.
  base::Result<std::vector<types::BaseOptionValue>> Query(const base::Context& ctx,
                                                          const std::string& name) const;
};

inline constexpr auto NewOptionManager = &New<OptionManager>;

}  // namespace peldor::torvane::object
